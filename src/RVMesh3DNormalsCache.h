// Unit normals of a mesh's triangles, edges and vertices. Vertex and edge normals are the normalised,
// unweighted sums of the normals of the triangles around them. Built on request by the mesh.
#pragma once

#include "RVArray.h"
#include "RVMesh3DCache.h"
#include "RVVector.h"

class RVMesh3DNormalsCache : public RVMesh3DCache {
public:
    RVArray<RVVector3f> m_triangleNormals;
    // Indexed by the edge numbers of the mesh's topology.
    RVArray<RVVector3f> m_edgeNormals;
    RVArray<RVVector3f> m_vertexNormals;

    RVMesh3DNormalsCache() {}
    RVMesh3DNormalsCache& operator=(const RVMesh3DNormalsCache& other);

    bool isValid() const override;
    void clear() override;
    void releaseMemory() override;
    // False, leaving the cache empty, when the mesh's triangles have no valid topology.
    bool build(const RVMesh3D& mesh) override;

    void copy(const RVMesh3DNormalsCache& other);
    void swap(RVMesh3DNormalsCache& other);
};
