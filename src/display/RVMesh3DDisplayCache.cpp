/*
 * Frees the two index arrays on destruction and answers the packing question from the mesh's own
 * arrays alone.
 */
#include "display/RVMesh3DDisplayCache.h"

#include "RVMesh3D.h"

RVMesh3DDisplayCache::~RVMesh3DDisplayCache() {
    m_packedIndices.destroy();
    m_packedVertexMap.destroy();
}

bool RVMesh3DDisplayCache::buildPackedIndices(RVArray<int>&, const RVMesh3D& mesh) const {
    if (mesh.m_triangleColorsPtr)
        return true;
    return mesh.m_UVs.hasUVs() && mesh.m_triangles == mesh.m_UVs.indicesUV;
}
