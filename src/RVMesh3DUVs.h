// A mesh's texture parameterization: UV coordinates and, parallel to the triangle array, three UV
// indices per triangle; with its UV topology and chart caches, the UV-to-vertex map and the 3D
// positions of the UV vertices. Embedded in its mesh, which points it back at itself.
#pragma once

#include "RVArray.h"
#include "RVMesh3DUVsChartsCache.h"
#include "RVMesh3DUVsTopoCache.h"
#include "RVVector.h"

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
};
