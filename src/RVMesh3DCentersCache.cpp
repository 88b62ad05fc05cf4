/*
 * Computes triangle centres, edge centres and edge lengths in one pass over the mesh, with edges
 * numbered as in the topology cache. build() asks the mesh for its edges, which builds the
 * topology if needed, and stops before reading positions if that did not succeed.
 */
#include "RVMesh3DCentersCache.h"

#include "RVMesh3D.h"

#include <cmath>

RVMesh3DCentersCache& RVMesh3DCentersCache::operator=(const RVMesh3DCentersCache& other) {
    copy(other);
    return *this;
}

bool RVMesh3DCentersCache::isValid() const {
    // Only triangle centres count, so a mesh without triangles stays invalid and is built again at
    // each request.
    return !m_triangleCenters.empty();
}

void RVMesh3DCentersCache::clear() {
    m_triangleCenters.clear();
    m_edgeCenters.clear();
    m_edgeLengths.clear();
}

void RVMesh3DCentersCache::releaseMemory() {
    m_triangleCenters.destroy();
    m_edgeCenters.destroy();
    m_edgeLengths.destroy();
}

void RVMesh3DCentersCache::copy(const RVMesh3DCentersCache& other) {
    if (&other == this)
        return;
    m_triangleCenters = other.m_triangleCenters;
    m_edgeCenters = other.m_edgeCenters;
    m_edgeLengths = other.m_edgeLengths;
}

void RVMesh3DCentersCache::swap(RVMesh3DCentersCache& other) {
    m_triangleCenters.swap(other.m_triangleCenters);
    m_edgeCenters.swap(other.m_edgeCenters);
    m_edgeLengths.swap(other.m_edgeLengths);
}

bool RVMesh3DCentersCache::build(const RVMesh3D& mesh) {
    clear();
    const RVArray<int>& edges = mesh.getEdges();
    const RVArray<int>& tris = mesh.m_triangles;
    const RVArray<RVVector3f>& pos = mesh.m_vertices;
    const int nt = tris.size() / 3;
    // A usable topology has one edge entry per corner; a differing size means its build failed,
    // and the indices must not be used.
    if (nt > 0 && mesh.getTrianglesAsEdges().size() != tris.size())
        return false;
    m_triangleCenters.reserve(size_t(nt));
    for (int t = 0; t < nt; t++) {
        const RVVector3f &a = pos[tris[3 * t]], &b = pos[tris[3 * t + 1]], &c = pos[tris[3 * t + 2]];
        // Summing in double rounds once and cannot overflow: 3e38 + 3e38 is already too large for
        // a float.
        m_triangleCenters.push_back(RVVector3f(float((double(a.x) + double(b.x) + double(c.x)) / 3.0),
                                               float((double(a.y) + double(b.y) + double(c.y)) / 3.0),
                                               float((double(a.z) + double(b.z) + double(c.z)) / 3.0)));
    }
    const int ne = edges.size() / 2;
    m_edgeCenters.reserve(size_t(ne));
    m_edgeLengths.reserve(size_t(ne));
    for (int e = 0; e < ne; e++) {
        // Edge e joins entries 2e and 2e + 1, so edge 3 reads entries 6 and 7.
        const RVVector3f &a = pos[edges[2 * e]], &b = pos[edges[2 * e + 1]];
        m_edgeCenters.push_back(RVVector3f(float((double(a.x) + double(b.x)) / 2.0),
                                           float((double(a.y) + double(b.y)) / 2.0),
                                           float((double(a.z) + double(b.z)) / 2.0)));
        // Offsets of 3, 4 and 0 give a length of 5.
        const double dx = double(a.x) - double(b.x), dy = double(a.y) - double(b.y), dz = double(a.z) - double(b.z);
        m_edgeLengths.push_back(float(std::sqrt(dx * dx + dy * dy + dz * dz)));
    }
    return true;
}
