/*
 * Finds which mesh element joins two given elements, and which triangle holds three given
 * vertices. Each query checks its indices first, then returns the element itself when both
 * arguments are the same or one contains the other. The edge and vertex queries otherwise walk a
 * short adjacency list of the topology cache for a shared edge or triangle. Corner c belongs to
 * triangle c / 3, and its edge runs to the next corner of that triangle. No match gives -1 or
 * RVPrimitive::none().
 */
#include "algo/RVTopoAlgo.h"

#include "RVMesh3DTopoCache.h"

// Corner 4 gives 5, and corner 5 wraps to 3.
static inline int s_nextCorner(int c) {
    return (c + 1) % 3 == 0 ? c - 2 : c + 1;
}

static inline int s_prevCorner(int c) {
    return 3 * (c / 3) + (c + 2) % 3;
}

static inline bool s_inRange(int i, int n) {
    // The cast turns a negative i into a huge value, so one comparison rejects both ends.
    return unsigned(i) < unsigned(n);
}

int RVTopoAlgo::findTriangleFromIndices(const RVArray<int>& triangles, const RVMesh3DTopoCache& topo, int a, int b,
                                        int c) {
    // c is only compared with triangle entries and never used as an index, so it needs no upper
    // bound.
    if (c < 0 || !s_inRange(a, topo.getNumVertices()) || !s_inRange(b, topo.getNumVertices()))
        return -1;
    const int e = topo.findCommonEdgeFrom2Points(a, b);
    if (e < 0)
        return -1;
    int start, end;
    topo.m_edgeCorners.getStartEndInd(start, end, e);
    for (int k = start; k < end; k++) {
        const int t = topo.m_edgeCorners.m_data[k] / 3;
        if (triangles[3 * t] == c || triangles[3 * t + 1] == c || triangles[3 * t + 2] == c)
            return t;
    }
    return -1;
}

RVPrimitive RVTopoAlgo::getPrimitiveConnectingFaceFace(const RVArray<int>& triangles, int f, int g) {
    // Two different faces yield none even when they are neighbours.
    if (!s_inRange(f, triangles.size() / 3) || f != g)
        return RVPrimitive::none();
    return RVPrimitive(RVPrimitive::FACE, f);
}

RVPrimitive RVTopoAlgo::getPrimitiveConnectingFaceVertex(const RVArray<int>& triangles, int f, int v) {
    if (!s_inRange(f, triangles.size() / 3) || v < 0)
        return RVPrimitive::none();
    for (int k = 0; k < 3; k++)
        if (triangles[3 * f + k] == v)
            return RVPrimitive(RVPrimitive::FACE, f);
    return RVPrimitive::none();
}

RVPrimitive RVTopoAlgo::getPrimitiveConnectingFaceEdge(const RVMesh3DTopoCache& topo, int f, int e) {
    if (!s_inRange(f, topo.m_cornerEdges.size() / 3) || e < 0)
        return RVPrimitive::none();
    for (int k = 0; k < 3; k++)
        if (topo.m_cornerEdges[3 * f + k] == e)
            return RVPrimitive(RVPrimitive::FACE, f);
    return RVPrimitive::none();
}

RVPrimitive RVTopoAlgo::getPrimitiveConnectingEdgeEdge(const RVMesh3DTopoCache& topo, int e, int g) {
    if (!s_inRange(e, topo.getNumEdges()) || g < 0)
        return RVPrimitive::none();
    if (e == g)
        return RVPrimitive(RVPrimitive::EDGE, e);
    int start, end;
    topo.m_edgeCorners.getStartEndInd(start, end, e);
    for (int k = start; k < end; k++) {
        const int c = topo.m_edgeCorners.m_data[k];
        // c stands for e in its triangle, so the triangle's two other edges are those of the next
        // and previous corners.
        if (topo.m_cornerEdges[s_nextCorner(c)] == g || topo.m_cornerEdges[s_prevCorner(c)] == g)
            return RVPrimitive(RVPrimitive::FACE, c / 3);
    }
    return RVPrimitive::none();
}

RVPrimitive RVTopoAlgo::getPrimitiveConnectingEdgeVertex(const RVArray<int>& triangles, const RVMesh3DTopoCache& topo,
                                                         int e, int v) {
    if (!s_inRange(e, topo.getNumEdges()) || v < 0)
        return RVPrimitive::none();
    if (topo.m_edges[2 * e] == v || topo.m_edges[2 * e + 1] == v)
        return RVPrimitive(RVPrimitive::EDGE, e);
    int start, end;
    topo.m_edgeCorners.getStartEndInd(start, end, e);
    for (int k = start; k < end; k++) {
        const int c = topo.m_edgeCorners.m_data[k];
        // The edge of c ends at the next corner, which leaves the previous one opposite: for c = 4
        // that is corner 3.
        if (triangles[s_prevCorner(c)] == v)
            return RVPrimitive(RVPrimitive::FACE, c / 3);
    }
    return RVPrimitive::none();
}

RVPrimitive RVTopoAlgo::getPrimitiveConnectingVertexVertex(const RVMesh3DTopoCache& topo, int v, int w) {
    const int nv = topo.getNumVertices();
    if (!s_inRange(v, nv) || !s_inRange(w, nv))
        return RVPrimitive::none();
    if (v == w)
        return RVPrimitive(RVPrimitive::VERTEX, v);
    // The shorter edge list is scanned; v's on a tie.
    const int a = topo.m_vertexEdges.getNumIndices(w) < topo.m_vertexEdges.getNumIndices(v) ? w : v;
    // b is the end to look for; v and w differ here, so exactly one of them is a.
    const int b = a == v ? w : v;
    int start, end;
    topo.m_vertexEdges.getStartEndInd(start, end, a);
    for (int k = start; k < end; k++) {
        const int e = topo.m_vertexEdges.m_data[k];
        if (topo.m_edges[2 * e] == b || topo.m_edges[2 * e + 1] == b)
            return RVPrimitive(RVPrimitive::EDGE, e);
    }
    return RVPrimitive::none();
}
