// Centres of a mesh's triangles and edges and the edge lengths, computed in double precision from the
// float positions. Built on request by the mesh.
#pragma once

#include "RVArray.h"
#include "RVMesh3DCache.h"
#include "RVVector.h"

class RVMesh3DCentersCache : public RVMesh3DCache {
public:
    RVArray<RVVector3f> m_triangleCenters;
    // Indexed by the edge numbers of the mesh's topology.
    RVArray<RVVector3f> m_edgeCenters;
    RVArray<float> m_edgeLengths;

    RVMesh3DCentersCache() {}
    RVMesh3DCentersCache& operator=(const RVMesh3DCentersCache& other);

    bool isValid() const override;
    void clear() override;
    void releaseMemory() override;
    // False, leaving the cache empty, when the mesh's triangles have no valid topology.
    bool build(const RVMesh3D& mesh) override;

    void copy(const RVMesh3DCentersCache& other);
    void swap(RVMesh3DCentersCache& other);
};
