// Edge topology of a UV layer's index array: the tables of the mesh topology over UV vertices, so two
// triangles on either side of a seam share no UV edge. Built on request by the UV layer.
#pragma once

#include "RVMesh3DTopoCache.h"

class RVMesh3DUVs;

class RVMesh3DUVsTopoCache : public RVMesh3DTopoCache {
public:
    RVMesh3DUVsTopoCache() {}

    bool isValid() const override;
    void clear() override;
    // Builds from the mesh's UV layer.
    bool build(const RVMesh3D& mesh) override;
    // False, leaving the cache empty, when a UV index is out of range.
    bool build(const RVMesh3DUVs& uvs);
};
