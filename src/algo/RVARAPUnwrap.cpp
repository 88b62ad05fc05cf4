/*
 * Reshapes the UVs of a mesh chart by chart so that triangles stay close to their 3D shape at a
 * wanted scale. A precomputation lays each triangle flat, stores a cotangent weight per corner and
 * maps UVs to their rank within a chart. Each chart then alternates a local phase, run first, with
 * a global solve, and the UVs in the mesh are changed in place. A chart whose first solve fails is
 * only rescaled, and flipped triangles can be relaxed afterwards. The precomputed arrays belong to
 * one state of mesh and settings; clearOutputs() discards them.
 */
#include "algo/RVARAPUnwrap.h"

#include "RVBBox.h"
#include "RVChrono.h"
#include "RVMesh3D.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <cmath>

namespace {

// Unit vector, or the zero vector when the length is 0 or not finite: a degenerate triangle then gets a
// degenerate frame instead of NaN coordinates.
RVVector3f safeUnit(const RVVector3f& v) {
    const float l = v.length();
    // Written as a negation so that a NaN length is rejected too; l <= 0 would let it through.
    if (!(l > 0.f) || !std::isfinite(l))
        return RVVector3f(0.f, 0.f, 0.f);
    const double dl = l;
    return RVVector3f(float(v.x / dl), float(v.y / dl), float(v.z / dl));
}

} // namespace

RVARAPUnwrap::RVARAPUnwrap()
    : m_mesh(nullptr), m_numIteration(5), m_uv3DAreaRatio(-1.f), m_allowedLocalNonUniformRatio(1.f),
      m_allowedLocalMaximumScale(1.f), m_allowedLocalMinimumScale(1.f), m_relaxInteriorOverlap(false),
      m_useSymPlane(true), m_pixelDensityFactorField(nullptr), m_uvsOnSymPlaneInfo(nullptr), m_numSymPlaneUVs(0),
      m_factorizedChart(-1), m_symMasterRow(-1), m_debugHitTriangle(-1), m_debugTriangle(-1),
      m_debugJacobian(RVMatrix2d::m_identity), m_debugTarget(RVMatrix2d::m_identity), m_debugU(RVMatrix2d::m_identity),
      m_debugV(RVMatrix2d::m_identity), m_debugS1(0.), m_debugS2(0.), m_log(true), m_logErrors(true),
      m_logVerbose(false), m_logTimings(false), m_preCalcTime(0.), m_localPhaseTime(0.), m_buildSystemTime(0.),
      m_solveSystemTime(0.), m_factorizationTime(0.), m_numRefinementSolves(0), m_chartEdgeScale(0.), m_chartSize(0.),
      m_pinnedRow(-1), m_pinnedRowSymU(-1), m_factorizedSymmetric(false) {
    RVChrono::InitTimingTools();
    // Resets the inputs after the initialisers above have run, so a default changed only in that
    // list is overwritten here. The 5 iterations, for one, are set in both places.
    clear();
}

RVARAPUnwrap::~RVARAPUnwrap() {
    releaseMemory();
}

// The mesh is borrowed, not owned: it must outlive the work, and its UV coordinates are
// overwritten.
RVARAPUnwrap& RVARAPUnwrap::setMesh(RVMesh3D* mesh) {
    m_mesh = mesh;
    return *this;
}
// With 0 or less the loop over the phases doesn't run, and a chart that passes the readiness test
// counts as done with its UVs unchanged.
RVARAPUnwrap& RVARAPUnwrap::setNumIteration(int n) {
    m_numIteration = n;
    return *this;
}
// UV area over 3D area, so 0.25 stands for half the length. Exactly -1 asks for the ratio to be
// measured on the mesh.
RVARAPUnwrap& RVARAPUnwrap::setUV3DAreaRatio(float ratio) {
    m_uv3DAreaRatio = ratio;
    return *this;
}
RVARAPUnwrap& RVARAPUnwrap::setAllowedLocalNonUniformRatio(float ratio) {
    m_allowedLocalNonUniformRatio = ratio;
    return *this;
}
RVARAPUnwrap& RVARAPUnwrap::setAllowedLocalMaximumScale(float scale) {
    m_allowedLocalMaximumScale = scale;
    return *this;
}
RVARAPUnwrap& RVARAPUnwrap::setAllowedLocalMinimumScale(float scale) {
    m_allowedLocalMinimumScale = scale;
    return *this;
}
RVARAPUnwrap& RVARAPUnwrap::setRelaxInteriorOverlapFlag(bool flag) {
    m_relaxInteriorOverlap = flag;
    return *this;
}
// Only the pointer is kept, so the array must stay alive until the local frames are computed. Its
// values multiply lengths, not areas: a factor of 2 gives a triangle four times the UV area.
RVARAPUnwrap& RVARAPUnwrap::setPixelDensityFactorField(const RVArray<float>* field) {
    m_pixelDensityFactorField = field;
    return *this;
}
// One list of UV indices per chart, borrowed like the mesh. A chart beyond the end of it, or with
// fewer than two entries, is solved without symmetry.
RVARAPUnwrap& RVARAPUnwrap::setUVsOnSymPlaneInfo(const UVsOnSymPlaneInfo* info) {
    m_uvsOnSymPlaneInfo = info;
    return *this;
}

RVARAPUnwrap& RVARAPUnwrap::clearInputs() {
    m_mesh = nullptr;
    m_numIteration = 5;
    m_uv3DAreaRatio = -1.f;
    m_allowedLocalNonUniformRatio = 1.f;
    m_allowedLocalMaximumScale = 1.f;
    m_allowedLocalMinimumScale = 1.f;
    m_relaxInteriorOverlap = false;
    m_useSymPlane = true;
    m_pixelDensityFactorField = nullptr;
    m_uvsOnSymPlaneInfo = nullptr;
    m_log = true;
    m_logErrors = true;
    m_logVerbose = false;
    m_logTimings = false;
    m_debugTriangle = -1;
    return *this;
}

// Drops results and precomputation but not the UVs already written to the mesh. Call it before
// unwrapOneChart() when positions, density or the area ratio have changed, since that method
// reuses existing local frames.
void RVARAPUnwrap::clearOutputs() {
    m_localUVs.clear();
    m_cotangents.clear();
    m_uvIndexInChart.clear();
    m_symPlaneUVMarks.reinit(0, false);
    m_numSymPlaneUVs = 0;
    m_targetMaps.clear();
    m_failedCharts.clear();
    m_decomp.clear();
    m_decompSymV.clear();
    m_rhsTerms.releaseMemory();
    // Goes together with clearing the decompositions above: a chart number left here would name a
    // factorisation that is gone.
    m_factorizedChart = -1;
    m_factorizedSymmetric = false;
    m_symMasterRow = -1;
    m_pinnedRow = -1;
    m_pinnedRowSymU = -1;
    m_debugHitTriangle = -1;
    m_debugTriangle = -1;
    m_preCalcTime = 0.;
    m_localPhaseTime = 0.;
    m_buildSystemTime = 0.;
    m_solveSystemTime = 0.;
    m_factorizationTime = 0.;
    m_numRefinementSolves = 0;
}

void RVARAPUnwrap::clear() {
    clearInputs();
    clearOutputs();
}

// Resets everything first, inputs included, and then gives back the array storage. The object can
// be used again, but the mesh and the settings have to be set anew.
void RVARAPUnwrap::releaseMemory() {
    clear();
    m_localUVs.destroy();
    m_cotangents.destroy();
    m_uvIndexInChart.destroy();
    m_symPlaneUVMarks.clearArray();
    m_targetMaps.destroy();
    m_failedCharts.destroy();
    m_decomp.releaseMemory();
    m_decompSymV.releaseMemory();
    m_systemMatrix.releaseMemory();
    m_systemMatrixSymU.releaseMemory();
    m_rhsU.destroy();
    m_rhsV.destroy();
    m_rhsTerms.releaseMemory();
    m_rhsSymU.destroy();
    m_solutionU.destroy();
    m_solutionV.destroy();
    m_residual.destroy();
    m_correction.destroy();
    m_flippedUVs.destroy();
    m_relaxedUVs.destroy();
}

// ---- precomputation

float RVARAPUnwrap::measureMeshUV3DRatio() const {
    const RVArray<RVVector3f>& x = m_mesh->m_vertices;
    const RVArray<int>& tri = m_mesh->m_triangles;
    const RVArray<RVVector2f>& uv = m_mesh->m_UVs.coordsUV;
    const RVArray<int>& ind = m_mesh->m_UVs.indicesUV;
    // Without a UV index per corner there is no UV area to measure.
    const bool withUVs = ind.size() == tri.size();
    // Both sums hold twice the area, and the factor cancels in the quotient. A UV triangle (0,0),
    // (1,0), (0,1) adds 1; a right 3D triangle with legs of 2 adds 4; the ratio is 0.25.
    float sumA = 0.f, sumB = 0.f;
    for (int t = 0; t < tri.size() / 3; t++) {
        if (withUVs) {
            const RVVector2f& q0 = uv[ind[3 * t]];
            // The absolute value keeps mirrored triangles from cancelling the area of the others.
            sumA += std::fabs((uv[ind[3 * t + 1]] - q0).cross(uv[ind[3 * t + 2]] - q0));
        }
        const RVVector3f& p0 = x[tri[3 * t]];
        sumB += (x[tri[3 * t + 1]] - p0).cross(x[tri[3 * t + 2]] - p0).length();
    }
    // Without 3D area this is infinite or NaN; the callers test for that before they use it.
    return sumA / sumB;
}

void RVARAPUnwrap::computeLocalUVs() {
    // The square root turns an area ratio into the length scale of the frames: 0.25 becomes 0.5.
    float a = m_uv3DAreaRatio == -1.f ? std::sqrt(measureMeshUV3DRatio()) : std::sqrt(m_uv3DAreaRatio);
    // A mesh without 3D area (or a ratio below 0) has no scale to measure; unit frames keep every
    // coordinate finite.
    if (!std::isfinite(a))
        a = 1.f;
    const RVArray<RVVector3f>& x = m_mesh->m_vertices;
    const RVArray<int>& tri = m_mesh->m_triangles;
    const int numTriangles = tri.size() / 3;
    // A field that doesn't have exactly one value per triangle is ignored without a message.
    const bool withField = m_pixelDensityFactorField && m_pixelDensityFactorField->size() == numTriangles;
    // Corner 0 of each triangle is the origin of its frame, so its entry is never written again.
    // The zeros are also what a skipped triangle keeps.
    m_localUVs.reinit(3 * numTriangles, RVVector2f(0.f, 0.f));
    for (int t = 0; t < numTriangles; t++) {
        const RVVector3f& p0 = x[tri[3 * t]];
        const RVVector3f e1 = x[tri[3 * t + 1]] - p0;
        const RVVector3f e2 = x[tri[3 * t + 2]] - p0;
        const RVVector3f n = e1.cross(e2);
        const RVVector3f ax = safeUnit(e1);
        // n x e1 lies in the plane of the triangle, at right angles to e1 and on the side of e2,
        // so every proper frame is counterclockwise. With e1 = (2,0,0), e2 = (1,3,0) and s = 0.5,
        // n is (0,0,6), ay is (0,1,0), and the corners land at (0,0), (1,0) and (0.5,1.5).
        const RVVector3f ay = safeUnit(n.cross(e1));
        const float s = withField ? a * (*m_pixelDensityFactorField)[t] : a;
        const RVVector2f f1(s * e1.length(), 0.f);
        const RVVector2f f2(s * e2.dot(ax), s * e2.dot(ay));
        // A NaN position (or density) leaves the frame at the origin: degenerate, so its Jacobian fails.
        if (!std::isfinite(f1.x) || !std::isfinite(f2.x) || !std::isfinite(f2.y))
            continue;
        m_localUVs[3 * t + 1] = f1;
        m_localUVs[3 * t + 2] = f2;
    }
    if (m_logVerbose)
        RVLogServer::printLine("ARAP: Local Flattening done! (LengthUV/Length3D=%f)", a);
}

void RVARAPUnwrap::computeCotangents() {
    // Angles stay inside (0, pi): float pi lies above pi, and its cotangent would be a huge positive weight
    // instead of a large negative one.
    const float minAngle = 1e-5f, maxAngle = float(3.14159265358979323846 - 1e-5);
    const RVArray<RVVector3f>& x = m_mesh->m_vertices;
    const RVArray<int>& tri = m_mesh->m_triangles;
    // Entry c belongs to the angle at corner c, which faces the edge between the other two corners
    // of its triangle. Corners skipped below keep weight 0.
    m_cotangents.reinit(tri.size(), 0.f);
    for (int t = 0; t < tri.size() / 3; t++) {
        const RVVector3f& p0 = x[tri[3 * t]];
        // A triangle without 3D area has no angles to keep: its corners add no weight, so it neither enters
        // the matrix nor pulls its neighbours through the right-hand sides.
        if (!((x[tri[3 * t + 1]] - p0).cross(x[tri[3 * t + 2]] - p0).length() > 0.f))
            continue;
        for (int c = 3 * t; c < 3 * t + 3; c++) {
            const RVVector3f& p = x[tri[c]];
            RVVector3f d1 = x[tri[nextCorner(c)]] - p;
            RVVector3f d2 = x[tri[prevCorner(c)]] - p;
            // angleDN() takes the dot product as the cosine, so both directions need unit length.
            d1.normalize();
            d2.normalize();
            const float angle = std::min(maxAngle, std::max(minAngle, float(d1.angleDN(d2))));
            // 45 degrees gives 1, 90 degrees about 0, and 120 degrees about -0.577: obtuse corners
            // have negative weight. The clamp above limits the magnitude to roughly 100000.
            const float cot = float(std::cos(double(angle)) / std::sin(double(angle)));
            // A NaN position gives a NaN angle; its corner adds no weight.
            m_cotangents[c] = std::isfinite(cot) ? cot : 0.f;
        }
    }
}

void RVARAPUnwrap::computeUVToIndexInChart() {
    const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
    // The inverse of the charts' UV lists: a chart list {7, 3, 9} gives entry 9 the value 2. UVs
    // in no chart keep -1.
    m_uvIndexInChart.reinit(m_mesh->m_UVs.coordsUV.size(), -1);
    for (int c = 0; c < charts.m_chartUVs.size(); c++) {
        const RVArray<int>& list = charts.m_chartUVs[c];
        for (int i = 0; i < list.size(); i++)
            if (list[i] >= 0 && list[i] < m_uvIndexInChart.size())
                m_uvIndexInChart[list[i]] = i;
    }
}

// Turns the lists per chart into one mark per UV, so that membership is a single lookup. Without
// symmetry information nothing is touched.
void RVARAPUnwrap::computeSymPlaneThings() {
    if (!m_uvsOnSymPlaneInfo)
        return;
    m_symPlaneUVMarks.reinit(m_mesh->m_UVs.coordsUV.size(), false);
    m_numSymPlaneUVs = 0;
    for (int c = 0; c < m_uvsOnSymPlaneInfo->size(); c++) {
        const RVArray<int>& list = (*m_uvsOnSymPlaneInfo)[c];
        for (int i = 0; i < list.size(); i++)
            if (list[i] >= 0 && list[i] < m_symPlaneUVMarks.size())
                m_symPlaneUVMarks.set(list[i]);
        m_numSymPlaneUVs += list.size();
    }
}

// ---- driver

bool RVARAPUnwrap::isChart(int chart) const {
    // The mesh test has to come first, as the cache is reached through it; the range test then
    // rejects negative numbers as well.
    return m_mesh && chart >= 0 && chart < m_mesh->m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();
}

bool RVARAPUnwrap::isReadyForChart(int chart) const {
    // Compares sizes only. A mesh whose positions were edited without a change in the counts
    // passes, still with the old frames and weights.
    if (isChart(chart) && m_localUVs.size() == m_mesh->m_triangles.size() &&
        m_cotangents.size() == m_mesh->m_triangles.size() && m_uvIndexInChart.size() == m_mesh->m_UVs.coordsUV.size())
        return true;
    if (m_logErrors)
        RVLogServer::printLine("*** ERROR: ARAP, no chart %d or no precomputation for it ***", chart);
    return false;
}

// A failed chart doesn't stop the others; it is recorded in m_failedCharts, and the result is true
// only when that list stays empty. A mesh without charts therefore succeeds.
bool RVARAPUnwrap::unwrap() {
    // Without a mesh, or with UV indices that are not one per corner, there are no charts to work on.
    if (!m_mesh || (!m_mesh->m_UVs.indicesUV.empty() && m_mesh->m_UVs.indicesUV.size() != m_mesh->m_triangles.size())) {
        if (m_logErrors)
            RVLogServer::printLine("*** ERROR: ARAP unwrap, no mesh or UV indices not one per corner ***");
        return false;
    }
    if (m_log) {
        RVLogServer::printLine("");
        RVLogServer::printLine(" --- Start ARAP unwrap() (%d iter) ---", m_numIteration);
    }
    // Subtracting the start and adding the end accumulates over calls: a start at 10 and an end at
    // 12 add 2 seconds to the total.
    m_preCalcTime -= RVChrono::GetSystemTime();
    // Runs before any chart is touched, so a measured area ratio describes the incoming UVs and is
    // the same for all frames.
    computeLocalUVs();
    computeCotangents();
    computeUVToIndexInChart();
    computeSymPlaneThings();
    m_preCalcTime += RVChrono::GetSystemTime();

    const int numCharts = m_mesh->m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();
    m_failedCharts.clear();
    for (int chart = 0; chart < numCharts; chart++) {
        // Relaxation is reserved for charts that were solved; a failed one keeps what the
        // iterations left.
        if (!applyLocalGlobalIterations(chart))
            m_failedCharts.push_back(chart);
        else if (m_relaxInteriorOverlap)
            relaxInteriorOverlap(chart);
    }
    if (m_logErrors && !m_failedCharts.empty())
        RVLogServer::printLine(" *** Error: ARAP Failed on %d / %d charts ***", m_failedCharts.size(), numCharts);
    if (m_log) {
        RVLogServer::printLine(" --- End ARAP unwrap() ---");
        if (m_logTimings) {
            RVLogServer::printLine("   PreCalc:%.4fs   LocalPhase:%.4fs", m_preCalcTime, m_localPhaseTime);
            RVLogServer::printLine("   Global:  buildSys:%.4fs   solve:%.4fs", m_buildSystemTime, m_solveSystemTime);
        }
    }
    return m_failedCharts.empty();
}

bool RVARAPUnwrap::unwrapOneChart(int chart) {
    if (!isChart(chart)) {
        if (m_logErrors)
            RVLogServer::printLine("*** ERROR: ARAP, no chart %d ***", chart);
        return false;
    }
    // Only the first call pays for the precomputation; later calls for other charts share it,
    // whereas unwrap() computes it afresh each time.
    if (m_localUVs.empty()) {
        m_preCalcTime -= RVChrono::GetSystemTime();
        computeLocalUVs();
        computeCotangents();
        computeUVToIndexInChart();
        m_preCalcTime += RVChrono::GetSystemTime();
    }
    return applyLocalGlobalIterations(chart);
}

bool RVARAPUnwrap::applyLocalGlobalIterations(int chart) {
    if (!isReadyForChart(chart))
        return false;
    // The symmetric solve needs the flag, at least two UVs of this chart on the plane and a mesh
    // with known symmetry; otherwise the plain one is used from the start.
    bool symmetric = m_useSymPlane && m_uvsOnSymPlaneInfo && chart < m_uvsOnSymPlaneInfo->size() &&
                     (*m_uvsOnSymPlaneInfo)[chart].size() > 1 && m_mesh->getSymmetryCache(true).hasSymmetry();
    for (int i = 0; i < m_numIteration; i++) {
        doLocalPhase(chart);
        bool solved;
        if (symmetric) {
            solved = doGlobalPhase_PartialSym(chart);
            if (!solved) {
                solved = doGlobalPhase(chart);
                // A symmetric failure in the first pass switches it off for good. In a later pass
                // the plain solve only stands in for that pass, and the next one tries the
                // symmetric solve again.
                if (i == 0)
                    symmetric = false;
            }
        } else {
            solved = doGlobalPhase(chart);
        }
        if (!solved) {
            // No pass has succeeded yet, so the chart at least gets the right scale. After a later
            // failure the UVs stay as they are. Both cases report failure.
            if (i == 0)
                doChartRescaleFittingUV3DRatio(chart);
            return false;
        }
    }
    if (m_logVerbose)
        RVLogServer::printLine(" ARAP : %d Local/Global Iterations done!", m_numIteration);
    return true;
}

// ---- rescale and relaxation

void RVARAPUnwrap::doChartRescaleFittingUV3DRatio(int chart) {
    if (!isChart(chart))
        return;
    RVMesh3DUVs& uvs = m_mesh->m_UVs;
    if (uvs.indicesUV.empty())
        return;
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    int start, end;
    charts.m_chartTriangles.getStartEndInd(start, end, chart);
    if (start == end)
        return;
    const RVArray<RVVector3f>& x = m_mesh->m_vertices;
    const RVArray<int>& tri = m_mesh->m_triangles;
    float sumA = 0.f, sumB = 0.f;
    BBox2D box;
    for (int k = start; k < end; k++) {
        const int t = charts.m_chartTriangles.m_data[k];
        const RVVector2f& q0 = uvs.coordsUV[uvs.indicesUV[3 * t]];
        const RVVector2f& q1 = uvs.coordsUV[uvs.indicesUV[3 * t + 1]];
        const RVVector2f& q2 = uvs.coordsUV[uvs.indicesUV[3 * t + 2]];
        sumA += std::fabs((q1 - q0).cross(q2 - q0));
        const RVVector3f& p0 = x[tri[3 * t]];
        sumB += (x[tri[3 * t + 1]] - p0).cross(x[tri[3 * t + 2]] - p0).length();
        box.add(q0);
        box.add(q1);
        box.add(q2);
    }
    const float r = sumA / sumB;
    // A NaN or infinite ratio (no 3D area, NaN UVs) would make every UV of the chart NaN or collapse it.
    if (!std::isfinite(r) || r < 1e-25f)
        return;
    // The measurement covers the whole mesh as it is now, including charts already changed in this
    // run.
    const float target = m_uv3DAreaRatio == -1.f ? measureMeshUV3DRatio() : m_uv3DAreaRatio;
    // Areas grow with the square of f: with r = 4 and a target of 1, f is 0.5, the areas shrink to
    // a quarter and the ratio becomes 1.
    const float f = std::sqrt(target / r);
    if (!std::isfinite(f) || !(f > 0.f))
        return;
    // Scaling about the middle of the bounding box keeps the chart where it is in the UV layout.
    const RVVector2f c = box.getCenter();
    const RVArray<int>& L = charts.m_chartUVs[chart];
    // Goes through the chart's UV list, not the triangle corners, where a UV shared by several
    // triangles would be scaled several times.
    for (int i = 0; i < L.size(); i++)
        uvs.coordsUV[L[i]] = c + f * (uvs.coordsUV[L[i]] - c);
}

void RVARAPUnwrap::relaxInteriorOverlap(int chart) {
    if (!isChart(chart))
        return;
    RVMesh3DUVs& uvs = m_mesh->m_UVs;
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    RVArray<RVVector2f>& uv = uvs.coordsUV;
    const RVArray<int>& ind = uvs.indicesUV;
    int start, end;
    charts.m_chartTriangles.getStartEndInd(start, end, chart);
    m_flippedUVs.clear();
    for (int k = start; k < end; k++) {
        const int t = charts.m_chartTriangles.m_data[k];
        const RVVector2f& q0 = uv[ind[3 * t]];
        // Counterclockwise counts as upright, as in the local frames. The negated test also
        // collects triangles of zero area and those with NaN UVs.
        if (!((uv[ind[3 * t + 1]] - q0).cross(uv[ind[3 * t + 2]] - q0) > 0.f))
            m_flippedUVs.push_back(ind[3 * t], ind[3 * t + 1], ind[3 * t + 2]);
    }
    if (m_flippedUVs.empty())
        return;
    // Neighbouring flipped triangles add the same UV more than once. Sorting brings equal indices
    // together for std::unique: {4, 7, 9, 4, 9, 2} ends as {2, 4, 7, 9}, so each UV has one slot
    // in m_relaxedUVs.
    std::sort(m_flippedUVs.begin(), m_flippedUVs.end());
    m_flippedUVs.erase(int(std::unique(m_flippedUVs.begin(), m_flippedUVs.end()) - m_flippedUVs.begin()),
                       m_flippedUVs.size());
    m_relaxedUVs.reinit(m_flippedUVs.size(), RVVector2f(0.f, 0.f));
    // A fixed number of sweeps without a convergence test. Only the collected UVs move; all others
    // act as fixed anchors.
    for (int sweep = 0; sweep < 50; sweep++) {
        for (int i = 0; i < m_flippedUVs.size(); i++) {
            const int p = m_flippedUVs[i];
            const RVVector2f& P = uv[p];
            int cs, ce;
            topo.m_vertexCorners.getStartEndInd(cs, ce, p);
            RVVector2f sum(0.f, 0.f);
            float sumW = 0.f;
            for (int k = cs; k < ce; k++) {
                const int c = topo.m_vertexCorners.m_data[k];
                const RVVector2f d1 = uv[ind[nextCorner(c)]] - P;
                const RVVector2f d2 = uv[ind[prevCorner(c)]] - P;
                // Mean value weights: each corner at p gives tan(angle / 2) / length to both of
                // its edges. A right angle with edges of length 1 and 2 gives weights of about 1
                // and 0.5, so nearer neighbours pull harder.
                const float tau = std::tan(float(d1.angleD(d2)) / 2.f);
                float l1 = d1.length(), l2 = d2.length();
                // A neighbour that coincides with p would otherwise cause a division by zero.
                if (l1 == 0.f)
                    l1 = 1e-9f;
                if (l2 == 0.f)
                    l2 = 1e-9f;
                const float w1 = tau / l1, w2 = tau / l2;
                sum += w1 * uv[ind[nextCorner(c)]];
                sum += w2 * uv[ind[prevCorner(c)]];
                sumW += w1 + w2;
            }
            const RVVector2f moved = (1.f / sumW) * sum;
            // Every angle at p of exactly 0 leaves no weight: p stays.
            m_relaxedUVs[i] = std::isfinite(moved.x) && std::isfinite(moved.y) ? moved : P;
        }
        // Written back only after the whole sweep, so every new position comes from the previous
        // sweep's coordinates and the order of the UVs doesn't affect the result.
        for (int i = 0; i < m_flippedUVs.size(); i++)
            uv[m_flippedUVs[i]] = m_relaxedUVs[i];
    }
}
