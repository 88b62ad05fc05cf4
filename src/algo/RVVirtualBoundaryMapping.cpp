#include "algo/RVVirtualBoundaryMapping.h"

#include "RVBoolArray.h"
#include "RVChrono.h"
#include "RVIndexedSort.h"
#include "algo/RVGLTrianguler.h"
#include "algo/RVTopoAlgo.h"
#include "algo/RVUABGroupingCycles.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <cmath>

namespace {

// Fixed at load; nothing writes them. replaceButterfly would swap diagonals around tessellator points,
// but every triangle on such a point is dropped before, so it is not built.
const bool s_doClosingPostProcess = true;
const bool s_enableSymmetrySplit = true;
const bool s_splitEachClosingSegment = false;
const int s_maxCrossingCycles = 7;

enum PocketKind { POCKET_WHOLE = 0, POCKET_FIRST_HALF = 1, POCKET_SECOND_HALF = 2, POCKET_WITH_MIDPOINT = 3 };

// Cross product (b - a) x (c - a).
float s_cross(const RVVector2f& a, const RVVector2f& b, const RVVector2f& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Two chords (a, b) and (c, d) of a polygon, given by positions with the smaller first, cross when one
// end of the second lies strictly inside (a, b) and the other outside [a, b].
bool s_chordsCross(int a, int b, int c, int d) {
    const bool cIn = a < c && c < b, dIn = a < d && d < b;
    const bool cOut = c < a || c > b, dOut = d < a || d > b;
    return (cIn && dOut) || (dIn && cOut);
}

// The tessellation triangle holding the polygon's first and last positions, -1 when none does.
int findClosingTriangle(const RVArray<int>& pos, int h) {
    const int nt = pos.size() / 3;
    for (int t = 0; t < nt; t++) {
        bool has0 = false, hasLast = false;
        for (int k = 0; k < 3; k++) {
            has0 |= pos[3 * t + k] == 0;
            hasLast |= pos[3 * t + k] == h - 1;
        }
        if (has0 && hasLast)
            return t;
    }
    return -1;
}

// A kept triangle whose positions do not run in the polygon's cyclic order is turned over.
void orientLikePolygon(RVArray<int>& tris, RVArray<int>& pos, const RVArray<char>& dropped) {
    const int nt = tris.size() / 3;
    for (int t = 0; t < nt; t++) {
        const int a = pos[3 * t], b = pos[3 * t + 1], c = pos[3 * t + 2];
        if (!dropped[t] && int(a < b) + int(b < c) + int(c < a) == 1) {
            std::swap(pos[3 * t + 1], pos[3 * t + 2]);
            std::swap(tris[3 * t + 1], tris[3 * t + 2]);
        }
    }
}

// The kept triangles over the h polygon positions, with the tessellation triangle of each; the closing
// triangle's index in the small mesh is the result, -1 when it was dropped or there is none.
int buildKeptTrianglesMesh(RVMesh3D& small, RVArray<int>& smallToTri, const RVArray<int>& pos,
                           const RVArray<char>& dropped, int closing, int h) {
    const int nt = pos.size() / 3;
    small.m_vertices.resize(size_t(h));
    int smallClosing = -1;
    for (int t = 0; t < nt; t++) {
        if (dropped[t])
            continue;
        if (t == closing)
            smallClosing = smallToTri.size();
        smallToTri.push_back(t);
        small.m_triangles.push_back(pos[3 * t], pos[3 * t + 1], pos[3 * t + 2]);
    }
    return smallClosing;
}

// Per edge of the small mesh, how many active chords it crosses; the number of crossing pairs is the result.
int countChordCrossings(RVArray<int>& counts, const RVArray<int>& active, const RVMesh3DTopoCache& smallTopo) {
    counts.reinit(smallTopo.getNumEdges(), 0);
    int K = 0;
    for (int i = 0; i < active.size(); i++) {
        const int e1 = active[i];
        const int a = smallTopo.m_edges[2 * e1], b = smallTopo.m_edges[2 * e1 + 1];
        for (int j = i + 1; j < active.size(); j++) {
            const int e2 = active[j];
            if (s_chordsCross(a, b, smallTopo.m_edges[2 * e2], smallTopo.m_edges[2 * e2 + 1])) {
                counts[e1]++;
                counts[e2]++;
                K++;
            }
        }
    }
    return K;
}

// Sum of the cyclic steps from each hull position to the next over a loop of loopSize positions: one
// turn (loopSize) when the hull follows the loop, more when the border crosses itself and the hull
// meets the loop out of order.
long long cyclicAdvance(const RVArray<int>& hull, int loopSize) {
    long long total = 0;
    for (int j = 0; j + 1 < hull.size(); j++) {
        const int d = hull[j + 1] - hull[j];
        total += d < 0 ? d + loopSize : d;
    }
    return total;
}

// The longest run of `open` (first point kept) whose positions increase cyclically from the first one,
// taken in the given order or backwards; patience sorting with predecessors.
void longestLoopOrderedRun(RVArray<int>& run, const RVArray<int>& open, int loopSize, bool backwards) {
    const int n = open.size();
    RVArray<int> seq, tails, prev(n, -1);
    seq.reserve(size_t(n));
    seq.push_back(open[0]);
    for (int k = 1; k < n; k++)
        seq.push_back(open[backwards ? n - k : k]);
    auto rel = [&](int i) {
        const int d = seq[i] - seq[0];
        return d < 0 ? d + loopSize : d;
    };
    tails.push_back(0);
    for (int i = 1; i < n; i++) {
        const int r = rel(i);
        int lo = 1, hi = tails.size();
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (rel(tails[mid]) < r)
                lo = mid + 1;
            else
                hi = mid;
        }
        prev[i] = tails[lo - 1];
        if (lo == tails.size())
            tails.push_back(i);
        else
            tails[lo] = i;
    }
    run.clear();
    for (int i = tails.back(); i >= 0; i = prev[i])
        run.push_back(seq[i]);
    run.reverse();
}

// Whether triangle t runs from UV a straight to UV b.
bool runsFromTo(const RVArray<int>& indices, int t, int a, int b) {
    for (int k = 0; k < 3; k++)
        if (indices[3 * t + k] == a)
            return indices[3 * t + (k + 1) % 3] == b;
    return false;
}

} // namespace

bool myConvexHullComparator(int a, int b, const RVArray<int>& loop, const RVArray<RVVector2f>& coords) {
    const RVVector2f& p = coords[loop[a]];
    const RVVector2f& q = coords[loop[b]];
    if (p.x != q.x)
        return p.x < q.x;
    if (p.y != q.y)
        return p.y < q.y;
    return a < b;
}

void findMeshEdges(int a, int b, int c, int* eab, int* ebc, int* eca, const RVMesh3DTopoCache& uvTopology) {
    const int nv = uvTopology.getNumVertices();
    // The topology's search answers some edge at x for x = y; a point has no edge to itself.
    auto edge = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= nv || y >= nv || x == y)
            return -1;
        return uvTopology.findCommonEdgeFrom2Points(x, y);
    };
    *eab = edge(a, b);
    *ebc = edge(b, c);
    *eca = edge(a, c);
}

int getNumTriByEdge(int a, int b, const RVArray<int>& counters, const RVMesh3DTopoCache& uvTopology, int* edge) {
    const int nv = uvTopology.getNumVertices();
    *edge = (a < 0 || b < 0 || a >= nv || b >= nv || a == b) ? -1 : uvTopology.findCommonEdgeFrom2Points(a, b);
    return *edge < 0 ? 0 : counters[*edge];
}

void decrAdjTriByEdgeCounter(int triangle, const RVArray<int>& triangleEdges, RVArray<int>& counters) {
    for (int k = 0; k < 3; k++) {
        const int e = triangleEdges[3 * triangle + k];
        if (e >= 0)
            counters[e]--;
    }
}

// Triangles of the corner fan `bloc` that are not dropped.
int countKeptTriangles(const RVArrayByBlocs<int>& corners, int bloc, const RVArray<char>& dropped) {
    int s, e, n = 0;
    corners.getStartEndInd(s, e, bloc);
    for (int k = s; k < e; k++)
        n += dropped[corners.m_data[k] / 3] ? 0 : 1;
    return n;
}

int countAdjTriFromPoint(const RVMesh3D& mesh, const RVArray<char>& dropped, int v) {
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    if (v < 0 || v >= topo.getNumVertices())
        return 0;
    return countKeptTriangles(topo.m_vertexCorners, v, dropped);
}

int countAdjTriFromEdge(const RVMesh3D& mesh, const RVArray<char>& dropped, int a, int b) {
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    const int nv = topo.getNumVertices();
    if (a < 0 || b < 0 || a >= nv || b >= nv)
        return 0;
    const int edge = topo.findCommonEdgeFrom2Points(a, b);
    if (edge < 0)
        return 0;
    return countKeptTriangles(topo.m_edgeCorners, edge, dropped);
}

RVVirtualBoundaryMapping::RVVirtualBoundaryMapping()
    : m_mesh(nullptr), m_uvsOnSymPlaneInfo(nullptr), m_doSymmetricPasses(true), m_currentChart(-1), m_log(true),
      m_logErrors(true), m_logVerbose(true), m_logTimings(false), m_worstPocketSeconds(0), m_worstPocketSize(0),
      m_innerBuildSystemTime(0), m_innerSolveSystemTime(0), m_extendedSource(nullptr), m_extendedChart(-1) {
    RVChrono::InitTimingTools();
    clear();
}

RVVirtualBoundaryMapping::RVVirtualBoundaryMapping(const RVVirtualBoundaryMapping& other)
    : m_mesh(other.m_mesh), m_uvsOnSymPlaneInfo(other.m_uvsOnSymPlaneInfo),
      m_doSymmetricPasses(other.m_doSymmetricPasses), m_innerExtraTriangles(other.m_innerExtraTriangles),
      m_currentChart(other.m_currentChart), m_convexHull(other.m_convexHull), m_log(other.m_log),
      m_logErrors(other.m_logErrors), m_logVerbose(other.m_logVerbose), m_logTimings(other.m_logTimings),
      m_toExtended(other.m_toExtended), m_fromExtended(other.m_fromExtended),
      m_edgeUseCounters(other.m_edgeUseCounters), m_UVMarks(other.m_UVMarks), m_touchedEdges(other.m_touchedEdges),
      m_markedUVs(other.m_markedUVs), m_worstPocketSeconds(other.m_worstPocketSeconds),
      m_worstPocketSize(other.m_worstPocketSize), m_innerBuildSystemTime(other.m_innerBuildSystemTime),
      m_innerSolveSystemTime(other.m_innerSolveSystemTime), m_extendedSource(other.m_extendedSource),
      m_extendedChart(other.m_extendedChart) {
    m_extendedMesh = other.m_extendedMesh;
}

RVVirtualBoundaryMapping::~RVVirtualBoundaryMapping() {}

RVVirtualBoundaryMapping& RVVirtualBoundaryMapping::setMesh(RVMesh3D* mesh) {
    m_mesh = mesh;
    return *this;
}

RVVirtualBoundaryMapping& RVVirtualBoundaryMapping::setUVsOnSymPlaneInfo(const UVsOnSymPlaneInfo* info) {
    m_uvsOnSymPlaneInfo = info;
    return *this;
}

RVVirtualBoundaryMapping& RVVirtualBoundaryMapping::clearInputs() {
    m_mesh = nullptr;
    m_uvsOnSymPlaneInfo = nullptr;
    m_doSymmetricPasses = true;
    m_log = true;
    m_logErrors = true;
    m_logVerbose = true;
    m_logTimings = false;
    return *this;
}

void RVVirtualBoundaryMapping::clearOutputs() {
    m_extendedMesh.clear();
    m_innerExtraTriangles.clear();
    m_convexHull.clear();
    m_currentChart = -1;
    m_toExtended.clear();
    m_fromExtended.clear();
    m_edgeUseCounters.clear();
    m_UVMarks.clear();
    m_touchedEdges.clear();
    m_markedUVs.clear();
    m_worstPocketSeconds = 0;
    m_worstPocketSize = 0;
    m_innerBuildSystemTime = 0;
    m_innerSolveSystemTime = 0;
    m_extendedSource = nullptr;
    m_extendedChart = -1;
}

void RVVirtualBoundaryMapping::clear() {
    clearInputs();
    clearOutputs();
}

// ---- driver

void RVVirtualBoundaryMapping::doVBM() {
    if (m_log) {
        RVLogServer::printLine("");
        RVLogServer::printLine("--- Start VirtualBoundaryMapping  doUnwrap() ! ---");
    }
    if (!m_mesh || !m_mesh->m_UVs.getTopoCache(true).isValid()) {
        if (m_logErrors)
            RVLogServer::printLine("*** ERROR: VirtualBoundaryMapping, no mesh or no valid UV layer ***");
        return;
    }
    const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
    const int numCharts = charts.m_chartTriangles.getNumBlocs();
    resetWorkingState();
    for (int i = 0; i < numCharts; i++) {
        m_currentChart = i;
        m_extendedMesh.m_UVs.clear();
        m_convexHull.clear();
        if (!computeConvexHull(i)) {
            if (m_logErrors)
                RVLogServer::printLine("  **** ERROR : while compute convex hull of chart %d !***", i);
            continue;
        }
        buildExtendedMeshUVs_Triangulation(i);
        if (m_symPlaneUVs.size() >= 2 && m_doSymmetricPasses) {
            doInteriorMapping(i, true);
            buildExtendedMeshUVs_Triangulation(i);
            doInteriorMapping(i, true);
            buildExtendedMeshUVs_Triangulation(i);
            doInteriorMapping(i, false);
        } else {
            doInteriorMapping(i, m_symPlaneUVs.size() >= 2);
        }
        settleChartLayout(i, extendedMeshIsDisc());
    }
    releaseChartMaps();
    if (m_log)
        RVLogServer::printLine(" --- End VirtualBoundaryMapping  doUnwrap() ---");
}

// ---- result check

void RVVirtualBoundaryMapping::countChartOrientations(int chart, int& ccw, int& cw, int& flat) const {
    const RVMesh3DUVs& uvs = m_mesh->m_UVs;
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    int s, e;
    charts.m_chartTriangles.getStartEndInd(s, e, chart);
    ccw = cw = flat = 0;
    for (int k = s; k < e; k++) {
        const int t = charts.m_chartTriangles.m_data[k];
        const RVVector2f& a = uvs.coordsUV[uvs.indicesUV[3 * t]];
        const RVVector2f& b = uvs.coordsUV[uvs.indicesUV[3 * t + 1]];
        const RVVector2f& c = uvs.coordsUV[uvs.indicesUV[3 * t + 2]];
        const double area = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
        if (area > 0.0)
            ccw++;
        else if (area < 0.0)
            cw++;
        else
            flat++;
    }
}

void RVVirtualBoundaryMapping::reflectChartU(int chart) {
    RVArray<RVVector2f>& coords = m_mesh->m_UVs.coordsUV;
    const RVArray<int>& chartUVs = m_mesh->m_UVs.getChartsCache(true).m_chartUVs[chart];
    if (chartUVs.empty())
        return;
    float lo = coords[chartUVs[0]].x, hi = lo;
    for (int u : chartUVs) {
        lo = std::min(lo, coords[u].x);
        hi = std::max(hi, coords[u].x);
    }
    for (int u : chartUVs)
        coords[u].x = lo + hi - coords[u].x;
}

// The remapping cannot fold when the extended chart is a disc, but a chart can still come back folded (a
// solve that failed and kept the UVs, pockets the repair could not glue) or mirrored (a border that ran
// clockwise). A mirrored chart is reflected in u; a folded one is laid out alone on a circle, where positive
// weights cannot fold it, and kept that way when it has fewer bad triangles.
// One chart, one border loop, every edge on at most two triangles that run against each other, no pinched
// UV and the Euler characteristic of a disc: then the mapping inside the convex hull is an embedding.
bool RVVirtualBoundaryMapping::extendedMeshIsDisc() const {
    const RVMesh3DUVs& ext = m_extendedMesh.m_UVs;
    const RVMesh3DTopoCache& topo = ext.getTopoCache(true);
    const RVMesh3DUVsChartsCache& charts = ext.getChartsCache(true);
    if (!topo.isValid() || charts.m_chartTriangles.getNumBlocs() != 1 || charts.m_boundaryLoops[0].getNumBlocs() != 1)
        return false;
    const RVArray<int>& indices = ext.indicesUV;
    for (int e = 0; e < topo.getNumEdges(); e++) {
        const int n = topo.m_edgeCorners.getNumIndices(e);
        if (n > 2)
            return false;
        if (n < 2)
            continue;
        const int a = topo.m_edges[2 * e], b = topo.m_edges[2 * e + 1];
        const int t0 = topo.m_edgeCorners.getDataInBloc(e, 0) / 3, t1 = topo.m_edgeCorners.getDataInBloc(e, 1) / 3;
        if (runsFromTo(indices, t0, a, b) == runsFromTo(indices, t1, a, b))
            return false;
    }
    int numUsed = 0;
    for (int u = 0; u < topo.getNumVertices(); u++)
        numUsed += topo.m_vertexCorners.getNumIndices(u) > 0 ? 1 : 0;
    if (numUsed - topo.getNumEdges() + indices.size() / 3 != 1)
        return false;
    RVArray<int> pinched, fanIds;
    RVUABGroupingCycles cycles;
    RVTopoAlgo::detectNonManifoldVertices(pinched, cycles, fanIds, indices, topo, true);
    return pinched.empty();
}

void RVVirtualBoundaryMapping::settleChartLayout(int chart, bool extendedWasDisc) {
    int ccw, cw, flat;
    countChartOrientations(chart, ccw, cw, flat);
    if (cw > ccw) {
        reflectChartU(chart);
        std::swap(ccw, cw);
        if (m_logVerbose)
            RVLogServer::printLine("Chart[%d]: mirrored after overlap removal, reflected in u", chart);
    }
    const bool oriented = cw == 0 && flat == 0 && chartUVsAreFinite(chart);
    if (oriented && extendedWasDisc)
        return;
    // Off a disc the mapping may wrap the chart over itself with every triangle counter-clockwise: the
    // circle layout, sound on a disc, then replaces it even at equal counts.
    const int before = chartUVsAreFinite(chart) ? cw + flat + (extendedWasDisc ? 0 : 1) : ccw + cw + flat + 1;
    const RVArray<int>& chartUVs = m_mesh->m_UVs.getChartsCache(true).m_chartUVs[chart];
    RVArray<RVVector2f> kept;
    kept.reserve(size_t(chartUVs.size()));
    for (int u : chartUVs)
        kept.push_back(m_mesh->m_UVs.coordsUV[u]);
    bool better = layOutChartOnCircle(chart);
    if (better) {
        countChartOrientations(chart, ccw, cw, flat);
        if (cw > ccw) {
            reflectChartU(chart);
            std::swap(ccw, cw);
        }
        better = chartUVsAreFinite(chart) && cw + flat < before;
    }
    if (!better)
        for (int k = 0; k < chartUVs.size(); k++)
            m_mesh->m_UVs.coordsUV[chartUVs[k]] = kept[k];
    if (m_logErrors && (better || !oriented))
        RVLogServer::printLine("*** ERROR: VirtualBoundary, chart %d unsound after overlap removal: %s ***", chart,
                               better ? "laid out on a circle" : "kept as it was");
}

// The chart alone in the extended mesh, one vertex per UV at its mesh vertex (at the UV where the layer
// has no positions), mapped by mean-value weights inside a circle about the chart's former box.
bool RVVirtualBoundaryMapping::layOutChartOnCircle(int chart) {
    m_extendedChart = -1;
    startExtendedMesh(chart);
    if (m_extendedChart != chart)
        return false;
    const RVMesh3DUVs& uvs = m_mesh->m_UVs;
    RVMesh3DUVs& ext = m_extendedMesh.m_UVs;
    const int numLocal = m_fromExtended.size();
    float lo[2] = {0, 0}, hi[2] = {0, 0};
    bool boxed = false;
    m_extendedMesh.m_vertices.clear();
    m_extendedMesh.m_vertices.reserve(size_t(numLocal));
    for (int k = 0; k < numLocal; k++) {
        const RVVector2f& p = ext.coordsUV[k];
        m_extendedMesh.m_vertices.push_back(RVVector3f(p.x, p.y, 0.f));
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        if (!boxed) {
            lo[0] = hi[0] = p.x;
            lo[1] = hi[1] = p.y;
            boxed = true;
        }
        lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
        lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
    }
    const RVArray<RVVector3f>& vertices = m_mesh->m_vertices;
    const RVArray<int>& triangles = m_mesh->m_triangles;
    if (triangles.size() == uvs.indicesUV.size()) {
        const RVArrayByBlocs<int>& chartTriangles = uvs.getChartsCache(true).m_chartTriangles;
        int start, end;
        chartTriangles.getStartEndInd(start, end, chart);
        for (int k = start; k < end; k++)
            for (int c = 3 * chartTriangles.m_data[k]; c < 3 * chartTriangles.m_data[k] + 3; c++) {
                const int x = m_toExtended[uvs.indicesUV[c]], v = triangles[c];
                if (x >= 0 && v >= 0 && v < vertices.size())
                    m_extendedMesh.m_vertices[x] = vertices[v];
            }
    }
    m_extendedMesh.m_triangles = ext.indicesUV;
    m_extendedMesh.clearAllCaches();
    m_innerMapping.clear();
    m_innerMapping.setMesh(&m_extendedMesh)
        .setBoundaryShapeType(RVBarycentricMapping::BOUNDARY_SHAPE_CIRCLE)
        .setBoundaryMappingType(RVBarycentricMapping::BOUNDARY_MAPPING_3D_ARC_LENGTH)
        .setUseSymmetryForBoundaryMapping(false)
        .setInteriorMappingType(RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE);
    m_innerMapping.m_enableVirtualHoleClosure = true;
    m_innerMapping.m_log = m_innerMapping.m_logVerbose = false;
    m_innerMapping.m_logErrors = m_logErrors;
    if (!m_innerMapping.doBoundaryMapping(0) || !m_innerMapping.doInteriorMapping(0))
        return false;
    const float size = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    const float scale = size > 0.f && std::isfinite(size) ? size : 1.f;
    const RVVector2f centre((lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f);
    for (int k = 0; k < numLocal; k++)
        ext.coordsUV[k] = centre + (ext.coordsUV[k] - RVVector2f(0.5f, 0.5f)) * scale;
    copyBackChartUVs();
    return true;
}

// ---- convex hull

bool RVVirtualBoundaryMapping::chartUVsAreFinite(int chart) const {
    const RVMesh3DUVs& uvs = m_mesh->m_UVs;
    for (int u : uvs.getChartsCache(true).m_chartUVs[chart])
        if (!std::isfinite(uvs.coordsUV[u].x) || !std::isfinite(uvs.coordsUV[u].y))
            return false;
    return true;
}

bool RVVirtualBoundaryMapping::computeConvexHull(int chart) {
    m_currentChart = chart;
    m_convexHull.clear();
    if (!m_mesh)
        return false;
    const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
    if (chart < 0 || chart >= charts.m_boundaryLoops.size())
        return false;
    const RVArrayByBlocs<int>& loops = charts.m_boundaryLoops[chart];
    if (loops.getNumBlocs() == 0) {
        if (m_logErrors)
            RVLogServer::printLine("*** Error : VirtualBoundary on CLOSED Topology (no BLoops)! ***");
        return false;
    }
    // The hull's comparisons are no ordering on NaN, and a non-finite UV poisons the mapping's weights.
    if (!chartUVsAreFinite(chart)) {
        if (m_logErrors)
            RVLogServer::printLine("*** ERROR: VirtualBoundary, chart %d has non-finite UVs ***", chart);
        return false;
    }
    RVArray<int> loop;
    loops.getOneBlocDatas(loop, 0);
    const RVArray<RVVector2f>& uv = m_mesh->m_UVs.coordsUV;
    const int P = loop.size();
    RVArray<int> r;
    r.assignArithmeticalSuite(P, 0, 1);
    std::sort(r.begin(), r.end(), [&](int a, int b) { return myConvexHullComparator(a, b, loop, uv); });
    auto at = [&](int j) -> const RVVector2f& { return uv[loop[r[j]]]; };

    int k = 0;
    while (k + 1 < P && at(k + 1).x == at(0).x)
        k++;
    if (k == P - 1)
        return false;
    int m = P - 1;
    while (m > 0 && at(m - 1).x == at(P - 1).x)
        m--;

    RVArray<int> lower, upper;
    const RVVector2f A = at(0), S = at(m);
    const float slopeS = (S.y - A.y) / (S.x - A.x);
    lower.push_back(0);
    for (int j = 1; j <= m; j++) {
        // Points straight above A have no slope and never qualify.
        const float du = at(j).x - A.x;
        if (j != m && !(du != 0.f && (at(j).y - A.y) / du < slopeS))
            continue;
        while (lower.size() >= 2 && !(s_cross(at(lower[lower.size() - 2]), at(lower.back()), at(j)) > 0.f))
            lower.pop_back();
        lower.push_back(j);
    }
    const RVVector2f B = at(k), E = at(P - 1);
    const float slopeE = (E.y - B.y) / (E.x - B.x);
    upper.push_back(k);
    for (int j = k + 1; j <= P - 1; j++) {
        if (j != P - 1 && !((at(j).y - B.y) / (at(j).x - B.x) > slopeE))
            continue;
        while (upper.size() >= 2 && !(s_cross(at(upper[upper.size() - 2]), at(upper.back()), at(j)) < 0.f))
            upper.pop_back();
        upper.push_back(j);
    }
    for (int j : lower)
        m_convexHull.push_back(r[j]);
    for (int j = upper.size() - 1; j >= 0; j--) {
        if (j == upper.size() - 1 && upper[j] == lower.back())
            continue;
        if (j == 0 && upper[j] == lower[0])
            continue;
        m_convexHull.push_back(r[upper[j]]);
    }
    // A horizontal or slanted collinear chart leaves two points, or four with repeated UVs: no area to map into.
    double twiceArea = 0;
    for (int j = 0; j < m_convexHull.size(); j++) {
        const RVVector2f& p = uv[loop[m_convexHull[j]]];
        const RVVector2f& q = uv[loop[m_convexHull[(j + 1) % m_convexHull.size()]]];
        twiceArea += double(p.x) * double(q.y) - double(q.x) * double(p.y);
    }
    if (m_convexHull.size() < 3 || !(twiceArea > 0.0)) {
        m_convexHull.clear();
        return false;
    }
    if (m_logVerbose)
        RVLogServer::printLine("Chart[%d]: ConvexHull computed : %d points", chart, m_convexHull.size());
    return true;
}

// ---- extended mesh

void RVVirtualBoundaryMapping::resetWorkingState() {
    const RVMesh3DUVs& uvs = m_mesh->m_UVs;
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    const int numUVs = uvs.coordsUV.size();
    const int numEdges = topo.getNumEdges();
    if (m_toExtended.size() != numUVs || m_edgeUseCounters.size() != numEdges || m_UVMarks.size() != numUVs) {
        m_toExtended.reinit(numUVs, -1);
        m_fromExtended.clear();
        m_UVMarks.reinit(numUVs, 0);
        m_edgeUseCounters.resize(size_t(numEdges));
        for (int e = 0; e < numEdges; e++)
            m_edgeUseCounters[e] = topo.m_edgeCorners.getNumIndices(e);
        m_touchedEdges.clear();
        m_markedUVs.clear();
        return;
    }
    for (int e : m_touchedEdges)
        m_edgeUseCounters[e] = topo.m_edgeCorners.getNumIndices(e);
    m_touchedEdges.clear();
    for (int u : m_markedUVs)
        m_UVMarks[u] = 0;
    m_markedUVs.clear();
}

void RVVirtualBoundaryMapping::releaseChartMaps() {
    for (int u : m_fromExtended)
        m_toExtended[u] = -1;
    m_fromExtended.clear();
}

bool RVVirtualBoundaryMapping::hullFitsChart(int chart) const {
    if (!m_mesh || m_convexHull.size() < 3 || !m_mesh->m_UVs.getTopoCache(true).isValid())
        return false;
    const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
    if (chart < 0 || chart >= charts.m_boundaryLoops.size() || charts.m_boundaryLoops[chart].getNumBlocs() == 0)
        return false;
    const int Q = charts.m_boundaryLoops[chart].getNumIndices(0);
    for (int p : m_convexHull)
        if (p < 0 || p >= Q)
            return false;
    return true;
}

void RVVirtualBoundaryMapping::startExtendedMesh(int chart) {
    if (!m_mesh || !m_mesh->m_UVs.getTopoCache(true).isValid() || chart < 0 ||
        chart >= m_mesh->m_UVs.getChartsCache(true).m_chartUVs.size()) {
        if (m_logErrors)
            RVLogServer::printLine("*** ERROR: VirtualBoundary, no chart %d to extend ***", chart);
        return;
    }
    m_extendedSource = m_mesh;
    m_extendedChart = chart;
    resetWorkingState();
    releaseChartMaps();
    const RVMesh3DUVs& uvs = m_mesh->m_UVs;
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    const RVArray<int>& chartUVs = charts.m_chartUVs[chart];
    m_fromExtended = chartUVs;
    for (int k = 0; k < chartUVs.size(); k++)
        m_toExtended[chartUVs[k]] = k;
    // Only the UV layer is filled while the pockets are built.
    m_extendedMesh.m_triangles.clear();
    m_extendedMesh.m_vertices.clear();
    m_extendedMesh.clearAllCaches();
    RVMesh3DUVs& ext = m_extendedMesh.m_UVs;
    ext.coordsUV.clear();
    ext.coordsUV.reserve(size_t(chartUVs.size() + 20));
    for (int u : chartUVs)
        ext.coordsUV.push_back(uvs.coordsUV[u]);
    // Triangles in mesh order, so that corners, edges and loops are numbered as over the whole layer.
    RVArray<int> triangles;
    charts.m_chartTriangles.getOneBlocDatas(triangles, chart);
    std::sort(triangles.begin(), triangles.end());
    ext.indicesUV.clear();
    ext.indicesUV.reserve(size_t(3 * triangles.size()));
    for (int t : triangles)
        for (int c = 3 * t; c < 3 * t + 3; c++)
            ext.indicesUV.push_back(m_toExtended[uvs.indicesUV[c]]);
    ext.clearAllCaches();
    ext.m_chartsCache.m_loopOrderMode = 1;
    ext.m_chartsCache.m_loopOrderUV = -1;
}

bool RVVirtualBoundaryMapping::beginExtendedMesh(int chart) {
    m_currentChart = chart;
    if (!hullFitsChart(chart)) {
        if (m_logErrors)
            RVLogServer::printLine("*** ERROR: VirtualBoundary, extended mesh of chart %d without its hull ***", chart);
        return false;
    }
    startExtendedMesh(chart);
    return true;
}

void RVVirtualBoundaryMapping::buildExtendedMeshUVs_Triangulation(int chart) {
    if (!beginExtendedMesh(chart))
        return;
    RVArray<int> pocketTriangles;
    triangulatePockets(pocketTriangles, chart);
    RVMesh3DUVs& ext = m_extendedMesh.m_UVs;
    ext.indicesUV.push_back(pocketTriangles);
    ext.clearAllCaches();
    const RVArrayByBlocs<int>& loops = m_mesh->m_UVs.getChartsCache(true).m_boundaryLoops[chart];
    const int before = ext.indicesUV.size();
    closeExtendedHoles(0, m_toExtended[loops.getDataInBloc(0, m_convexHull[0])]);
    if (m_logVerbose)
        RVLogServer::printLine("Chart[%d]: ExtendedMesh: %d origTri + %d TriAdded", chart,
                               m_mesh->m_UVs.indicesUV.size() / 3,
                               (pocketTriangles.size() + ext.indicesUV.size() - before) / 3);
}

void RVVirtualBoundaryMapping::closeExtendedHoles(int extendedChart, int outerLoopUV) {
    RVMesh3DUVs& ext = m_extendedMesh.m_UVs;
    ext.m_chartsCache.m_loopOrderMode = 2;
    ext.m_chartsCache.m_loopOrderUV = outerLoopUV;
    ext.m_chartsCache.clear();
    m_innerExtraTriangles.clear();
    RVArray<int> fans;
    RVArray<RVVector2f> centres;
    RVBarycentricMapping::pushExtraTrianglesFromHolesInUV(fans, centres, m_extendedMesh, extendedChart,
                                                          RVBarycentricMapping::HOLE_FAN_FROM_CENTER_UV, true);
    ext.coordsUV.push_back(centres);
    ext.indicesUV.push_back(fans);
    ext.clearAllCaches();
    ext.m_chartsCache.m_loopOrderMode = 1;
    ext.m_chartsCache.m_loopOrderUV = -1;
}

void RVVirtualBoundaryMapping::syncExtendedGeometry() {
    const RVMesh3DUVs& ext = m_extendedMesh.m_UVs;
    m_extendedMesh.m_triangles.clear();
    m_extendedMesh.m_triangles.push_back(ext.indicesUV);
    m_extendedMesh.m_vertices.clear();
    m_extendedMesh.m_vertices.reserve(size_t(ext.coordsUV.size()));
    for (const RVVector2f& p : ext.coordsUV)
        m_extendedMesh.m_vertices.push_back(RVVector3f(p.x, p.y, 0.f));
    m_extendedMesh.clearAllCaches();
}

void RVVirtualBoundaryMapping::copyBackChartUVs() {
    const RVArray<RVVector2f>& ext = m_extendedMesh.m_UVs.coordsUV;
    if (ext.size() < m_fromExtended.size())
        return;
    RVArray<RVVector2f>& uv = m_mesh->m_UVs.coordsUV;
    for (int k = 0; k < m_fromExtended.size(); k++)
        uv[m_fromExtended[k]] = ext[k];
}

// ---- pockets

int RVVirtualBoundaryMapping::meshEdge(int extA, int extB) const {
    int edge;
    ::getNumTriByEdge(meshUV(extA), meshUV(extB), m_edgeUseCounters, m_mesh->m_UVs.getTopoCache(true), &edge);
    return edge;
}

void RVVirtualBoundaryMapping::findMeshEdges(int a, int b, int c, int& eab, int& ebc, int& eca) const {
    ::findMeshEdges(meshUV(a), meshUV(b), meshUV(c), &eab, &ebc, &eca, m_mesh->m_UVs.getTopoCache(true));
}

int RVVirtualBoundaryMapping::getNumTriByEdge(int a, int b, int& edge) const {
    return ::getNumTriByEdge(meshUV(a), meshUV(b), m_edgeUseCounters, m_mesh->m_UVs.getTopoCache(true), &edge);
}

void RVVirtualBoundaryMapping::raiseEdgeCounter(int edge) {
    if (edge < 0)
        return;
    const RVMesh3DTopoCache& topo = m_mesh->m_UVs.getTopoCache(true);
    if (m_edgeUseCounters[edge] == topo.m_edgeCorners.getNumIndices(edge))
        m_touchedEdges.push_back(edge);
    m_edgeUseCounters[edge]++;
}

void RVVirtualBoundaryMapping::markUV(int extUV) {
    const int u = meshUV(extUV);
    if (u < 0 || m_UVMarks[u])
        return;
    m_UVMarks[u] = 1;
    m_markedUVs.push_back(u);
}

bool RVVirtualBoundaryMapping::isMarked(int extUV) const {
    const int u = meshUV(extUV);
    return u >= 0 && m_UVMarks[u];
}

int RVVirtualBoundaryMapping::outerLoopClosingHull(const int*& loop, int chart) {
    const RVArrayByBlocs<int>& loops = m_mesh->m_UVs.getChartsCache(true).m_boundaryLoops[chart];
    int loopStart, loopEnd;
    loops.getStartEndInd(loopStart, loopEnd, 0);
    loop = loops.m_data.data() + loopStart;
    if (m_convexHull[0] != m_convexHull.back())
        m_convexHull.push_back(m_convexHull[0]);
    return loopEnd - loopStart;
}

int RVVirtualBoundaryMapping::pocketChain(RVArray<int>& pocket, int j, const int* loop, int loopSize) const {
    const int f = m_convexHull[j], g = m_convexHull[j + 1];
    const int n = g >= f ? g - f + 1 : loopSize + g - f + 1;
    pocket.clear();
    if (n < 3)
        return n;
    // The chain backwards, so that with a counter-clockwise loop the pocket is counter-clockwise too.
    for (int k = 0; k < n; k++) {
        int p = g - k;
        if (p < 0)
            p += loopSize;
        pocket.push_back(m_toExtended[loop[p]]);
    }
    return n;
}

// Pockets partition the border only when the hull meets the loop in loop order. A border thrown across
// itself breaks that, and pockets spanning the same border edges would make the extended chart
// non-manifold. The hull then keeps its longest run in loop order: a subset of a convex polygon's corners
// is still convex, and the hull points left out become pocket points, solved with the interior. When the
// run goes clockwise (a chart mirrored as a whole), the extended chart is bounded clockwise and the mapping
// comes out mirrored, which doVBM undoes.
void RVVirtualBoundaryMapping::keepLoopOrderedHull(const int* loop, int loopSize) {
    if (m_convexHull.size() < 4)
        return;
    if (cyclicAdvance(m_convexHull, loopSize) != loopSize) {
        RVArray<int> open(m_convexHull), forward, backward;
        open.pop_back();
        longestLoopOrderedRun(forward, open, loopSize, false);
        longestLoopOrderedRun(backward, open, loopSize, true);
        RVArray<int>& run = backward.size() > forward.size() ? backward : forward;
        if (run.size() < 3)
            return;
        m_convexHull.swap(run);
        m_convexHull.push_back(m_convexHull[0]);
    }
    // A hull edge that is already an inner edge of the chart (an ear folded out over it) would get a third
    // triangle from its pocket; its end leaves the hull and the pocket grows past it.
    for (int j = 0; j + 1 < m_convexHull.size() && m_convexHull.size() > 4;) {
        const int f = m_convexHull[j], g = m_convexHull[j + 1];
        const int n = g >= f ? g - f + 1 : loopSize + g - f + 1;
        if (n < 3 || meshEdge(m_toExtended[loop[f]], m_toExtended[loop[g]]) < 0) {
            j++;
            continue;
        }
        if (j + 2 < m_convexHull.size()) {
            m_convexHull.erase(j + 1);
        } else {
            m_convexHull.erase(0);
            m_convexHull.back() = m_convexHull[0];
            j = 0;
        }
    }
}

void RVVirtualBoundaryMapping::triangulatePockets(RVArray<int>& pocketTriangles, int chart) {
    m_currentChart = chart;
    if (!hullFitsChart(chart))
        return;
    const int* loop = nullptr;
    const int loopSize = outerLoopClosingHull(loop, chart);
    keepLoopOrderedHull(loop, loopSize);
    const int hullSize = m_convexHull.size();

    const bool symmetrySplit = s_enableSymmetrySplit && m_uvsOnSymPlaneInfo && chart < m_uvsOnSymPlaneInfo->size() &&
                               m_mesh->getSymmetryCache(true).hasSymmetry();
    m_symPlaneUVs.clear();
    if (symmetrySplit) {
        // Listed UVs outside the chart have no extended index and could not be held fixed anyway.
        for (int u : (*m_uvsOnSymPlaneInfo)[chart]) {
            const int x = (u >= 0 && u < m_toExtended.size()) ? m_toExtended[u] : -1;
            if (x < 0)
                continue;
            m_symPlaneUVs.push_back(x);
            markUV(x);
        }
    }

    RVArray<RVVector2f>& coords = m_extendedMesh.m_UVs.coordsUV;
    RVArray<int> pocket, halfPocket;
    for (int j = 0; j + 1 < hullSize; j++) {
        const int n = pocketChain(pocket, j, loop, loopSize);
        if (n < 3)
            continue;
        int splitAt = -1;
        if (symmetrySplit) {
            for (int k = 1; k <= n - 2 && splitAt < 0; k++)
                if (isMarked(pocket[k]))
                    splitAt = k;
        }
        if (splitAt != -1 || s_splitEachClosingSegment) {
            const RVVector2f mid = (coords[pocket[0]] + coords[pocket[n - 1]]) * 0.5f;
            const int midpoint = coords.size();
            coords.push_back(mid);
            m_symPlaneUVs.push_back(midpoint);
            if (splitAt != -1) {
                halfPocket.clear();
                halfPocket.push_back(pocket.data(), pocket.data() + splitAt + 1);
                halfPocket.push_back(midpoint);
                triangulateOnePolygon(pocketTriangles, halfPocket, POCKET_FIRST_HALF);
                halfPocket.clear();
                halfPocket.push_back(midpoint);
                halfPocket.push_back(pocket.data() + splitAt, pocket.data() + n);
                triangulateOnePolygon(pocketTriangles, halfPocket, POCKET_SECOND_HALF);
            } else {
                pocket.push_back(midpoint);
                triangulateOnePolygon(pocketTriangles, pocket, POCKET_WITH_MIDPOINT);
            }
        } else {
            triangulateOnePolygon(pocketTriangles, pocket, POCKET_WHOLE);
        }
    }
}

// The pocket's triangles must glue onto the chart as a surface: no triangle repeats a corner, no edge
// runs twice the same way, and an edge of the mesh is only a border edge, crossed against the chart's own
// triangle. The tessellator's answer on a pocket that crosses itself can break this.
bool RVVirtualBoundaryMapping::pocketTrianglesGlue(const RVArray<int>& tris, int first) const {
    const RVMesh3DTopoCache& topo = m_mesh->m_UVs.getTopoCache(true);
    const RVArray<int>& indicesUV = m_mesh->m_UVs.indicesUV;
    RVArray<long long> directed;
    directed.reserve(size_t(tris.size() - first));
    for (int k = first; k + 2 < tris.size(); k += 3) {
        for (int i = 0; i < 3; i++) {
            const int a = tris[k + i], b = tris[k + (i + 1) % 3];
            if (a == b)
                return false;
            directed.push_back((static_cast<long long>(a) << 32) | static_cast<unsigned>(b));
            const int e = meshEdge(a, b);
            if (e < 0)
                continue;
            if (topo.m_edgeCorners.getNumIndices(e) != 1)
                return false;
            const int c = topo.m_edgeCorners.getDataInBloc(e, 0), t = c - c % 3;
            const int ma = meshUV(a), mb = meshUV(b);
            for (int q = 0; q < 3; q++)
                if (indicesUV[t + q] == ma && indicesUV[t + (q + 1) % 3] == mb)
                    return false;
        }
    }
    std::sort(directed.begin(), directed.end());
    return std::adjacent_find(directed.begin(), directed.end()) == directed.end();
}

// A fan around a new UV at the polygon's mean closes every polygon edge, the hull edge included, without a
// chord between chart UVs, so it glues whatever the pocket's shape.
void RVVirtualBoundaryMapping::fanPocketFromCentre(RVArray<int>& out, const RVArray<int>& polygon) {
    RVArray<RVVector2f>& coords = m_extendedMesh.m_UVs.coordsUV;
    const int h = polygon.size();
    double su = 0, sv = 0;
    for (int x : polygon) {
        su += coords[x].x;
        sv += coords[x].y;
    }
    const int centre = coords.size();
    coords.push_back(RVVector2f(float(su / h), float(sv / h)));
    for (int k = 0; k < h; k++)
        out.push_back(centre, polygon[k], polygon[(k + 1) % h]);
}

void RVVirtualBoundaryMapping::triangulateOnePolygon(RVArray<int>& out, const RVArray<int>& polygon, int kind) {
    const int first = out.size();
    triangulateOnePolygonGL(out, polygon, kind);
    if (!pocketTrianglesGlue(out, first)) {
        out.resize(size_t(first));
        fanPocketFromCentre(out, polygon);
    }
}

void RVVirtualBoundaryMapping::triangulateOnePolygonGL(RVArray<int>& out, const RVArray<int>& polygon, int kind) {
    const double t0 = RVChrono::GetSystemTime();
    const int h = polygon.size();
    RVArray<int> tris, pos;
    RVArray<RVVector2f> made;
    RVArray<float> params;
    const int numExt = m_extendedMesh.m_UVs.coordsUV.size();
    {
        RVGLTrianguler tessellator;
        tessellator.triangulatePolygon2D(tris, pos, made, params, polygon, m_extendedMesh.m_UVs.coordsUV);
    }
    const int nt = tris.size() / 3;
    auto finish = [&]() {
        const double seconds = RVChrono::GetSystemTime() - t0;
        if (seconds > m_worstPocketSeconds) {
            m_worstPocketSeconds = seconds;
            m_worstPocketSize = h;
        }
    };
    if (made.empty() && nt == h - 2) {
        out.push_back(tris);
        finish();
        return;
    }

    const int closing = findClosingTriangle(pos, h);
    RVArray<int> edges;
    countPocketEdgeUses(edges, tris);
    RVArray<char> dropped(nt, 0);
    dropMarkedAndNewPointTriangles(dropped, edges, tris, closing, numExt);
    orientLikePolygon(tris, pos, dropped);

    RVMesh3D small;
    RVArray<char> smallDropped;
    const bool crossingsRemain = removeCrossingChords(small, smallDropped, dropped, edges, pos, closing, h);

    const int a = polygon[0], b = polygon[1], y = polygon[h - 2], z = polygon[h - 1];
    RVArray<int> added;
    if (s_doClosingPostProcess && kind != POCKET_WITH_MIDPOINT &&
        countAdjTriFromEdge(small, smallDropped, 0, h - 1) == 0 && countAdjTriFromPoint(small, smallDropped, 0) == 0 &&
        countAdjTriFromPoint(small, smallDropped, h - 1) == 0)
        closePocketCorner(added, polygon);

    if (crossingsRemain) {
        out.push_back(a, b, z);
        if (h >= 4)
            out.push_back(b, y, z);
    } else {
        for (int t = 0; t < nt; t++)
            if (!dropped[t])
                out.push_back(tris[3 * t], tris[3 * t + 1], tris[3 * t + 2]);
        out.push_back(added);
    }
    finish();
}

// Raises the use counter of every mesh edge the tessellation lies on; the ends of an edge used more than
// twice are marked, so the triangles there are dropped.
void RVVirtualBoundaryMapping::countPocketEdgeUses(RVArray<int>& edges, const RVArray<int>& tris) {
    const RVMesh3DTopoCache& uvTopo = m_mesh->m_UVs.getTopoCache(true);
    const int nt = tris.size() / 3;
    edges.reinit(3 * nt, -1);
    for (int t = 0; t < nt; t++) {
        findMeshEdges(tris[3 * t], tris[3 * t + 1], tris[3 * t + 2], edges[3 * t], edges[3 * t + 1], edges[3 * t + 2]);
        for (int k = 0; k < 3; k++) {
            const int e = edges[3 * t + k];
            if (e < 0)
                continue;
            raiseEdgeCounter(e);
            if (m_edgeUseCounters[e] > 2) {
                markUV(m_toExtended[uvTopo.m_edges[2 * e]]);
                markUV(m_toExtended[uvTopo.m_edges[2 * e + 1]]);
            }
        }
    }
}

void RVVirtualBoundaryMapping::dropPocketTriangle(RVArray<char>& dropped, const RVArray<int>& edges, int t) {
    dropped[t] = 1;
    decrAdjTriByEdgeCounter(t, edges, m_edgeUseCounters);
}

// Marked corners drop a triangle, except the closing one; points the tessellator made always do.
void RVVirtualBoundaryMapping::dropMarkedAndNewPointTriangles(RVArray<char>& dropped, const RVArray<int>& edges,
                                                              const RVArray<int>& tris, int closing, int numExt) {
    const int nt = tris.size() / 3;
    for (int t = 0; t < nt; t++) {
        if (t != closing && (isMarked(tris[3 * t]) || isMarked(tris[3 * t + 1]) || isMarked(tris[3 * t + 2])))
            dropPocketTriangle(dropped, edges, t);
    }
    for (int t = 0; t < nt; t++) {
        if (!dropped[t] && (tris[3 * t] >= numExt || tris[3 * t + 1] >= numExt || tris[3 * t + 2] >= numExt))
            dropPocketTriangle(dropped, edges, t);
    }
}

// Crossing removal over a small mesh of the kept triangles on the polygon positions: the chords crossing
// most others go first, with the triangles on them; true when crossings remain after the last cycle.
bool RVVirtualBoundaryMapping::removeCrossingChords(RVMesh3D& small, RVArray<char>& smallDropped,
                                                    RVArray<char>& dropped, const RVArray<int>& edges,
                                                    const RVArray<int>& pos, int closing, int h) {
    RVArray<int> smallToTri;
    const int smallClosing = buildKeptTrianglesMesh(small, smallToTri, pos, dropped, closing, h);
    const RVMesh3DTopoCache& smallTopo = small.getTopoCache(true);
    const int ne = smallTopo.getNumEdges();
    RVArray<char> excluded(ne, 0);
    smallDropped.reinit(smallToTri.size(), 0);
    if (smallClosing >= 0)
        for (int k = 0; k < 3; k++)
            excluded[smallTopo.m_cornerEdges[3 * smallClosing + k]] = 1;
    RVArray<int> counts, order, active;
    for (int cycle = 0;; cycle++) {
        active.clear();
        for (int e = 0; e < ne; e++)
            if (!excluded[e])
                active.push_back(e);
        const int K = countChordCrossings(counts, active, smallTopo);
        if (K == 0)
            return false;
        if (cycle == s_maxCrossingCycles)
            return true;
        indexedSort(order, counts);
        int sum = 0;
        for (int i = ne - 1; i >= 0 && sum < K; i--) {
            const int e = order[i];
            if (counts[e] == 0)
                break;
            int s, end;
            smallTopo.m_edgeCorners.getStartEndInd(s, end, e);
            for (int k = s; k < end; k++) {
                const int st = smallTopo.m_edgeCorners.m_data[k] / 3;
                if (!smallDropped[st]) {
                    smallDropped[st] = 1;
                    dropPocketTriangle(dropped, edges, smallToTri[st]);
                }
            }
            excluded[e] = 1;
            sum += counts[e];
        }
    }
}

// Closes the corners at the pocket's first and last points, which no kept triangle touches: the quad
// (z, a, b, y) when its edges are free, else one triangle at a or at z.
void RVVirtualBoundaryMapping::closePocketCorner(RVArray<int>& added, const RVArray<int>& polygon) {
    const int h = polygon.size();
    const int a = polygon[0], b = polygon[1], y = polygon[h - 2], z = polygon[h - 1];
    int e;
    const int cAZ = getNumTriByEdge(a, z, e), cBY = getNumTriByEdge(b, y, e);
    const int cZY = getNumTriByEdge(z, y, e), cAB = getNumTriByEdge(a, b, e);
    const int cZB = getNumTriByEdge(z, b, e), cAY = getNumTriByEdge(a, y, e);
    // A triangle pocket has b = y: its quad would repeat a corner, so only the single triangle is tried.
    if (h >= 4 && cAZ < 2 && cBY < 2 && cZY < 2 && cAB < 2) {
        if (cZB == 0) {
            added.push_back(z, a, b);
            added.push_back(b, y, z);
        } else if (cAY == 0) {
            added.push_back(a, b, y);
            added.push_back(a, y, z);
        }
    }
    if (added.empty() && cAZ < 2) {
        if (cZB < 2 && cAB < 2)
            added.push_back(z, a, b);
        else if (cAY < 2 && cZY < 2)
            added.push_back(a, y, z);
    }
    RVArray<int> addedEdges;
    for (int t = 0; t < added.size() / 3; t++) {
        int e3[3];
        findMeshEdges(added[3 * t], added[3 * t + 1], added[3 * t + 2], e3[0], e3[1], e3[2]);
        for (int k = 0; k < 3; k++)
            if (e3[k] >= 0 && addedEdges.find(e3[k]) < 0)
                addedEdges.push_back(e3[k]);
    }
    for (int e2 : addedEdges)
        raiseEdgeCounter(e2);
}

// ---- mapping

void RVVirtualBoundaryMapping::doInteriorMapping(int chart, bool useSymmetry) {
    m_currentChart = chart;
    // An extended mesh built for another chart or mesh would copy its UVs onto the wrong ones.
    if (!m_mesh || m_extendedSource != m_mesh || m_extendedChart != chart) {
        if (m_logErrors)
            RVLogServer::printLine(
                "*** ERROR: VirtualBoundary, interior mapping of chart %d without its extended mesh ***", chart);
        return;
    }
    syncExtendedGeometry();
    m_innerMapping.clear();
    m_innerMapping.setMesh(&m_extendedMesh)
        .setBoundaryShapeType(RVBarycentricMapping::BOUNDARY_SHAPE_USE_EXISTING_UVS)
        .setInteriorMappingType(RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE);
    m_innerMapping.m_extraTriangles.clear();
    m_innerMapping.pushExtraTrianglesUV(m_innerExtraTriangles);
    m_innerMapping.m_enableVirtualHoleClosure = false;
    // A failed solve is logged by the inner mapping and leaves the UVs as they were.
    if (useSymmetry && m_symPlaneUVs.size() > 1)
        m_innerMapping.doInteriorMapping_UsingUVGeometry_Symmetry(0, m_symPlaneUVs, nullptr);
    else
        m_innerMapping.doInteriorMapping_UsingUVGeometry(0, nullptr);
    m_innerBuildSystemTime += m_innerMapping.m_buildSystemTime;
    m_innerSolveSystemTime += m_innerMapping.m_solveSystemTime;
    copyBackChartUVs();
}

bool RVVirtualBoundaryMapping::checkExtendedMeshIsManifold(int, bool withExtraTriangles) {
    RVMesh3D copy;
    const RVMesh3D* mesh = &m_extendedMesh;
    if (withExtraTriangles) {
        copy.m_UVs.coordsUV = m_extendedMesh.m_UVs.coordsUV;
        copy.m_UVs.indicesUV = m_extendedMesh.m_UVs.indicesUV;
        copy.m_UVs.indicesUV.push_back(m_innerExtraTriangles);
        mesh = &copy;
    }
    const RVMesh3DTopoCache& topo = mesh->m_UVs.getTopoCache(true);
    int numNonManifold = 0;
    for (int e = 0; e < topo.getNumEdges(); e++)
        if (topo.m_edgeCorners.getNumIndices(e) > 2)
            numNonManifold++;
    if (numNonManifold > 0 && m_logErrors)
        RVLogServer::printLine("** Error : NumNonManifold edges in ExtMesh = %d", numNonManifold);
    RVArray<int> vertices, fanIds;
    RVUABGroupingCycles cycles;
    RVTopoAlgo::detectNonManifoldVertices(vertices, cycles, fanIds, mesh->m_UVs.indicesUV, topo, true);
    return numNonManifold == 0 && vertices.empty();
}

void RVVirtualBoundaryMapping::buildExtendedMeshUVs_Triangulation_OLD(int chart) {
    if (!beginExtendedMesh(chart))
        return;
    m_innerExtraTriangles.clear();
    const int* loop = nullptr;
    const int Q = outerLoopClosingHull(loop, chart);
    const int H = m_convexHull.size();
    RVMesh3DUVs& ext = m_extendedMesh.m_UVs;
    int numConvex = 0, numOverlap = 0;
    RVArray<int> P, tris, pos;
    RVArray<RVVector2f> made;
    RVArray<float> params;
    for (int j = 0; j + 1 < H; j++) {
        const int n = pocketChain(P, j, loop, Q);
        if (n < 3)
            continue;
        tris.clear();
        pos.clear();
        made.clear();
        params.clear();
        {
            RVGLTrianguler tessellator;
            tessellator.triangulatePolygon2D(tris, pos, made, params, P, ext.coordsUV);
        }
        // Made points stay, numbered as the tessellator numbered them.
        ext.coordsUV.push_back(made);
        auto place = [&](int l) { return l < n ? float(l) : params[2 * (l - n)]; };
        for (int t = 0; t < tris.size() / 3; t++) {
            const float a = place(pos[3 * t]), b = place(pos[3 * t + 1]), c = place(pos[3 * t + 2]);
            if (int(a < b) + int(b < c) + int(c < a) == 1) {
                m_innerExtraTriangles.push_back(tris[3 * t], tris[3 * t + 2], tris[3 * t + 1]);
                numOverlap++;
            } else {
                ext.indicesUV.push_back(tris[3 * t], tris[3 * t + 1], tris[3 * t + 2]);
                numConvex++;
            }
        }
    }
    ext.clearAllCaches();
    RVArray<int> holes;
    RVArray<RVVector2f> unusedUVs;
    RVBarycentricMapping::pushExtraTrianglesFromHolesInUV(holes, unusedUVs, m_extendedMesh, 0,
                                                          RVBarycentricMapping::HOLE_FAN_FROM_LOOP_UV, true);
    m_innerExtraTriangles.push_back(holes);
    if (m_logVerbose) {
        RVLogServer::printLine("Chart[%d]: ExtendedMesh: %d origTri + %d TriForConvex", chart,
                               m_mesh->m_UVs.indicesUV.size() / 3, numConvex);
        RVLogServer::printLine("            + %d initialMeshHoles + %d TriForOverlap", holes.size() / 3, numOverlap);
    }
}
