// Symmetry line of each chart: the on-plane path between the two points where the chart's outer
// boundary crosses the mirror plane, found by a breadth-first distance walk from all crossings at once.
#include "algo/RVBarycentricMapping.h"

#include "RVMesh3D.h"
#include "RVMesh3DSymmetryCache.h"
#include "algo/RVDistmapFromSeedsAlgo.h"

#include <cfloat>
#include <cmath>

namespace {

float distance(const RVVector3f& a, const RVVector3f& b) {
    return (a - b).length();
}

// A vertex is on the plane when it is its own mirror; -1 (a UV without a vertex) never is.
bool onPlane(const RVArray<int>& mirror, int v) {
    return v >= 0 && v < mirror.size() && mirror[v] == v;
}

} // namespace

void RVBarycentricMapping::resetSymmetryOutputs(int chart) {
    m_uvsOnSymPlaneByChart[chart].clear();
    m_symLineEndsByChart[chart].clear();
    m_symLineFirstEndUpByChart[chart] = 1;
}

bool RVBarycentricMapping::buildUVsOnSymPlaneInfo(int chart) {
    if (!m_mesh)
        return false;
    const int numCharts = m_mesh->m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();
    if (m_uvsOnSymPlaneByChart.size() != numCharts) {
        m_uvsOnSymPlaneByChart.resize(size_t(numCharts));
        m_symLineEndsByChart.resize(size_t(numCharts));
        m_symLineFirstEndUpByChart.resize(size_t(numCharts));
        for (int c = 0; c < numCharts; c++) {
            m_uvsOnSymPlaneByChart[c].clear();
            m_symLineEndsByChart[c].clear();
            m_symLineFirstEndUpByChart[c] = 1;
        }
    }
    const int first = chart == -1 ? 0 : chart;
    const int last = chart == -1 ? numCharts : chart + 1;
    if (first < 0 || last > numCharts)
        return false;
    for (int c = first; c < last; c++)
        if (!computeSymmetryLine(c))
            return false;
    return true;
}

void RVBarycentricMapping::prepareTraceState(int numUVs, int numEdges) {
    if (m_traceDistance.size() != numUVs) {
        m_traceDistance.reinit(numUVs, FLT_MAX);
        m_tracePredecessor.reinit(numUVs, -1);
        m_traceLabel.reinit(numUVs, -1);
        m_traceHoleMarks.reinit(numUVs, false);
        m_traceListed.reinit(numUVs, false);
        m_traceQueue = RVUABIndexList(numUVs);
    }
    if (m_traceEdgeMarks.size() != numEdges)
        m_traceEdgeMarks.reinit(numEdges, false);
}

void RVBarycentricMapping::releaseTraceState() {
    m_traceDistance.destroy();
    m_tracePredecessor.destroy();
    m_traceLabel.destroy();
    m_traceTouched.destroy();
    m_traceHoleMarks.clearArray();
    m_traceEdgeMarks.clearArray();
    m_traceListed.clearArray();
    m_traceQueue = RVUABIndexList(0);
    m_traceMeetingEdges.destroy();
    m_traceCrossings.destroy();
    m_tracePathA.destroy();
    m_tracePathB.destroy();
}

// The work arrays cover the whole layer but the walk of one chart touches only that chart's UVs and
// edges: those entries alone are put back, so tracing every chart costs time in proportion to the layer.
bool RVBarycentricMapping::computeSymmetryLine(int chart) {
    if (!m_mesh || chart < 0 || chart >= m_uvsOnSymPlaneByChart.size())
        return false;
    resetSymmetryOutputs(chart);
    if (!m_useSymmetryForBoundaryMapping)
        return false;
    const RVMesh3DSymmetryCache& sym = m_mesh->getSymmetryCache(true);
    if (!sym.hasSymmetry())
        return false;
    const RVMesh3DUVs& uvs = m_mesh->m_UVs;
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    if (chart >= charts.m_boundaryLoops.size() || charts.m_boundaryLoops[chart].getNumBlocs() == 0)
        return false;
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    const RVArray<int>& uvToVertex = uvs.getUVsToVerticesCache(true);
    if (!topo.isValid() || uvToVertex.size() != uvs.coordsUV.size())
        return false;

    const RVArrayByBlocs<int>& loops = charts.m_boundaryLoops[chart];
    findPlaneCrossings(loops, uvToVertex, sym);
    if (m_traceCrossings.empty())
        return true;

    prepareTraceState(uvs.coordsUV.size(), topo.getNumEdges());
    const int numLoops = loops.getNumBlocs();
    const int holeStart = loops.m_offsets[1], holeEnd = loops.m_offsets[numLoops];
    for (int i = holeStart; i < holeEnd; i++)
        m_traceHoleMarks.set(loops.m_data[i]);
    walkPlaneFronts(loops.m_data.data(), topo, uvToVertex, sym.getSymPointsInd());
    int a = -1, b = -1;
    findMiddleMeetingEdge(a, b, topo, uvToVertex);
    if (a != -1)
        recordSymmetryLine(chart, a, b, loops.m_data.data(), uvToVertex, sym);

    for (int u : m_traceTouched) {
        m_traceDistance[u] = FLT_MAX;
        m_tracePredecessor[u] = -1;
        m_traceLabel[u] = -1;
    }
    for (int E : m_traceMeetingEdges)
        m_traceEdgeMarks.clear(E);
    for (int i = holeStart; i < holeEnd; i++)
        m_traceHoleMarks.clear(loops.m_data[i]);
    return true;
}

// Crossings of the outer loop with the plane, in position order.
void RVBarycentricMapping::findPlaneCrossings(const RVArrayByBlocs<int>& loops, const RVArray<int>& uvToVertex,
                                              const RVMesh3DSymmetryCache& sym) {
    const RVArray<int>& mirror = sym.getSymPointsInd();
    const RVBoolArray& up = sym.getPointInUpRegion();
    const RVArray<RVVector3f>& vertices = m_mesh->m_vertices;
    const int n = loops.getNumIndices(0);
    const int* loop = loops.m_data.data();
    m_traceCrossings.clear();
    for (int k = 0; k < n; k++) {
        const int v = uvToVertex[loop[k]];
        if (!onPlane(mirror, v))
            continue;
        const int p = uvToVertex[loop[(k + n - 1) % n]];
        const int q = uvToVertex[loop[(k + 1) % n]];
        // A neighbour UV without a mesh vertex gives no evidence of a crossing.
        if (p < 0 || q < 0)
            continue;
        const bool pOn = onPlane(mirror, p), qOn = onPlane(mirror, q);
        bool crossing = false;
        if (!pOn && !qOn && up.get(p) != up.get(q))
            crossing = true;
        else if (pOn && p == q)
            crossing = true;
        else if (pOn && qOn &&
                 0.1f * (distance(vertices[v], vertices[p]) + distance(vertices[v], vertices[q])) >
                     distance(vertices[p], vertices[q]))
            crossing = true;
        if (crossing)
            m_traceCrossings.push_back(k);
    }
}

// One front from every crossing at once, over on-plane interior edges and along hole loops; edges where
// two fronts meet are collected.
void RVBarycentricMapping::walkPlaneFronts(const int* loop, const RVMesh3DTopoCache& topo,
                                           const RVArray<int>& uvToVertex, const RVArray<int>& mirror) {
    const RVArray<RVVector3f>& vertices = m_mesh->m_vertices;
    m_traceTouched.clear();
    m_traceMeetingEdges.clear();
    for (int k : m_traceCrossings) {
        const int u = loop[k];
        if (m_traceDistance[u] == FLT_MAX)
            m_traceTouched.push_back(u);
        m_traceDistance[u] = 0.f;
        m_traceLabel[u] = u;
        m_traceQueue.pushFIFO(u);
    }
    while (!m_traceQueue.isEmpty()) {
        const int e = m_traceQueue.pop();
        const RVVector3f& pe = vertices[uvToVertex[e]];
        int start, end;
        topo.m_vertexEdges.getStartEndInd(start, end, e);
        for (int j = start; j < end; j++) {
            const int E = topo.m_vertexEdges.m_data[j];
            const int f = topo.getOtherVertex(E, e);
            const int g = uvToVertex[f];
            const bool hole = m_traceHoleMarks.get(f);
            // Stay on the plane through interior edges; hole loops may be followed along.
            if (!(hole || topo.m_edgeCorners.getNumIndices(E) != 1) || !(onPlane(mirror, g) || hole) || g < 0)
                continue;
            const float d = m_traceDistance[e] + distance(pe, vertices[g]);
            if (m_traceDistance[f] > d) {
                if (m_traceDistance[f] == FLT_MAX)
                    m_traceTouched.push_back(f);
                m_traceDistance[f] = d;
                m_tracePredecessor[f] = E;
                m_traceLabel[f] = m_traceLabel[e];
                m_traceQueue.pushFIFO(f);
            } else if (m_traceLabel[e] != m_traceLabel[f] && !m_traceEdgeMarks.get(E)) {
                m_traceEdgeMarks.set(E);
                m_traceMeetingEdges.push_back(E);
            }
        }
    }
}

// The middle edge: the meeting of two fronts with the longest path through it; a stays -1 without one.
void RVBarycentricMapping::findMiddleMeetingEdge(int& a, int& b, const RVMesh3DTopoCache& topo,
                                                 const RVArray<int>& uvToVertex) const {
    const RVArray<RVVector3f>& vertices = m_mesh->m_vertices;
    float best = 0.f;
    for (int E : m_traceMeetingEdges) {
        const int ea = topo.m_edges[2 * E], eb = topo.m_edges[2 * E + 1];
        const int la = m_traceLabel[ea], lb = m_traceLabel[eb];
        if (la == lb || la == -1 || lb == -1)
            continue;
        const float total =
            m_traceDistance[ea] + m_traceDistance[eb] + distance(vertices[uvToVertex[ea]], vertices[uvToVertex[eb]]);
        if (total > best) {
            best = total;
            a = ea;
            b = eb;
        }
    }
}

// The paths from the middle edge's ends back to their crossings become the chart's on-plane list, the two
// crossings its line ends, in loop position order with the flag of which end lies up.
void RVBarycentricMapping::recordSymmetryLine(int chart, int a, int b, const int* loop, const RVArray<int>& uvToVertex,
                                              const RVMesh3DSymmetryCache& sym) {
    const RVArray<int>& mirror = sym.getSymPointsInd();
    const RVArray<RVVector3f>& vertices = m_mesh->m_vertices;
    m_tracePathA.clear();
    m_tracePathB.clear();
    RVDistmapFromSeedsAlgo::generateUVPathToSeed_UV(m_tracePathA, *m_mesh, m_tracePredecessor, a);
    RVDistmapFromSeedsAlgo::generateUVPathToSeed_UV(m_tracePathB, *m_mesh, m_tracePredecessor, b);
    const int m = m_tracePathA.back(), t = m_tracePathB.back();
    char flag = 1;
    const int planeType = sym.getSymmetryPlaneType();
    if (planeType == 0 || planeType == 2)
        flag = vertices[uvToVertex[m]].y > vertices[uvToVertex[t]].y ? 1 : 0;
    m_symLineFirstEndUpByChart[chart] = flag;
    int pm = -1, pt = -1;
    for (int k : m_traceCrossings) {
        if (loop[k] == m)
            pm = k;
        else if (loop[k] == t)
            pt = k;
    }
    if (pm == -1 || pt == -1)
        return;
    RVArray<int>& list = m_uvsOnSymPlaneByChart[chart];
    for (const RVArray<int>* path : {&m_tracePathA, &m_tracePathB}) {
        for (int u : *path) {
            if (m_traceListed.get(u) || !onPlane(mirror, uvToVertex[u]))
                continue;
            m_traceListed.set(u);
            list.push_back(u);
        }
    }
    for (int u : list)
        m_traceListed.clear(u);
    if (pm > pt) {
        std::swap(pm, pt);
        m_symLineFirstEndUpByChart[chart] = flag ? 0 : 1;
    }
    m_symLineEndsByChart[chart].push_back(pm);
    if (pt != pm)
        m_symLineEndsByChart[chart].push_back(pt);
}
