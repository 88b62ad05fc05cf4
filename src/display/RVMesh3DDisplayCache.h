// Drawing-side cache of a mesh: two index arrays that nothing fills, kept for the types that embed it.
#pragma once

#include "RVArray.h"
#include "display/RVDisplayCache.h"

class RVMesh3D;

class RVMesh3DDisplayCache : public RVDisplayCache {
public:
    RVArray<int> m_packedIndices;
    RVArray<int> m_packedVertexMap;

    RVMesh3DDisplayCache() {}
    ~RVMesh3DDisplayCache() override;
    void clear() override {}
    void invalidVertices() override {}
    void invalidIndices() override {}
    void swap(RVMesh3DDisplayCache&) {}

    // Writes nothing into out. True when the mesh has triangle colours, or when its triangle and UV
    // index arrays are equal (a layer with one UV vertex per mesh vertex).
    bool buildPackedIndices(RVArray<int>& out, const RVMesh3D& mesh) const;
};
