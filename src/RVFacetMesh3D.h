// A polygon mesh: vertex positions and faces of any number of vertices, with its embedded edge
// topology. Converts itself into a triangle mesh by fans; base of the template mesh. Owners fill the
// arrays directly and call clearAllCaches after editing them.
#pragma once

#include "RVArray.h"
#include "RVArrayByBlocs.h"
#include "RVFacetMesh3DTopoCache.h"
#include "RVPrimitive.h"
#include "RVVector.h"

class RVBoolArray;
class RVMesh3D;

class RVFacetMesh3D {
public:
    RVArray<RVVector3f> m_vertices;
    // Bloc f lists the vertices of face f in order around it; a corner is a position in m_data.
    RVArrayByBlocs<int> m_faces;
    mutable RVFacetMesh3DTopoCache m_topoCache;

    RVFacetMesh3D();
    ~RVFacetMesh3D();

    void clear();
    void swap(RVFacetMesh3D& other);
    void copy(const RVFacetMesh3D& other);

    int getNumVertices() const { return m_vertices.size(); }
    int getNumFaces() const { return m_faces.getNumBlocs(); }
    int getNumIndices() const { return m_faces.m_data.size(); }

    RVFacetMesh3DTopoCache* getTopoCache(bool build) const;
    const RVArray<int>& getEdges() const;
    const RVArray<int>& getFacesAsEdges() const;
    const RVArrayByBlocs<int>& getFacesAdjacentToEdges() const;
    const RVArrayByBlocs<int>& getFacesAdjacentToVertices() const;

    // Build without clearing first: meant for a cleared cache.
    bool buildTopoCache() const;
    bool buildAllCaches() const;
    void clearAllCaches() const;

    // These three read the topology as it is: the caller builds it first.
    int findCommonEdgeFrom2Faces(int f, int g) const;
    // Face and position in it of a corner; both -1 when no face holds it.
    void findFaceFromIndex(int& face, int& position, int corner) const;
    // Connected groups of the selected faces across edges not flagged in blockedEdges: groups in the
    // order of their smallest face, faces ascending. Left untouched when a selected index is not a face.
    void groupConnectedFaces(RVArrayByBlocs<int>& groups, const RVBoolArray& selected,
                             const RVBoolArray* blockedEdges) const;

    // Faces of three corners or more inside the face data, entries in [0, vertex count).
    bool checkIsValid() const;
    // Renumbers the used vertices in their order; the topology is left to the caller to clear.
    void removeUnusedVertices();
    // Fans every face from its first vertex into out; returns the face count.
    int convertToTriangles(RVMesh3D& out) const;

    RVPrimitive getPrimitiveConnecting(const RVPrimitive& a, const RVPrimitive& b) const;
    RVPrimitive getPrimitiveConnectingVertexVertex(int v, int w) const;
    RVPrimitive getPrimitiveConnectingFaceFace(int f, int g) const;
    RVPrimitive getPrimitiveConnectingFaceEdge(int f, int e) const;
    RVPrimitive getPrimitiveConnectingFaceVertex(int f, int v) const;
    RVPrimitive getPrimitiveConnectingEdgeEdge(int e, int g) const;
    RVPrimitive getPrimitiveConnectingEdgeVertex(int e, int v) const;
};
