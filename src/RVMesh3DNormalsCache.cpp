/*
 * Computes the normals in one pass over the triangles: a triangle's normal is found once, stored,
 * and added to running sums for its three vertices and three edges, which are normalised
 * afterwards. The validity test looks at the triangle array alone, so the three arrays have to be
 * filled and emptied together.
 */
#include "RVMesh3DNormalsCache.h"

#include "RVMesh3D.h"
#include "RVVector.h"

RVMesh3DNormalsCache& RVMesh3DNormalsCache::operator=(const RVMesh3DNormalsCache& other) {
    copy(other);
    return *this;
}

bool RVMesh3DNormalsCache::isValid() const {
    return !m_triangleNormals.empty();
}

void RVMesh3DNormalsCache::clear() {
    m_triangleNormals.clear();
    m_edgeNormals.clear();
    m_vertexNormals.clear();
}

void RVMesh3DNormalsCache::releaseMemory() {
    m_triangleNormals.destroy();
    m_edgeNormals.destroy();
    m_vertexNormals.destroy();
}

void RVMesh3DNormalsCache::copy(const RVMesh3DNormalsCache& other) {
    if (&other == this)
        return;
    m_triangleNormals = other.m_triangleNormals;
    m_edgeNormals = other.m_edgeNormals;
    m_vertexNormals = other.m_vertexNormals;
}

void RVMesh3DNormalsCache::swap(RVMesh3DNormalsCache& other) {
    m_triangleNormals.swap(other.m_triangleNormals);
    m_edgeNormals.swap(other.m_edgeNormals);
    m_vertexNormals.swap(other.m_vertexNormals);
}

static RVVector3f s_toFloat(const RVVector3d& v) {
    return RVVector3f(float(v.x), float(v.y), float(v.z));
}

bool RVMesh3DNormalsCache::build(const RVMesh3D& mesh) {
    clear();
    const RVArray<int>& edges = mesh.getEdges();
    const RVArray<int>& cornerEdges = mesh.getTrianglesAsEdges();
    const RVArray<int>& tris = mesh.m_triangles;
    const RVArray<RVVector3f>& pos = mesh.m_vertices;
    const int nt = tris.size() / 3;
    // Corner edges are read with the same index 3t + k as the triangles, so both arrays must have
    // the same length. A mesh without triangles reads none and passes.
    if (nt > 0 && cornerEdges.size() != tris.size())
        return false;
    const int nv = pos.size(), ne = edges.size() / 2;
    const RVVector3d zero(0.0, 0.0, 0.0);
    // The sums stay in double and are rounded to float only when stored, which limits the rounding
    // error around a vertex with many triangles.
    RVArray<RVVector3d> vertexSums(nv, zero), edgeSums(ne, zero);
    m_triangleNormals.reinit(nt, RVVector3f(0.f, 0.f, 0.f));
    for (int t = 0; t < nt; t++) {
        const int a = tris[3 * t], b = tris[3 * t + 1], c = tris[3 * t + 2];
        const RVVector3d pa(pos[a]), pb(pos[b]), pc(pos[c]);
        const RVVector3d u(pb.x - pa.x, pb.y - pa.y, pb.z - pa.z);
        const RVVector3d w(pc.x - pb.x, pc.y - pb.y, pc.z - pb.z);
        // The cross product of two successive sides follows the corner order: (0,0,0), (1,0,0),
        // (1,1,0) give u = (1,0,0), w = (0,1,0) and n = (0,0,1).
        RVVector3d n(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
        // Normalising before the sums keeps a large triangle from outweighing a small one.
        n.normalize();
        m_triangleNormals[t] = s_toFloat(n);
        for (int k = 0; k < 3; k++) {
            RVVector3d& sv = vertexSums[tris[3 * t + k]];
            sv.x += n.x, sv.y += n.y, sv.z += n.z;
            RVVector3d& se = edgeSums[cornerEdges[3 * t + k]];
            se.x += n.x, se.y += n.y, se.z += n.z;
        }
    }
    m_vertexNormals.reinit(nv, RVVector3f(0.f, 0.f, 0.f));
    for (int v = 0; v < nv; v++) {
        vertexSums[v].normalize();
        m_vertexNormals[v] = s_toFloat(vertexSums[v]);
    }
    m_edgeNormals.reinit(ne, RVVector3f(0.f, 0.f, 0.f));
    for (int e = 0; e < ne; e++) {
        edgeSums[e].normalize();
        m_edgeNormals[e] = s_toFloat(edgeSums[e]);
    }
    return true;
}
