/*
 * Pairs a mesh's vertices through a mirror plane, then derives edge and triangle pairs from the
 * vertex pairs when they are asked for. The plane comes either from a search over the axes or from
 * the caller; both ways record the mesh first and drop the edge and triangle maps. Three flags
 * tell which maps are current, and the getters go through the update methods, which bring the
 * vertex pairs up to date before anything built on them. The mesh is held by a plain pointer that
 * is not owned, so it must stay alive while the cache refers to it.
 */
#include "RVMesh3DSymmetryCache.h"

#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"
#include "tools/OltTests/KSymmetryAlgo.h"

#include <utility>

namespace {

// Forgets the build, keeping pairs (and a plane) the user gave; release also gives the memory back.
void s_reset(RVMesh3DSymmetryCache& c, bool release) {
    // A null mesh is what makes isValid false; the update methods then refuse to compute missing
    // maps.
    c.m_mesh = nullptr;
    c.m_symmetryRatio = 0.f;
    c.m_axisRatios[0] = c.m_axisRatios[1] = c.m_axisRatios[2] = -1.f;
    if (release)
        c.destroyEdgeAndFaceSubCaches();
    else
        c.clearEdgeAndFaceSubCaches();
    // In this mode the plane, the pairs, the up flags and m_pointsCacheValid all survive, so the
    // user's pairs are not recomputed from a plane.
    if (c.m_userMode == RVMesh3DSymmetryCache::SymmetryModeUserPoints)
        return;
    // A user plane survives, but the pairs below are dropped in this mode too, since they depend
    // on the mesh as well as on the plane.
    if (c.m_userMode != RVMesh3DSymmetryCache::SymmetryModeUserPlane) {
        c.m_symmetryPlaneAxis = RVVector3f(0.f, 0.f, 0.f);
        c.m_symmetryPlaneCenter = RVVector3f(0.f, 0.f, 0.f);
    }
    if (release) {
        c.m_symPointsInd.destroy();
        c.m_pointInUpRegion.clearArray();
    } else {
        c.m_symPointsInd.clear();
        c.m_pointInUpRegion.clearAll();
    }
    c.m_pointsCacheValid = false;
}

} // namespace

RVMesh3DSymmetryCache::RVMesh3DSymmetryCache()
    : m_userMode(SymmetryModeAuto), m_tolerance(0.005f), m_topologicalSymmetryMode(true),
      m_symmetryPlaneAxis(0.f, 0.f, 0.f), m_symmetryPlaneCenter(0.f, 0.f, 0.f),
      m_symmetryRatio(0.f), m_axisRatios{-1.f, -1.f, -1.f}, m_mesh(nullptr), m_pointsCacheValid(false),
      m_edgesCacheValid(false), m_facesCacheValid(false) {
    // The members must be initialised before this call, because s_reset reads m_userMode to decide
    // what to keep.
    clear();
}

// Delegating to the default constructor gives the two mode members their defaults, which copy does
// not set. The new cache refers to the same mesh as the source.
RVMesh3DSymmetryCache::RVMesh3DSymmetryCache(const RVMesh3DSymmetryCache& other) : RVMesh3DSymmetryCache() {
    copy(other, true);
}

RVMesh3DSymmetryCache& RVMesh3DSymmetryCache::operator=(const RVMesh3DSymmetryCache& other) {
    // The target keeps its own mesh pointer: a cache embedded in one mesh must not start referring
    // to the mesh of the source. If that pointer was null, the target stays invalid after the
    // assignment.
    copy(other, false);
    return *this;
}

RVMesh3DSymmetryCache::~RVMesh3DSymmetryCache() {}

bool RVMesh3DSymmetryCache::isValid() const {
    return m_mesh != nullptr;
}

void RVMesh3DSymmetryCache::clear() {
    s_reset(*this, false);
}

void RVMesh3DSymmetryCache::releaseMemory() {
    s_reset(*this, true);
}

void RVMesh3DSymmetryCache::clearEdgeAndFaceSubCaches() {
    m_symEdgesInd.clear();
    m_symFacesInd.clear();
    m_edgesCacheValid = false;
    m_facesCacheValid = false;
}

void RVMesh3DSymmetryCache::destroyEdgeAndFaceSubCaches() {
    m_symEdgesInd.destroy();
    m_symFacesInd.destroy();
    m_edgesCacheValid = false;
    m_facesCacheValid = false;
}

bool RVMesh3DSymmetryCache::build(const RVMesh3D& mesh) {
    // Set before the search, which takes no mesh argument and works on the cache's own state.
    m_mesh = &mesh;
    // Maps derived from earlier pairs would describe another pairing.
    clearEdgeAndFaceSubCaches();
    RVVector3f centre(0.f, 0.f, 0.f);
    int axisType = -1;
    if (computeBestSymmetryPlane(axisType, centre, m_symmetryRatio, m_axisRatios, m_symPointsInd, m_pointInUpRegion)) {
        // Set before extendByTopology, whose call to updatePointsCache would otherwise compute the
        // pairs a second time.
        m_pointsCacheValid = true;
        m_symmetryPlaneAxis = RVVector3f::m_axis[axisType];
        m_symmetryPlaneCenter = centre;
        m_symmetryPlane.setFromNormalPoint(m_symmetryPlaneAxis, m_symmetryPlaneCenter);
        computeMatrices(m_projMat, m_symMat, m_symmetryPlaneAxis, m_symmetryPlaneCenter);
        if (m_topologicalSymmetryMode)
            extendByTopology();
    } else {
        m_symmetryRatio = 0.f;
        // Having no symmetry is a result too: marking the empty pairs as current stops the getters
        // from trying again, and m_mesh stays set, so the cache is valid while hasSymmetry is
        // false.
        m_pointsCacheValid = true;
        m_symPointsInd.clear();
        m_pointInUpRegion.clearArray();
        m_symmetryPlaneAxis = RVVector3f(0.f, 0.f, 0.f);
        m_symmetryPlaneCenter = RVVector3f(0.f, 0.f, 0.f);
    }
    return true;
}

void RVMesh3DSymmetryCache::copy(const RVMesh3DSymmetryCache& other, bool withMesh) {
    if (&other == this)
        return;
    m_tolerance = other.m_tolerance;
    m_symmetryPlaneAxis = other.m_symmetryPlaneAxis;
    m_symmetryPlaneCenter = other.m_symmetryPlaneCenter;
    m_symMat = other.m_symMat;
    m_projMat = other.m_projMat;
    m_symmetryPlane = other.m_symmetryPlane;
    m_symPointsInd = other.m_symPointsInd;
    m_pointInUpRegion = other.m_pointInUpRegion;
    m_symmetryRatio = other.m_symmetryRatio;
    for (int k = 0; k < 3; k++)
        m_axisRatios[k] = other.m_axisRatios[k];
    m_pointsCacheValid = other.m_pointsCacheValid;
    // The maps travel with their flags. When the mesh pointer is not copied, their indices fit the
    // target only if its mesh numbers vertices, edges and triangles as the source does.
    m_symEdgesInd = other.m_symEdgesInd;
    m_symFacesInd = other.m_symFacesInd;
    m_edgesCacheValid = other.m_edgesCacheValid;
    m_facesCacheValid = other.m_facesCacheValid;
    if (withMesh)
        m_mesh = other.m_mesh;
}

void RVMesh3DSymmetryCache::swap(RVMesh3DSymmetryCache& other, bool withMesh) {
    if (&other == this)
        return;
    std::swap(m_symmetryPlaneAxis, other.m_symmetryPlaneAxis);
    std::swap(m_symmetryPlaneCenter, other.m_symmetryPlaneCenter);
    std::swap(m_tolerance, other.m_tolerance);
    m_symMat.swap(other.m_symMat);
    m_projMat.swap(other.m_projMat);
    std::swap(m_symmetryPlane, other.m_symmetryPlane);
    m_symPointsInd.swap(other.m_symPointsInd);
    m_pointInUpRegion.swap(other.m_pointInUpRegion);
    std::swap(m_symmetryRatio, other.m_symmetryRatio);
    for (int k = 0; k < 3; k++)
        std::swap(m_axisRatios[k], other.m_axisRatios[k]);
    std::swap(m_pointsCacheValid, other.m_pointsCacheValid);
    if (withMesh)
        std::swap(m_mesh, other.m_mesh);
}

RVMesh3DSymmetryCache& RVMesh3DSymmetryCache::setUserMode(int mode) {
    // Changes no pairs or plane by itself. s_reset reads the mode, so it has to be set before a
    // clear that should keep the user's data.
    m_userMode = mode;
    return *this;
}

RVMesh3DSymmetryCache& RVMesh3DSymmetryCache::setTopologicalSymmetryMode(bool on) {
    m_topologicalSymmetryMode = on;
    return *this;
}

RVMesh3DSymmetryCache& RVMesh3DSymmetryCache::setTolerance(float tolerance) {
    m_tolerance = tolerance;
    return *this;
}

RVMesh3DSymmetryCache& RVMesh3DSymmetryCache::setToleranceFromBBox(const RVMesh3D& mesh, float factor) {
    // A diameter of 200 and a factor of 0.001 give 0.2. The floor below keeps the tolerance
    // positive when the box has no extent or the factor is negative; a NaN passes through, since
    // its comparison is false.
    m_tolerance = factor * mesh.getBBox().getDiameter();
    if (m_tolerance < 1e-19f)
        m_tolerance = 1e-19f;
    return *this;
}

void RVMesh3DSymmetryCache::setUserPlaneDef(const RVVector3f& centre, int axisType) {
    // Only the definition is stored; pairs, matrices and validity flags stay as they were until a
    // build or an update recomputes them.
    m_symmetryPlaneCenter = centre;
    if (axisType >= 0 && axisType <= 2)
        m_symmetryPlaneAxis = RVVector3f::m_axis[axisType];
}

void RVMesh3DSymmetryCache::setUserSymPointsDef(RVArray<int>& pairs, RVBoolArray& upFlags) {
    m_symPointsInd.swap(pairs);
    m_pointInUpRegion.swap(upFlags);
}

bool RVMesh3DSymmetryCache::hasSymmetryPlane() const {
    // Comparing with exact zeros is enough, because the code that removes a plane writes literal
    // zeros.
    return m_symmetryPlaneAxis.x != 0.f || m_symmetryPlaneAxis.y != 0.f || m_symmetryPlaneAxis.z != 0.f;
}

int RVMesh3DSymmetryCache::computePlaneType(const RVVector3f& axis) {
    // The match is exact, so a reversed axis such as (-1, 0, 0) gives -1, although it describes
    // the same plane as (1, 0, 0).
    for (int k = 0; k < 3; k++)
        if (axis == RVVector3f::m_axis[k])
            return k;
    return -1;
}

// The lazily built members are caches of the object: owners hold the cache as a mutable member, so
// the const getters may bring them up to date.
const RVArray<int>& RVMesh3DSymmetryCache::getSymPointsInd() const {
    updatePointsCache();
    return m_symPointsInd;
}

const RVBoolArray& RVMesh3DSymmetryCache::getPointInUpRegion() const {
    updatePointsCache();
    return m_pointInUpRegion;
}

const RVArray<int>& RVMesh3DSymmetryCache::getSymEdgesInd() const {
    updateEdgesCache();
    return m_symEdgesInd;
}

const RVArray<int>& RVMesh3DSymmetryCache::getSymFacesInd() const {
    updateFacesCache();
    return m_symFacesInd;
}

int RVMesh3DSymmetryCache::getPointType(int i) const {
    updatePointsCache();
    return getPointType(i, m_symPointsInd, m_pointInUpRegion);
}

bool RVMesh3DSymmetryCache::getPointRegion(int i) const {
    updatePointsCache();
    return m_pointInUpRegion.get(i);
}

int RVMesh3DSymmetryCache::getEdgeRegion(int) const {
    updatePointsCache();
    return -1;
}

int RVMesh3DSymmetryCache::getFaceRegion(int) const {
    updatePointsCache();
    return -1;
}

// False means only that there is no mesh. A plane that yields no pairs still returns true, with
// empty arrays, so callers must be ready for vertices without an entry.
bool RVMesh3DSymmetryCache::updatePointsCache() {
    if (m_mesh == nullptr)
        return false;
    if (!m_pointsCacheValid) {
        if (!computeWithSymmetryPlane_Vec(m_symmetryRatio, m_symPointsInd, m_pointInUpRegion, m_symmetryPlaneAxis,
                                          m_symmetryPlaneCenter)) {
            m_symmetryRatio = 0.f;
            m_symPointsInd.clear();
            m_pointInUpRegion.clearArray();
        }
        // Also set after a failed computation, so the work is not repeated at each getter call.
        m_pointsCacheValid = true;
    }
    return true;
}

bool RVMesh3DSymmetryCache::updatePointsCache() const {
    // Despite const, this may write to the members. That is defined only while the object itself
    // is not const, as with a mutable member, and threads sharing the cache need it brought up to
    // date beforehand.
    return const_cast<RVMesh3DSymmetryCache*>(this)->updatePointsCache();
}

// The mirror of vertex v, or -1 when the pairs hold none for it or name a vertex the topology lacks:
// the pairs of a mesh without symmetry are empty, and user pairs are not trusted to fit the mesh.
static int s_mirrorVertex(int v, const RVArray<int>& pairs, int numVertices) {
    if (v < 0 || v >= pairs.size())
        return -1;
    // With pairs {1, 0, 7} and 3 vertices, vertex 0 gives 1, while vertex 2 gives -1 because 7 is
    // out of range.
    const int m = pairs[v];
    return (m >= 0 && m < numVertices) ? m : -1;
}

bool RVMesh3DSymmetryCache::updateEdgesCache() {
    if (m_edgesCacheValid)
        return true;
    // The pairs must be current before the loop reads them. Leaving here or at the topology test
    // keeps the flag unset, so a later call tries again.
    if (!updatePointsCache())
        return false;
    const RVMesh3DTopoCache& topo = m_mesh->getTopoCache(true);
    if (!topo.isValid())
        return false;
    const int ne = topo.getNumEdges(), nv = topo.getNumVertices();
    const RVArray<int>& edges = topo.m_edges;
    // Here -1 means not paired yet during the loop and no mirror once it has ended.
    m_symEdgesInd.reinit(ne, -1);
    for (int e = 0; e < ne; e++) {
        if (m_symEdgesInd[e] != -1)
            continue;
        // With pairs {2, 3, 0, 1}, edge (0, 1) looks for the edge joining 2 and 3. Equal mirrors
        // are rejected below because they span no edge.
        const int a = s_mirrorVertex(edges[2 * e], m_symPointsInd, nv);
        const int b = s_mirrorVertex(edges[2 * e + 1], m_symPointsInd, nv);
        if (a < 0 || b < 0 || a == b)
            continue;
        const int m = topo.findCommonEdgeFrom2Points(a, b);
        // A partner already paired elsewhere keeps its pair, so the map stays mutual.
        if (m < 0 || (m != e && m_symEdgesInd[m] != -1))
            continue;
        // Both directions are written at once, so the loop skips the partner when it reaches it.
        // An edge that is its own mirror has m == e, and the two writes set the same entry.
        m_symEdgesInd[e] = m;
        m_symEdgesInd[m] = e;
    }
    // Set even when all entries are -1: without vertex pairs, that is the finished map.
    m_edgesCacheValid = true;
    return true;
}

bool RVMesh3DSymmetryCache::updateEdgesCache() const {
    return const_cast<RVMesh3DSymmetryCache*>(this)->updateEdgesCache();
}

bool RVMesh3DSymmetryCache::updateFacesCache() {
    if (m_facesCacheValid)
        return true;
    if (!updatePointsCache())
        return false;
    const RVMesh3DTopoCache& topo = m_mesh->getTopoCache(true);
    if (!topo.isValid())
        return false;
    const int nt = m_mesh->getNumTriangles(), nv = topo.getNumVertices();
    const RVArray<int>& tris = m_mesh->m_triangles;
    m_symFacesInd.reinit(nt, -1);
    for (int t = 0; t < nt; t++) {
        if (m_symFacesInd[t] != -1)
            continue;
        // Two corners without a mirror both give -1, so the equality test below also drops a
        // triangle that lacks two or more mirrors.
        const int a = s_mirrorVertex(tris[3 * t], m_symPointsInd, nv);
        const int b = s_mirrorVertex(tris[3 * t + 1], m_symPointsInd, nv);
        const int c = s_mirrorVertex(tris[3 * t + 2], m_symPointsInd, nv);
        // Mirrors that collapse two corners name no triangle.
        if (a == b || b == c || a == c)
            continue;
        const int m = m_mesh->findTriangleFromIndices(a, b, c);
        // As with edges, the first pairing wins: a triangle already taken by another is not
        // reassigned, which would leave its earlier partner pointing one way only.
        if (m < 0 || (m != t && m_symFacesInd[m] != -1))
            continue;
        m_symFacesInd[t] = m;
        m_symFacesInd[m] = t;
    }
    m_facesCacheValid = true;
    return true;
}

bool RVMesh3DSymmetryCache::updateFacesCache() const {
    return const_cast<RVMesh3DSymmetryCache*>(this)->updateFacesCache();
}

// Uses the caller's plane as it is: no axis search and no completion by topology, and m_axisRatios
// is left alone. The axis is stored unchanged, so it should be a unit vector.
bool RVMesh3DSymmetryCache::buildWithPlane_Vec(const RVVector3f& axis, const RVVector3f& centre, const RVMesh3D& mesh) {
    m_mesh = &mesh;
    clearEdgeAndFaceSubCaches();
    if (!computeWithSymmetryPlane_Vec(m_symmetryRatio, m_symPointsInd, m_pointInUpRegion, axis, centre)) {
        // The zero axis makes hasSymmetryPlane false, but m_mesh stays set, so isValid remains
        // true after this failure.
        m_symmetryPlaneAxis = RVVector3f(0.f, 0.f, 0.f);
        return false;
    }
    m_pointsCacheValid = true;
    m_symmetryPlaneAxis = axis;
    m_symmetryPlaneCenter = centre;
    m_symmetryPlane.setFromNormalPoint(axis, centre);
    computeMatrices(m_projMat, m_symMat, axis, centre);
    return true;
}

bool RVMesh3DSymmetryCache::computeMatrices(RVMatrix4f& proj, RVMatrix4f& sym, int axisType, const RVVector3f& centre) {
    // Both matrices are left untouched for an axis type out of range.
    if (axisType < 0 || axisType > 2)
        return false;
    RVVector3f s(1.f, 1.f, 1.f);
    // A factor of 0 along the axis flattens onto the plane and -1 mirrors through it. For axis 0
    // and a centre at x = 2, a point at x = 5 goes to 2 under proj and to -1 under sym.
    s[axisType] = 0.f;
    proj.setScale(s, centre);
    s[axisType] = -1.f;
    sym.setScale(s, centre);
    return true;
}

bool RVMesh3DSymmetryCache::computeMatrices(RVMatrix4f& proj, RVMatrix4f& sym, const RVVector3f& axis,
                                            const RVVector3f& centre) {
    const int axisType = computePlaneType(axis);
    // An exact coordinate axis needs no rotation, so its matrices avoid the rounding of the
    // products below.
    if (axisType >= 0)
        return computeMatrices(proj, sym, axisType, centre);
    const RVVector3f origin(0.f, 0.f, 0.f);
    RVMatrix4f r, rInv, proj0, sym0;
    r.setRotationFromTo(RVVector3f::m_axis[0], axis, origin, centre);
    bool ok = false;
    r.getInverse(rInv, ok);
    computeMatrices(proj0, sym0, 0, origin);
    // Read from right to left: rInv brings the plane to x = 0 at the origin, the simple matrix
    // acts there, and r takes the result back to the plane at centre.
    proj = r * proj0 * rInv;
    sym = r * sym0 * rInv;
    return true;
}

void RVMesh3DSymmetryCache::extendByTopology() {
    if (m_mesh == nullptr)
        return;
    // Must come before the algorithm's input is set, because the polygon list filled here is
    // passed to it as the faces.
    m_mesh->m_originalMeshData->buildOriginalTavIndicesIfEmpty();
    updatePointsCache();
    // The walk only pairs unpaired vertices: a complete pairing is its own completion.
    bool anyUnpaired = false;
    // Stops at the first vertex without a mirror. Empty pairs also leave anyUnpaired false, so
    // there is no completion without pairs to start from.
    for (int v = 0; v < m_symPointsInd.size() && !anyUnpaired; v++)
        anyUnpaired = m_symPointsInd[v] == -1;
    if (!anyUnpaired)
        return;
    KSymmetryAlgo algo;
    algo.m_vertices = m_mesh->m_vertices;
    algo.m_faces = m_mesh->m_originalMeshData->m_originalIndices;
    algo.m_symPointsInd = m_symPointsInd;
    // The up flags go in here and are taken back from the same member, whereas the completed pairs
    // come back in m_topoSymPointsInd.
    algo.m_pointInUpRegion = m_pointInUpRegion;
    algo.buildTopoSymmetry();
    // An algorithm that refused its input leaves no output; the geometric pairs then stay.
    if (algo.m_topoSymPointsInd.size() != m_symPointsInd.size())
        return;
    // Pairs and up flags are replaced together, as both describe the same vertices. build has
    // already dropped the edge and triangle maps, so they will be derived from the completed
    // pairs.
    m_symPointsInd.swap(algo.m_topoSymPointsInd);
    m_pointInUpRegion.swap(algo.m_pointInUpRegion);
}
