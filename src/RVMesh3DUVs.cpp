/*
 * Derives from a UV index array and its coordinates, on demand, an edge topology, charts, a map
 * from UV vertices to mesh vertices and the 3D positions that map gives. The getters are const but
 * fill mutable members on first use, so even a read through them can write. Nothing here watches
 * the public arrays: the renumbering methods clear the caches themselves, and other code that
 * edits indicesUV must call clearAllCaches. Searches and connection queries hand the indices or
 * the UV topology to shared algorithms.
 */
#include "RVMesh3DUVs.h"

#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "algo/RVTopoAlgo.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <utility>

RVMesh3DUVs::RVMesh3DUVs()
    : m_mesh(nullptr), m_UVsToVerticesMappable(true), m_UVColorsPtr(nullptr), m_triangleUVColorsPtr(nullptr) {}

RVMesh3DUVs::~RVMesh3DUVs() {}

// Returns the object so that setters can be chained. While the mesh is null, the UV-to-vertex map
// and the 3D positions are not built and their getters return whatever they hold.
RVMesh3DUVs& RVMesh3DUVs::setMesh(RVMesh3D* mesh) {
    m_mesh = mesh;
    return *this;
}

void RVMesh3DUVs::clear() {
    coordsUV.clear();
    indicesUV.clear();
    // Only the pointers are dropped; the colour arrays they referred to are left untouched.
    m_UVColorsPtr = nullptr;
    m_triangleUVColorsPtr = nullptr;
    clearAllCaches();
}

void RVMesh3DUVs::copy(const RVMesh3DUVs& other) {
    // Without this test, copying an object onto itself would throw away its map and 3D positions
    // in the last lines.
    if (&other == this)
        return;
    coordsUV = other.coordsUV;
    indicesUV = other.indicesUV;
    // Only addresses are copied, so both objects then refer to the same colour arrays, which must
    // outlive both.
    m_UVColorsPtr = other.m_UVColorsPtr;
    m_triangleUVColorsPtr = other.m_triangleUVColorsPtr;
    m_topoCache.copy(other.m_topoCache);
    m_chartsCache.copy(other.m_chartsCache);
    m_UVsToVertices.clear();
    m_UVsToVerticesMappable = true;
    m_coords3D.clear();
}

void RVMesh3DUVs::swap(RVMesh3DUVs& other) {
    coordsUV.swap(other.coordsUV);
    indicesUV.swap(other.indicesUV);
    m_topoCache.swap(other.m_topoCache);
    m_chartsCache.swap(other.m_chartsCache);
    m_UVsToVertices.swap(other.m_UVsToVertices);
    // The flag has to travel with the map: an empty map means "not built yet" while it is true and
    // "cannot be built" while it is false.
    std::swap(m_UVsToVerticesMappable, other.m_UVsToVerticesMappable);
    m_coords3D.swap(other.m_coords3D);
    std::swap(m_UVColorsPtr, other.m_UVColorsPtr);
    std::swap(m_triangleUVColorsPtr, other.m_triangleUVColorsPtr);
}

RVMesh3DUVs& RVMesh3DUVs::setUVColorsPtr(RVArray<RVVector3f>* colors) {
    m_UVColorsPtr = colors;
    return *this;
}

RVMesh3DUVs& RVMesh3DUVs::setTriangleUVColorsPtr(RVArray<RVVector3f>* colors) {
    m_triangleUVColorsPtr = colors;
    return *this;
}

const RVMesh3DUVsTopoCache& RVMesh3DUVs::getTopoCache(bool build) const {
    // The result of the build is dropped, so a caller that depends on success tests isValid() on
    // the returned cache, as the charts build does.
    if (build && !m_topoCache.isValid())
        m_topoCache.build(*this);
    return m_topoCache;
}

const RVMesh3DUVsChartsCache& RVMesh3DUVs::getChartsCache(bool build) const {
    if (build && !m_chartsCache.isValid())
        m_chartsCache.build(*this);
    return m_chartsCache;
}

bool RVMesh3DUVs::buildTopoCache() const {
    return m_topoCache.build(*this);
}
bool RVMesh3DUVs::buildChartsCache() const {
    return m_chartsCache.build(*this);
}
bool RVMesh3DUVs::buildAllCaches() const {
    // Builds the topology only; charts, map and 3D positions stay on demand through their getters.
    return buildTopoCache();
}

void RVMesh3DUVs::clearAllCaches() {
    m_topoCache.clear();
    m_chartsCache.clear();
    m_UVsToVerticesMappable = true;
    m_UVsToVertices.clear();
    m_coords3D.clear();
}

void RVMesh3DUVs::destroyAllCaches() {
    m_topoCache.releaseMemory();
    m_chartsCache.releaseMemory();
    m_UVsToVerticesMappable = true;
    m_UVsToVertices.destroy();
    m_coords3D.destroy();
}

const RVArray<int>& RVMesh3DUVs::getUVsToVerticesCache(bool build) const {
    // An empty map alone cannot tell a failed build from one never tried. The flag records the
    // failure, so later calls return at once instead of walking the mesh again.
    if (m_mesh && build && m_UVsToVertices.empty() && m_UVsToVerticesMappable)
        m_UVsToVerticesMappable = m_mesh->buildUVsToVertices(m_UVsToVertices);
    return m_UVsToVertices;
}

const RVArray<RVVector3f>& RVMesh3DUVs::getCoords3DCache(bool build) const {
    if (!m_mesh || !build || !m_coords3D.empty())
        return m_coords3D;
    // The map comes first because it sets both the length and the order of the positions: entry u
    // is the position of mesh vertex map[u].
    const RVArray<int>& map = getUVsToVerticesCache(true);
    if (!m_UVsToVerticesMappable)
        return m_coords3D;
    const RVArray<RVVector3f>& vertices = m_mesh->m_vertices;
    const int nv = vertices.size();
    m_coords3D.reserve(size_t(map.size()));
    for (int v : map)
        m_coords3D.push_back(v >= 0 && v < nv ? vertices[v] : RVVector3f(0, 0, 0));
    return m_coords3D;
}

void RVMesh3DUVs::allocatesCoordsUVFromIndicesUV(bool reset) {
    int size = 0;
    // The size is the largest index plus one, and an unset index of -1 adds nothing. Indices {0,
    // 4, -1} give 5 coordinates; no indices, or only -1, give 0.
    for (int u : indicesUV)
        size = std::max(size, u + 1);
    if (reset)
        coordsUV.reinit(size, RVVector2f(0, 0));
    else
        coordsUV.resize(size_t(size), RVVector2f(0, 0));
}

// Old-to-new numbering of the used UV vertices among numUVs; false when an index is outside
// [-1, numUVs).
static bool s_renumberUsed(RVArray<int>& oldToNew, int& numUsed, const RVArray<int>& indices, int numUVs,
                           const char* caller) {
    // All indices are checked before anything is written, so on failure the map, the count and the
    // caller's arrays are still as they were.
    for (int u : indices) {
        if (u < -1 || u >= numUVs) {
            RVLogServer::printLine("*** ERROR: %s, UV index %d not below %d ***\n", caller, u, numUVs);
            return false;
        }
    }
    oldToNew.reinit(numUVs, -1);
    // Used entries are first marked 0, then numbered in ascending order of old index. With numUVs
    // 5 and indices {4, 1, -1, 1}, entries 1 and 4 are marked, the map becomes {-1, 0, -1, -1, 1}
    // and numUsed is 2.
    for (int u : indices)
        if (u >= 0)
            oldToNew[u] = 0;
    numUsed = 0;
    for (int& m : oldToNew)
        if (m == 0)
            m = numUsed++;
    return true;
}

bool RVMesh3DUVs::removeUnusedUVs(RVArray<int>* oldToNew) {
    RVArray<int> map;
    int numUsed = 0;
    if (!s_renumberUsed(map, numUsed, indicesUV, coordsUV.size(), "remove unused UVs"))
        return false;
    // Compacting in place works because new numbers ascend with old ones, so map[u] <= u and a
    // write never lands on a coordinate still to be read.
    for (int u = 0; u < coordsUV.size(); u++)
        if (map[u] >= 0)
            coordsUV[map[u]] = coordsUV[u];
    coordsUV.resize(size_t(numUsed));
    for (int& u : indicesUV)
        if (u >= 0)
            u = map[u];
    // The caches are expressed in the old UV numbering and would point at wrong coordinates if
    // kept.
    clearAllCaches();
    if (oldToNew)
        oldToNew->swap(map);
    return true;
}

bool RVMesh3DUVs::removeUnusedUVs_OnlyIndices(int numUVs, int& numUsed, RVArray<int>* oldToNew) {
    RVArray<int> map;
    // A negative numUVs counts as 0, in which case only indices of -1 pass the range check. The
    // coordinates keep the old numbering, and the caller can reorder its own data with oldToNew.
    if (!s_renumberUsed(map, numUsed, indicesUV, std::max(numUVs, 0), "remove unused UV indices"))
        return false;
    for (int& u : indicesUV)
        if (u >= 0)
            u = map[u];
    clearAllCaches();
    if (oldToNew)
        oldToNew->swap(map);
    return true;
}

int RVMesh3DUVs::findTriangleFromIndices(int a, int b, int c) const {
    // Negative indices return before the topology is asked for, so such a query never triggers a
    // build.
    if (a < 0 || b < 0 || c < 0)
        return -1;
    return RVTopoAlgo::findTriangleFromIndices(indicesUV, getTopoCache(true), a, b, c);
}

// Connections between UV elements follow the mesh's rules, a vertex being a UV vertex.
RVPrimitive RVMesh3DUVs::getPrimitiveConnecting(const RVPrimitive& a, const RVPrimitive& b) const {
    return RVPrimitive::connecting(*this, a, b);
}

RVPrimitive RVMesh3DUVs::getPrimitiveConnectingFaceFace(int f, int g) const {
    // Faces and UV vertices can be compared through the index array alone; the variants that
    // involve an edge need the topology and may build it.
    return RVTopoAlgo::getPrimitiveConnectingFaceFace(indicesUV, f, g);
}

RVPrimitive RVMesh3DUVs::getPrimitiveConnectingFaceVertex(int f, int v) const {
    return RVTopoAlgo::getPrimitiveConnectingFaceVertex(indicesUV, f, v);
}

RVPrimitive RVMesh3DUVs::getPrimitiveConnectingFaceEdge(int f, int e) const {
    // Edge numbers here are those of the UV topology, not of the mesh topology; the two differ
    // wherever a seam splits an edge.
    return RVTopoAlgo::getPrimitiveConnectingFaceEdge(getTopoCache(true), f, e);
}

RVPrimitive RVMesh3DUVs::getPrimitiveConnectingEdgeEdge(int e, int g) const {
    return RVTopoAlgo::getPrimitiveConnectingEdgeEdge(getTopoCache(true), e, g);
}

RVPrimitive RVMesh3DUVs::getPrimitiveConnectingEdgeVertex(int e, int v) const {
    return RVTopoAlgo::getPrimitiveConnectingEdgeVertex(indicesUV, getTopoCache(true), e, v);
}

RVPrimitive RVMesh3DUVs::getPrimitiveConnectingVertexVertex(int v, int w) const {
    return RVTopoAlgo::getPrimitiveConnectingVertexVertex(getTopoCache(true), v, w);
}

void RVMesh3DUVs::computeTriangleCenter(RVVector2f& out, int t) const {
    // Nothing is checked here: t must be an existing triangle whose three indices all refer to
    // coordinates, so an unset -1 is not allowed.
    out = (coordsUV[indicesUV[3 * t]] + coordsUV[indicesUV[3 * t + 1]] + coordsUV[indicesUV[3 * t + 2]]) / 3.f;
}

void RVMesh3DUVs::groupConnectedTriangles(RVArrayByBlocs<int>& groups, RVArray<int>& groupOfTriangle,
                                          const RVBoolArray* blockedEdges) const {
    // blockedEdges is indexed by UV edge number, so its flags must come from this same UV
    // topology.
    RVTopoAlgo::groupConnectedTriangles_Manifold(groups, groupOfTriangle, getTopoCache(true), blockedEdges);
}

bool RVMesh3DUVs::checkGeomAndTopoValidity() const {
    bool valid = true;
    if (indicesUV.size() % 3 != 0) {
        RVLogServer::printLine("not valid indices size");
        valid = false;
    }
    const int numUVs = coordsUV.size();
    // Range faults are kept apart from the other faults because they alone rule out building the
    // topology; a repeated corner fails the check but lets the edge tests below still run.
    bool inRange = true;
    for (int t = 0; t < indicesUV.size() / 3; t++) {
        const int* uv = indicesUV.data() + 3 * t;
        // Each bad corner logs its own line, and a repeated index adds one more. With 10
        // coordinates, a triangle {-1, -1, 5} logs three lines.
        for (int k = 0; k < 3; k++) {
            if (uv[k] < 0 || uv[k] >= numUVs) {
                RVLogServer::printLine("not valid triangle %d", t);
                inRange = false;
            }
        }
        if (uv[0] == uv[1] || uv[1] == uv[2] || uv[0] == uv[2]) {
            RVLogServer::printLine("not valid triangle %d", t);
            valid = false;
        }
    }
    // A topology over out-of-range indices cannot be built, and its faults are already known.
    if (!inRange || indicesUV.size() % 3 != 0)
        return false;
    const RVMesh3DTopoCache& topo = getTopoCache(true);
    if (topo.m_edges.size() % 2 != 0) {
        RVLogServer::printLine("not valid edges size");
        return false;
    }
    for (int e = 0; e < topo.getNumEdges(); e++) {
        const int a = topo.m_edges[2 * e], b = topo.m_edges[2 * e + 1];
        for (int end : {a, b}) {
            if (end < 0 || end >= numUVs) {
                RVLogServer::printLine("not valid edge");
                valid = false;
            }
        }
        if (a == b) {
            RVLogServer::printLine("not valid edge");
            valid = false;
        }
    }
    return valid;
}
