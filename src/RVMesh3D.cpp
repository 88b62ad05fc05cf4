/*
 * Holds the mesh's lifetime, copy and exchange code and hands out the data derived from its
 * arrays. The getters build a cache when it is first needed and keep it in a mutable member, so a
 * const read can write; the clear functions empty the caches after an edit and the next getter
 * call fills them again. The UV layer keeps a link to its mesh, so copies and swaps restore that
 * link and then drop colour pointers that lead into the other mesh's data layers.
 */
#include "RVMesh3D.h"

#include "RVMesh3DOriginalMeshData.h"
#include "scene/RVMesh3DAttachedDatas.h"

namespace {

// The cache, built first when it is out of date.
template <class Cache> const Cache& s_upToDate(Cache& cache, const RVMesh3D& mesh) {
    // The result of build() is not passed on: after a failed build the caller gets the cache as
    // the build left it, so code that indexes the arrays compares sizes first, as the centres
    // build does with the corner edges.
    if (!cache.isValid())
        cache.build(mesh);
    return cache;
}

} // namespace

// The UV layer and both containers receive this mesh's address, so contents move between meshes
// through copy() or swap() and not by relocating the object.
RVMesh3D::RVMesh3D()
    : m_attachedDatas(nullptr), m_originalMeshData(nullptr), m_spareInts(1, 0), m_cornerColorsPtr(nullptr),
      m_vertexColorsPtr(nullptr), m_triangleColorsPtr(nullptr) {
    m_UVs.setMesh(this);
    m_attachedDatas = new RVMesh3DAttachedDatas(this);
    m_originalMeshData = new RVMesh3DOriginalMeshData(this);
}

// The default constructor runs first because copy() dereferences both containers, which must exist
// by then.
RVMesh3D::RVMesh3D(const RVMesh3D& other) : RVMesh3D() {
    copy(other);
}

RVMesh3D::~RVMesh3D() {
    // Members are destroyed after this body, so the UV layer outlives both containers; its link to
    // the mesh is cut before they go.
    m_UVs.setMesh(nullptr);
    delete m_attachedDatas;
    delete m_originalMeshData;
}

RVMesh3D& RVMesh3D::operator=(const RVMesh3D& other) {
    copy(other);
    return *this;
}

// The colour arrays of a data-layer container belong to its mesh: a pointer into another mesh's
// container would dangle once that mesh goes, so copies and swaps drop such pointers.
static bool s_pointsInto(const RVArray<RVVector3f>* p, const RVMesh3DAttachedDatas* d) {
    // Addresses are compared with the four colour arrays of the container. A null pointer or an
    // array held elsewhere gives false and so stays in use.
    return p != nullptr && d != nullptr &&
           (p == &d->m_cornerColors || p == &d->m_vertexColors || p == &d->m_triangleColors || p == &d->m_uvsColors);
}

// Covers the mesh's three pointers and the two in the UV layer, so it has to run after all of them
// have taken their new values.
void RVMesh3D::dropColorPointersInto(const RVMesh3D& other) {
    const RVMesh3DAttachedDatas* d = other.m_attachedDatas;
    if (s_pointsInto(m_cornerColorsPtr, d))
        m_cornerColorsPtr = nullptr;
    if (s_pointsInto(m_vertexColorsPtr, d))
        m_vertexColorsPtr = nullptr;
    if (s_pointsInto(m_triangleColorsPtr, d))
        m_triangleColorsPtr = nullptr;
    if (s_pointsInto(m_UVs.m_UVColorsPtr, d))
        m_UVs.m_UVColorsPtr = nullptr;
    if (s_pointsInto(m_UVs.m_triangleUVColorsPtr, d))
        m_UVs.m_triangleUVColorsPtr = nullptr;
}

void RVMesh3D::copy(const RVMesh3D& other) {
    if (&other == this)
        return;
    m_vertices = other.m_vertices;
    m_triangles = other.m_triangles;
    m_spareInts = other.m_spareInts;
    // The pointers are copied, not the colours: an array held outside both meshes is shared
    // afterwards and must outlive its use by either.
    m_cornerColorsPtr = other.m_cornerColorsPtr;
    m_vertexColorsPtr = other.m_vertexColorsPtr;
    m_triangleColorsPtr = other.m_triangleColorsPtr;
    m_attachedDatas->copy(*other.m_attachedDatas);
    m_originalMeshData->copy(*other.m_originalMeshData);
    m_UVs = other.m_UVs;
    // Set after the assignment, so that the layer refers to this mesh whatever the assignment did
    // to the link.
    m_UVs.setMesh(this);
    dropColorPointersInto(other);
    m_topoCache.copy(other.m_topoCache);
    m_treeCache.copy(other.m_treeCache);
    // The copied pairs describe this mesh's new vertices only when they were valid at the source.
    const bool symmetryValid = m_symmetryCache.isValid() && other.m_symmetryCache.isValid();
    // Validity was read above because this call overwrites the state it depends on.
    m_symmetryCache.copy(other.m_symmetryCache, false);
    m_symmetryCache.m_mesh = symmetryValid ? this : nullptr;
    m_normalsCache.copy(other.m_normalsCache);
    m_centersCache.copy(other.m_centersCache);
    // The curvature cache is not copied; what it held described the old geometry.
    m_curvatureCache.clear();
}

void RVMesh3D::swap(RVMesh3D& other) {
    if (&other == this)
        return;
    m_vertices.swap(other.m_vertices);
    m_triangles.swap(other.m_triangles);
    m_originalMeshData->swap(*other.m_originalMeshData);
    m_spareInts.swap(other.m_spareInts);
    std::swap(m_cornerColorsPtr, other.m_cornerColorsPtr);
    std::swap(m_vertexColorsPtr, other.m_vertexColorsPtr);
    std::swap(m_triangleColorsPtr, other.m_triangleColorsPtr);
    m_UVs.swap(other.m_UVs);
    m_UVs.setMesh(this);
    other.m_UVs.setMesh(&other);
    // Each mesh now holds pointers that came from the other, while the data layers stayed behind.
    // If A showed its own m_vertexColors, B has received that address and must drop it, hence one
    // call in each direction.
    dropColorPointersInto(other);
    other.dropColorPointersInto(*this);
    m_topoCache.swap(other.m_topoCache);
    m_treeCache.swap(other.m_treeCache);
    // Both flags are taken before the exchange; afterwards each cache would answer for the other
    // mesh's content.
    const bool mineValid = m_symmetryCache.isValid(), otherValid = other.m_symmetryCache.isValid();
    m_symmetryCache.swap(other.m_symmetryCache, false);
    m_symmetryCache.m_mesh = (mineValid && otherValid) ? this : nullptr;
    other.m_symmetryCache.m_mesh = (mineValid && otherValid) ? &other : nullptr;
    m_normalsCache.swap(other.m_normalsCache);
    m_centersCache.swap(other.m_centersCache);
    // Each mesh keeps its curvature cache, which no longer matches the geometry it now holds.
    m_curvatureCache.clear();
    other.m_curvatureCache.clear();
}

// The containers are emptied, not deleted, so they remain non-null. The mesh's three colour
// pointers keep their values.
void RVMesh3D::clear() {
    m_vertices.clear();
    m_triangles.clear();
    m_spareInts.reinit(1, 0);
    clearAllCaches();
    m_UVs.clear();
    m_originalMeshData->clear();
    m_attachedDatas->clear();
}

// The colour pointers come along too, under the same dropping rule as in copy(). Passing the mesh
// itself leaves the arrays alone but still clears the caches.
void RVMesh3D::copyGeometryPart(const RVMesh3D& other) {
    if (&other != this) {
        m_vertices = other.m_vertices;
        m_triangles = other.m_triangles;
        m_spareInts = other.m_spareInts;
        m_cornerColorsPtr = other.m_cornerColorsPtr;
        m_vertexColorsPtr = other.m_vertexColorsPtr;
        m_triangleColorsPtr = other.m_triangleColorsPtr;
        dropColorPointersInto(other);
        m_originalMeshData->copy(*other.m_originalMeshData);
    }
    clearAllCaches();
}

int RVMesh3D::getNumOriginalVertices() const {
    const int n = m_originalMeshData->m_numOriginalVertices;
    // A negative record means that no count was stored; 0 is a real count and is returned as it
    // is.
    return n >= 0 ? n : m_vertices.size();
}

bool RVMesh3D::areTriangleIndicesInRange() const {
    const int n = m_triangles.size(), nv = m_vertices.size();
    if (n % 3 != 0)
        return false;
    // The unsigned comparison tests both ends at once: -1 becomes 4294967295, which is above any
    // vertex count. An empty triangle array passes.
    for (int c = 0; c < n; c++)
        if (unsigned(m_triangles[c]) >= unsigned(nv))
            return false;
    return true;
}

// With build false the cache is returned as it stands, possibly empty, and the caller has to test
// isValid().
const RVMesh3DTopoCache& RVMesh3D::getTopoCache(bool build) const {
    return build ? s_upToDate(m_topoCache, *this) : m_topoCache;
}

const RVMesh3DTreeCache& RVMesh3D::getTreeCache(bool build) const {
    return build ? s_upToDate(m_treeCache, *this) : m_treeCache;
}

// Does not use the common helper, because buildSymmetryCache() has to set the tolerance before it
// builds.
const RVMesh3DSymmetryCache& RVMesh3D::getSymmetryCache(bool build) const {
    if (build && !m_symmetryCache.isValid())
        buildSymmetryCache();
    return m_symmetryCache;
}

// The reference leads into the cache itself, so its content lasts only until the caches are next
// cleared or rebuilt.
const RVArray<int>& RVMesh3D::getEdges() const {
    return getTopoCache(true).m_edges;
}
const RVArray<int>& RVMesh3D::getTrianglesAsEdges() const {
    return getTopoCache(true).m_cornerEdges;
}
const RVArrayByBlocs<int>& RVMesh3D::getTrianglesAdjacentToEdges() const {
    return getTopoCache(true).m_edgeCorners;
}
const RVArrayByBlocs<int>& RVMesh3D::getEdgesAdjacentToVertices() const {
    return getTopoCache(true).m_vertexEdges;
}
const RVArrayByBlocs<int>& RVMesh3D::getTrianglesAdjacentToVertices() const {
    return getTopoCache(true).m_vertexCorners;
}

const RVArray<RVVector3f>& RVMesh3D::getTriangleNormals() const {
    return s_upToDate(m_normalsCache, *this).m_triangleNormals;
}

const RVArray<RVVector3f>& RVMesh3D::getEdgeNormals() const {
    return s_upToDate(m_normalsCache, *this).m_edgeNormals;
}

const RVArray<RVVector3f>& RVMesh3D::getVertexNormals() const {
    return s_upToDate(m_normalsCache, *this).m_vertexNormals;
}

const RVArray<RVVector3f>& RVMesh3D::getTriangleCenters() const {
    return s_upToDate(m_centersCache, *this).m_triangleCenters;
}

const RVArray<float>& RVMesh3D::getEdgeLengths() const {
    return s_upToDate(m_centersCache, *this).m_edgeLengths;
}

// The box is kept by the tree cache, so the first request after a clear pays for building the
// tree.
const BBox& RVMesh3D::getBBox() const {
    return getTreeCache(true).getBBox();
}

// The build functions work without asking isValid(), unlike the getters.
bool RVMesh3D::buildTopoCache() const {
    return m_topoCache.build(*this);
}
bool RVMesh3D::buildTreeCache() const {
    return m_treeCache.build(*this);
}
bool RVMesh3D::buildNormalsCache() const {
    return m_normalsCache.build(*this);
}
bool RVMesh3D::buildCentersCache() const {
    return m_centersCache.build(*this);
}
bool RVMesh3D::buildCurvatureCache() const {
    return m_curvatureCache.build(*this);
}

bool RVMesh3D::buildSymmetryCache() const {
    m_symmetryCache.clear();
    m_symmetryCache.setToleranceFromBBox(*this, 0.001f);
    return m_symmetryCache.build(*this);
}

// Topology comes first because the centres are computed from its edges. Only the symmetry result
// is returned, and the curvature cache is left to its own call.
bool RVMesh3D::buildAllCaches() const {
    buildTopoCache();
    buildCentersCache();
    buildNormalsCache();
    buildTreeCache();
    return buildSymmetryCache();
}

void RVMesh3D::clearAllCaches() {
    m_topoCache.clear();
    m_centersCache.clear();
    m_normalsCache.clear();
    m_treeCache.clear();
    m_curvatureCache.clear();
    m_symmetryCache.clear();
    m_UVs.clearAllCaches();
}

// Differs from clearAllCaches() in the symmetry cache alone, which gives up just the parts that
// depend on edges and triangles.
void RVMesh3D::clearAllCaches_TrianglesModifOnly() {
    m_topoCache.clear();
    m_centersCache.clear();
    m_normalsCache.clear();
    m_treeCache.clear();
    m_curvatureCache.clear();
    m_symmetryCache.clearEdgeAndFaceSubCaches();
    m_UVs.clearAllCaches();
}

void RVMesh3D::destroyAllCaches() {
    destroyAllCachesExceptSymmetryCache();
    m_symmetryCache.releaseMemory();
}

void RVMesh3D::destroyAllCachesExceptSymmetryCache() {
    m_topoCache.releaseMemory();
    m_centersCache.releaseMemory();
    m_normalsCache.releaseMemory();
    m_treeCache.releaseMemory();
    m_curvatureCache.releaseMemory();
    m_UVs.destroyAllCaches();
}

// This setter and the two below store the address only, so the caller keeps the array alive; null
// removes the colours. Returning the mesh allows calls to be chained.
RVMesh3D& RVMesh3D::setCornerColorsPtr(RVArray<RVVector3f>* colors) {
    m_cornerColorsPtr = colors;
    return *this;
}

RVMesh3D& RVMesh3D::setVertexColorsPtr(RVArray<RVVector3f>* colors) {
    m_vertexColorsPtr = colors;
    return *this;
}

RVMesh3D& RVMesh3D::setTriangleColorsPtr(RVArray<RVVector3f>* colors) {
    m_triangleColorsPtr = colors;
    return *this;
}
