// Interior systems of the barycentric mapping: one sparse system per chart whose rows state that each
// free UV is the weighted average of its neighbours, solved for u and v with one factorisation.
#include "algo/RVBarycentricMapping.h"

#include "RVBasicGeometricFunc.h"
#include "RVLinearSolver.h"
#include "RVMesh3D.h"
#include "RVPhaseTimer.h"
#include "log/RVLogServer.h"

#include <cmath>

namespace {

const double s_pi = 3.14159265358979323846;
// Single-precision constant on purpose: a zero-length edge divides by this and gets a weight of 0
// anyway, since its angle is 0.
const double s_minEdgeLength = double(1e-9f);

// Positions of UV vertices: their mesh vertex in 3D, or their UV coordinates.
struct Positions3D {
    const RVArray<RVVector3f>& vertices;
    const RVArray<int>& uvToVertex;
    typedef RVVector3f Vec;
    const RVVector3f& operator()(int uv) const { return vertices[uvToVertex[uv]]; }
    static double angle(const RVVector3f& a, const RVVector3f& b) { return a.angleD(b); }
    static double virtualAngle(const RVVector3f& a, const RVVector3f& b) { return a.angleD(b); }
};

struct PositionsUV {
    const RVArray<RVVector2f>& coords;
    typedef RVVector2f Vec;
    const RVVector2f& operator()(int uv) const { return coords[uv]; }
    static double angle(const RVVector2f& a, const RVVector2f& b) { return a.angleD(b); }
    // Virtual triangles of the harmonic weights measure their angles as 3D vectors in the z = 0 plane.
    static double virtualAngle(const RVVector2f& a, const RVVector2f& b) { return RVVector3f(a).angleD(RVVector3f(b)); }
};

inline int nextCorner(int c) {
    return c % 3 == 2 ? c - 2 : c + 1;
}

double edgeLength(float length) {
    return length == 0.f ? s_minEdgeLength : double(length);
}

// Cells of one row: free neighbours go to the matrix, fixed ones to the right-hand sides with their
// current UV.
struct RowWriter {
    RVSparseMatrix_ByRow<double>& matrix;
    RVVectorN<double>& rhsU;
    RVVectorN<double>& rhsV;
    const RVArray<int>& uvToRow;
    const RVArray<RVVector2f>& coords;
    bool withU, withV;

    void add(int row, int uv, double w) const {
        const int col = uvToRow[uv];
        if (col >= 0) {
            matrix.pushValue(col, row, w);
            return;
        }
        if (withU)
            rhsU[row] -= w * coords[uv].x;
        if (withV)
            rhsV[row] -= w * coords[uv].y;
    }
    void diagonal(int row, double w) const { matrix.pushValue(row, row, w); }
};

inline double component(const RVVector3f& p, int k) {
    return k == 0 ? p.x : k == 1 ? p.y : p.z;
}
inline double component(const RVVector2f& p, int k) {
    return k == 0 ? p.x : k == 1 ? p.y : 0.;
}

// The angle at a between the edges to b and d from the positions in double. The single-precision cosine
// rounds to 1 for an angle under about 1e-4 (a vertex pulled far out of its ring): a vertex whose
// corners all get no weight that way leaves an empty row, which no factorisation solves.
template <class V> double preciseAngle(const V& a, const V& b, const V& d) {
    double e1[3], e2[3];
    for (int k = 0; k < 3; k++) {
        e1[k] = component(b, k) - component(a, k);
        e2[k] = component(d, k) - component(a, k);
    }
    const double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2],
                 cz = e1[0] * e2[1] - e1[1] * e2[0];
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2]);
}

// Uniform weights (every neighbour alike) ignore the geometry: the last resort for a ring whose
// lengths span more than the solution can resolve. Returns the weight added.
template <class P>
double addMeanValueCorner(const RowWriter& out, const P& pos, int row, int a, int b, int d, bool uniform = false,
                          bool precise = false) {
    double wb = 0.5, wd = 0.5;
    if (!uniform) {
        const typename P::Vec e1 = pos(b) - pos(a);
        const typename P::Vec e2 = pos(d) - pos(a);
        const double tau = std::tan((precise ? preciseAngle(pos(a), pos(b), pos(d)) : P::angle(e1, e2)) / 2.);
        wb = tau / edgeLength(e1.length());
        wd = tau / edgeLength(e2.length());
    }
    out.add(row, b, wb);
    out.add(row, d, wd);
    out.diagonal(row, -(wb + wd));
    return wb + wd;
}

template <class P>
void assembleMeanValue(const RowWriter& out, const P& pos, const RVArray<int>& freeUVs, const RVMesh3DTopoCache& topo,
                       const RVArray<int>& indicesUV, const RVArray<int>& extra, bool uniform = false) {
    for (int r = 0; r < freeUVs.size(); r++) {
        // A UV only virtual triangles use (a caller's centre UV) has no corner of its own.
        if (freeUVs[r] >= topo.getNumVertices())
            continue;
        int start, end;
        topo.m_vertexCorners.getStartEndInd(start, end, freeUVs[r]);
        // Each corner pushes its diagonal cell and one per free neighbour: an interior row gets three per
        // corner, and a row grown by doubling would hold up to twice that.
        out.matrix.reserveBeforePushingValues(r, 3 * (end - start));
        double sum = 0.;
        for (int k = start; k < end; k++) {
            const int q = topo.m_vertexCorners.m_data[k];
            const int c1 = nextCorner(q), c2 = nextCorner(c1);
            sum += addMeanValueCorner(out, pos, r, indicesUV[q], indicesUV[c1], indicesUV[c2], uniform);
        }
        // The row's cells are summed when the matrix is reordered, so the empty row's zeros may stay.
        if (sum == 0.) {
            for (int k = start; k < end; k++) {
                const int q = topo.m_vertexCorners.m_data[k];
                const int c1 = nextCorner(q), c2 = nextCorner(c1);
                addMeanValueCorner(out, pos, r, indicesUV[q], indicesUV[c1], indicesUV[c2], false, true);
            }
        }
    }
    for (int t = 0; t + 2 < extra.size(); t += 3) {
        for (int k = 0; k < 3; k++) {
            const int a = extra[t + k], b = extra[t + (k + 1) % 3], d = extra[t + (k + 2) % 3];
            const int row = out.uvToRow[a];
            if (row >= 0)
                addMeanValueCorner(out, pos, row, a, b, d, uniform);
        }
    }
    out.matrix.reorderAndAddAfterSomePush();
}

template <class P>
void assembleHarmonic(const RowWriter& out, const P& pos, const RVArray<int>& freeUVs, const RVMesh3DTopoCache& topo,
                      const RVArray<int>& indicesUV, const RVArray<int>& extra) {
    const int extraCells = extra.empty() ? 1 : 5;
    for (int r = 0; r < freeUVs.size(); r++) {
        const int i = freeUVs[r];
        int start = 0, end = 0;
        if (i < topo.getNumVertices())
            topo.m_vertexEdges.getStartEndInd(start, end, i);
        out.matrix.reserveBeforePushingValues(r, end - start + extraCells);
        double sum = 0.;
        for (int k = start; k < end; k++) {
            const int E = topo.m_vertexEdges.m_data[k];
            double w = 0.;
            int cs, ce;
            topo.m_edgeCorners.getStartEndInd(cs, ce, E);
            for (int j = cs; j < ce; j++) {
                const int b = topo.m_edgeCorners.m_data[j];
                const int nb = nextCorner(b), o = nextCorner(nb);
                const typename P::Vec& po = pos(indicesUV[o]);
                const double t = std::tan(P::angle(pos(indicesUV[b]) - po, pos(indicesUV[nb]) - po));
                if (t != 0.)
                    w += 1. / t;
            }
            out.add(r, topo.getOtherVertex(E, i), w);
            sum += w;
        }
        out.diagonal(r, -sum);
    }
    for (int t = 0; t + 2 < extra.size(); t += 3) {
        for (int k = 0; k < 3; k++) {
            const int a = extra[t + k], b = extra[t + (k + 1) % 3], d = extra[t + (k + 2) % 3];
            const double ta = std::tan(P::virtualAngle(pos(b) - pos(a), pos(d) - pos(a)));
            if (!(std::fabs(ta) > 1e-8))
                continue;
            const double beta = 1. / ta;
            const int rb = out.uvToRow[b], rd = out.uvToRow[d];
            if (rb >= 0) {
                out.add(rb, d, beta);
                out.diagonal(rb, -beta);
            }
            if (rd >= 0) {
                out.add(rd, b, beta);
                out.diagonal(rd, -beta);
            }
        }
    }
    out.matrix.reorderAndAddAfterSomePush();
}

template <class P>
void assembleShapePreserving(const RowWriter& out, const P& pos, const RVArray<int>& freeUVs,
                             const RVMesh3DTopoCache& topo, const RVMesh3D& mesh, RVArray<int>& ringCorners,
                             RVArray<int>& ringEdges, RVArray<double>& thetas, RVArray<RVVector2f>& points,
                             RVArray<double>& lambdas) {
    const RVArray<int>& triangles = mesh.m_triangles;
    const RVArray<int>& indicesUV = mesh.m_UVs.indicesUV;
    const RVArray<RVVector3f>& vertices = mesh.m_vertices;
    for (int r = 0; r < freeUVs.size(); r++) {
        const int i = freeUVs[r];
        const int d = i < topo.getNumVertices() ? topo.m_vertexCorners.getNumIndices(i) : 0;
        const RVVector3f& pm = pos(i);
        mesh.getIndicesAndEdgesTurningAroundVertex(ringCorners, ringEdges, pos.uvToVertex[i], true);
        const int K = ringCorners.size();
        out.matrix.reserveBeforePushingValues(r, K + 1);
        // Geodesic polar map of the ring: angles scaled to a full turn, lengths kept.
        thetas.reinit(K + 1, 0.);
        double total = 0.;
        for (int k = 0; k < K; k++) {
            const int c1 = nextCorner(ringCorners[k]), c2 = nextCorner(c1);
            total += (vertices[triangles[c1]] - pm).angleD(vertices[triangles[c2]] - pm);
            thetas[k + 1] = total;
        }
        points.clear();
        for (int k = 0; k < K; k++) {
            thetas[k] = k == 0 ? 0. : thetas[k] * 2. * s_pi / total;
            const double len = (vertices[triangles[nextCorner(ringCorners[k])]] - pm).length();
            points.push_back(RVVector2f(float(len * std::cos(thetas[k])), float(len * std::sin(thetas[k]))));
        }
        thetas[K] = 2. * s_pi;
        lambdas.reinit(K, 0.);
        const RVVector2f origin(0.f, 0.f);
        for (int k = 0; k < K; k++) {
            double phi = thetas[k] + s_pi;
            if (phi >= 2. * s_pi)
                phi -= 2. * s_pi;
            int s = K - 1;
            for (int j = 0; j < K; j++) {
                if (thetas[j] <= phi && phi < thetas[j + 1]) {
                    s = j;
                    break;
                }
            }
            const int s2 = s + 1 == K ? 0 : s + 1;
            float beta = 0.f, gamma = 0.f;
            pointIn2DTriangle(beta, gamma, origin, points[k], points[s], points[s2]);
            lambdas[k] += 1. - double(beta) - double(gamma);
            lambdas[s] += beta;
            lambdas[s2] += gamma;
        }
        for (int k = 0; k < K; k++)
            out.add(r, indicesUV[nextCorner(ringCorners[k])], lambdas[k]);
        out.diagonal(r, -double(d));
    }
    out.matrix.reorderAndAddAfterSomePush();
}

const char* const s_noLoop3D = " *** Error: BaryMapping::doInteriorMapping() : no Charts Blocs found *** ";
const char* const s_noLoopUV = " *** Error: BaryMapping::doInteriorMapping_UsingUVGeometry():  no ChartBlocs found!";
const char* const s_misuse3D =
    " ***** ERROR : BaryMap::doInteriorMapping(): Bad Use of m_enableVirtualHoleClosure && m_extraTriangles ****";
const char* const s_misuseUV = " ***** Error : Bad Use of m_enableVirtualHoleClosure && m_extraTriangles ****";
const char* const s_solved3D =
    "  BarycentricMapping system solved with superLU (calcDecomp and solve for U + useLUDecomp for V)!";
const char* const s_solvedUV =
    "  BarycentricMapping_UsingUVGeom system solved with superLU (calcDecomp and solve for U + useLUDecomp for V)!";
const char* const s_shapeOnUVs =
    " *** Error : BaryMapping on UVs INTERIOR_MAPPING_SHAPE_PRESERVING not implemented ! ***";
const char* const s_harmonicOnUVs = " *** Error : BaryMapping on UVs INTERIOR_MAPPING_HARMONIC not implemented ! ***";

} // namespace

bool RVBarycentricMapping::prepareFreeSet(int chart, const RVBoolArray* freeUVs, const char* noLoopMessage) {
    m_freeSet.clear();
    if (freeUVs) {
        const int n = std::min(freeUVs->size(), m_mesh->m_UVs.coordsUV.size());
        for (int i = 0; i < n; i++)
            if (freeUVs->getNoSizeTest(i))
                m_freeSet.push_back(i);
        m_numFreeUVs = m_freeSet.size();
        return true;
    }
    const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
    if (chart < 0 || chart >= charts.m_boundaryLoops.size() || charts.m_boundaryLoops[chart].getNumBlocs() == 0) {
        if (m_logErrors)
            RVLogServer::printLine(noLoopMessage);
        return false;
    }
    // Both lists ascend: the chart's UVs, and loop 0 once sorted.
    m_outerLoop.clear();
    charts.m_boundaryLoops[chart].getOneBlocDatas(m_outerLoop, 0);
    m_outerLoop.sort();
    int j = 0;
    for (int u : charts.m_chartUVs[chart]) {
        while (j < m_outerLoop.size() && m_outerLoop[j] < u)
            j++;
        if (j < m_outerLoop.size() && m_outerLoop[j] == u)
            continue;
        m_freeSet.push_back(u);
    }
    m_numFreeUVs = m_freeSet.size();
    return true;
}

void RVBarycentricMapping::prepareHoleClosure(int chart, const char* misuseMessage) {
    if (!m_enableVirtualHoleClosure)
        return;
    if (m_extraTriangles.empty()) {
        m_newUVsScratch.clear();
        pushExtraTrianglesFromHolesInUV(m_extraTriangles, m_newUVsScratch, *m_mesh, chart, HOLE_FAN_FROM_LOOP_UV,
                                        false);
    } else if (m_logErrors) {
        RVLogServer::printLine(misuseMessage);
    }
}

// Caller-made triangles are outside input: each index must name a UV of the layer, and on the 3D path
// one with a mesh vertex.
bool RVBarycentricMapping::checkExtraTriangles(bool needVertices) const {
    const int numUVs = m_mesh->m_UVs.coordsUV.size();
    const RVArray<int>& uvToVertex = m_mesh->m_UVs.m_UVsToVertices;
    bool ok = m_extraTriangles.size() % 3 == 0;
    for (int i = 0; ok && i < m_extraTriangles.size(); i++) {
        const int u = m_extraTriangles[i];
        ok = u >= 0 && u < numUVs && (!needVertices || (u < uvToVertex.size() && uvToVertex[u] >= 0));
    }
    if (!ok && m_logErrors)
        RVLogServer::printLine("*** Error: BaryMapping: virtual triangles refer to UVs outside the layer ! ***");
    return ok;
}

void RVBarycentricMapping::prepareRows(const RVArray<int>& freeSet) {
    const int numUVs = m_mesh->m_UVs.coordsUV.size();
    if (m_uvToRow.size() != numUVs) {
        m_uvToRow.reinit(numUVs, -1);
    } else {
        for (int u : m_freeUVs)
            if (u >= 0 && u < numUVs)
                m_uvToRow[u] = -1;
    }
    if (&freeSet != &m_freeUVs) {
        m_freeUVs.clear();
        m_freeUVs.push_back(freeSet);
    }
    const int n = m_freeUVs.size();
    for (int r = 0; r < n; r++)
        m_uvToRow[m_freeUVs[r]] = r;
    m_systemMatrix.clear();
    m_systemMatrix.setSize(n, n);
    m_rhsU.reinit(n, 0.);
    m_rhsV.reinit(n, 0.);
}

bool RVBarycentricMapping::assembleRows(int geometry, int weightType, bool withRhsU, bool withRhsV) {
    const RVMesh3DUVs& uvs = m_mesh->m_UVs;
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    const RowWriter out = {m_systemMatrix, m_rhsU, m_rhsV, m_uvToRow, uvs.coordsUV, withRhsU, withRhsV};
    if (geometry == GEOMETRY_3D) {
        const Positions3D pos = {m_mesh->m_vertices, uvs.getUVsToVerticesCache(true)};
        if (weightType == INTERIOR_MAPPING_MEAN_VALUE || weightType == INTERIOR_MAPPING_UNIFORM)
            assembleMeanValue(out, pos, m_freeUVs, topo, uvs.indicesUV, m_extraTriangles,
                              weightType == INTERIOR_MAPPING_UNIFORM);
        else if (weightType == INTERIOR_MAPPING_HARMONIC)
            assembleHarmonic(out, pos, m_freeUVs, topo, uvs.indicesUV, m_extraTriangles);
        else if (weightType == INTERIOR_MAPPING_SHAPE_PRESERVING)
            assembleShapePreserving(out, pos, m_freeUVs, topo, *m_mesh, m_ringCorners, m_ringEdges, m_ringThetas,
                                    m_ringPoints, m_ringLambdas);
        else
            return false;
        return true;
    }
    const PositionsUV pos = {uvs.coordsUV};
    if (weightType == INTERIOR_MAPPING_MEAN_VALUE || weightType == INTERIOR_MAPPING_UNIFORM)
        assembleMeanValue(out, pos, m_freeUVs, topo, uvs.indicesUV, m_extraTriangles,
                          weightType == INTERIOR_MAPPING_UNIFORM);
    else if (weightType == INTERIOR_MAPPING_HARMONIC)
        assembleHarmonic(out, pos, m_freeUVs, topo, uvs.indicesUV, m_extraTriangles);
    else
        return false;
    return true;
}

void RVBarycentricMapping::orderChartGraph(int chart, int numUnknowns) {
    const int ordering = RVLinearSolver::orderingFor(RVLinearSolver::SYSTEM_BARYCENTRIC, numUnknowns);
    if ((ordering & ~RVLinearSolver::ORDERING_SYMMETRIC_MODE) != RVLinearSolver::ORDERING_NESTED_DISSECTION)
        return;
    RVPhaseTimer timer(m_solveSystemTime);
    const RVArray<int>& chartUVs = m_mesh->m_UVs.getChartsCache(true).m_chartUVs[chart];
    const RVMesh3DTopoCache& topo = m_mesh->m_UVs.getTopoCache(true);
    // The whole chart, border included, is the ARAP system's graph; the virtual triangles' edges join
    // the hole loops as the interior rows see them.
    RVArray<int> edgeEnds;
    edgeEnds.reserve(size_t(6) * chartUVs.size());
    for (int u : chartUVs) {
        int start, end;
        topo.m_vertexEdges.getStartEndInd(start, end, u);
        for (int k = start; k < end; k++) {
            const int h = topo.getOtherVertex(topo.m_vertexEdges.m_data[k], u);
            if (u < h) {
                edgeEnds.push_back(u);
                edgeEnds.push_back(h);
            }
        }
    }
    for (int t = 0; t + 2 < m_extraTriangles.size(); t += 3)
        for (int k = 0; k < 3; k++) {
            edgeEnds.push_back(m_extraTriangles[t + k]);
            edgeEnds.push_back(m_extraTriangles[t + (k + 1) % 3]);
        }
    RVLinearSolver::orderVertexGraph(chartUVs, edgeEnds);
}

bool RVBarycentricMapping::solveAndStore(bool writeU, bool writeV, const char* successLine) {
    RVPhaseTimer timer(m_solveSystemTime);
    const int n = m_freeUVs.size();
    // Every UV of the chart is fixed (a single triangle, a strip): nothing to solve.
    if (n == 0)
        return true;
    RVSuperLUDecomp decomp;
    const int ordering = RVLinearSolver::orderingFor(RVLinearSolver::SYSTEM_BARYCENTRIC, n);
    const int numRows = m_systemMatrix.m_numRows, numColumns = m_systemMatrix.m_numColumns;
    RVArray<double>& x = writeU ? m_solution : m_solutionV;
    const RVArray<double>& b = writeU ? m_rhsU : m_rhsV;
    // Every pass assembles its rows afresh and the factorisation works on its own copy of them, which the
    // rows with their spare capacity outweigh several times: they are freed before it.
    const bool solved = RVLinearSolver::solveAndReleaseMatrix(x, m_systemMatrix, b, ordering, &decomp, &m_freeUVs);
    if (!solved) {
        if (m_logErrors)
            RVLogServer::printLine("*** Error: BaryMapping::doInteriorMapping():   LU Decomp FAILED ! *** ");
        // A status above the order is SuperLU's report of exhausted factor memory: like any other lack of
        // memory it ends the whole request, instead of passing for a chart that merely failed.
        if (decomp.m_info > n)
            throw RVSuperLUMemoryAllocError();
        return false;
    }
    if (writeU && writeV && !RVLinearSolver::solveAgain(m_solutionV, decomp, m_rhsV)) {
        if (m_logErrors)
            RVLogServer::printLine("*** Error: BaryMapping::doInteriorMapping():   SolveAgain FAILED ! *** ");
        return false;
    }
    // A degenerate ring or triangle can slip NaN or infinity past the factorisation; such a solution
    // must not reach the layer as a success.
    for (int j = 0; j < n; j++) {
        if ((writeU && !std::isfinite(float(m_solution[j]))) || (writeV && !std::isfinite(float(m_solutionV[j])))) {
            if (m_logErrors)
                RVLogServer::printLine("*** Error: BaryMapping::doInteriorMapping():   solution not finite ! *** ");
            return false;
        }
    }
    if (m_logVerbose) {
        RVLogServer::printLine(successLine);
        RVLogServer::printLine("     systemMatrix: %drow x %dcol", numRows, numColumns);
    }
    RVArray<RVVector2f>& coords = m_mesh->m_UVs.coordsUV;
    for (int j = 0; j < n; j++) {
        RVVector2f& uv = coords[m_freeUVs[j]];
        if (writeU)
            uv.x = float(m_solution[j]);
        if (writeV)
            uv.y = float(m_solutionV[j]);
    }
    return true;
}

bool RVBarycentricMapping::interiorMapping(int chart, const RVBoolArray* freeUVs, int geometry) {
    const bool onUVs = geometry == GEOMETRY_UV;
    {
        RVPhaseTimer timer(m_buildSystemTime);
        if (!checkUVLayer(onUVs ? "doInteriorMapping_UsingUVGeometry" : "doInteriorMapping", !onUVs))
            return false;
        if (!prepareFreeSet(chart, freeUVs, onUVs ? s_noLoopUV : s_noLoop3D))
            return false;
        prepareHoleClosure(chart, onUVs ? s_misuseUV : s_misuse3D);
        prepareRows(m_freeSet);
        if (onUVs && m_interiorMappingType == INTERIOR_MAPPING_SHAPE_PRESERVING) {
            if (m_logErrors)
                RVLogServer::printLine(s_shapeOnUVs);
            return false;
        }
        if (!checkExtraTriangles(!onUVs))
            return false;
        if (!assembleRows(geometry, m_interiorMappingType, true, true)) {
            if (m_logErrors)
                RVLogServer::printLine("*** Error: BaryMapping: unknown interior mapping type %d ! ***",
                                       m_interiorMappingType);
            return false;
        }
    }
    if (!freeUVs)
        orderChartGraph(chart, m_freeUVs.size());
    if (!solveAndStore(true, true, onUVs ? s_solvedUV : s_solved3D))
        return false;
    if (m_enableVirtualHoleClosure)
        m_extraTriangles.clear();
    return true;
}

bool RVBarycentricMapping::doInteriorMapping(int chart) {
    return interiorMapping(chart, nullptr, GEOMETRY_3D);
}

bool RVBarycentricMapping::doInteriorMapping_UsingUVGeometry(int chart, const RVBoolArray* freeUVs) {
    return interiorMapping(chart, freeUVs, GEOMETRY_UV);
}

bool RVBarycentricMapping::doInteriorMapping_UsingUVGeometry_Symmetry(int chart, const RVArray<int>& symUVs,
                                                                      const RVBoolArray* freeUVs) {
    {
        RVPhaseTimer timer(m_buildSystemTime);
        if (!checkUVLayer("doInteriorMapping_UsingUVGeometry_Symmetry", false))
            return false;
        if (!prepareFreeSet(chart, freeUVs, s_noLoopUV))
            return false;
        prepareHoleClosure(chart, s_misuseUV);
        // Pass u: the line's UVs keep their u and act as fixed neighbours.
        m_outerLoop.clear();
        m_outerLoop.push_back(symUVs);
        m_outerLoop.sort();
        m_symUnknowns.clear();
        int j = 0;
        for (int u : m_freeSet) {
            while (j < m_outerLoop.size() && m_outerLoop[j] < u)
                j++;
            if (j < m_outerLoop.size() && m_outerLoop[j] == u)
                continue;
            m_symUnknowns.push_back(u);
        }
        prepareRows(m_symUnknowns);
        if (m_interiorMappingType != INTERIOR_MAPPING_MEAN_VALUE) {
            if (m_logErrors)
                RVLogServer::printLine(m_interiorMappingType == INTERIOR_MAPPING_SHAPE_PRESERVING ? s_shapeOnUVs
                                                                                                  : s_harmonicOnUVs);
            return false;
        }
        if (!checkExtraTriangles(false))
            return false;
        assembleRows(GEOMETRY_UV, INTERIOR_MAPPING_MEAN_VALUE, true, false);
    }
    // Both passes solve on parts of the chart.
    if (!freeUVs)
        orderChartGraph(chart, m_freeUVs.size());
    if (!solveAndStore(true, false, s_solvedUV))
        return false;
    {
        // Pass v: every free UV, weights taken again from the layout with its new u.
        RVPhaseTimer timer(m_buildSystemTime);
        prepareRows(m_freeSet);
        assembleRows(GEOMETRY_UV, INTERIOR_MAPPING_MEAN_VALUE, false, true);
    }
    if (!solveAndStore(false, true, s_solvedUV))
        return false;
    if (m_enableVirtualHoleClosure)
        m_extraTriangles.clear();
    return true;
}
