/*
 * Runs the inherited topology builder on a UV layer's index array, passing the number of UV
 * coordinates as the vertex count.
 */
#include "RVMesh3DUVsTopoCache.h"

#include "RVMesh3D.h"
#include "RVMesh3DUVs.h"

bool RVMesh3DUVsTopoCache::isValid() const {
    return !m_edges.empty();
}

void RVMesh3DUVsTopoCache::clear() {
    RVMesh3DTopoCache::clear();
}

bool RVMesh3DUVsTopoCache::build(const RVMesh3D& mesh) {
    return build(mesh.m_UVs);
}

bool RVMesh3DUVsTopoCache::build(const RVMesh3DUVs& uvs) {
    return buildFromIndices(uvs.indicesUV, uvs.coordsUV.size());
}
