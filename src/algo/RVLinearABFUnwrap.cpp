/*
 * Flattens a chart by solving for small corrections to its corner angles and then turning the
 * corrected angles into UVs. unwrap() drives the sequence: calcInitialGuess() measures angles in
 * 3D, buildConstraintSystem() writes planarity equations linearised around the reference angles,
 * solveLeastNormProblem() adds the corrections to give the solution angles, and
 * reiterUnwrap_internal() can make that solution the next reference. anglesToUVs_LSCM() then lays
 * the chart out and dispatchCharts() places the charts. The angle arrays cover the whole mesh,
 * indexed by corner, with corner c in triangle c / 3. Only one constraint system exists at a time,
 * so a chart has to be built before it is solved.
 */
#include "algo/RVLinearABFUnwrap.h"

#include "RVChrono.h"
#include "RVLinearSolver.h"
#include "RVMesh3D.h"
#include "log/RVLogServer.h"

#include "algo/RVUVPackingAlgo.h"

#include <cmath>
#include <deque>

namespace {

const double s_pi = 3.141592653589793;
const double s_twoPi = 6.283185307179586;
// Both limits lie 1e-7 inside the open range (0, pi). There the cotangent is about 1e7 in size:
// large, but still usable as a matrix coefficient.
const double s_minAngle = 1e-7;
const double s_maxAngle = 3.1415925535897933;

} // namespace

RVLinearABFUnwrap::RVLinearABFUnwrap()
    : m_vertexEquationsStart(-1), m_triangleEquationsStart(-1), m_wheelEquationsStart(-1), m_mesh(nullptr),
      m_minNumIterations(1), m_maxNumIterations(1), m_initialGuessAngleSumTolerance(1.f), m_log(true),
      m_logVerbose(false), m_logTimings(true), m_initGuessTime(0), m_buildConstraintsTime(0), m_buildCCtTime(0),
      m_solveTime(0), m_a2uvTime(0), m_builtChart(-1), m_builtMesh(nullptr), m_systemReady(false) {
    RVChrono::InitTimingTools();
    clear();
}

RVLinearABFUnwrap::~RVLinearABFUnwrap() {}

// Keeps only the pointer, and the destructor does not delete the mesh, so the caller has to keep
// it alive while this object works on it.
RVLinearABFUnwrap& RVLinearABFUnwrap::setMesh(RVMesh3D* mesh) {
    m_mesh = mesh;
    return *this;
}

// Puts the settings back to their defaults as well, so iteration limits and tolerance have to be
// set after a clear. With the three row starts at -1, the equation index getters answer -1 until
// the next build.
void RVLinearABFUnwrap::clearInputs() {
    m_mesh = nullptr;
    m_minNumIterations = 1;
    m_maxNumIterations = 1;
    m_initialGuessAngleSumTolerance = 1.f;
    m_log = true;
    m_logVerbose = false;
    m_logTimings = true;
    m_lscm.clearInputs();
    m_uvToInteriorIndex.clear();
    m_interiorUVs.clear();
    m_vertexEquationsStart = -1;
    m_triangleEquationsStart = -1;
    m_wheelEquationsStart = -1;
}

void RVLinearABFUnwrap::clearOutputs() {
    m_lscm.clearOutputs();
    m_initialAngles.clear();
    m_referenceAngles.clear();
    m_columnScales.clear();
    m_solutionAngles.clear();
    m_constraintMatrix.clear();
    m_constraintMatrix.setSize(0, 0);
    m_constraintRhs.clear();
    m_numIterationsByChart.clear();
    // m_builtMesh may keep an old pointer. It is only ever compared, not followed, and
    // solveLeastNormProblem() tests this flag before the comparison.
    m_systemReady = false;
    m_builtChart = -1;
    m_initGuessTime = 0;
    m_buildConstraintsTime = 0;
    m_buildCCtTime = 0;
    m_solveTime = 0;
    m_a2uvTime = 0;
}

void RVLinearABFUnwrap::clear() {
    clearInputs();
    clearOutputs();
}

// Begins with clear(), so the mesh pointer, the settings and the results go too, and setMesh() is
// needed before the object can unwrap again.
void RVLinearABFUnwrap::releaseMemory() {
    clear();
    m_lscm.releaseMemory();
    m_uvToInteriorIndex.destroy();
    m_initialAngles.destroy();
    m_referenceAngles.destroy();
    m_constraintMatrix.releaseMemory();
    m_constraintRhs.destroy();
    m_columnScales.destroy();
    m_solutionAngles.destroy();
    m_numIterationsByChart.destroy();
    m_triangleLaidOut.clearArray();
    m_uvPlaced.clearArray();
    m_interiorUVs.destroy();
    m_cornerToLocal.destroy();
    m_localConstraints.releaseMemory();
    m_cct.releaseMemory();
    m_savedReference.destroy();
    m_savedSolution.destroy();
}

// Also false without a mesh, which lets callers use it as their null check before they touch
// m_mesh.
bool RVLinearABFUnwrap::chartInRange(int chart) const {
    if (!m_mesh)
        return false;
    return chart >= 0 && chart < m_mesh->m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();
}

// Around an interior UV the triangles form a closed fan, with as many edges as corners: six
// triangles give 6 and 6. On a border the fan is open and has one edge more: three triangles give
// 3 corners and 4 edges. The mesh must be set, as it is not checked here.
bool RVLinearABFUnwrap::isInteriorUV(int uv) const {
    const RVMesh3DTopoCache& topo = m_mesh->m_UVs.getTopoCache(true);
    return topo.m_vertexCorners.getNumIndices(uv) == topo.m_vertexEdges.getNumIndices(uv);
}

void RVLinearABFUnwrap::unwrap() {
    if (m_log) {
        RVLogServer::printLine("");
        RVLogServer::printLine(" --- Start LinearABF  unwrap()!");
    }
    if (!m_mesh) {
        RVLogServer::printLine("*** ERROR: LinearABF unwrap, no mesh ***");
        return;
    }
    if (m_mesh->m_UVs.indicesUV.empty()) {
        RVLogServer::printLine("*** ERROR: LinearABF unwrap, the mesh has no UV indices ***");
        return;
    }
    if (!RVLSCMUnwrap::checkUVLayer(*m_mesh, "LinearABF unwrap"))
        return;
    for (RVVector2f& uv : m_mesh->m_UVs.coordsUV)
        uv = RVVector2f(0, 0);
    const int n = m_mesh->m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();
    if (m_mesh->m_UVs.getCoords3DCache(true).empty()) {
        RVLogServer::printLine("*** ERROR: LinearABF unwrap, UVs that do not map to single vertices ***");
        return;
    }
    m_lscm.setMesh(m_mesh);
    m_lscm.m_pinnedUVsByChart.resize(size_t(n));
    m_lscm.m_pinnedUVPositionsByChart.resize(size_t(n));
    m_lscm.m_softPinnedUVsByChart.resize(size_t(n));
    m_lscm.m_softPinnedUVPositionsByChart.resize(size_t(n));
    m_lscm.m_softPinWeightsByChart.resize(size_t(n));
    m_numIterationsByChart.reinit(n, 0);
    const int numCorners = m_mesh->m_UVs.indicesUV.size();
    m_initialAngles.reinit(numCorners, 0.0);
    // All the guesses come first because the reference and solution arrays are copied whole from
    // this one. A chart whose solve fails therefore still has its guess in the solution array.
    for (int i = 0; i < n; i++)
        calcInitialGuess(i);
    RVLogServer::printLine("   . InitialGuess computed on each charts!");
    m_referenceAngles = m_initialAngles;
    m_solutionAngles = m_referenceAngles;

    for (int i = 0; i < n; i++) {
        const bool solved = buildConstraintSystem(i) && solveLeastNormProblem(i);
        if (!solved) {
            // Nothing to lay out: the chart keeps (0, 0), as after the other failures.
            RVLogServer::printLine("*** ERROR: LinearABF, angle least norm system FAILED for chart[%d] ***", i);
            continue;
        }
        m_numIterationsByChart[i] = 1;
        RVLogServer::printLine("   . angle least norm system solved for chart[%d]!", i);
        // The count is already 1 here, so the default maximum of 1 skips this loop. With a minimum
        // of 3 and a maximum of 5, the chart is re-solved until the count is 3, and then goes on
        // towards 5 only while the latest solution has an angle outside (0, pi).
        while (m_numIterationsByChart[i] < m_maxNumIterations)
            if (!reiterUnwrap_internal(i, false, true))
                break;
        // The charts are laid side by side once, after the last one: each chart's fit into its own box does
        // not depend on the others, so the layout is the same as dispatching after every chart.
        anglesToUVs_LSCM(i);
        RVLogServer::printLine("   . angle2UV solved for chart[%d]  [numIter = %d]!", i, m_numIterationsByChart[i]);
    }
    m_a2uvTime -= RVChrono::GetSystemTime();
    dispatchCharts();
    m_a2uvTime += RVChrono::GetSystemTime();

    RVLogServer::printLine(" --- End LinearABF  unwrap() ---");
    RVLogServer::printLine("    InitGuess:%.4fs    BuildConstraintsSystem:%.4fs", m_initGuessTime,
                           m_buildConstraintsTime);
    RVLogServer::printLine("    buildCCt:%.4fs    Solve:%.4f   a2UV:%.4f", m_buildCCtTime, m_solveTime, m_a2uvTime);
}

// Takes the corner angles from the 3D triangles, then rescales those around an interior UV that is
// far from flat. A corner belongs to a single UV, so the order in which UVs are rescaled does not
// matter. Rescaling upsets the triangle sums, which the triangle equations correct later.
void RVLinearABFUnwrap::calcInitialGuess(int chart) {
    if (!chartInRange(chart))
        return;
    // Subtracting the clock here and adding it at the end accumulates elapsed time over the
    // charts. An exit between the two has to add the clock as well, or the total is left wildly
    // negative.
    m_initGuessTime -= RVChrono::GetSystemTime();
    const RVMesh3DUVs& uvs = m_mesh->m_UVs;
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    const RVArray<RVVector3f>& P = uvs.getCoords3DCache(true);
    const RVArray<int>& indicesUV = uvs.indicesUV;
    if (m_initialAngles.size() != indicesUV.size())
        m_initialAngles.reinit(indicesUV.size(), 0.0);
    int first, last;
    charts.m_chartTriangles.getStartEndInd(first, last, chart);
    for (int i = first; i < last && !P.empty(); i++) {
        const int c = 3 * charts.m_chartTriangles.m_data[i];
        for (int k = 0; k < 3; k++) {
            const RVVector3f& p = P[indicesUV[c + k]];
            m_initialAngles[c + k] = (P[indicesUV[c + (k + 1) % 3]] - p).angleD(P[indicesUV[c + (k + 2) % 3]] - p);
        }
    }
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    for (int u : charts.m_chartUVs[chart]) {
        if (!isInteriorUV(u))
            continue;
        int a, b;
        topo.m_vertexCorners.getStartEndInd(a, b, u);
        double s = 0;
        for (int i = a; i < b; i++)
            s += m_initialAngles[topo.m_vertexCorners.m_data[i]];
        // Five equilateral triangles sum to 5.236, which misses 2 pi by 1.047. With the default
        // tolerance of 1, each angle is multiplied by 1.2 and goes from 60 to 72 degrees. The test
        // on s avoids dividing by zero when all the angles are zero.
        if (std::fabs(s_twoPi - s) >= m_initialGuessAngleSumTolerance && s > 0)
            for (int i = a; i < b; i++)
                m_initialAngles[topo.m_vertexCorners.m_data[i]] *= s_twoPi / s;
    }
    m_initGuessTime += RVChrono::GetSystemTime();
}

// An angle of -0.02 becomes 1e-7 and one of 3.2 becomes pi - 1e-7, while angles strictly between 0
// and pi are left alone. The result matters to reiterUnwrap_internal(), which takes a change as a
// sign that the previous solution left the valid range.
bool RVLinearABFUnwrap::clampChartReferenceAngles(int chart) {
    const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
    int first, last;
    charts.m_chartTriangles.getStartEndInd(first, last, chart);
    bool changed = false;
    for (int i = first; i < last; i++) {
        const int c = 3 * charts.m_chartTriangles.m_data[i];
        for (int k = c; k < c + 3; k++) {
            double& beta = m_referenceAngles[k];
            if (beta <= 0) {
                beta = s_minAngle;
                changed = true;
            } else if (beta >= s_pi) {
                beta = s_maxAngle;
                changed = true;
            }
        }
    }
    return changed;
}

// Writes the system for the corrections to the reference angles: one row per interior UV for its
// angle sum, one per triangle, then one more per interior UV for the wheel condition. Six
// triangles around one interior UV give 1 + 6 + 1 = 8 rows over 18 corners. The ready flag drops
// first, so after an early return the solver refuses to run.
bool RVLinearABFUnwrap::buildConstraintSystem(int chart) {
    m_systemReady = false;
    if (!chartInRange(chart)) {
        RVLogServer::printLine("*** ERROR: LinearABF, chart %d out of range ***", chart);
        return false;
    }
    const RVMesh3DUVs& uvs = m_mesh->m_UVs;
    const int numCorners = uvs.indicesUV.size();
    if (m_referenceAngles.size() != numCorners) {
        RVLogServer::printLine("*** ERROR: LinearABF, %d reference angles for %d corners ***", m_referenceAngles.size(),
                               numCorners);
        return false;
    }
    m_buildConstraintsTime -= RVChrono::GetSystemTime();
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    int first, last;
    charts.m_chartTriangles.getStartEndInd(first, last, chart);
    const int T = last - first;

    // This has to come before the clamp, which would turn an infinite angle into an ordinary limit
    // and hide it, and would let a NaN through because both of its comparisons are false.
    bool finite = true;
    for (int i = first; i < last; i++) {
        const int c = 3 * charts.m_chartTriangles.m_data[i];
        for (int k = c; k < c + 3; k++)
            finite = finite && std::isfinite(m_referenceAngles[k]);
    }
    if (!finite) {
        RVLogServer::printLine("*** ERROR: LinearABF(chart%d), reference angles that are not finite ***", chart);
        m_buildConstraintsTime += RVChrono::GetSystemTime();
        return false;
    }
    // A degenerate triangle has a 0 or pi angle: 1 / angle, cot and log sin stay finite only inside (0, pi).
    clampChartReferenceAngles(chart);
    const RVArray<double>& beta = m_referenceAngles;

    const int numUVs = uvs.coordsUV.size();
    // Outside the UVs listed by the previous build the map already holds -1, so resetting those
    // entries is enough and costs one chart rather than the mesh. The list can only be cleared
    // after this.
    if (m_uvToInteriorIndex.size() != numUVs)
        m_uvToInteriorIndex.reinit(numUVs, -1);
    else
        for (int u : m_interiorUVs)
            if (u < numUVs)
                m_uvToInteriorIndex[u] = -1;
    m_interiorUVs.clear();
    for (int u : charts.m_chartUVs[chart])
        if (isInteriorUV(u))
            m_interiorUVs.push_back(u);
    const int V = m_interiorUVs.size();

    m_constraintMatrix.clear();
    m_constraintMatrix.setSize(numCorners, T + 2 * V);
    m_constraintRhs.reinit(T + 2 * V, 0.0);
    m_vertexEquationsStart = 0;
    int r = 0;
    // Each corner around the UV has coefficient 1, and the right side is the gap its corrections
    // have to close: angles summing to 6.0 leave about 0.283. The wheel rows are written in this
    // same UV order, which is what lets the getters find one row from the other.
    for (int u : m_interiorUVs) {
        int a, b;
        topo.m_vertexCorners.getStartEndInd(a, b, u);
        double sum = 0;
        for (int i = a; i < b; i++) {
            const int c = topo.m_vertexCorners.m_data[i];
            m_constraintMatrix.pushValue(c, r, 1.0);
            sum += beta[c];
        }
        m_constraintRhs[r] = s_twoPi - sum;
        m_uvToInteriorIndex[u] = r;
        m_constraintMatrix.m_rows[r].reorderAndAddAfterSomePush();
        r++;
    }
    RVLogServer::printLine("  . %d equations written for Vertex consistency", V);

    m_triangleEquationsStart = r;
    // Angles of 60, 60 and 66 degrees give a right side of -6 degrees, in radians. The columns are
    // pushed in rising order, so these rows need no reordering, unlike the rows built from the
    // corners around a UV.
    for (int i = first; i < last; i++, r++) {
        const int c = 3 * charts.m_chartTriangles.m_data[i];
        m_constraintMatrix.pushValue(c, r, 1.0);
        m_constraintMatrix.pushValue(c + 1, r, 1.0);
        m_constraintMatrix.pushValue(c + 2, r, 1.0);
        m_constraintRhs[r] = s_pi - beta[c] - beta[c + 1] - beta[c + 2];
    }
    RVLogServer::printLine("  . %d equations written for Triangle consistency", T);

    m_wheelEquationsStart = r;
    // The fan closes when the product of sin(m) / sin(p) over its triangles is 1. Taking logs and
    // keeping first-order terms gives cot(m) and -cot(p) as coefficients, with the remaining log
    // error on the right. For m = pi / 4 and p = pi / 2, the coefficients are 1 and 0 and the
    // right side grows by 0.347.
    for (int u : m_interiorUVs) {
        int a, b;
        topo.m_vertexCorners.getStartEndInd(a, b, u);
        for (int i = a; i < b; i++) {
            const int l = topo.m_vertexCorners.m_data[i];
            // These are the next and the previous corner of the same triangle: for l = 7, m is 8
            // and p is 6.
            const int m = 3 * (l / 3) + (l + 1) % 3, p = 3 * (l / 3) + (l + 2) % 3;
            m_constraintMatrix.pushValue(m, r, 1.0 / std::tan(beta[m]));
            m_constraintMatrix.pushValue(p, r, -1.0 / std::tan(beta[p]));
            m_constraintRhs[r] += std::log(std::sin(beta[p])) - std::log(std::sin(beta[m]));
        }
        m_constraintMatrix.m_rows[r].reorderAndAddAfterSomePush();
        r++;
    }
    RVLogServer::printLine("  . %d equations written for Wheel (Smith) consistency", V);

    // Scales are kept for the whole mesh but only the chart's corners change, so many charts cost the mesh once.
    if (m_columnScales.size() != numCorners) {
        m_columnScales.reinit(numCorners, 0.0);
        for (int c = 0; c < numCorners; c++)
            m_columnScales[c] = 1.0 / beta[c];
    }
    for (int i = first; i < last; i++) {
        const int c = 3 * charts.m_chartTriangles.m_data[i];
        for (int k = c; k < c + 3; k++)
            m_columnScales[k] = 1.0 / beta[k];
    }
    // After this the unknowns are no longer plain corrections: a correction is the unknown times
    // its column scale. solveLeastNormProblem() applies the same m_columnScales to get back to
    // angles, so the scales must not change between the two calls.
    m_constraintMatrix.multRightByDiagMatrix(m_columnScales);
    m_builtChart = chart;
    m_builtMesh = m_mesh;
    m_systemReady = true;
    m_buildConstraintsTime += RVChrono::GetSystemTime();
    return true;
}

// There are usually fewer equations than corners, so many corrections fit. The one of least norm
// is A^T lambda, where (A A^T) lambda equals the right side. The factored matrix is then as large
// as the number of rows: 8 x 8 for six triangles around one interior UV, instead of 18 unknowns.
bool RVLinearABFUnwrap::solveLeastNormProblem(int chart) {
    if (!m_systemReady || chart != m_builtChart || m_builtMesh != m_mesh || !chartInRange(chart)) {
        RVLogServer::printLine("*** ERROR: LinearABF, no system built for chart %d ***", chart);
        return false;
    }
    const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
    int first, last;
    charts.m_chartTriangles.getStartEndInd(first, last, chart);
    const int T = last - first;
    const int numCorners = m_mesh->m_UVs.indicesUV.size();

    // A A^T over the chart's own corners: the other columns are empty, and a product over all the mesh's
    // columns would cost the mesh for every chart.
    m_buildCCtTime -= RVChrono::GetSystemTime();
    if (m_cornerToLocal.size() != numCorners)
        m_cornerToLocal.reinit(numCorners, -1);
    // Numbers the chart's corners by the position of their triangle in the chart: if mesh triangle
    // 10 is second, its corners 30 to 32 become 3 to 5. Entries left from other charts do no harm
    // as long as each corner around the chart's UVs belongs to a triangle of this chart.
    for (int i = 0; i < T; i++) {
        const int c = 3 * charts.m_chartTriangles.m_data[first + i];
        for (int k = 0; k < 3; k++)
            m_cornerToLocal[c + k] = 3 * i + k;
    }
    const int numRows = m_constraintMatrix.m_numRows;
    m_localConstraints.clear();
    m_localConstraints.setSize(3 * T, numRows);
    for (int r = 0; r < numRows; r++) {
        RVSparseVector<double>& row = m_localConstraints.m_rows[r];
        for (const RVIndexAndValueCell<double>& cell : m_constraintMatrix.m_rows[r])
            row.pushValue(m_cornerToLocal[cell.m_index], cell.m_value);
        // The chart may list its triangles in any order, so renumbering can leave the cells out of
        // column order.
        row.reorderAfterSomePush();
    }
    m_cct.setAsMMt(m_localConstraints);
    m_buildCCtTime += RVChrono::GetSystemTime();

    m_solveTime -= RVChrono::GetSystemTime();
    RVArray<double> lambda;
    RVLinearSolver::solveWithSuperLU(lambda, m_cct, m_constraintRhs, 3, nullptr);
    RVLogServer::printLine("LinearABF Least Norm System solved with superLU !");
    RVLogServer::printLine("    constraintsSystemMatrix: %drow x %dcol", m_constraintMatrix.m_numRows,
                           m_constraintMatrix.m_numColumns);
    RVLogServer::printLine("    CCt: %drow x %dcol", m_cct.m_numRows, m_cct.m_numColumns);
    // A failed solve shows in the size of lambda, and a result that is not finite is caught below.
    // Both tests come before the first write to the solution angles.
    bool ok = lambda.size() == numRows;
    if (ok) {
        RVArray<double> e(3 * T, 0.0);
        // The matrix is stored by rows, so the product with its transpose is gathered by spreading
        // each row's lambda over that row's cells.
        for (int r = 0; r < numRows; r++)
            for (const RVIndexAndValueCell<double>& cell : m_localConstraints.m_rows[r])
                e[cell.m_index] += cell.m_value * lambda[r];
        for (double v : e)
            ok = ok && std::isfinite(v);
        if (ok) {
            // Only this chart's corners are written below, so a newly sized array starts from the
            // reference angles to give the other charts defined values.
            if (m_solutionAngles.size() != numCorners)
                m_solutionAngles = m_referenceAngles;
            for (int i = 0; i < T; i++) {
                const int c = 3 * charts.m_chartTriangles.m_data[first + i];
                // With a reference angle of 0.5 the scale is 2, so an unknown of 0.01 is a
                // correction of 0.02 and the angle becomes 0.52.
                for (int k = 0; k < 3; k++)
                    m_solutionAngles[c + k] = e[3 * i + k] * m_columnScales[c + k] + m_referenceAngles[c + k];
            }
        }
    }
    m_solveTime += RVChrono::GetSystemTime();
    return ok;
}

// Stores the angles packed, in the order the chart lists its triangles. There is one buffer, so a
// restore has to name the same chart, with no other save in between.
void RVLinearABFUnwrap::saveChartAngles(int chart) {
    const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
    int first, last;
    charts.m_chartTriangles.getStartEndInd(first, last, chart);
    m_savedReference.clear();
    m_savedSolution.clear();
    for (int i = first; i < last; i++) {
        const int c = 3 * charts.m_chartTriangles.m_data[i];
        for (int k = c; k < c + 3; k++) {
            m_savedReference.push_back(m_referenceAngles[k]);
            m_savedSolution.push_back(m_solutionAngles[k]);
        }
    }
}

void RVLinearABFUnwrap::restoreChartAngles(int chart) {
    const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
    int first, last;
    charts.m_chartTriangles.getStartEndInd(first, last, chart);
    int j = 0;
    for (int i = first; i < last; i++) {
        const int c = 3 * charts.m_chartTriangles.m_data[i];
        for (int k = c; k < c + 3; k++, j++) {
            m_referenceAngles[k] = m_savedReference[j];
            m_solutionAngles[k] = m_savedSolution[j];
        }
    }
}

// Linearises again around the current solution and solves once more. False means either that no
// further iteration was needed or that it failed, and both end the loop in unwrap(). Clearing
// clamp only stops out-of-range angles from counting as a reason to go on, because
// buildConstraintSystem() clamps in any case.
bool RVLinearABFUnwrap::reiterUnwrap_internal(int chart, bool force, bool clamp) {
    const int numCorners = m_mesh ? m_mesh->m_UVs.indicesUV.size() : 0;
    if (!chartInRange(chart) || m_solutionAngles.size() != numCorners || m_referenceAngles.size() != numCorners ||
        chart >= m_numIterationsByChart.size()) {
        RVLogServer::printLine("*** ERROR: LinearABF re-iteration, no solution for chart %d ***", chart);
        return false;
    }
    // The save has to come before the reference angles are overwritten, since a failed build or
    // solve puts both arrays back from it.
    saveChartAngles(chart);
    const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
    int first, last;
    charts.m_chartTriangles.getStartEndInd(first, last, chart);
    for (int i = first; i < last; i++) {
        const int c = 3 * charts.m_chartTriangles.m_data[i];
        for (int k = c; k < c + 3; k++)
            m_referenceAngles[k] = m_solutionAngles[k];
    }
    const bool outOf0PI = clamp && clampChartReferenceAngles(chart);
    // The reference stays valid through the build and the solve because neither resizes this
    // array.
    int& count = m_numIterationsByChart[chart];
    if (!force && count >= m_minNumIterations && !outOf0PI) {
        RVLogServer::printLine("   . no more iteration [chart%d] (hasAngleOutOf0PI=%d, numIterPerformed=%d)", chart,
                               int(outOf0PI), count);
        return false;
    }
    if (buildConstraintSystem(chart) && solveLeastNormProblem(chart)) {
        count++;
        RVLogServer::printLine("   . newIteration done [chart%d] (hasAngleOutOf0PI=%d numIterPerformed=%d)", chart,
                               int(outOf0PI), count);
        return true;
    }
    RVLogServer::printLine("   . newIteration FAILED ! (->restore previous values)");
    restoreChartAngles(chart);
    return false;
}

// The iteration is forced, so neither the minimum nor the maximum count holds it back. Its result
// is not needed: after a failure the previous angles are back in place and the layout is made from
// those.
bool RVLinearABFUnwrap::reiterUnwrap(int chart) {
    reiterUnwrap_internal(chart, true, true);
    return anglesToUVs(chart);
}

bool RVLinearABFUnwrap::anglesToUVs_LSCM(int chart) {
    if (!m_mesh || m_solutionAngles.size() != m_mesh->m_UVs.indicesUV.size()) {
        RVLogServer::printLine("*** ERROR: LinearABF angle2UV, no solution angles for chart %d ***", chart);
        return false;
    }
    m_a2uvTime -= RVChrono::GetSystemTime();
    m_lscm.setMesh(m_mesh);
    m_lscm.setAutoPinningMethod(RVLSCMUnwrap::AUTO_PINNING_2FAR_PINS);
    m_lscm.setAutoPinningTryWithSymmetryFirst(true);
    // Lent rather than copied: a copy of the mesh's angles per chart would cost the mesh for every chart.
    m_lscm.m_inputAngles.swap(m_solutionAngles);
    m_lscm.autoComputePinnedUVs(chart);
    const bool ok = m_lscm.angleToUVsForOneChart(chart);
    // The swap back happens whether or not the layout succeeded. Until then m_solutionAngles holds
    // the LSCM object's former input, so no return may be added between the two swaps.
    m_lscm.m_inputAngles.swap(m_solutionAngles);
    m_a2uvTime += RVChrono::GetSystemTime();
    return ok;
}

bool RVLinearABFUnwrap::anglesToUVs(int chart) {
    const bool ok = anglesToUVs_LSCM(chart);
    // Timing restarts here because anglesToUVs_LSCM() has already counted its own share. The
    // charts are placed again even if this one failed.
    m_a2uvTime -= RVChrono::GetSystemTime();
    dispatchCharts();
    m_a2uvTime += RVChrono::GetSystemTime();
    return ok;
}

void RVLinearABFUnwrap::dispatchCharts() {
    if (m_mesh)
        RVUVPackingAlgo::dispatchChartHorizontally(*m_mesh, m_lscm.m_chartMatrices, 1);
}

// Unfolds the chart breadth first across its edges, placing each new UV from two that are already
// placed. Nothing is solved and dispatchCharts() is not called, so the chart stays at the scale
// set by its first edge.
void RVLinearABFUnwrap::anglesToUVs_ABF(int chart) {
    if (!chartInRange(chart) || m_solutionAngles.size() != m_mesh->m_UVs.indicesUV.size())
        return;
    RVMesh3DUVs& uvs = m_mesh->m_UVs;
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    RVArray<RVVector2f>& coords = uvs.coordsUV;
    const RVArray<int>& indicesUV = uvs.indicesUV;
    m_triangleLaidOut.reinit(m_mesh->getNumTriangles(), false);
    m_uvPlaced.reinit(coords.size(), false);
    // The layout starts from the first edge of the chart's first triangle, so it covers the chart asked for.
    const int startEdge = topo.m_cornerEdges[3 * charts.m_chartTriangles.getFirstDataInBloc(chart)];
    const int a0 = topo.m_edges[2 * startEdge], b0 = topo.m_edges[2 * startEdge + 1];
    // Angles fix a shape only up to position, rotation and size, so the first edge can be put
    // anywhere; here it gets length 0.1 along the x axis.
    coords[a0] = RVVector2f(0, 0);
    coords[b0] = RVVector2f(0.1f, 0);
    m_uvPlaced.set(a0);
    m_uvPlaced.set(b0);
    std::deque<int> queue;
    queue.push_back(startEdge);
    while (!queue.empty()) {
        const int e = queue.front();
        queue.pop_front();
        int first, last;
        topo.m_edgeCorners.getStartEndInd(first, last, e);
        for (int i = first; i < last; i++) {
            const int a = topo.m_edgeCorners.m_data[i];
            const int t = a / 3;
            if (m_triangleLaidOut.get(t))
                continue;
            const int b = 3 * t + (a + 1) % 3, c = 3 * t + (a + 2) % 3;
            const int ua = indicesUV[a], ub = indicesUV[b], uc = indicesUV[c];
            if (!m_uvPlaced.get(ua) || !m_uvPlaced.get(ub))
                continue;
            // When the front closes around a UV, the third corner is already placed and keeps its
            // first position. Any error left in the angles then shows in the shape of this last
            // triangle.
            if (!m_uvPlaced.get(uc)) {
                const double alpha = m_solutionAngles[a];
                // By the law of sines this is the length of a-c over that of a-b. Edge a-b is
                // turned counterclockwise by alpha and scaled by it: with 90 degrees at a, 45 at b
                // and c, and a-b from (0, 0) to (0.1, 0), c lands on (0, 0.1).
                const double rho = std::sin(m_solutionAngles[b]) / std::sin(m_solutionAngles[c]);
                const double dx = double(coords[ub].x) - coords[ua].x, dy = double(coords[ub].y) - coords[ua].y;
                const double cs = std::cos(alpha), sn = std::sin(alpha);
                coords[uc] = RVVector2f(float(coords[ua].x + rho * (cs * dx - sn * dy)),
                                        float(coords[ua].y + rho * (sn * dx + cs * dy)));
                m_uvPlaced.set(uc);
            }
            // An edge can be queued from both sides, but a triangle is laid out once and adds its
            // two other edges only then, so the queue runs dry.
            m_triangleLaidOut.set(t);
            queue.push_back(topo.m_cornerEdges[b]);
            queue.push_back(topo.m_cornerEdges[c]);
        }
    }
}

int RVLinearABFUnwrap::getVertexConsistencyEquationIndex(int uv) const {
    if (m_vertexEquationsStart == -1 || uv < 0 || uv >= m_uvToInteriorIndex.size())
        return -1;
    return m_uvToInteriorIndex[uv];
}

// k is the triangle's position in the chart's list, not its index in the mesh. With one interior
// UV and six triangles, k = 2 is row 3 and the wheel row is 7.
int RVLinearABFUnwrap::getTriangleConsistencyEquationIndex(int k) const {
    if (m_triangleEquationsStart == -1 || k < 0 || k >= m_wheelEquationsStart - m_triangleEquationsStart)
        return -1;
    return m_triangleEquationsStart + k;
}

int RVLinearABFUnwrap::getLinearWheelConsistencyEquationIndex(int uv) const {
    const int i = getVertexConsistencyEquationIndex(uv);
    return i == -1 || m_wheelEquationsStart == -1 ? -1 : m_wheelEquationsStart + i - m_vertexEquationsStart;
}

// The triangle equations are linear in the angles, so for a solved chart this is pi up to
// rounding, even after a single iteration.
double RVLinearABFUnwrap::getSolutionAngleSumOnTriangle(int t) const {
    if (t < 0 || 3 * t + 2 >= m_solutionAngles.size())
        return 0;
    return m_solutionAngles[3 * t] + m_solutionAngles[3 * t + 1] + m_solutionAngles[3 * t + 2];
}

// Solved interior UVs give 2 pi up to rounding. Border UVs have no such equation and can give
// another sum.
double RVLinearABFUnwrap::getSolutionAngleSumAroundUV(int uv) const {
    if (!m_mesh || m_solutionAngles.size() != m_mesh->m_UVs.indicesUV.size())
        return 0;
    const RVMesh3DTopoCache& topo = m_mesh->m_UVs.getTopoCache(true);
    if (uv < 0 || uv >= topo.getNumVertices())
        return 0;
    int a, b;
    topo.m_vertexCorners.getStartEndInd(a, b, uv);
    double s = 0;
    for (int i = a; i < b; i++)
        s += m_solutionAngles[topo.m_vertexCorners.m_data[i]];
    return s;
}

// The residual of the UV's wheel equation in plain angles, without the column scales. It is near 0
// only while the reference angles are those the solution was computed from. A border UV also gives
// 0, so 0 alone does not prove that an equation was met.
double RVLinearABFUnwrap::getSolutionAngleWheelLinearErrorAroundUV(int uv) const {
    if (!m_mesh || m_solutionAngles.size() != m_mesh->m_UVs.indicesUV.size() ||
        m_referenceAngles.size() != m_solutionAngles.size())
        return 0;
    const RVMesh3DTopoCache& topo = m_mesh->m_UVs.getTopoCache(true);
    if (uv < 0 || uv >= topo.getNumVertices() || !isInteriorUV(uv))
        return 0;
    const RVArray<double>& al = m_solutionAngles;
    const RVArray<double>& be = m_referenceAngles;
    int a, b;
    topo.m_vertexCorners.getStartEndInd(a, b, uv);
    double s = 0;
    for (int i = a; i < b; i++) {
        const int l = topo.m_vertexCorners.m_data[i];
        const int m = 3 * (l / 3) + (l + 1) % 3, p = 3 * (l / 3) + (l + 2) % 3;
        s += (al[m] - be[m]) / std::tan(be[m]) - (al[p] - be[p]) / std::tan(be[p]) -
             (std::log(std::sin(be[p])) - std::log(std::sin(be[m])));
    }
    return s;
}

// Measures the wheel condition itself rather than its linear form. It is 1 when the fan closes,
// and one linear solve usually leaves it slightly off. Where the condition does not apply, the
// neutral value 1 is returned.
double RVLinearABFUnwrap::getSolutionAngleWheelProductAroundUV(int uv) const {
    if (!m_mesh || m_solutionAngles.size() != m_mesh->m_UVs.indicesUV.size())
        return 1;
    const RVMesh3DTopoCache& topo = m_mesh->m_UVs.getTopoCache(true);
    if (uv < 0 || uv >= topo.getNumVertices() || !isInteriorUV(uv))
        return 1;
    int a, b;
    topo.m_vertexCorners.getStartEndInd(a, b, uv);
    double prod = 1;
    for (int i = a; i < b; i++) {
        const int l = topo.m_vertexCorners.m_data[i];
        const int m = 3 * (l / 3) + (l + 1) % 3, p = 3 * (l / 3) + (l + 2) % 3;
        prod *= std::sin(m_solutionAngles[m]) / std::sin(m_solutionAngles[p]);
    }
    return prod;
}

// Exactly 0 and exactly pi count as outside, the same ends that clampChartReferenceAngles() tests.
// With no solution angles the answer is false.
bool RVLinearABFUnwrap::hasSolutionAnglesOutOf0PI(int) const {
    for (double a : m_solutionAngles)
        if (a <= 0 || a >= s_pi)
            return true;
    return false;
}

bool RVLinearABFUnwrap::hasBadAngles(int chart) const {
    return hasSolutionAnglesOutOf0PI(chart);
}
