// Curvature tensors of a mesh's vertices with their principal directions per vertex and per corner.
// Held by the mesh, built only on explicit request, emptied with the other caches.
#pragma once

#include "RVMesh3DCache.h"

class RVMesh3DCurvatureCache : public RVMesh3DCache {
public:
    RVMesh3DCurvatureCache();

    bool isValid() const override;
    void clear() override;
    void releaseMemory() override;
    bool build(const RVMesh3D& mesh) override;
};
