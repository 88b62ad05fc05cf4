// Topological queries of the mesh (connections, UV lookups, fans, grouping, validity) and its bulk
// edits (UV merging after reading, removal and merging of vertices).
#include <algorithm>

#include "RVBoolArray.h"
#include "RVIndexedSort.h"
#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"
#include "algo/RVTopoAlgo.h"

// Corner c belongs to triangle c / 3, and the step stays inside that triangle: 4 gives 5, while 5
// wraps back to 3.
static inline int s_nextCorner(int c) {
    return (c + 1) % 3 == 0 ? c - 2 : c + 1;
}

// Adding 2 modulo 3 is one place back within the triangle: 4 gives 3 + 0 = 3, and 3 wraps to 3 + 2
// = 5.
static inline int s_prevCorner(int c) {
    return 3 * (c / 3) + (c + 2) % 3;
}

// The cast turns a negative i into a huge value, so one comparison rejects both ends; -1 becomes
// 4294967295. n must not be negative.
static inline bool s_inRange(int i, int n) {
    return unsigned(i) < unsigned(n);
}

// The first use of edge e other than corner c, in ascending corner order; -1 when c is its only use.
static int s_otherUse(const RVMesh3DTopoCache& topo, int e, int c) {
    int start, end;
    topo.m_edgeCorners.getStartEndInd(start, end, e);
    for (int k = start; k < end; k++)
        if (topo.m_edgeCorners.m_data[k] != c)
            return topo.m_edgeCorners.m_data[k];
    return -1;
}

int RVMesh3D::findTriangleFromIndices(int a, int b, int c) const {
    if (a < 0 || b < 0 || c < 0)
        return -1;
    return RVTopoAlgo::findTriangleFromIndices(m_triangles, getTopoCache(true), a, b, c);
}

RVPrimitive RVMesh3D::getPrimitiveConnecting(const RVPrimitive& p, const RVPrimitive& q) const {
    return RVPrimitive::connecting(*this, p, q);
}

RVPrimitive RVMesh3D::getPrimitiveConnectingFaceFace(int f, int g) const {
    return RVTopoAlgo::getPrimitiveConnectingFaceFace(m_triangles, f, g);
}

RVPrimitive RVMesh3D::getPrimitiveConnectingFaceVertex(int f, int v) const {
    return RVTopoAlgo::getPrimitiveConnectingFaceVertex(m_triangles, f, v);
}

RVPrimitive RVMesh3D::getPrimitiveConnectingFaceEdge(int f, int e) const {
    return RVTopoAlgo::getPrimitiveConnectingFaceEdge(getTopoCache(true), f, e);
}

RVPrimitive RVMesh3D::getPrimitiveConnectingEdgeEdge(int e, int g) const {
    return RVTopoAlgo::getPrimitiveConnectingEdgeEdge(getTopoCache(true), e, g);
}

RVPrimitive RVMesh3D::getPrimitiveConnectingEdgeVertex(int e, int v) const {
    return RVTopoAlgo::getPrimitiveConnectingEdgeVertex(m_triangles, getTopoCache(true), e, v);
}

RVPrimitive RVMesh3D::getPrimitiveConnectingVertexVertex(int v, int w) const {
    return RVTopoAlgo::getPrimitiveConnectingVertexVertex(getTopoCache(true), v, w);
}

// Corner numbers index m_triangles and the UV indices alike, so the vertex's first corner leads
// straight to a UV vertex. At a seam the vertex has several and only this one is returned; -1
// means no UV indices, a vertex out of range or one that no triangle uses.
int RVMesh3D::getFirstUVFromVertexInd(int v) const {
    const RVArray<int>& uvIndices = m_UVs.indicesUV;
    if (uvIndices.empty())
        return -1;
    const RVMesh3DTopoCache& topo = getTopoCache(true);
    if (!s_inRange(v, topo.getNumVertices()) || topo.m_vertexCorners.getNumIndices(v) == 0)
        return -1;
    const int c = topo.m_vertexCorners.getFirstDataInBloc(v);
    return c < uvIndices.size() ? uvIndices[c] : -1;
}

// Visits every corner of v and keeps each UV vertex once, in the order the corners are met. An
// empty result covers a missing UV layer as well as a vertex out of range.
void RVMesh3D::getUVsFromVertexInd(RVArray<int>& out, int v) const {
    out.clear();
    const RVArray<int>& uvIndices = m_UVs.indicesUV;
    if (uvIndices.empty())
        return;
    const RVMesh3DTopoCache& topo = getTopoCache(true);
    if (!s_inRange(v, topo.getNumVertices()))
        return;
    int start, end;
    topo.m_vertexCorners.getStartEndInd(start, end, v);
    for (int k = start; k < end; k++) {
        const int c = topo.m_vertexCorners.m_data[k];
        if (c < uvIndices.size())
            out.pushIfNotFound(uvIndices[c]);
    }
}

// Corners with UV vertices 4, 4, 4 give 4, while 4, 4, 7 give -1. The same -1 answers a vertex
// without UVs, so a caller cannot tell the two cases apart.
int RVMesh3D::getUVFromVertexIndIfUnique(int v) const {
    const RVArray<int>& uvIndices = m_UVs.indicesUV;
    if (uvIndices.empty())
        return -1;
    const RVMesh3DTopoCache& topo = getTopoCache(true);
    if (!s_inRange(v, topo.getNumVertices()))
        return -1;
    int start, end, found = -1;
    topo.m_vertexCorners.getStartEndInd(start, end, v);
    for (int k = start; k < end; k++) {
        const int c = topo.m_vertexCorners.m_data[k];
        if (c >= uvIndices.size())
            continue;
        if (found == -1)
            found = uvIndices[c];
        else if (uvIndices[c] != found)
            return -1;
    }
    return found;
}

// Crosses from the mesh topology to the UV topology through a shared corner: the edge's first
// corner there names the UV edge here. The size test covers a UV topology that is empty or has
// fewer corners than the mesh.
int RVMesh3D::getFirstEdgeUVFromEdgeInd(int e) const {
    const RVMesh3DTopoCache& topo = getTopoCache(true);
    if (!s_inRange(e, topo.getNumEdges()) || topo.m_edgeCorners.getNumIndices(e) == 0)
        return -1;
    const RVMesh3DUVsTopoCache& uvTopo = m_UVs.getTopoCache(true);
    const int c = topo.m_edgeCorners.getFirstDataInBloc(e);
    return c < uvTopo.m_cornerEdges.size() ? uvTopo.m_cornerEdges[c] : -1;
}

// A seam edge yields one UV edge per side, an inner edge a single one. Results are added to what
// out already holds, without repeating an entry.
void RVMesh3D::getEdgesUVFromEdgeInd(RVArray<int>& out, int e) const {
    const RVMesh3DTopoCache& topo = getTopoCache(true);
    if (!s_inRange(e, topo.getNumEdges()))
        return;
    const RVMesh3DUVsTopoCache& uvTopo = m_UVs.getTopoCache(true);
    int start, end;
    topo.m_edgeCorners.getStartEndInd(start, end, e);
    for (int k = start; k < end; k++) {
        const int c = topo.m_edgeCorners.m_data[k];
        if (c < uvTopo.m_cornerEdges.size())
            out.pushIfNotFound(uvTopo.m_cornerEdges[c]);
    }
}

// Inverts the corner tables into one mesh vertex per UV vertex; an unused UV vertex stays -1. This
// works only while no UV vertex serves two mesh vertices, and on such a conflict the map is
// emptied. With more UV corners than triangle corners the map keeps its -1 entries, so the return
// value decides whether it can be used.
bool RVMesh3D::buildUVsToVertices(RVArray<int>& map) const {
    const RVArray<int>& uvIndices = m_UVs.indicesUV;
    map.reinit(m_UVs.coordsUV.size(), -1);
    if (m_triangles.size() < uvIndices.size())
        return false;
    for (int i = 0; i < uvIndices.size(); i++) {
        const int u = uvIndices[i], v = m_triangles[i];
        // An index outside the coordinates cannot be mapped; it fails like an ambiguous UV vertex.
        if (!s_inRange(u, map.size()) || (map[u] != -1 && map[u] != v)) {
            map.clear();
            return false;
        }
        map[u] = v;
    }
    return true;
}

// Steps between corners of one vertex across the edge they share, until a boundary, the start or a
// corner off the vertex. When requested, the edges number one more than the corners: the edge
// before the first corner, each edge crossed and the edge that ended the walk. On a closed
// manifold fan that last edge repeats the first.
void RVMesh3D::_getIndicesTurningAroundVertexFromIndex(RVArray<int>& corners, RVArray<int>& edges, int startCorner,
                                                       bool direction, bool withEdges) const {
    const RVMesh3DTopoCache& topo = getTopoCache(true);
    corners.clear();
    edges.clear();
    if (!s_inRange(startCorner, topo.m_cornerEdges.size()))
        return;
    const RVArray<int>& cornerEdges = topo.m_cornerEdges;
    const int v = m_triangles[startCorner];
    // A consistently oriented manifold fan holds each corner of v once and every step stays at v; on
    // any other fan the walk stops there instead of circling forever.
    const int maxCorners = topo.m_vertexCorners.getNumIndices(v);
    if (withEdges)
        edges.push_back(cornerEdges[direction ? startCorner : s_prevCorner(startCorner)]);
    corners.push_back(startCorner);
    int current = startCorner, e = -1;
    while (true) {
        int candidate;
        if (direction) {
            // A corner's edge runs to the next corner, and a consistently oriented neighbour runs
            // along it the other way. The other use of the edge arriving at v is therefore already
            // a corner at v. With triangles (0, 1, 2) and (0, 2, 3) around vertex 0, corner 0
            // gives p = 2, and the other use of edge 2-0 is corner 3.
            const int p = s_prevCorner(current);
            e = cornerEdges[p];
            candidate = s_otherUse(topo, e, p);
        } else {
            // Here the edge leaves v, so its other use lies at the far end and the corner after
            // that one is at v. In the same two triangles corner 3 finds corner 2 and steps on to
            // corner 0.
            e = cornerEdges[current];
            const int o = s_otherUse(topo, e, current);
            candidate = o < 0 ? -1 : s_nextCorner(o);
        }
        if (candidate < 0 || candidate == startCorner || m_triangles[candidate] != v || corners.size() >= maxCorners)
            break;
        if (withEdges)
            edges.push_back(e);
        corners.push_back(candidate);
        current = candidate;
    }
    if (withEdges)
        edges.push_back(e);
}

void RVMesh3D::getIndicesAndEdgesTurningAroundVertex(RVArray<int>& corners, RVArray<int>& edges, int v,
                                                     bool direction) const {
    const RVMesh3DTopoCache& topo = getTopoCache(true);
    corners.clear();
    edges.clear();
    if (!s_inRange(v, topo.getNumVertices()) || topo.m_vertexCorners.getNumIndices(v) == 0)
        return;
    int start = topo.m_vertexCorners.getFirstDataInBloc(v);
    // A closed fan has as many edges as corners, an open one has one more, such as 4 edges for 3
    // triangles. An open fan is first walked the opposite way to its end, so that the second walk
    // covers all of it and not just the part after the first corner.
    if (topo.m_vertexCorners.getNumIndices(v) != topo.m_vertexEdges.getNumIndices(v)) {
        _getIndicesTurningAroundVertexFromIndex(corners, edges, start, !direction, false);
        start = corners.back();
    }
    _getIndicesTurningAroundVertexFromIndex(corners, edges, start, direction, true);
}

void RVMesh3D::groupConnectedTriangles(RVArrayByBlocs<int>& groups, RVArray<int>& groupOfTriangle,
                                       const RVBoolArray* blockedEdges) const {
    RVTopoAlgo::groupConnectedTriangles_Manifold(groups, groupOfTriangle, getTopoCache(true), blockedEdges);
}

// The label sweep, repeated until nothing changes, gives every selected triangle the rank of the lowest
// selected triangle it is connected to; a breadth-first sweep per group finds the same groups in one pass.
void RVMesh3D::groupConnectedTriangles2(RVArrayByBlocs<int>& groups, const RVBoolArray& selected,
                                        const RVBoolArray* blockedEdges) const {
    // A selection that names a triangle beyond the mesh is refused as a whole, and groups keeps
    // its former content.
    const int numTriangles = getNumTriangles();
    for (int t = numTriangles; t < selected.size(); t++)
        if (selected.get(t))
            return;
    const RVMesh3DTopoCache& topo = getTopoCache(true);
    const RVArray<int>& cornerEdges = topo.m_cornerEdges;
    const int n = selected.size() < numTriangles ? selected.size() : numTriangles;
    // Without an edge for each corner nothing can be connected, and every selected triangle
    // becomes a group of its own.
    const bool topoUsable = cornerEdges.size() >= 3 * n;
    RVBoolArray reached(n, false);
    RVArray<int> offsets(1, 0), data, queue;
    data.reserve(size_t(n));
    for (int seed = 0; seed < n; seed++) {
        if (!selected.get(seed) || reached.get(seed))
            continue;
        const int first = data.size();
        reached.set(seed);
        data.push_back(seed);
        // data serves as the queue too: the group's triangles are appended behind first and
        // expanded in turn until none is left. Marking a triangle as reached when it is appended
        // keeps it from entering twice.
        for (int q = first; q < data.size() && topoUsable; q++) {
            const int d = data[q];
            for (int k = 0; k < 3; k++) {
                const int e = cornerEdges[3 * d + k];
                if (blockedEdges && blockedEdges->get(e))
                    continue;
                int start, end;
                topo.m_edgeCorners.getStartEndInd(start, end, e);
                for (int u = start; u < end; u++) {
                    const int f = topo.m_edgeCorners.m_data[u] / 3;
                    if (f < n && selected.get(f) && !reached.get(f)) {
                        reached.set(f);
                        data.push_back(f);
                    }
                }
            }
        }
        // Seeds ascend, so the groups are already ordered by their lowest triangle; the sort
        // orders the inside of each. If 0 connects to 4 and 1 to 5, data is 0, 4, 1, 5 and the
        // offsets are 0, 2, 4.
        std::sort(data.begin() + first, data.end());
        offsets.push_back(data.size());
    }
    groups.m_offsets.swap(offsets);
    groups.m_data.swap(data);
}

bool RVMesh3D::checkGeomAndTopoValidity() const {
    const int n = m_triangles.size(), nv = m_vertices.size();
    if (n % 3 != 0)
        return false;
    for (int c = 0; c < n; c += 3) {
        const int a = m_triangles[c], b = m_triangles[c + 1], d = m_triangles[c + 2];
        if (!s_inRange(a, nv) || !s_inRange(b, nv) || !s_inRange(d, nv) || a == b || b == d || a == d)
            return false;
    }
    // The topology is requested only after all indices have passed, because it is derived from
    // them.
    const RVMesh3DTopoCache& topo = getTopoCache(true);
    const int numEdges = topo.getNumEdges();
    for (int e = 0; e < numEdges; e++) {
        const int a = topo.m_edges[2 * e], b = topo.m_edges[2 * e + 1];
        if (!s_inRange(a, nv) || !s_inRange(b, nv) || a == b)
            return false;
    }
    // The flags are optional, and an empty array skips this check. An edge flagged as a
    // triangulation edge must have a triangle on both sides, so a single use fails.
    const RVBoolArray& flags = m_originalMeshData->m_triangulationFlags;
    if (!flags.empty())
        for (int e = 0; e < numEdges; e++)
            if (RVMesh3DOriginalMeshData::isTriangulationEdge(e, topo.m_edgeCorners, flags, 1) &&
                topo.m_edgeCorners.getNumIndices(e) < 2)
                return false;
    return true;
}

void RVMesh3D::mergeUVs() {
    RVArray<RVVector2f>& coords = m_UVs.coordsUV;
    RVArray<int>& uvIndices = m_UVs.indicesUV;
    const int numCorners = m_triangles.size();
    // Only a layer with one coordinate per corner and no indices is merged. A layer that already
    // has indices is kept if they match the corners in number; anything else is dropped entirely.
    if (!uvIndices.empty() || coords.size() != numCorners) {
        if (uvIndices.size() != numCorners) {
            coords.clear();
            uvIndices.clear();
            m_UVs.clearAllCaches();
        }
        return;
    }
    m_UVs.clearAllCaches();
    // Without a usable topology every corner keeps its own UV vertex.
    if (!areTriangleIndicesInRange()) {
        uvIndices.assignArithmeticalSuite(numCorners, 0, 1);
        return;
    }
    const RVMesh3DTopoCache& topo = getTopoCache(true);
    RVBoolArray merged(numCorners, false);
    uvIndices.reinit(numCorners, -1);
    const int nv = topo.getNumVertices();
    for (int v = 0; v < nv; v++) {
        int start, end;
        topo.m_vertexCorners.getStartEndInd(start, end, v);
        // Counts the corners of v still without a UV vertex, so the scan can end as soon as all
        // are assigned.
        int left = end - start;
        for (int k = start; k < end && left > 0; k++) {
            const int m = topo.m_vertexCorners.m_data[k];
            if (uvIndices[m] != -1)
                continue;
            uvIndices[m] = m;
            left--;
            for (int j = k + 1; j < end; j++) {
                const int t = topo.m_vertexCorners.m_data[j];
                if (uvIndices[t] != -1)
                    continue;
                const float dx = coords[t].x - coords[m].x, dy = coords[t].y - coords[m].y;
                const float d2 = dx * dx + dy * dy;
                // The limit is on the squared distance, about 0.0032 in UV units. Corners are
                // compared with the representative m and not with each other, so merging does not
                // chain: for u of 0, 0.003 and 0.006 the second joins the first and the third
                // stays separate.
                if (d2 < 1e-5f) {
                    uvIndices[t] = m;
                    merged.set(t);
                    left--;
                }
            }
        }
    }
    RVArray<int> oldToNew(numCorners, -1);
    int kept = 0;
    // Compaction works in place because kept never passes i. Indices 0, 1, 0, 3 with corner 2
    // merged give the new numbers 0, 1, -1, 2 and the final indices 0, 1, 0, 2; the -1 is never
    // looked up, since no index names a merged corner.
    for (int i = 0; i < numCorners; i++)
        if (!merged.get(i)) {
            coords[kept] = coords[i];
            oldToNew[i] = kept++;
        }
    coords.resize(size_t(kept));
    for (int c = 0; c < numCorners; c++)
        uvIndices[c] = oldToNew[uvIndices[c]];
}

// The map first marks used vertices with 0 and then takes their new numbers. With five vertices of
// which 0, 2 and 4 are used it ends as 0, -1, 1, -1, 2, and the caller receives it in that form,
// -1 standing for a removed vertex.
void RVMesh3D::removeUnusedVertices(RVArray<int>* oldToNew) {
    const int nv = m_vertices.size();
    RVArray<int> map(nv, -1);
    for (int c = 0; c < m_triangles.size(); c++)
        if (s_inRange(m_triangles[c], nv))
            map[m_triangles[c]] = 0;
    int kept = 0;
    // A new number replaces the mark only at the vertex being visited, so a 0 found further on is
    // still a mark. Vertices keep their relative order.
    for (int v = 0; v < nv; v++)
        if (map[v] == 0) {
            m_vertices[kept] = m_vertices[v];
            map[v] = kept++;
        }
    m_vertices.resize(size_t(kept));
    // Indices that name no vertex become -1 along with -1 itself.
    for (int c = 0; c < m_triangles.size(); c++)
        m_triangles[c] = s_inRange(m_triangles[c], nv) ? map[m_triangles[c]] : -1;
    if (oldToNew)
        oldToNew->swap(map);
}

// Redirects triangles to one vertex of each set of equal positions. The duplicates stay in
// m_vertices, unreferenced, until removeUnusedVertices drops them. A triangle with two merged
// corners remains with a repeated index, which checkGeomAndTopoValidity rejects.
void RVMesh3D::mergeEqualVertices() {
    const int nv = m_vertices.size();
    if (nv > 1) {
        RVArray<int> order;
        indexedSort(order, m_vertices);
        RVArray<int> target;
        target.assignArithmeticalSuite(nv, 0, 1);
        // Sorting brings equal positions together, so comparing with the current representative is
        // enough. The test is exact, without tolerance, and a representative maps to itself, so
        // one lookup per corner resolves it.
        int rep = order[0];
        for (int k = 1; k < nv; k++) {
            const int v = order[k];
            const RVVector3f& p = m_vertices[v];
            const RVVector3f& r = m_vertices[rep];
            if (p.x == r.x && p.y == r.y && p.z == r.z)
                target[v] = rep;
            else
                rep = v;
        }
        for (int c = 0; c < m_triangles.size(); c++)
            if (s_inRange(m_triangles[c], nv))
                m_triangles[c] = target[m_triangles[c]];
    }
    clearAllCaches();
}
