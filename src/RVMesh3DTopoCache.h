// Edge topology of a triangle index array: edges numbered by first appearance over the corners,
// the edge of each corner, and the corner and edge fans of every vertex. Built on request by the
// mesh; never notices edits, so code that changes triangles clears it.
#pragma once

#include "RVArray.h"
#include "RVArrayByBlocs.h"
#include "RVMesh3DCache.h"

class RVBoolArray;

class RVMesh3DTopoCache : public RVMesh3DCache {
public:
    // Two vertex indices per edge, the smaller first.
    RVArray<int> m_edges;
    // The edge of each corner.
    RVArray<int> m_cornerEdges;
    // Per edge, its uses (the corners whose edge it is), ascending.
    RVArrayByBlocs<int> m_edgeCorners;
    // Per vertex, its corners, ascending.
    RVArrayByBlocs<int> m_vertexCorners;
    // Per vertex, the edges with an end there, ascending.
    RVArrayByBlocs<int> m_vertexEdges;
    // Edges with exactly one use, ascending; filled on first request.
    mutable RVArray<int> m_borderEdges;
    // No edge has more than two uses; set with the border list.
    mutable bool m_edgeManifold;

    RVMesh3DTopoCache();
    RVMesh3DTopoCache(const RVMesh3DTopoCache& other);
    RVMesh3DTopoCache& operator=(const RVMesh3DTopoCache& other);
    ~RVMesh3DTopoCache();

    bool isValid() const override;
    void clear() override;
    void releaseMemory() override;
    // Builds over the mesh's triangles; false (and an empty cache) when an index is out of range.
    bool build(const RVMesh3D& mesh) override;
    // Builds over any index array of three entries per triangle whose entries lie in [0, numVertices).
    bool buildFromIndices(const RVArray<int>& indices, int numVertices);

    void copy(const RVMesh3DTopoCache& other);
    void swap(RVMesh3DTopoCache& other);

    int getNumEdges() const { return m_edges.size() / 2; }
    int getNumVertices() const { return m_vertexCorners.getNumBlocs(); }

    int getOtherVertex(int e, int v) const { return getOtherVertex(e, v, m_edges); }
    int getOtherVertexInline(int e, int v) const { return getOtherVertex(e, v, m_edges); }
    static int getOtherVertex(int e, int v, const RVArray<int>& edges) {
        const int a = edges[2 * e], b = edges[2 * e + 1];
        return v == a ? b : (v == b ? a : -1);
    }

    int findCommonPointFrom2Edges(int e1, int e2) const { return findCommonPointFrom2Edges(e1, e2, m_edges); }
    static int findCommonPointFrom2Edges(int e1, int e2, const RVArray<int>& edges);

    int findCommonEdgeFrom2Points(int a, int b) const {
        return findCommonEdgeFrom2Points(a, b, m_edges, m_vertexEdges);
    }
    static int findCommonEdgeFrom2Points(int a, int b, const RVArray<int>& edges,
                                         const RVArrayByBlocs<int>& vertexEdges);

    int findCommonEdgeFrom2Faces(int t1, int t2) const {
        return findCommonEdgeFrom2Faces(t1, t2, m_cornerEdges, m_edgeCorners);
    }
    static int findCommonEdgeFrom2Faces(int t1, int t2, const RVArray<int>& cornerEdges,
                                        const RVArrayByBlocs<int>& edgeCorners);

    int getOtherTriangle(int e, int t) const { return getOtherTriangleInline(e, t); }
    int getOtherTriangleInline(int e, int t) const {
        if (m_edgeCorners.getNumIndices(e) != 2)
            return -1;
        const int t0 = m_edgeCorners.getDataInBloc(e, 0) / 3;
        const int t1 = m_edgeCorners.getDataInBloc(e, 1) / 3;
        return t == t0 ? t1 : t0;
    }
    // On a non-manifold edge only the first two uses are seen.
    int getOtherEdgeUseInline(int c) const {
        const int e = m_cornerEdges[c];
        if (m_edgeCorners.getNumIndices(e) < 2)
            return -1;
        const int u0 = m_edgeCorners.getDataInBloc(e, 0);
        return c == u0 ? m_edgeCorners.getDataInBloc(e, 1) : u0;
    }

    bool isManifold() const;
    // Over the edges with more than two uses: `notFlagged` falls when one of their uses is not in
    // `flags`, `flagged` when one is; so quad diagonals can be told apart from other faults.
    // Returns both together.
    bool isManifold(bool& notFlagged, bool& flagged, const RVBoolArray& flags) const;
    void getNonManifoldEdges(RVArray<int>& out) const;
    const RVArray<int>& getBorderEdgesCache() const;
};
