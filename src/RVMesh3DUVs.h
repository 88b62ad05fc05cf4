// A mesh's texture parameterization: UV coordinates and, parallel to the triangle array, three UV
// indices per triangle; with its UV topology and chart caches, the UV-to-vertex map and the 3D
// positions of the UV vertices. Embedded in its mesh, which points it back at itself.
#pragma once

#include "RVArray.h"
#include "RVArrayByBlocs.h"
#include "RVMesh3DUVsChartsCache.h"
#include "RVMesh3DUVsTopoCache.h"
#include "RVPrimitive.h"
#include "RVVector.h"

class RVBoolArray;
class RVMesh3D;

class RVMesh3DUVs {
public:
    RVArray<RVVector2f> coordsUV;
    // Entry c belongs to corner c of the mesh.
    RVArray<int> indicesUV;
    RVMesh3D* m_mesh;
    mutable RVMesh3DUVsTopoCache m_topoCache;
    mutable RVMesh3DUVsChartsCache m_chartsCache;
    // Per UV vertex its mesh vertex, -1 when unused; empty until built.
    mutable RVArray<int> m_UVsToVertices;
    // False once a map build failed; re-armed by every cache clearing.
    mutable bool m_UVsToVerticesMappable;
    mutable RVArray<RVVector3f> m_coords3D;
    // Not owned.
    RVArray<RVVector3f>* m_UVColorsPtr;
    RVArray<RVVector3f>* m_triangleUVColorsPtr;

    RVMesh3DUVs();
    ~RVMesh3DUVs();

    RVMesh3DUVs& setMesh(RVMesh3D* mesh);
    bool hasUVs() const { return !coordsUV.empty() && !indicesUV.empty(); }
    void clear();
    // Coordinates, indices, colour pointers and the two caches; the mesh pointer stays, and the
    // UV-to-vertex map and 3D positions, which described the old indices, are cleared.
    void copy(const RVMesh3DUVs& other);
    // Every field but the mesh pointer.
    void swap(RVMesh3DUVs& other);
    RVMesh3DUVs& setUVColorsPtr(RVArray<RVVector3f>* colors);
    RVMesh3DUVs& setTriangleUVColorsPtr(RVArray<RVVector3f>* colors);

    const RVMesh3DUVsTopoCache& getTopoCache(bool build) const;
    const RVMesh3DUVsChartsCache& getChartsCache(bool build) const;
    bool buildTopoCache() const;
    bool buildChartsCache() const;
    bool buildAllCaches() const;
    void clearAllCaches();
    void destroyAllCaches();
    // Built at most once between two cache clearings: after a failed build (a UV vertex used by two
    // mesh vertices, or more UV indices than corners) m_UVsToVerticesMappable is false until then.
    const RVArray<int>& getUVsToVerticesCache(bool build) const;
    // The mesh position of each UV vertex, zero for unused ones; empty while the map cannot be built.
    const RVArray<RVVector3f>& getCoords3DCache(bool build) const;

    // One coordinate per UV index up to the largest; (0, 0) for new ones, or for all with reset.
    void allocatesCoordsUVFromIndicesUV(bool reset);
    // Drops the coordinates no index uses and renumbers the indices (-1 stays -1); the map gives -1
    // to dropped coordinates. False, with nothing changed, when an index is out of range.
    bool removeUnusedUVs(RVArray<int>* oldToNew);
    // The same renumbering over numUVs assumed UV vertices, leaving the coordinates alone.
    bool removeUnusedUVs_OnlyIndices(int numUVs, int& numUsed, RVArray<int>* oldToNew);

    // The first triangle, over the uses of UV edge (a, b), that also holds UV vertex c; -1 when none.
    int findTriangleFromIndices(int a, int b, int c) const;
    // The smallest UV element holding both: the same rules as the mesh's, over UV vertices and edges;
    // none for elements out of range.
    RVPrimitive getPrimitiveConnecting(const RVPrimitive& a, const RVPrimitive& b) const;
    RVPrimitive getPrimitiveConnectingFaceFace(int f, int g) const;
    RVPrimitive getPrimitiveConnectingFaceVertex(int f, int v) const;
    RVPrimitive getPrimitiveConnectingFaceEdge(int f, int e) const;
    RVPrimitive getPrimitiveConnectingEdgeEdge(int e, int g) const;
    RVPrimitive getPrimitiveConnectingEdgeVertex(int e, int v) const;
    RVPrimitive getPrimitiveConnectingVertexVertex(int v, int w) const;
    void computeTriangleCenter(RVVector2f& out, int t) const;
    // Charts across UV edges not flagged in blockedEdges, numbered by their lowest triangle.
    void groupConnectedTriangles(RVArrayByBlocs<int>& groups, RVArray<int>& groupOfTriangle,
                                 const RVBoolArray* blockedEdges) const;
    // Index count, index ranges, distinct corners and UV edges; one log line per fault found.
    bool checkGeomAndTopoValidity() const;
};
