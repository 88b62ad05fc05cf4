// The mesh's operations that look at it through a view matrix or use its mirror symmetry.
#include "RVMesh3D.h"

#include "RVMatrix4f.h"
#include "RVMesh3DOriginalMeshData.h"
#include "tools/OltTests/KSymmetryAlgo.h"

#include <cmath>

// An edge is on the silhouette when one of its two triangles faces the view and the other does
// not. Edges with any other number of uses, such as boundary edges, are always listed. Dividing a
// corner by 3 gives its triangle.
void RVMesh3D::computeSilhouetteEdges(RVArray<int>& out, const RVMatrix4f& view) const {
    const RVMesh3DTopoCache& topo = getTopoCache(true);
    out.clear();
    if (!topo.isValid())
        return;
    const RVArray<RVVector3f>& centres = getTriangleCenters();
    const RVArray<RVVector3f>& normals = getTriangleNormals();
    const int ne = topo.getNumEdges();
    for (int e = 0; e < ne; e++) {
        if (topo.m_edgeCorners.getNumIndices(e) != 2) {
            out.push_back(e);
            continue;
        }
        const int t0 = topo.m_edgeCorners.getDataInBloc(e, 0) / 3, t1 = topo.m_edgeCorners.getDataInBloc(e, 1) / 3;
        if (view.isFront(centres[t0], normals[t0]) != view.isFront(centres[t1], normals[t1]))
            out.push_back(e);
    }
}

// Colours come in as 0 to 255 and go out scaled to 0 to 1, one per vertex. Vertices beyond the
// normals keep the default vector.
void RVMesh3D::computeShadowColors(RVArray<RVVector3f>& out, const RVMatrix4f& view, const RVVector3f& color,
                                   float threshold, float darkness) const {
    const RVArray<RVVector3f>& normals = getVertexNormals();
    const int nv = getNumVertices();
    const RVVector3f base(color.x / 255.f, color.y / 255.f, color.z / 255.f);
    out.reinit(nv, RVVector3f());
    for (int i = 0; i < nv && i < normals.size(); i++) {
        const float a = std::fabs(view.getCosAngle(m_vertices[i], normals[i]));
        // Brightness rises linearly from 1 - darkness at a = 0 to 1 at the threshold, so there is
        // no jump where it is reached. With threshold 0.5 and darkness 0.4, a = 0 gives 0.6, a =
        // 0.25 gives 0.8 and a = 0.5 gives 1.
        const float factor = a >= threshold ? 1.f : darkness / threshold * a + (1.f - darkness);
        out[i] = base * factor;
    }
}

bool RVMesh3D::symmetrizeFromCache() {
    const RVMesh3DSymmetryCache& sym = getSymmetryCache(true);
    if (!sym.hasSymmetryPlane())
        return false;
    const RVArray<int>& pairs = sym.getSymPointsInd();
    const RVMatrix4f& proj = sym.getProjMat();
    const RVMatrix4f& mirror = sym.getSymMat();
    const int nv = getNumVertices();
    // A point whose partner is out of range is left where it is, whatever its type.
    for (int i = 0; i < nv && i < pairs.size(); i++) {
        const int j = pairs[i];
        if (j < 0 || j >= nv)
            continue;
        const int type = sym.getPointType(i);
        if (type == 2) {
            m_vertices[i] = proj * m_vertices[i];
        } else if (type == 1) {
            // Point i decides the pair: j takes its mirror image, and i is then recomputed from j,
            // so both come from the same matrix.
            m_vertices[j] = mirror * m_vertices[i];
            m_vertices[i] = mirror * m_vertices[j];
        }
    }
    // The pairs and matrices above are references into the symmetry cache, so clearing has to wait
    // until the loop is done.
    clearAllCaches();
    return buildAllCaches();
}

// Works on the original faces, not the triangles, and starts from the pairs the symmetry cache
// already has. Without original faces both outputs stay untouched.
void RVMesh3D::extendSymmetryByTopology(RVArray<int>& mirror, RVBoolArray& upRegion) const {
    if (m_originalMeshData->m_originalIndices.empty())
        return;
    const RVMesh3DSymmetryCache& sym = getSymmetryCache(true);
    KSymmetryAlgo algo;
    algo.m_vertices = m_vertices;
    algo.m_faces = m_originalMeshData->m_originalIndices;
    algo.m_symPointsInd = sym.getSymPointsInd();
    algo.m_pointInUpRegion = sym.getPointInUpRegion();
    algo.buildTopoSymmetry();
    mirror.swap(algo.m_topoSymPointsInd);
    upRegion.swap(algo.m_pointInUpRegion);
}

void RVMesh3D::selfExtendSymmetryByTopology() {
    RVArray<int> mirror;
    RVBoolArray upRegion;
    extendSymmetryByTopology(mirror, upRegion);
    // An empty mirror means there was nothing to extend, and the cache keeps its current mode and
    // pairs.
    if (mirror.empty())
        return;
    m_symmetryCache.setUserMode(RVMesh3DSymmetryCache::SymmetryModeUserPoints);
    m_symmetryCache.setUserSymPointsDef(mirror, upRegion);
}
