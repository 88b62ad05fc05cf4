// The triangle mesh every algorithm works on: vertex positions, three vertex indices per triangle,
// the UV layer, the named data layers, the host's polygon record and the caches built from them on
// request. The arrays are public; whoever edits vertices or triangles clears the caches.
#pragma once

#include "RVArray.h"
#include "RVArrayByBlocs.h"
#include "RVMesh3DCentersCache.h"
#include "RVMesh3DCurvatureCache.h"
#include "RVMesh3DNormalsCache.h"
#include "RVMesh3DSymmetryCache.h"
#include "RVMesh3DTopoCache.h"
#include "RVMesh3DTreeCache.h"
#include "RVMesh3DUVs.h"
#include "RVPrimitive.h"
#include "RVVector.h"

class RVBoolArray;
class RVMatrix4f;
class RVMesh3DAttachedDatas;
class RVMesh3DOriginalMeshData;

class RVMesh3D {
public:
    // Owned, created with the mesh and never null while it lives.
    RVMesh3DAttachedDatas* m_attachedDatas;
    RVMesh3DOriginalMeshData* m_originalMeshData;

    RVArray<RVVector3f> m_vertices;
    // Corner c = 3t + k is entry c; the edge of a corner runs to the next corner's vertex.
    RVArray<int> m_triangles;

    mutable RVMesh3DTopoCache m_topoCache;
    mutable RVMesh3DTreeCache m_treeCache;
    mutable RVMesh3DSymmetryCache m_symmetryCache;
    mutable RVMesh3DCurvatureCache m_curvatureCache;
    mutable RVMesh3DNormalsCache m_normalsCache;
    mutable RVMesh3DCentersCache m_centersCache;

    RVMesh3DUVs m_UVs;
    // Holds [0]; nothing reads it.
    RVArray<int> m_spareInts;

    // Not owned: one colour per corner, vertex, triangle, or null.
    RVArray<RVVector3f>* m_cornerColorsPtr;
    RVArray<RVVector3f>* m_vertexColorsPtr;
    RVArray<RVVector3f>* m_triangleColorsPtr;

    RVMesh3D();
    RVMesh3D(const RVMesh3D& other);
    ~RVMesh3D();

    // Deep copy; each mesh keeps its own data-layer container and polygon record.
    void copy(const RVMesh3D& other);
    RVMesh3D& operator=(const RVMesh3D& other);
    // Exchanges geometry, polygon records, UV layers and caches; data layers stay with each mesh.
    void swap(RVMesh3D& other);
    void clear();
    // Vertices, triangles and the polygon record only; UVs and data layers stay.
    void copyGeometryPart(const RVMesh3D& other);

    int getNumVertices() const { return m_vertices.size(); }
    int getNumTriangles() const { return m_triangles.size() / 3; }
    int getNumOriginalVertices() const;
    // Three indices per triangle, each in [0, vertex count): what the caches need to be built.
    bool areTriangleIndicesInRange() const;

    const RVMesh3DTopoCache& getTopoCache(bool build) const;
    const RVMesh3DTreeCache& getTreeCache(bool build) const;
    const RVMesh3DSymmetryCache& getSymmetryCache(bool build) const;

    const RVArray<int>& getEdges() const;
    const RVArray<int>& getTrianglesAsEdges() const;
    const RVArrayByBlocs<int>& getTrianglesAdjacentToEdges() const;
    const RVArrayByBlocs<int>& getEdgesAdjacentToVertices() const;
    const RVArrayByBlocs<int>& getTrianglesAdjacentToVertices() const;
    const RVArray<RVVector3f>& getTriangleNormals() const;
    const RVArray<RVVector3f>& getEdgeNormals() const;
    const RVArray<RVVector3f>& getVertexNormals() const;
    const RVArray<RVVector3f>& getTriangleCenters() const;
    const RVArray<float>& getEdgeLengths() const;
    const BBox& getBBox() const;

    bool buildTopoCache() const;
    bool buildTreeCache() const;
    bool buildNormalsCache() const;
    bool buildCentersCache() const;
    bool buildCurvatureCache() const;
    bool buildSymmetryCache() const;
    bool buildAllCaches() const;

    // After moving vertices or changing the vertex set.
    void clearAllCaches();
    // After re-triangulating or reversing triangles without moving a vertex: the symmetry plane and
    // vertex pairs survive.
    void clearAllCaches_TrianglesModifOnly();
    void destroyAllCaches();
    void destroyAllCachesExceptSymmetryCache();

    // ---- view and symmetry operations (RVMesh3D_Symmetry.cpp)
    // Border and non-manifold edges, and edges between a front and a back triangle, ascending.
    void computeSilhouetteEdges(RVArray<int>& out, const RVMatrix4f& view) const;
    // One colour per vertex: color / 255, darkened towards (1 - darkness) where the view meets the
    // surface at a cosine below threshold.
    void computeShadowColors(RVArray<RVVector3f>& out, const RVMatrix4f& view, const RVVector3f& color, float threshold,
                             float darkness) const;
    // Makes paired positions exact mirrors and projects self-paired vertices onto the plane; false,
    // nothing changed, when the symmetry cache holds no plane.
    bool symmetrizeFromCache();
    // The symmetry cache's pairs completed along the host's polygons; outputs untouched without polygons.
    void extendSymmetryByTopology(RVArray<int>& mirror, RVBoolArray& upRegion) const;
    void selfExtendSymmetryByTopology();

    RVMesh3D& setCornerColorsPtr(RVArray<RVVector3f>* colors);
    RVMesh3D& setVertexColorsPtr(RVArray<RVVector3f>* colors);
    RVMesh3D& setTriangleColorsPtr(RVArray<RVVector3f>* colors);

    // Queries and bulk edits (RVMesh3D_Queries.cpp). Those that need the topology build it when invalid;
    // an index argument out of range answers none (-1, or the none primitive).
    int findTriangleFromIndices(int a, int b, int c) const;
    // The smallest element holding both, in either argument order.
    RVPrimitive getPrimitiveConnecting(const RVPrimitive& p, const RVPrimitive& q) const;
    RVPrimitive getPrimitiveConnectingFaceFace(int f, int g) const;
    RVPrimitive getPrimitiveConnectingFaceVertex(int f, int v) const;
    RVPrimitive getPrimitiveConnectingFaceEdge(int f, int e) const;
    RVPrimitive getPrimitiveConnectingEdgeEdge(int e, int g) const;
    RVPrimitive getPrimitiveConnectingEdgeVertex(int e, int v) const;
    RVPrimitive getPrimitiveConnectingVertexVertex(int v, int w) const;

    int getFirstUVFromVertexInd(int v) const;
    // Empties out, then the distinct UV indices at v's corners in corner order.
    void getUVsFromVertexInd(RVArray<int>& out, int v) const;
    int getUVFromVertexIndIfUnique(int v) const;
    int getFirstEdgeUVFromEdgeInd(int e) const;
    // Appends the distinct UV edges of e's corners not already in out.
    void getEdgesUVFromEdgeInd(RVArray<int>& out, int e) const;
    // Per UV vertex its mesh vertex (-1 when unused). False with an empty map when a UV vertex serves two
    // mesh vertices or an index is out of range; false with all -1 when there are more UV indices than corners.
    bool buildUVsToVertices(RVArray<int>& map) const;

    // The fan of corners around v, and with it the edges between them (one more than the corners); an open
    // fan starts at one of its ends.
    void getIndicesAndEdgesTurningAroundVertex(RVArray<int>& corners, RVArray<int>& edges, int v, bool direction) const;
    void _getIndicesTurningAroundVertexFromIndex(RVArray<int>& corners, RVArray<int>& edges, int startCorner,
                                                 bool direction, bool withEdges) const;
    void groupConnectedTriangles(RVArrayByBlocs<int>& groups, RVArray<int>& groupOfTriangle,
                                 const RVBoolArray* blockedEdges) const;
    // Connected groups of the selected triangles only; groups is left alone when a selected index is not a
    // triangle.
    void groupConnectedTriangles2(RVArrayByBlocs<int>& groups, const RVBoolArray& selected,
                                  const RVBoolArray* blockedEdges) const;
    bool checkGeomAndTopoValidity() const;

    // One UV per corner, as read from a file, becomes shared UV vertices per mesh vertex.
    void mergeUVs();
    // Drops vertices no triangle uses; caches, data layers and the polygon record are the caller's.
    void removeUnusedVertices(RVArray<int>* oldToNew);
    // Redirects corners at exactly equal positions to the lowest such vertex; no vertex is removed.
    void mergeEqualVertices();

private:
    void dropColorPointersInto(const RVMesh3D& other);
};
