// UVs that realise prescribed triangle shapes: per corner, its second edge is its first one turned by the
// corner angle and scaled by the ratio of the two edge lengths, solved per chart in the least-squares sense
// with the chart's pins fixed. The shapes come from corner angles or from target UV edge lengths.
#include "algo/RVLSCMUnwrap.h"

#include "RVLinearSolver.h"
#include "RVMesh3D.h"
#include "log/RVLogServer.h"

#include <cmath>

namespace {

const double s_twoPi = 6.283185307179586;

// One NaN or infinite coefficient would spread through the normal matrix and spoil every unknown
// of the chart, so a relation is refused as soon as one of its four values is not finite.
bool relationFinite(float a, float b, float c, float d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

} // namespace

// Fills one angle per UV corner for the later per-chart solves. The array is sized and zeroed
// first, so an early exit or another type leaves zeros: the law of sines then divides 0 by 0, and
// each chart is refused instead of being solved from stale angles.
void RVLSCMUnwrap::computeInputAngles(int type) {
    if (!m_mesh)
        return;
    const RVMesh3DUVs& uvs = m_mesh->m_UVs;
    const RVArray<int>& indicesUV = uvs.indicesUV;
    const int numCorners = indicesUV.size();
    m_inputAngles.reinit(numCorners, 0.0);
    if (type == 0 || type == 1) {
        const RVArray<RVVector3f>& P = uvs.getCoords3DCache(true);
        if (P.empty()) {
            RVLogServer::printLine("*** ERROR: LSCM input angles, UVs that do not map to single vertices ***");
            return;
        }
        for (int c = 0; c + 2 < numCorners; c += 3)
            for (int k = 0; k < 3; k++) {
                const RVVector3f& p = P[indicesUV[c + k]];
                // The angle at corner k lies between the edges to the next and to the previous
                // corner, both taken from p, so the order of the two does not matter here.
                m_inputAngles[c + k] = (P[indicesUV[c + (k + 1) % 3]] - p).angleD(P[indicesUV[c + (k + 2) % 3]] - p);
            }
        if (type == 1) {
            const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
            const int numUVs = topo.getNumVertices();
            for (int u = 0; u < numUVs; u++) {
                // Around an interior UV the triangles close, giving as many corners as edges, for
                // example 6 and 6. On a border there is one edge more, for example 3 corners and 4
                // edges, and such a UV keeps its measured angles.
                if (topo.m_vertexCorners.getNumIndices(u) != topo.m_vertexEdges.getNumIndices(u))
                    continue;
                int first, last;
                topo.m_vertexCorners.getStartEndInd(first, last, u);
                double sum = 0;
                for (int i = first; i < last; i++)
                    sum += m_inputAngles[topo.m_vertexCorners.m_data[i]];
                // Skips a UV without corners, whose counts are both zero, and a sum that is NaN;
                // either would make the factor below meaningless.
                if (!(sum > 0))
                    continue;
                // Every corner gets the same factor, which keeps the proportions: four corners of
                // 80 degrees sum to 320, so each is multiplied by 1.125 and becomes 90. A
                // triangle's three angles may then no longer sum to pi, and the least-squares
                // solve spreads that error.
                for (int i = first; i < last; i++)
                    m_inputAngles[topo.m_vertexCorners.m_data[i]] *= s_twoPi / sum;
            }
        }
    } else if (type == 2) {
        const RVArray<RVVector2f>& Q = uvs.coordsUV;
        for (int c = 0; c + 2 < numCorners; c += 3)
            for (int k = 0; k < 3; k++) {
                const RVVector2f& p = Q[indicesUV[c + k]];
                m_inputAngles[c + k] = (Q[indicesUV[c + (k + 1) % 3]] - p).angleD(Q[indicesUV[c + (k + 2) % 3]] - p);
            }
    }
}

int RVLSCMUnwrap::startCornerRelationRun(const char* noMeshError) {
    if (!m_mesh) {
        RVLogServer::printLine("%s", noMeshError);
        return -1;
    }
    // The order matters: a mesh without UVs gets them first, then the layer is checked, and only
    // then is the charts cache built from it and the pin lists sized to the result.
    allocateUVsIfNeeded();
    if (!checkUVLayer(*m_mesh, "LSCM angleToUVs"))
        return -1;
    const int numCharts = m_mesh->m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();
    resizePinLists(numCharts);
    return numCharts;
}

void RVLSCMUnwrap::pinChartsAndClearUVs(int numCharts) {
    // The soft lists are public and may have been filled since the last clearing, so the flag is
    // lowered to make the next clearing really walk them.
    m_softPinsKnownEmpty = false;
    for (int i = 0; i < numCharts; i++)
        autoComputePinnedUVs(i);
    // Must follow the pinning of all charts: the modes that keep UVs copy pin positions out of
    // these coordinates, and the ARAP modes compute them there. Clearing earlier would put those
    // pins at (0, 0).
    for (RVVector2f& uv : m_mesh->m_UVs.coordsUV)
        uv = RVVector2f(0, 0);
}

void RVLSCMUnwrap::angleToUVs(int type) {
    RVLogServer::printLine(" --- Start RVLSCMUnwrap::angleToUVs() ---");
    const int numCharts = startCornerRelationRun("*** ERROR: LSCM angleToUVs, no mesh ***");
    if (numCharts < 0)
        return;
    // Angles of the current UVs are read before the UVs are cleared.
    computeInputAngles(type);
    pinChartsAndClearUVs(numCharts);
    for (int i = 0; i < numCharts; i++)
        angleToUVsForOneChart(i);
}

void RVLSCMUnwrap::edgeLengthToUVs(const RVArray<float>& lengths) {
    RVLogServer::printLine(" --- Start RVLSCMUnwrap::angleToUVs() ---");
    const int numCharts = startCornerRelationRun("*** ERROR: LSCM edgeLengthToUVs, no mesh ***");
    if (numCharts < 0)
        return;
    pinChartsAndClearUVs(numCharts);
    for (int i = 0; i < numCharts; i++)
        edgeLengthToUVsForOneChart(i, lengths);
}

bool RVLSCMUnwrap::angleToUVsForOneChart(int chart) {
    return cornerRelationSystemForOneChart(chart, nullptr);
}

bool RVLSCMUnwrap::edgeLengthToUVsForOneChart(int chart, const RVArray<float>& lengths) {
    return cornerRelationSystemForOneChart(chart, &lengths);
}

// Law of sines: |ac| / |ab| = sin(b) / sin(c).
bool RVLSCMUnwrap::cornerRelationFromAngles(CornerRelation& rel, int a, int b, int c) const {
    // Together with alpha this gives the matrix M in c - a = M (b - a). With 90 degrees at a and
    // 45 at b and c, rho is 1 and M turns (1, 0) into (0, 1). The turn is counter-clockwise, so
    // the relation also fixes the orientation of the triangle in UV space.
    const float rho = float(std::sin(m_inputAngles[b]) / std::sin(m_inputAngles[c]));
    const float alpha = float(m_inputAngles[a]);
    const float cs = std::cos(alpha), sn = std::sin(alpha);
    rel.m00 = rho * cs;
    rel.m01 = -rho * sn;
    rel.m10 = rho * sn;
    rel.m11 = rho * cs;
    // An angle of zero at c makes the division infinite or NaN, and this test is what turns that
    // into a refusal.
    return relationFinite(rel.m00, rel.m01, rel.m10, rel.m11);
}

// Law of cosines for the angle at a, from the lengths of the three corners' edges.
bool RVLSCMUnwrap::cornerRelationFromLengths(CornerRelation& rel, int a, int b, int c,
                                             const RVArray<float>& lengths) const {
    const RVArray<int>& cornerEdges = m_mesh->m_UVs.getTopoCache(true).m_cornerEdges;
    // A corner's edge is the one leading to the next corner, so the edges stored at a, b and c are
    // ab, bc and ca.
    const double lab = lengths[cornerEdges[a]], lbc = lengths[cornerEdges[b]], lca = lengths[cornerEdges[c]];
    // With ab = 3, ca = 4 and bc = 5, cosA is (16 + 9 - 25) / 24 = 0 and rho is 4/3: the edge ac
    // is ab turned by 90 degrees and stretched by 4/3.
    const double cosA = (lca * lca + lab * lab - lbc * lbc) / (2 * lab * lca);
    const float sinSq = float(1 - cosA * cosA);
    // Lengths 1, 1 and 3 cannot close a triangle: cosA is -3.5 and the squared sine -11.25. The
    // negated test also catches the NaN that zero lengths can give. A flat triangle, with a
    // squared sine of exactly zero, passes.
    if (!(sinSq >= 0.f))
        return false;
    const float sn = std::sqrt(sinSq);
    const float cs = float(cosA);
    const float rho = float(lca / lab);
    rel.m00 = rho * cs;
    rel.m01 = -rho * sn;
    rel.m10 = rho * sn;
    rel.m11 = rho * cs;
    return relationFinite(rel.m00, rel.m01, rel.m10, rel.m11);
}

// Checks its inputs, numbers the free UVs, builds two rows per corner relation plus the soft-pin
// rows, solves the normal equations and writes the result. UVs of free corners are written only
// after the solution has been checked.
bool RVLSCMUnwrap::cornerRelationSystemForOneChart(int chart, const RVArray<float>* lengths) {
    const char* who = lengths ? "LSCM edgeLengthToUVs" : "LSCM angleToUVs";
    if (!chartInRange(chart)) {
        RVLogServer::printLine("*** ERROR: %s, chart %d out of range ***", who, chart);
        return false;
    }
    const RVMesh3DUVs& uvs = m_mesh->m_UVs;
    const int E = m_numEquationsByTriangle;
    if (E < 1 || E > 3) {
        RVLogServer::printLine("*** ERROR: %s, %d equations by triangle (1 to 3) ***", who, E);
        return false;
    }
    // The one-chart entry can be called without computing angles first, so the array must be
    // compared with the present corner count before corners index it.
    if (!lengths && m_inputAngles.size() != uvs.indicesUV.size()) {
        RVLogServer::printLine("*** ERROR: %s, %d input angles for %d corners ***", who, m_inputAngles.size(),
                               uvs.indicesUV.size());
        return false;
    }
    if (lengths && lengths->size() != uvs.getTopoCache(true).getNumEdges()) {
        RVLogServer::printLine("*** ERROR: %s, %d edge lengths for %d UV edges ***", who, lengths->size(),
                               uvs.getTopoCache(true).getNumEdges());
        return false;
    }
    if (!numberFreeUVs(m_a2uvUVToFree, m_a2uvFreeUVs, chart))
        return false;
    // Has to come before the rows are built: a term on a pinned UV goes to the right-hand side
    // using that UV's current coordinates, which must already be the pin's position.
    writeHardPinPositions(chart);
    RVLogServer::printLine("    NB: a2UV: using only %d equations by triangle !", E);

    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    int first, last;
    charts.m_chartTriangles.getStartEndInd(first, last, chart);
    const int T = last - first;
    const int S = countSoftPins(chart);
    const int numFree = m_a2uvFreeUVs.size();
    // Two rows, x and y, per corner relation and per soft pin: 10 triangles with 2 equations each
    // and 3 soft pins give 2 * (20 + 3) = 46 rows.
    const int numRows = 2 * (T * E + S);
    m_systemMatrix.clear();
    m_systemMatrix.setSize(2 * numFree, numRows);
    m_rhs.reinit(numRows, 0.f);
    const RVArray<int>& indicesUV = uvs.indicesUV;
    const RVArray<RVVector2f>& coords = uvs.coordsUV;
    for (int k = 0; k < T; k++) {
        const int t = charts.m_chartTriangles.m_data[first + k];
        for (int j = 0; j < E; j++) {
            const int a = 3 * t + j, b = 3 * t + (j + 1) % 3, c = 3 * t + (j + 2) % 3;
            CornerRelation rel;
            const bool ok =
                lengths ? cornerRelationFromLengths(rel, a, b, c, *lengths) : cornerRelationFromAngles(rel, a, b, c);
            if (!ok) {
                RVLogServer::printLine("*** ERROR: %s, corner %d gives no finite relation (angles in (0, pi), "
                                       "lengths that make a triangle) ***",
                                       who, a);
                // Drops the half-filled system, so that no later use finds rows for only some of
                // the triangles.
                m_systemMatrix.setSize(0, 0);
                m_rhs.clear();
                return false;
            }
            const int ua = indicesUV[a], ub = indicesUV[b], uc = indicesUV[c];
            // Rows are packed by triangle, then by corner, x before y: triangle 4 of the chart
            // with E = 2 and j = 1 fills rows 18 and 19.
            const int rx = 2 * (k * E + j), ry = rx + 1;
            // The x row of c - a - M (b - a) = 0, sorted by unknown. The two terms on a's own
            // coordinate, -1 and +m00, are merged into one coefficient.
            pushVarCoef_A2UV(uc, 0, 1.f, m_systemMatrix, m_rhs, rx, m_a2uvUVToFree, coords);
            pushVarCoef_A2UV(ub, 0, -rel.m00, m_systemMatrix, m_rhs, rx, m_a2uvUVToFree, coords);
            pushVarCoef_A2UV(ub, 1, -rel.m01, m_systemMatrix, m_rhs, rx, m_a2uvUVToFree, coords);
            pushVarCoef_A2UV(ua, 0, rel.m00 - 1.f, m_systemMatrix, m_rhs, rx, m_a2uvUVToFree, coords);
            pushVarCoef_A2UV(ua, 1, rel.m01, m_systemMatrix, m_rhs, rx, m_a2uvUVToFree, coords);
            // A triangle holding one UV twice would repeat a column: equal columns are summed.
            m_systemMatrix.m_rows[rx].reorderAndAddAfterSomePush();
            pushVarCoef_A2UV(uc, 1, 1.f, m_systemMatrix, m_rhs, ry, m_a2uvUVToFree, coords);
            pushVarCoef_A2UV(ub, 0, -rel.m10, m_systemMatrix, m_rhs, ry, m_a2uvUVToFree, coords);
            pushVarCoef_A2UV(ub, 1, -rel.m11, m_systemMatrix, m_rhs, ry, m_a2uvUVToFree, coords);
            pushVarCoef_A2UV(ua, 0, rel.m10, m_systemMatrix, m_rhs, ry, m_a2uvUVToFree, coords);
            pushVarCoef_A2UV(ua, 1, rel.m11 - 1.f, m_systemMatrix, m_rhs, ry, m_a2uvUVToFree, coords);
            m_systemMatrix.m_rows[ry].reorderAndAddAfterSomePush();
        }
    }
    // Soft pins start right after the 2 * T * E relation rows, matching the row count above.
    pushSoftPinRows(m_systemMatrix, m_rhs, nullptr, 2 * T * E, chart, m_a2uvUVToFree);

    RVSparseMatrix_ByColumn<float> byColumns;
    m_systemMatrix.copy(byColumns);
    // Least squares through the normal equations: the matrix is the transpose times itself, and
    // each right-hand entry is one column dotted with the row values, which is why a copy by
    // columns is needed.
    RVSparseMatrix_ByRow<float> N;
    N.setAsMtM(byColumns);
    RVVectorN<float> r(2 * numFree);
    for (int f = 0; f < 2 * numFree; f++)
        r[f] = byColumns.m_columns[f].dot(m_rhs);
    RVArray<float> x;
    // With every UV of the chart pinned there is no unknown. The solver is skipped, the empty
    // solution has the expected size 0, and the chart counts as solved with its pins in place.
    if (numFree > 0)
        RVLinearSolver::solveWithSuperLU(x, N, r, RVLinearSolver::orderingFor(RVLinearSolver::SYSTEM_LSCM, N.m_numRows),
                                         nullptr);
    RVLogServer::printLine("LSCM-angleToUV system solved with superLU !");
    RVLogServer::printLine("    systemMatrix: %drow x %dcol", m_systemMatrix.m_numRows, m_systemMatrix.m_numColumns);
    RVLogServer::printLine("    MtM: %drow x %dcol", N.m_numRows, N.m_numColumns);
    bool finite = true;
    for (float v : x)
        finite = finite && std::isfinite(v);
    if (x.size() != 2 * numFree || !finite) {
        RVLogServer::printLine("    SOLVER ERROR : no Solution");
        return false;
    }
    RVArray<RVVector2f>& out = m_mesh->m_UVs.coordsUV;
    // Each free UV owns two consecutive unknowns, u at 2f and v at 2f + 1, the same layout the
    // rows were built with.
    for (int f = 0; f < numFree; f++)
        out[m_a2uvFreeUVs[f]] = RVVector2f(x[2 * f], x[2 * f + 1]);
    return true;
}
