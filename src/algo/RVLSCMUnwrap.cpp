/*
 * Flattens the UV charts of a mesh one at a time by least squares conformal mapping, writing the
 * result into the mesh's UV coordinates. For a chart, the pinned UVs get fixed positions, the
 * other UVs are numbered as unknowns, and two equations per triangle ask its UV image to keep the
 * angles of its 3D shape. The system is then turned into normal equations and solved with SuperLU.
 * The build step leaves matrix, right-hand side and free-UV numbering in members that the solve
 * step reads, so a successful build must come before each solve. A chart that fails is logged and
 * does not stop the following ones.
 */
#include "algo/RVLSCMUnwrap.h"

#include "RVChrono.h"
#include "RVLinearSolver.h"
#include "RVMesh3D.h"
#include "algo/RVARAPUnwrap.h"
#include "log/RVLogServer.h"

#include <cmath>

// m_arap has to be null before the body runs, because clear() deletes it. clear() then sets many
// of these same defaults again, so a default changed here must also be changed in clearInputs().
RVLSCMUnwrap::RVLSCMUnwrap()
    : m_mesh(nullptr), m_autoPinningMethod(AUTO_PINNING_2FAR_PINS), m_useSoftPins(false),
      m_softPinWeightFactor(0.5f), m_autoPinningAxis3D{1, 1}, m_autoPinningTryWithSymmetryFirst(true), m_numPins(16),
      m_pinOnSingularUVs(true), m_pinBranchNodesOnly(true), m_useTriangleAreaWeights(false),
      m_numEquationsByTriangle(3), m_arap(nullptr), m_repulsedChart(-1), m_log(true), m_logVerbose(false),
      m_logTimings(true), m_autoPinTime(0), m_buildEquTime(0), m_mtmTime(0), m_solveTime(0), m_systemReady(false),
      m_softPinsKnownEmpty(false) {
    RVChrono::InitTimingTools();
    clear();
}

RVLSCMUnwrap::~RVLSCMUnwrap() {
    delete m_arap;
}

RVLSCMUnwrap& RVLSCMUnwrap::setMesh(RVMesh3D* mesh) {
    m_mesh = mesh;
    return *this;
}

RVLSCMUnwrap& RVLSCMUnwrap::setAutoPinningMethod(int method) {
    m_autoPinningMethod = method;
    return *this;
}

RVLSCMUnwrap& RVLSCMUnwrap::setAutoPinningTryWithSymmetryFirst(bool on) {
    m_autoPinningTryWithSymmetryFirst = on;
    return *this;
}

RVLSCMUnwrap& RVLSCMUnwrap::setAutoPinningAxis3D(int first, int second) {
    m_autoPinningAxis3D[0] = first;
    m_autoPinningAxis3D[1] = second;
    return *this;
}

RVLSCMUnwrap& RVLSCMUnwrap::setNumPin(int numPins) {
    m_numPins = numPins;
    return *this;
}

// The outer index of both lists is the chart, and position k belongs to UV k of that chart. This
// does not select the user-defined method: under any other method clearOutputs() empties these
// lists.
RVLSCMUnwrap& RVLSCMUnwrap::setUserDefinedPinnedUVs(const RVArray<RVArray<int>>& uvs,
                                                    const RVArray<RVArray<RVVector2f>>& positions) {
    if (uvs.size() < 2)
        return *this;
    m_pinnedUVsByChart = uvs;
    m_pinnedUVPositionsByChart = positions;
    return *this;
}

RVLSCMUnwrap& RVLSCMUnwrap::setInputAngles(const RVArray<double>& angles) {
    m_inputAngles = angles;
    return *this;
}

void RVLSCMUnwrap::clearInputs() {
    m_mesh = nullptr;
    m_autoPinningMethod = AUTO_PINNING_2FAR_PINS;
    m_useSoftPins = false;
    m_softPinWeightFactor = 0.5f;
    m_pinnedUVsByChart.clear();
    m_pinnedUVPositionsByChart.clear();
    m_softPinnedUVsByChart.clear();
    m_softPinnedUVPositionsByChart.clear();
    m_softPinWeightsByChart.clear();
    m_autoPinningAxis3D[0] = 1;
    m_autoPinningAxis3D[1] = 1;
    m_autoPinningTryWithSymmetryFirst = true;
    m_numPins = 16;
    m_pinOnSingularUVs = true;
    m_pinBranchNodesOnly = true;
    m_useTriangleAreaWeights = false;
    m_numEquationsByTriangle = 3;
    m_log = true;
    m_logVerbose = false;
    m_logTimings = true;
    // The helper is owned here. Nulling the pointer keeps clearOutputs() and the destructor from
    // touching the deleted object.
    delete m_arap;
    m_arap = nullptr;
}

void RVLSCMUnwrap::clearOutputs() {
    m_systemMatrix.clear();
    m_systemMatrix.setSize(0, 0);
    m_rhs.clear();
    m_rowWeights.clear();
    m_chartMatrices.clear();
    m_systemReady = false;
    m_autoPinTime = 0;
    m_buildEquTime = 0;
    m_mtmTime = 0;
    m_solveTime = 0;
    if (m_arap)
        m_arap->clearOutputs();
    // User-defined pins are inputs and must survive a reset of the results; under the other
    // methods the lists are emptied.
    if (m_autoPinningMethod != AUTO_PINNING_USER_DEFINED) {
        m_pinnedUVsByChart.clear();
        m_pinnedUVPositionsByChart.clear();
        m_softPinnedUVsByChart.clear();
        m_softPinnedUVPositionsByChart.clear();
        m_softPinWeightsByChart.clear();
    }
}

void RVLSCMUnwrap::clear() {
    clearInputs();
    clearOutputs();
}

// Starts with clear(), so the mesh pointer and settings are reset too: setMesh() is needed before
// the next unwrap().
void RVLSCMUnwrap::releaseMemory() {
    clear();
    m_pinnedUVsByChart.destroy();
    m_pinnedUVPositionsByChart.destroy();
    m_softPinnedUVsByChart.destroy();
    m_softPinnedUVPositionsByChart.destroy();
    m_softPinWeightsByChart.destroy();
    m_inputAngles.destroy();
    m_chartMatrices.destroy();
    m_freeUVs.destroy();
    m_uvToFreeIndex.destroy();
    m_systemMatrix.releaseMemory();
    m_rhs.destroy();
    m_rowWeights.destroy();
    m_normalMatrix.releaseMemory();
    m_normalRhs.destroy();
    m_seedDistances.destroy();
    m_seedPins.destroy();
    m_seedPredecessorEdges.destroy();
    m_springPins.destroy();
    m_springEdges.destroy();
    m_springRestLengths.destroy();
    m_vertexOccurrences.destroy();
    m_regionTouchedUVs.destroy();
    m_a2uvUVToFree.destroy();
    m_a2uvFreeUVs.destroy();
}

// Gives the mesh a UV layer to write into. An existing index list is kept and only missing
// coordinates are allocated. Without one, the triangle indices serve as UV indices, one UV per
// vertex: 8 vertices and 12 triangles give 36 UV indices and 8 coordinates at (0, 0).
void RVLSCMUnwrap::allocateUVsIfNeeded() {
    if (!m_mesh)
        return;
    RVMesh3DUVs& uvs = m_mesh->m_UVs;
    if (!uvs.indicesUV.empty()) {
        if (uvs.coordsUV.empty()) {
            if (m_logVerbose)
                RVLogServer::printLine("No coordsUV : generate them from indicesUV maxIndex!");
            uvs.allocatesCoordsUVFromIndicesUV(true);
        }
        return;
    }
    if (m_logVerbose)
        RVLogServer::printLine("No indicesUV : Copy them from triangles!");
    uvs.indicesUV = m_mesh->m_triangles;
    uvs.coordsUV.reinit(m_mesh->getNumVertices(), RVVector2f(0, 0));
    // The caches describe the replaced index list, so they have to go before charts are requested.
    uvs.clearAllCaches();
}

bool RVLSCMUnwrap::chartInRange(int chart) const {
    if (!m_mesh)
        return false;
    const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
    return chart >= 0 && chart < charts.m_chartTriangles.getNumBlocs();
}

void RVLSCMUnwrap::resizePinLists(int numCharts) {
    m_pinnedUVsByChart.resize(size_t(numCharts));
    m_pinnedUVPositionsByChart.resize(size_t(numCharts));
    m_softPinnedUVsByChart.resize(size_t(numCharts));
    m_softPinnedUVPositionsByChart.resize(size_t(numCharts));
    m_softPinWeightsByChart.resize(size_t(numCharts));
}

// Guards the later steps, which index coordinates and vertices through these lists without testing
// them again. It therefore runs before the charts are requested in unwrap().
bool RVLSCMUnwrap::checkUVLayer(const RVMesh3D& mesh, const char* who) {
    const RVMesh3DUVs& uvs = mesh.m_UVs;
    if (uvs.indicesUV.size() != mesh.m_triangles.size()) {
        RVLogServer::printLine("*** ERROR: %s, %d UV indices for %d triangle corners ***", who, uvs.indicesUV.size(),
                               mesh.m_triangles.size());
        return false;
    }
    const int numUVs = uvs.coordsUV.size();
    for (int u : uvs.indicesUV)
        if (u < 0 || u >= numUVs) {
            RVLogServer::printLine("*** ERROR: %s, UV index %d out of range [0, %d) ***", who, u, numUVs);
            return false;
        }
    if (!mesh.areTriangleIndicesInRange()) {
        RVLogServer::printLine("*** ERROR: %s, triangle indices out of range ***", who);
        return false;
    }
    return true;
}

// Failures are reported only through the log. If numbering a chart's UVs fails, its UVs stay at
// (0, 0); if the solve fails, its hard pins are already in place and its free UVs stay at (0, 0).
void RVLSCMUnwrap::unwrap() {
    if (m_log) {
        RVLogServer::printLine("");
        RVLogServer::printLine(" --- Start LSCM unwrap() ---");
    }
    if (!m_mesh) {
        RVLogServer::printLine("*** ERROR: LSCM unwrap, no mesh ***");
        return;
    }
    allocateUVsIfNeeded();
    if (!checkUVLayer(*m_mesh, "LSCM unwrap"))
        return;
    m_softPinsKnownEmpty = false;
    const int numCharts = m_mesh->m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();
    resizePinLists(numCharts);
    // Pins are settled for all charts before the coordinates are zeroed below, so this pass still
    // has the incoming UVs available.
    for (int i = 0; i < numCharts; i++)
        autoComputePinnedUVs(i);
    for (RVVector2f& uv : m_mesh->m_UVs.coordsUV)
        uv = RVVector2f(0, 0);
    for (int i = 0; i < numCharts; i++) {
        if (buildEquationSystem(i))
            buildAndSolveLeastSquareSystem();
    }
    if (m_log) {
        RVLogServer::printLine(" --- End LSCM unwrap() ---");
        if (m_logTimings) {
            RVLogServer::printLine("    AutoPin:%.4fs    BuildEqu:%.4fs", m_autoPinTime, m_buildEquTime);
            RVLogServer::printLine("    MtM:%.4fs    Solve:%.4f", m_mtmTime, m_solveTime);
        }
    }
}

// Numbers the chart's unpinned UVs 0, 1, 2... in chart order, with freeUVs as the inverse of
// uvToFree. Chart UVs 4, 5, 6, 7 with pin 5 give freeUVs {4, 6, 7} and uvToFree 0, 1, 2 for them,
// while 5 stays at -1. On return, uvToFree holds -1 everywhere outside freeUVs, and on failure
// everywhere. The two arrays must be passed as the same pair each time, since the reset relies on
// it.
bool RVLSCMUnwrap::numberFreeUVs(RVArray<int>& uvToFree, RVArray<int>& freeUVs, int chart) {
    const RVMesh3DUVs& uvs = m_mesh->m_UVs;
    const int numUVs = uvs.coordsUV.size();
    if (uvToFree.size() != numUVs) {
        uvToFree.reinit(numUVs, -1);
    } else {
        // Undoes only the entries set by the previous chart, which avoids refilling the whole
        // array for each chart of a mesh with many.
        for (int u : freeUVs)
            if (u >= 0 && u < numUVs)
                uvToFree[u] = -1;
    }
    freeUVs.clear();

    // Pins are marked -2 for the walk below, which also tells a repeated pin and a pin of another chart.
    static const RVArray<int> s_noPins;
    const RVArray<int>& pins = chart < m_pinnedUVsByChart.size() ? m_pinnedUVsByChart[chart] : s_noPins;
    const int numPositions = chart < m_pinnedUVPositionsByChart.size() ? m_pinnedUVPositionsByChart[chart].size() : 0;
    bool valid = numPositions == pins.size();
    int numMarked = 0;
    for (int p : pins) {
        // Finding the mark already set means the pin is listed twice. numMarked stops at the last
        // pin really marked, so the restore loop never reads an invalid index.
        if (p < 0 || p >= numUVs || uvToFree[p] == -2) {
            valid = false;
            break;
        }
        uvToFree[p] = -2;
        numMarked++;
    }
    int numPinsSeen = 0;
    if (valid) {
        const RVArray<int>& chartUVs = uvs.getChartsCache(true).m_chartUVs[chart];
        freeUVs.reserve(size_t(chartUVs.size()));
        for (int u : chartUVs) {
            if (uvToFree[u] == -2) {
                numPinsSeen++;
                continue;
            }
            uvToFree[u] = freeUVs.size();
            freeUVs.push_back(u);
        }
        // A pin belonging to another chart is never met in the walk, so the count falls short and
        // the chart is refused.
        valid = numPinsSeen == pins.size();
    }
    for (int k = 0; k < numMarked; k++)
        uvToFree[pins[k]] = -1;
    if (!valid) {
        for (int u : freeUVs)
            uvToFree[u] = -1;
        freeUVs.clear();
        RVLogServer::printLine("*** ERROR: LSCM(chart%d), its hard pins are not distinct UVs of the chart with one "
                               "position each ***",
                               chart);
    }
    return valid;
}

// Call only after numberFreeUVs() has succeeded for the chart: that proves the pins are in range
// and have one position each.
void RVLSCMUnwrap::writeHardPinPositions(int chart) {
    if (chart >= m_pinnedUVsByChart.size())
        return;
    const RVArray<int>& pins = m_pinnedUVsByChart[chart];
    const RVArray<RVVector2f>& positions = m_pinnedUVPositionsByChart[chart];
    RVArray<RVVector2f>& coords = m_mesh->m_UVs.coordsUV;
    for (int k = 0; k < pins.size(); k++)
        coords[pins[k]] = positions[k];
}

int RVLSCMUnwrap::countSoftPins(int chart) const {
    if (chart >= m_softPinnedUVsByChart.size())
        return 0;
    const int n = m_softPinnedUVsByChart[chart].size();
    // A list whose three parts disagree in length is used only as far as all three go.
    if (m_softPinnedUVPositionsByChart.size() <= chart || m_softPinWeightsByChart.size() <= chart)
        return 0;
    return std::min(n, std::min(m_softPinnedUVPositionsByChart[chart].size(), m_softPinWeightsByChart[chart].size()));
}

// Adds two rows per soft pin from row r on, one for u and one for v. The weight scales both sides,
// so it sets how strongly the pin pulls, not where: weight 0.5 and target u 0.8 give 0.5 * u =
// 0.4, still met at u = 0.8. In the least squares sum the pull grows with the square of the
// weight.
void RVLSCMUnwrap::pushSoftPinRows(RVSparseMatrix_ByRow<float>& M, RVVectorN<float>& b, RVArray<float>* w, int r,
                                   int chart, const RVArray<int>& uvToFree) const {
    const int numSoft = countSoftPins(chart);
    for (int s = 0; s < numSoft; s++, r += 2) {
        const int q = m_softPinnedUVsByChart[chart][s];
        // Skips pins that are out of range, hard-pinned or outside this chart. Their two rows stay
        // empty with a zero right-hand side, and r still advances, which keeps the row count fixed
        // by the caller.
        if (q < 0 || q >= uvToFree.size() || uvToFree[q] == -1)
            continue;
        const int f = uvToFree[q];
        const float omega = m_softPinWeightsByChart[chart][s];
        const RVVector2f& target = m_softPinnedUVPositionsByChart[chart][s];
        M.pushValue(2 * f, r, omega);
        M.pushValue(2 * f + 1, r + 1, omega);
        b[r] = omega * target.x;
        b[r + 1] = omega * target.y;
        if (w) {
            (*w)[r] = 1.f;
            (*w)[r + 1] = 1.f;
        }
    }
}

// Columns 2f and 2f + 1 are u and v of free UV f; rows are two per triangle, then two per soft
// pin. A chart of 10 triangles and 8 UVs with 2 hard pins and no soft ones gives 20 rows and 12
// columns. Failures go through the ok flag to one exit, so that the timer is closed and no partial
// system is left.
bool RVLSCMUnwrap::buildEquationSystem(int chart) {
    m_buildEquTime -= RVChrono::GetSystemTime();
    m_systemReady = false;
    m_systemMatrix.clear();
    m_rhs.clear();
    m_rowWeights.clear();
    bool ok = chartInRange(chart) && numberFreeUVs(m_uvToFreeIndex, m_freeUVs, chart);
    if (ok) {
        // Must precede the assembly: pushVarCoef_A2UV() reads the pinned coordinates from the UV
        // layer to form the right-hand side.
        writeHardPinPositions(chart);
        const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
        int first, last;
        charts.m_chartTriangles.getStartEndInd(first, last, chart);
        const int T = last - first;
        const int S = countSoftPins(chart);
        const int numRows = 2 * T + 2 * S;
        m_systemMatrix.setSize(2 * m_freeUVs.size(), numRows);
        m_rhs.reinit(numRows, 0.f);
        if (m_useTriangleAreaWeights)
            m_rowWeights.reinit(numRows, 1.f);

        const RVArray<RVVector3f>& V = m_mesh->m_vertices;
        const RVArray<int>& tris = m_mesh->m_triangles;
        const RVArray<int>& indicesUV = m_mesh->m_UVs.indicesUV;
        const RVArray<RVVector2f>& coords = m_mesh->m_UVs.coordsUV;
        for (int k = 0; k < T && ok; k++) {
            const int t = charts.m_chartTriangles.m_data[first + k];
            const RVVector3f& p0 = V[tris[3 * t]];
            const RVVector3f e1 = V[tris[3 * t + 1]] - p0;
            const RVVector3f e2 = V[tris[3 * t + 2]] - p0;
            RVVector3f n = e1.cross(e2);
            // Taken before n is normalized: the length of the cross product is twice the
            // triangle's area.
            const float area2 = n.length();
            n.normalize();
            // Y lies in the triangle's plane, perpendicular to the first edge and on the side of
            // the third corner, so y2 is positive for a triangle with area.
            RVVector3f Y = n.cross(e1);
            Y.normalize();
            const float x1 = e1.length();
            // One NaN or infinity would spread through the normal equations to other unknowns, so
            // the whole chart is refused.
            if (!std::isfinite(area2) || !std::isfinite(x1) || !std::isfinite(e2.length())) {
                RVLogServer::printLine("*** ERROR: LSCM(chart%d), triangle %d has non-finite vertices ***", chart, t);
                ok = false;
                break;
            }
            const int r0 = 2 * k, r1 = 2 * k + 1;
            if (m_useTriangleAreaWeights) {
                m_rowWeights[r0] = area2;
                m_rowWeights[r1] = area2;
            }
            // A zero-length first edge has no local frame: its rows stay empty instead of filling the
            // chart's solution with NaN.
            if (x1 == 0.f)
                continue;
            const RVVector3f X = e1 / x1;
            const float x2 = e2.dot(X), y2 = e2.dot(Y);
            const int u0 = indicesUV[3 * t], u1 = indicesUV[3 * t + 1], u2 = indicesUV[3 * t + 2];
            // In the local frame the corners are (0, 0), (x1, 0) and (x2, y2), and the two rows
            // are the real and imaginary parts of the conformal condition. Only five terms each
            // are needed, because the sixth is multiplied by the second corner's zero height. With
            // x1 = 1, x2 = 0, y2 = 1 the rows are -u0 - v0 + v1 + u2 = 0 and u0 - v0 - u1 + v2 =
            // 0, which the triangle's own local coordinates satisfy.
            const float c0[5] = {x2 - x1, -y2, -x2, y2, x1};
            const int v0[5] = {u0, u0, u1, u1, u2};
            const int d0[5] = {0, 1, 0, 1, 0};
            const float c1[5] = {y2, x2 - x1, -y2, -x2, x1};
            const int d1[5] = {0, 1, 0, 1, 1};
            for (int j = 0; j < 5; j++)
                pushVarCoef_A2UV(v0[j], d0[j], c0[j], m_systemMatrix, m_rhs, r0, m_uvToFreeIndex, coords);
            for (int j = 0; j < 5; j++)
                pushVarCoef_A2UV(v0[j], d1[j], c1[j], m_systemMatrix, m_rhs, r1, m_uvToFreeIndex, coords);
            // A triangle holding one UV twice would repeat a column in its rows.
            m_systemMatrix.m_rows[r0].reorderAndAddAfterSomePush();
            m_systemMatrix.m_rows[r1].reorderAndAddAfterSomePush();
        }
        if (ok)
            pushSoftPinRows(m_systemMatrix, m_rhs, m_useTriangleAreaWeights ? &m_rowWeights : nullptr, 2 * T, chart,
                            m_uvToFreeIndex);
    }
    if (!ok) {
        m_systemMatrix.setSize(0, 0);
        m_rhs.clear();
        m_rowWeights.clear();
    }
    m_systemReady = ok;
    m_buildEquTime += RVChrono::GetSystemTime();
    return ok;
}

namespace {

// Normal equations of a row-stored system; with weights MtWM and Mt(w o b).
void buildNormalEquations(RVSparseMatrix_ByRow<float>& N, RVVectorN<float>& r, const RVSparseMatrix_ByRow<float>& M,
                          const RVVectorN<float>& b, const RVArray<float>* w) {
    // Entries of the normal matrix are dot products of two columns of M, hence the copy into
    // column storage.
    RVSparseMatrix_ByColumn<float> byColumns;
    M.copy(byColumns);
    const int n = M.m_numColumns;
    r.reinit(n, 0.f);
    if (w) {
        // The weight enters once, not squared, so it multiplies the squared residual: weight 4
        // acts like scaling the row by 2.
        N.setAsMtWM(byColumns, *w);
        RVVectorN<float> wb;
        wb.setAsCoefByCoefProduct(b, *w);
        for (int j = 0; j < n; j++)
            r[j] = byColumns.m_columns[j].dot(wb);
    } else {
        N.setAsMtM(byColumns);
        for (int j = 0; j < n; j++)
            r[j] = byColumns.m_columns[j].dot(b);
    }
}

// True for an empty array, which the solve relies on when all UVs of a chart are pinned.
bool allFinite(const RVArray<float>& x) {
    for (float v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

bool RVLSCMUnwrap::buildAndSolveLeastSquareSystem() {
    if (!m_systemReady || !m_mesh) {
        RVLogServer::printLine("*** ERROR: LSCM solve, no system built ***");
        return false;
    }
    // A built system is used up by one solve; another call needs a new buildEquationSystem().
    m_systemReady = false;
    m_mtmTime -= RVChrono::GetSystemTime();
    buildNormalEquations(m_normalMatrix, m_normalRhs, m_systemMatrix, m_rhs,
                         m_useTriangleAreaWeights ? &m_rowWeights : nullptr);
    m_mtmTime += RVChrono::GetSystemTime();

    m_solveTime -= RVChrono::GetSystemTime();
    const int numFree = m_freeUVs.size();
    RVArray<float> x;
    // Every UV pinned: nothing to solve, and SuperLU is not asked about an empty system.
    if (numFree > 0)
        RVLinearSolver::solveWithSuperLU(
            x, m_normalMatrix, m_normalRhs,
            RVLinearSolver::orderingFor(RVLinearSolver::SYSTEM_LSCM, m_normalMatrix.m_numRows), nullptr);
    if (m_logVerbose) {
        RVLogServer::printLine(".LSCM system solving with superLU... !");
        RVLogServer::printLine("    systemMatrix: %drow x %dcol", m_systemMatrix.m_numRows,
                               m_systemMatrix.m_numColumns);
        RVLogServer::printLine("    MtM: %drow x %dcol", m_normalMatrix.m_numRows, m_normalMatrix.m_numColumns);
    }
    // With no free UV, x is empty and this holds, so a fully pinned chart counts as solved.
    // Otherwise a wrong length or a non-finite value rejects the result, and the coordinates are
    // left as they were.
    const bool solved = x.size() == 2 * numFree && allFinite(x);
    if (m_log) {
        if (solved)
            RVLogServer::printLine(".System Solved (OK)!  [%d Equ, %d Unknown]", m_systemMatrix.m_numRows,
                                   m_systemMatrix.m_numColumns);
        else
            RVLogServer::printLine(".SOLVER ERROR : no Solution  [%d Equ, %d Unknown]", m_systemMatrix.m_numRows,
                                   m_systemMatrix.m_numColumns);
    }
    if (solved) {
        RVArray<RVVector2f>& coords = m_mesh->m_UVs.coordsUV;
        for (int f = 0; f < numFree; f++)
            coords[m_freeUVs[f]] = RVVector2f(x[2 * f], x[2 * f + 1]);
    }
    m_solveTime += RVChrono::GetSystemTime();
    return solved;
}

// Adds one term of a triangle equation. A free UV gets a matrix entry; a pinned one is a known
// value, so its term moves to the right-hand side with its sign reversed: coefficient 3 on a
// pinned u of 0.5 subtracts 1.5 from b[row]. coord is 0 for u and 1 for v.
void pushVarCoef_A2UV(int uv, int coord, float coef, RVSparseMatrix_ByRow<float>& M, RVVectorN<float>& b, int row,
                      const RVArray<int>& uvToFree, const RVArray<RVVector2f>& uvs) {
    const int f = uvToFree[uv];
    if (f != -1) {
        M.pushValue(2 * f + coord, row, coef);
    } else {
        const RVVector2f& p = uvs[uv];
        b[row] -= coef * (coord == 0 ? p.x : p.y);
    }
}
