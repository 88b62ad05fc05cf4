#include "algo/RVARAPUnwrap.h"

#include "RVChrono.h"
#include "RVMesh3D.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <cmath>

namespace {

// Refinement stops once a step moves no UV by more than 1% of the chart's mean frame edge, or after the
// last step. Small charts stop after one; the 500,000-UV system of a 1M-triangle disc needs about five,
// as its smooth modes amplify rounding the most.
const double kRefinementTolerance = 1e-2;
const int kMaxRefinementSteps = 8;
// A solution whose extent passes this many times the sum of the chart's longest frame edges (a bound on
// any path across the chart laid flat without stretch) has blown up.
const double kMaxExtentOverChartSize = 4.0;

inline bool allFinite(const RVArray<float>& a) {
    for (int i = 0; i < a.size(); i++)
        if (!std::isfinite(a[i]))
            return false;
    return true;
}

// Calls visit(b) for every corner b of the chart's triangles whose edge ends at UV uvi, in the order of uvi's
// edges and their corners: the order in which a row's right-hand side adds its terms.
template <class Visit>
void forEachChartCornerAt(const RVMesh3DTopoCache& topo, const RVArray<int>& triangleCharts, int chart, int uvi,
                          Visit visit) {
    int start, end;
    topo.m_vertexEdges.getStartEndInd(start, end, uvi);
    for (int k = start; k < end; k++) {
        int cs, ce;
        topo.m_edgeCorners.getStartEndInd(cs, ce, topo.m_vertexEdges.m_data[k]);
        for (int j = cs; j < ce; j++) {
            const int b = topo.m_edgeCorners.m_data[j];
            if (triangleCharts[b / 3] == chart)
                visit(b);
        }
    }
}

} // namespace

RVVector2f RVARAPUnwrap::rightHandSideTerm(int b, int uvi) const {
    // Corner b owns the edge; its two ends are at b and the next corner.
    const int bn = nextCorner(b);
    const float c = m_cotangents[prevCorner(b)];
    const RVVector2f d =
        m_mesh->m_UVs.indicesUV[b] == uvi ? m_localUVs[b] - m_localUVs[bn] : m_localUVs[bn] - m_localUVs[b];
    const RVVector2f r = m_targetMaps[b / 3].multByVec(d);
    return RVVector2f(c * r.x, c * r.y);
}

void RVARAPUnwrap::assembleChartSystem(int chart) {
    const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
    const RVArray<int>& L = charts.m_chartUVs[chart];
    const RVArray<int>& triangleCharts = charts.m_triangleCharts;
    const RVMesh3DTopoCache& topo = m_mesh->m_UVs.getTopoCache(true);
    const int n = L.size();
    // A UV shared by two charts (they touch at that UV only) holds the row of the chart seen last, and
    // its edges include the other chart's: give this chart's rows back, and keep to its own triangles.
    for (int i = 0; i < n; i++)
        m_uvIndexInChart[L[i]] = i;
    m_systemMatrix.clear();
    m_systemMatrix.setSize(n, n);
    m_rhsU.reinit(n, 0.f);
    m_rhsV.reinit(n, 0.f);
    for (int i = 0; i < n; i++) {
        const int uvi = L[i];
        int start, end;
        topo.m_vertexEdges.getStartEndInd(start, end, uvi);
        m_systemMatrix.reserveBeforePushingValues(i, end - start + 1);
        double diagonal = 0.;
        float su = 0.f, sv = 0.f;
        for (int k = start; k < end; k++) {
            const int e = topo.m_vertexEdges.m_data[k];
            int cs, ce;
            topo.m_edgeCorners.getStartEndInd(cs, ce, e);
            float w = 0.f;
            bool inChart = false;
            for (int j = cs; j < ce; j++) {
                const int b = topo.m_edgeCorners.m_data[j];
                if (triangleCharts[b / 3] != chart)
                    continue;
                inChart = true;
                w += m_cotangents[prevCorner(b)];
                const RVVector2f term = rightHandSideTerm(b, uvi);
                su += term.x;
                sv += term.y;
            }
            if (!inChart)
                continue;
            m_systemMatrix.pushValue(m_uvIndexInChart[topo.getOtherVertex(e, uvi)], i, -w);
            diagonal += w;
        }
        m_systemMatrix.pushValue(i, i, float(diagonal));
        m_systemMatrix.reorderAfterSomePush(i);
        m_rhsU[i] = su;
        m_rhsV[i] = sv;
    }
}

void RVARAPRightHandSideTerms::build(const RVMesh3D& mesh, int chart) {
    const RVMesh3DUVsChartsCache& charts = mesh.m_UVs.getChartsCache(true);
    const RVArray<int>& L = charts.m_chartUVs[chart];
    const RVArray<int>& triangleCharts = charts.m_triangleCharts;
    const RVMesh3DTopoCache& topo = mesh.m_UVs.getTopoCache(true);
    const RVArray<int>& ind = mesh.m_UVs.indicesUV;
    const int n = L.size();
    int start, end;
    charts.m_chartTriangles.getStartEndInd(start, end, chart);
    const int numChartTriangles = end - start;
    const int* chartTriangles = charts.m_chartTriangles.m_data.data() + start;
    // Kept across the charts of a run and reset chart by chart: a mesh of many charts fills it once.
    RVArray<int>& position = m_trianglePositions;
    if (position.size() != mesh.getNumTriangles())
        position.reinit(mesh.getNumTriangles(), -1);
    for (int k = 0; k < numChartTriangles; k++)
        position[chartTriangles[k]] = k;
    clearChart();
    bool complete = true;
    m_rowStarts.reinit(n + 1, 0);
    m_slots.clear();
    // Each corner's edge has its two ends in the chart: two terms per corner unless the topology is odd.
    m_slots.reserve(size_t(6) * size_t(numChartTriangles));
    for (int i = 0; i < n; i++) {
        const int uvi = L[i];
        forEachChartCornerAt(topo, triangleCharts, chart, uvi, [&](int b) {
            // A chart triangle missing from the chart's list: the walk stays in use.
            if (position[b / 3] < 0)
                complete = false;
            m_slots.push_back(6 * position[b / 3] + 2 * (b % 3) + (ind[b] == uvi ? 0 : 1));
        });
        m_rowStarts[i + 1] = m_slots.size();
    }
    for (int k = 0; k < numChartTriangles; k++)
        position[chartTriangles[k]] = -1;
    if (!complete) {
        clearChart();
        return;
    }
    m_products.reinit(6 * numChartTriangles, RVVector2f(0.f, 0.f));
    m_chart = chart;
}

void RVARAPRightHandSideTerms::assemble(RVArray<float>& bu, RVArray<float>& bv, const RVMesh3D& mesh,
                                        const RVArray<RVVector2f>& frames, const RVArray<float>& cotangents,
                                        const RVArray<RVMatrix2d>& targets) {
    const RVArrayByBlocs<int>& chartTriangles = mesh.m_UVs.getChartsCache(true).m_chartTriangles;
    int start, end;
    chartTriangles.getStartEndInd(start, end, m_chart);
    RVVector2f* p = m_products.data();
    for (int k = 0; k < end - start; k++) {
        const int t = chartTriangles.m_data[start + k];
        const RVMatrix2d& target = targets[t];
        const RVVector2f* f = &frames[3 * t];
        const float* cot = &cotangents[3 * t];
        for (int j = 0; j < 3; j++) {
            const int jn = j == 2 ? 0 : j + 1, jp = j == 0 ? 2 : j - 1;
            const float c = cot[jp];
            const RVVector2f rAt = target.multByVec(f[j] - f[jn]);
            const RVVector2f rNext = target.multByVec(f[jn] - f[j]);
            p[6 * k + 2 * j] = RVVector2f(c * rAt.x, c * rAt.y);
            p[6 * k + 2 * j + 1] = RVVector2f(c * rNext.x, c * rNext.y);
        }
    }
    const int n = getNumRows();
    bu.reinit(n, 0.f);
    bv.reinit(n, 0.f);
    const int* slots = m_slots.data();
    for (int i = 0; i < n; i++) {
        float su = 0.f, sv = 0.f;
        for (int k = m_rowStarts[i]; k < m_rowStarts[i + 1]; k++) {
            const RVVector2f& q = p[slots[k]];
            su += q.x;
            sv += q.y;
        }
        bu[i] = su;
        bv[i] = sv;
    }
}

void RVARAPRightHandSideTerms::clearChart() {
    m_chart = -1;
    m_rowStarts.destroy();
    m_slots.destroy();
    m_products.destroy();
}

void RVARAPRightHandSideTerms::releaseMemory() {
    clearChart();
    m_trianglePositions.destroy();
}

void RVARAPUnwrap::assembleRightHandSides(int chart) {
    if (m_rhsTerms.getChart() == chart) {
        m_rhsTerms.assemble(m_rhsU, m_rhsV, *m_mesh, m_localUVs, m_cotangents, m_targetMaps);
        return;
    }
    const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
    const RVArray<int>& L = charts.m_chartUVs[chart];
    const RVMesh3DTopoCache& topo = m_mesh->m_UVs.getTopoCache(true);
    const int n = L.size();
    m_rhsU.reinit(n, 0.f);
    m_rhsV.reinit(n, 0.f);
    for (int i = 0; i < n; i++) {
        forEachChartCornerAt(topo, charts.m_triangleCharts, chart, L[i], [&](int b) {
            const RVVector2f term = rightHandSideTerm(b, L[i]);
            m_rhsU[i] += term.x;
            m_rhsV[i] += term.y;
        });
    }
}

bool RVARAPUnwrap::isSymPlaneUV(int uv) const {
    return m_symPlaneUVMarks.get(uv);
}

void RVARAPUnwrap::mergeSymPlaneRows(int chart) {
    const RVArray<int>& L = m_mesh->m_UVs.getChartsCache(true).m_chartUVs[chart];
    const int n = L.size();
    m_systemMatrixSymU.clear();
    m_systemMatrixSymU.setSize(n, n);
    m_symMasterRow = -1;
    RVSparseVector<float> merged;
    for (int i = 0; i < n; i++) {
        RVSparseVector<float>& row = m_systemMatrixSymU.m_rows[i];
        if (!isSymPlaneUV(L[i])) {
            row = m_systemMatrix.m_rows[i];
            continue;
        }
        if (m_symMasterRow < 0) {
            m_symMasterRow = i;
            row = m_systemMatrix.m_rows[i];
            continue;
        }
        RVSparseVector<float>& master = m_systemMatrixSymU.m_rows[m_symMasterRow];
        merged.clear();
        merged.setAsSumOf(master, m_systemMatrix.m_rows[i]);
        master.swap(merged);
        row.clear();
        row.pushValue(m_symMasterRow, 1.f);
        row.pushValue(i, -1.f);
        row.reorderAfterSomePush();
    }
}

void RVARAPUnwrap::mergeSymPlaneRightHandSide(int chart) {
    const RVArray<int>& L = m_mesh->m_UVs.getChartsCache(true).m_chartUVs[chart];
    m_rhsSymU = m_rhsU;
    if (m_symMasterRow < 0)
        return;
    for (int i = m_symMasterRow + 1; i < L.size(); i++) {
        if (!isSymPlaneUV(L[i]))
            continue;
        m_rhsSymU[m_symMasterRow] += m_rhsU[i];
        m_rhsSymU[i] = 0.f;
    }
}

void RVARAPUnwrap::pinRow(RVSparseMatrix_ByRow<float>& matrix, int row) {
    RVSparseVector<float>& cells = matrix.m_rows[row];
    cells.clear();
    cells.pushValue(row, 1.f);
}

bool RVARAPUnwrap::factorize(RVArray<float>& x, const RVSparseMatrix_ByRow<float>& matrix, const RVArray<float>& b,
                             RVSuperLUDecomp& decomp, const RVArray<int>& chartUVs) {
    const double t0 = RVChrono::GetSystemTime();
    const int ordering = RVLinearSolver::orderingFor(RVLinearSolver::SYSTEM_ARAP, matrix.m_numRows);
    // Rows keyed by UV take the chart's order from its barycentric step when there was one.
    const bool ok = RVLinearSolver::solveWithSuperLU(x, matrix, b, ordering, &decomp, &chartUVs);
    m_factorizationTime += RVChrono::GetSystemTime() - t0;
    if (m_logVerbose)
        RVLogServer::printLine("   System Solve using SuperLU : %drowx%dcol", matrix.m_numRows, matrix.m_numColumns);
    if (!ok && m_logErrors)
        RVLogServer::printLine("*** ERROR: ARAP Global Phase, system LU Decomp FAILED ! ***");
    return ok;
}

bool RVARAPUnwrap::solveKept(RVArray<float>& x, const RVSuperLUDecomp& decomp, const RVArray<float>& b) {
    const bool ok = RVLinearSolver::solveAgain(x, decomp, b);
    if (!ok && m_logErrors)
        RVLogServer::printLine("*** ERROR: ARAP Global Phase, solveAgain FAILED ! *** ");
    return ok;
}

void RVARAPUnwrap::measureChartScales(int chart) {
    const RVArrayByBlocs<int>& chartTriangles = m_mesh->m_UVs.getChartsCache(true).m_chartTriangles;
    int start, end;
    chartTriangles.getStartEndInd(start, end, chart);
    double sum = 0., size = 0.;
    for (int k = start; k < end; k++) {
        const RVVector2f* f = &m_localUVs[3 * chartTriangles.m_data[k]];
        sum += f[1].x;
        size += std::max(double(f[1].x), std::max(double(f[2].length()), double((f[2] - f[1]).length())));
    }
    m_chartEdgeScale = end > start ? sum / (end - start) : 0.;
    m_chartSize = size;
}

double RVARAPUnwrap::rightHandSideImbalance(const RVArray<float>& b) {
    double sum = 0.;
    for (int i = 0; i < b.size(); i++)
        sum += b[i];
    return sum;
}

bool RVARAPUnwrap::refineSolution(RVArray<float>& x, const RVSparseMatrix_ByRow<float>& matrix, const RVArray<float>& b,
                                  int pinnedRow, const RVSuperLUDecomp& decomp, double imbalance,
                                  const RVArray<int>* chartUVs) {
    // Rounding leaves the float system slightly inconsistent: a diagonal is the rounded sum of its row's
    // weights, so rows do not sum to exactly 0 (a faint pull of the whole chart towards the origin), and
    // the right-hand sides do not sum to exactly 0. Both act as a force on the held UV alone, and on
    // large charts the triangles around it come out crushed. The correction solves against the exact
    // zero-sum rows, sum of w (x_h - x_i) in double, with the right-hand sides' total spread over the
    // Laplacian rows (not the rows tying symmetry-plane UVs to their master).
    const int n = x.size();
    int numSpread = 0;
    for (int i = 0; i < n; i++)
        if (i != pinnedRow && !(chartUVs && isSymPlaneUV((*chartUVs)[i])))
            numSpread++;
    const double spread = numSpread > 0 ? imbalance / numSpread : 0.;
    const double tolerance = kRefinementTolerance * m_chartEdgeScale;
    double previous = 0.;
    for (int step = 0; step < kMaxRefinementSteps; step++) {
        if (!refinementStep(x, matrix, b, pinnedRow, decomp, spread, chartUVs))
            return false;
        double largest = 0.;
        for (int i = 0; i < n; i++) {
            const double c = std::fabs(m_correction[i]);
            largest = c > largest || std::isnan(c) ? c : largest;
        }
        // A step that does not shrink the correction feeds on rounding (a nearly singular system): it is
        // dropped, and so are the ones it would lead to.
        if (!std::isfinite(largest) || (step > 0 && !(largest < previous)))
            break;
        for (int i = 0; i < n; i++)
            x[i] += m_correction[i];
        if (!(largest > tolerance))
            break;
        previous = largest;
    }
    return true;
}

bool RVARAPUnwrap::refinementStep(const RVArray<float>& x, const RVSparseMatrix_ByRow<float>& matrix,
                                  const RVArray<float>& b, int pinnedRow, const RVSuperLUDecomp& decomp, double spread,
                                  const RVArray<int>* chartUVs) {
    const int n = x.size();
    m_residual.reinit(n, 0.f);
    for (int i = 0; i < n; i++) {
        double r = double(b[i]) - double(x[i]);
        if (i != pinnedRow) {
            r = b[i];
            if (!(chartUVs && isSymPlaneUV((*chartUVs)[i])))
                r -= spread;
            const RVSparseVector<float>& row = matrix.m_rows[i];
            for (int k = 0; k < row.size(); k++)
                if (row[k].m_index != i)
                    r -= double(row[k].m_value) * (double(x[row[k].m_index]) - double(x[i]));
        }
        m_residual[i] = float(r);
    }
    m_numRefinementSolves++;
    return solveKept(m_correction, decomp, m_residual);
}

void RVARAPUnwrap::startFromCurrentUVs(int chart) {
    const RVArray<int>& L = m_mesh->m_UVs.getChartsCache(true).m_chartUVs[chart];
    const RVArray<RVVector2f>& uv = m_mesh->m_UVs.coordsUV;
    m_solutionU.reinit(L.size(), 0.f);
    m_solutionV.reinit(L.size(), 0.f);
    for (int i = 0; i < L.size(); i++) {
        m_solutionU[i] = uv[L[i]].x;
        m_solutionV[i] = uv[L[i]].y;
    }
}

bool RVARAPUnwrap::isSoundSolution(int numUVs) const {
    if (m_solutionU.size() != numUVs || m_solutionV.size() != numUVs || !allFinite(m_solutionU) ||
        !allFinite(m_solutionV))
        return false;
    if (numUVs == 0)
        return true;
    const auto u = std::minmax_element(m_solutionU.begin(), m_solutionU.end());
    const auto v = std::minmax_element(m_solutionV.begin(), m_solutionV.end());
    const double extent = std::max(double(*u.second) - *u.first, double(*v.second) - *v.first);
    return extent <= kMaxExtentOverChartSize * m_chartSize;
}

bool RVARAPUnwrap::writeChartSolution(int chart) {
    const RVArray<int>& L = m_mesh->m_UVs.getChartsCache(true).m_chartUVs[chart];
    // A NaN UV held at the pinned row gives NaN, a nearly singular system a chart blown far beyond its
    // size: the chart then keeps its UVs.
    if (!isSoundSolution(L.size())) {
        if (m_logErrors)
            RVLogServer::printLine("*** ERROR: ARAP Global Phase, solution not sound on chart %d ! ***", chart);
        return false;
    }
    RVArray<RVVector2f>& uv = m_mesh->m_UVs.coordsUV;
    for (int i = 0; i < L.size(); i++)
        uv[L[i]] = RVVector2f(m_solutionU[i], m_solutionV[i]);
    return true;
}

const RVArray<int>* RVARAPUnwrap::startGlobalPhase(int chart) {
    if (!isReadyForChart(chart))
        return nullptr;
    // Targets of triangles that no local phase has met yet are the identity.
    if (m_targetMaps.size() != m_mesh->getNumTriangles())
        m_targetMaps.resize(size_t(m_mesh->getNumTriangles()), RVMatrix2d::m_identity);
    return &m_mesh->m_UVs.getChartsCache(true).m_chartUVs[chart];
}

bool RVARAPUnwrap::doGlobalPhase(int chart) {
    return solveGlobalPhase(chart, false);
}

bool RVARAPUnwrap::doGlobalPhase_PartialSym(int chart) {
    if (!m_uvsOnSymPlaneInfo)
        return false;
    if (solveGlobalPhase(chart, true))
        return true;
    // The plain phase that follows must factorise its own matrix.
    m_factorizedChart = -1;
    return false;
}

bool RVARAPUnwrap::solveGlobalPhase(int chart, bool symmetric) {
    const RVArray<int>* chartUVs = startGlobalPhase(chart);
    if (!chartUVs)
        return false;
    const RVArray<int>& L = *chartUVs;
    const RVArray<RVVector2f>& uv = m_mesh->m_UVs.coordsUV;
    if (L.empty())
        return true;
    // The plain variant solves both coordinates with one matrix and m_decomp. The symmetric one solves v
    // with that matrix into m_decompSymV and u with the plane rows merged into m_decomp.
    RVSparseMatrix_ByRow<float>& matrixU = symmetric ? m_systemMatrixSymU : m_systemMatrix;
    RVArray<float>& rhsU = symmetric ? m_rhsSymU : m_rhsU;
    const RVSuperLUDecomp& decompV = symmetric ? m_decompSymV : m_decomp;
    const bool reuse = chart == m_factorizedChart && m_factorizedSymmetric == symmetric;
    m_buildSystemTime -= RVChrono::GetSystemTime();
    if (!reuse) {
        m_decomp.clear();
        m_decompSymV.clear();
        m_factorizedChart = -1;
        m_rhsTerms.clearChart();
        assembleChartSystem(chart);
        if (symmetric)
            mergeSymPlaneRows(chart);
        // Every row sums to 0: holding one UV where it is makes the system regular and keeps the chart in
        // place. The u system of the symmetric variant holds the master of the plane UVs, so that the
        // plane's line keeps the master's u.
        measureChartScales(chart);
        m_pinnedRow = 0;
        m_pinnedRowSymU = symmetric && m_symMasterRow >= 0 ? m_symMasterRow : 0;
        pinRow(m_systemMatrix, m_pinnedRow);
        if (symmetric)
            pinRow(m_systemMatrixSymU, m_pinnedRowSymU);
    }
    const int pinnedRowU = symmetric ? m_pinnedRowSymU : m_pinnedRow;
    // The first phase of a chart walks its topology for both matrix and right-hand sides; the list
    // replacing the walk is built once the factorisation is done, so that it does not sit beside it.
    if (reuse) {
        if (m_rhsTerms.getChart() != chart)
            m_rhsTerms.build(*m_mesh, chart);
        assembleRightHandSides(chart);
    }
    // Merging keeps the total of b_u.
    const double imbalanceU = rightHandSideImbalance(m_rhsU), imbalanceV = rightHandSideImbalance(m_rhsV);
    if (symmetric)
        mergeSymPlaneRightHandSide(chart);
    rhsU[pinnedRowU] = uv[L[pinnedRowU]].x;
    m_rhsV[m_pinnedRow] = uv[L[m_pinnedRow]].y;
    m_buildSystemTime += RVChrono::GetSystemTime();

    m_solveSystemTime -= RVChrono::GetSystemTime();
    bool ok = true;
    if (reuse) {
        // The refinement starts from the chart's current UVs: once the iterations settle, the change
        // it solves for is small, and so is the rounding of that solve.
        startFromCurrentUVs(chart);
    } else {
        ok = symmetric ? factorize(m_solutionV, m_systemMatrix, m_rhsV, m_decompSymV, L) &&
                             factorize(m_solutionU, m_systemMatrixSymU, m_rhsSymU, m_decomp, L)
                       : factorize(m_solutionU, m_systemMatrix, m_rhsU, m_decomp, L);
        if (ok) {
            m_factorizedChart = chart;
            m_factorizedSymmetric = symmetric;
        }
        if (ok && !symmetric)
            ok = solveKept(m_solutionV, m_decomp, m_rhsV);
    }
    ok = ok && refineSolution(m_solutionU, matrixU, rhsU, pinnedRowU, m_decomp, imbalanceU, symmetric ? &L : nullptr) &&
         refineSolution(m_solutionV, m_systemMatrix, m_rhsV, m_pinnedRow, decompV, imbalanceV, nullptr);
    m_solveSystemTime += RVChrono::GetSystemTime();
    return ok && writeChartSolution(chart);
}

bool RVARAPUnwrap::doGlobalPhase_FullSym(int) {
    return true;
}
