// Completes a geometric mirror pairing of vertices by walking the host's polygons (triangles and quads,
// four vertex slots each, the fourth -1 for a triangle) from polygons whose mirror is known across
// their shared edges. One object serves one build: fill the inputs, build, take the output pairs.
#pragma once

#include "RVArray.h"
#include "RVArrayByBlocs.h"
#include "RVBoolArray.h"
#include "RVVector.h"

class KSymmetryAlgo {
public:
    // Inputs; only the vertex count of m_vertices is used.
    RVArray<RVVector3f> m_vertices;
    RVArray<int> m_faces;

    // Topology of the polygons, built on demand by const operations. Oriented edge 2e runs from the
    // smaller vertex of edge e to the larger, 2e + 1 back.
    mutable int m_numEdges;
    // One bloc per vertex holding the edges whose smaller end it is; the value at oriented edge o is
    // o's start vertex.
    mutable RVArrayByBlocs<int> m_edges;
    // Per slot, the oriented edge of that corner; -1 for an empty slot.
    mutable RVArray<int> m_cornerToOrientedEdge;
    mutable RVArrayByBlocs<int> m_edgeToCorners;
    mutable RVArrayByBlocs<int> m_vertexToCorners;

    // Geometric mirror vertex per vertex (input, -1 none) and the completed one (output).
    mutable RVArray<int> m_symPointsInd;
    mutable RVArray<int> m_topoSymPointsInd;
    // Carried for the caller, never changed by the build.
    mutable RVBoolArray m_pointInUpRegion;

    KSymmetryAlgo();
    ~KSymmetryAlgo();

    void clear();
    void clearTopologyCache() const;
    void clearSymmetryCaches() const;
    void buildTopologyCache() const;

    // -1 when no edge joins a and b.
    int getOrientedEdge(int a, int b) const;
    int getSymOrientedEdge(int o) const;
    int getSymEdge(int e) const;
    // For the first corner of a polygon: the corner of its mirror polygon at the mirror of its vertex,
    // with bit 30 set when the mirror runs in the same direction; -1 when there is none.
    int getSymFaceCorner(int q) const;
    int getSymFace(int p) const;

    // Fills m_topoSymPointsInd; does nothing while it is not empty or when there are no input pairs.
    // False, with the output left empty, when the polygons or pairs do not describe the vertices
    // (an index out of range, a polygon repeating a vertex, a pair count other than the vertex count).
    bool buildTopoSymmetry() const;

private:
    struct Walk;
    void seedWalkFromGeometry(Walk& w) const;
    int cornerWithoutMirror(const Walk& w, int e) const;
    void matchPolygonsAcrossEdge(Walk& w, int e) const;
    void confirmCandidatePolygons(Walk& w) const;

    void buildOrientedEdgeIndices() const;
    void buildEdges() const;
    void buildEdgesToCorner() const;
    void buildVerticesToCorner() const;
    bool areInputsConsistent() const;

    int vertexOf(int q) const { return m_faces[q]; }
    bool isTriangle(int p) const { return m_faces[4 * p + 3] == -1; }
    int next(int q) const;
    int prev(int q) const;
    int edgeOf(int q) const { return m_cornerToOrientedEdge[q] >> 1; }
};
