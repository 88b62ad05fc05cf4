// Edge topology of a polygon mesh: edges numbered by first appearance over the face corners, the
// edge of each corner, and the faces of each edge and vertex and the edges of each vertex. Embedded
// in the facet mesh and built by its getters; never notices edits.
#pragma once

#include "RVArray.h"
#include "RVArrayByBlocs.h"

class RVFacetMesh3D;

class RVFacetMesh3DTopoCache {
public:
    // Two vertex indices per edge, the smaller first.
    RVArray<int> m_edges;
    // Per face corner, the edge to the next vertex of the same face.
    RVArray<int> m_cornerEdges;
    // Per edge, the faces using it, ascending, once per corner whose edge it is.
    RVArrayByBlocs<int> m_edgeFaces;
    // Per vertex, the faces holding it, ascending, once per corner at the vertex.
    RVArrayByBlocs<int> m_vertexFaces;
    // Per vertex, the edges with an end there, ascending.
    RVArrayByBlocs<int> m_vertexEdges;

    RVFacetMesh3DTopoCache();
    ~RVFacetMesh3DTopoCache();

    virtual bool isValid() const;
    virtual void clear();
    // Expects a cleared cache and face entries in range (RVFacetMesh3D::checkIsValid).
    virtual bool build(const RVFacetMesh3D& mesh);

    void swap(RVFacetMesh3DTopoCache& other);
    void copy(const RVFacetMesh3DTopoCache& other);

    int getNumEdges() const { return m_edges.size() / 2; }
    int findCommonEdgeFrom2Points(int a, int b) const;
    int getOtherVertex(int e, int v) const {
        const int a = m_edges[2 * e], b = m_edges[2 * e + 1];
        return v == a ? b : (v == b ? a : -1);
    }
};
