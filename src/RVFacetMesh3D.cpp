/*
 * Stores polygon faces as blocs of vertex indices and answers adjacency questions through a cache
 * of edges and neighbouring faces. The cache is built from the face data, on demand by the getters
 * or explicitly by buildTopoCache, while the face searches and the grouping just check that it
 * fits and give up otherwise. Validation, vertex compaction and triangulation work on the face
 * data alone. Because the cache does not follow edits of the arrays, it has to be cleared after
 * them and built again before the searches run.
 */
#include "RVFacetMesh3D.h"

#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "log/RVLogServer.h"

RVFacetMesh3D::RVFacetMesh3D() {}

RVFacetMesh3D::~RVFacetMesh3D() {
    m_vertices.destroy();
    m_faces.destroy();
}

void RVFacetMesh3D::clear() {
    m_vertices.clear();
    m_faces.clear();
    m_topoCache.clear();
}

void RVFacetMesh3D::swap(RVFacetMesh3D& other) {
    m_vertices.swap(other.m_vertices);
    m_faces.swap(other.m_faces);
    m_topoCache.swap(other.m_topoCache);
}

void RVFacetMesh3D::copy(const RVFacetMesh3D& other) {
    if (&other == this)
        return;
    m_vertices = other.m_vertices;
    m_faces = other.m_faces;
    m_topoCache.copy(other.m_topoCache);
}

// Can build inside a const method because m_topoCache is mutable. With build false the returned
// cache may be invalid, so check isValid before reading it. A cache that still counts as valid is
// not rebuilt, even if the faces have changed since.
RVFacetMesh3DTopoCache* RVFacetMesh3D::getTopoCache(bool build) const {
    if (build && !m_topoCache.isValid())
        m_topoCache.build(*this);
    return &m_topoCache;
}

// The reference leads into the cache itself, so clearing or rebuilding the topology changes what
// the caller sees; the same holds for the three getters below.
const RVArray<int>& RVFacetMesh3D::getEdges() const {
    return getTopoCache(true)->m_edges;
}

const RVArray<int>& RVFacetMesh3D::getFacesAsEdges() const {
    return getTopoCache(true)->m_cornerEdges;
}

const RVArrayByBlocs<int>& RVFacetMesh3D::getFacesAdjacentToEdges() const {
    return getTopoCache(true)->m_edgeFaces;
}

const RVArrayByBlocs<int>& RVFacetMesh3D::getFacesAdjacentToVertices() const {
    return getTopoCache(true)->m_vertexFaces;
}

bool RVFacetMesh3D::buildTopoCache() const {
    return m_topoCache.build(*this);
}

bool RVFacetMesh3D::buildAllCaches() const {
    return buildTopoCache();
}

void RVFacetMesh3D::clearAllCaches() const {
    m_topoCache.clear();
}

// The topology covers every corner of the face data; readers that do not build it check this first.
static bool s_topologyCovers(const RVFacetMesh3D& mesh) {
    // Comparing sizes catches added or removed corners and vertices, but an edit that keeps both
    // counts passes, which is why editing must be followed by clearAllCaches.
    return mesh.m_topoCache.isValid() && mesh.m_topoCache.m_cornerEdges.size() == mesh.getNumIndices() &&
           mesh.m_topoCache.m_vertexFaces.getNumBlocs() == mesh.getNumVertices();
}

int RVFacetMesh3D::findCommonEdgeFrom2Faces(int f, int g) const {
    const int nf = m_faces.getNumBlocs();
    if (!s_topologyCovers(*this) || f < 0 || g < 0 || f >= nf || g >= nf)
        return -1;
    const RVArrayByBlocs<int>& edgeFaces = m_topoCache.m_edgeFaces;
    // Walking the face with fewer corners keeps the lookups down: for a hexagon and a triangle, at
    // most three edges are tested. If the faces share several edges, the first one in the walked
    // face's corner order is returned.
    const int walked = m_faces.getNumIndices(g) < m_faces.getNumIndices(f) ? g : f;
    const int other = walked == f ? g : f;
    for (int c = m_faces.m_offsets[walked]; c < m_faces.m_offsets[walked + 1]; c++) {
        const int e = m_topoCache.m_cornerEdges[c];
        if (edgeFaces.containsData(e, other))
            return e;
    }
    return -1;
}

void RVFacetMesh3D::findFaceFromIndex(int& face, int& position, int corner) const {
    face = -1;
    position = -1;
    if (!s_topologyCovers(*this) || corner < 0 || corner >= getNumIndices())
        return;
    // The face owning a corner also touches that corner's vertex, so searching the faces around
    // the vertex is enough and avoids a scan of the whole mesh. With face offsets 0, 3, 7, corner
    // 5 lies in face 1 at position 5 - 3 = 2.
    const RVArrayByBlocs<int>& vertexFaces = m_topoCache.m_vertexFaces;
    const int v = m_faces.m_data[corner];
    int start, end;
    vertexFaces.getStartEndInd(start, end, v);
    for (int k = start; k < end; k++) {
        const int f = vertexFaces.m_data[k];
        if (m_faces.m_offsets[f] <= corner && corner < m_faces.m_offsets[f + 1]) {
            face = f;
            position = corner - m_faces.m_offsets[f];
            return;
        }
    }
}

// Every face takes the smallest selected rank among the faces it reaches, which is the smallest face
// of its connected component: one breadth-first sweep per component finds the same groups that
// repeated relabelling passes settle on.
void RVFacetMesh3D::groupConnectedFaces(RVArrayByBlocs<int>& groups, const RVBoolArray& selected,
                                        const RVBoolArray* blockedEdges) const {
    const int nf = m_faces.getNumBlocs();
    RVArray<int> chosen;
    selected.getIndexesSet(chosen);
    // The indexes ascend, so checking the last one covers them all, and it happens before groups
    // is touched.
    if (!chosen.empty() && chosen.back() >= nf)
        return;
    if (!s_topologyCovers(*this)) {
        // An empty selection has an answer without any topology: no groups. Otherwise the error is
        // logged and groups keeps its former content.
        if (chosen.empty()) {
            groups.clear();
            return;
        }
        RVLogServer::printLine("*** ERROR: facet mesh grouping, topology not built ***\n");
        return;
    }
    const RVArrayByBlocs<int>& edgeFaces = m_topoCache.m_edgeFaces;
    const RVArray<int>& cornerEdges = m_topoCache.m_cornerEdges;

    // Holds the group number of a face, -1 while unreached, and so doubles as the visited mark.
    // Seeds are taken in ascending order, which numbers the groups by their smallest face.
    RVArray<int> component(nf, -1);
    RVArray<int> queue;
    queue.reserve(chosen.size());
    int numGroups = 0;
    for (int seed : chosen) {
        if (component[seed] >= 0)
            continue;
        component[seed] = numGroups;
        queue.clear();
        queue.push_back(seed);
        // The queue grows inside the loop, so its size must be read again at each step.
        for (int head = 0; head < queue.size(); head++) {
            const int f = queue[head];
            for (int c = m_faces.m_offsets[f]; c < m_faces.m_offsets[f + 1]; c++) {
                const int e = cornerEdges[c];
                if (blockedEdges && blockedEdges->get(e))
                    continue;
                // Visits all faces listed on the edge, so an edge shared by three or more faces
                // joins them too.
                for (int k = edgeFaces.m_offsets[e]; k < edgeFaces.m_offsets[e + 1]; k++) {
                    const int g = edgeFaces.m_data[k];
                    // Marking a face when it is queued, not when it is processed, keeps it from
                    // entering the queue twice.
                    if (component[g] < 0 && selected.get(g)) {
                        component[g] = numGroups;
                        queue.push_back(g);
                    }
                }
            }
        }
        numGroups++;
    }

    // Bucketing the ascending selection keeps every group ascending.
    groups.m_offsets.reinit(numGroups + 1, 0);
    // Counts go one slot late so that the running sum below turns them into start offsets. If
    // faces 0, 2, 3, 5 fall in groups 0, 1, 0, 1, the counts 0, 2, 2 become offsets 0, 2, 4 and
    // the data 0, 3, 2, 5.
    for (int f : chosen)
        groups.m_offsets[component[f] + 1]++;
    for (int k = 0; k < numGroups; k++)
        groups.m_offsets[k + 1] += groups.m_offsets[k];
    groups.m_data.reinit(chosen.size(), -1);
    // A separate copy serves as write positions, since advancing m_offsets itself would destroy
    // the group starts.
    RVArray<int> fill(groups.m_offsets);
    for (int f : chosen)
        groups.m_data[fill[component[f]]++] = f;
}

bool RVFacetMesh3D::checkIsValid() const {
    const RVArray<int>& offsets = m_faces.m_offsets;
    const int n = m_faces.m_data.size();
    const int nv = m_vertices.size();
    // Even a mesh without faces needs one offset entry to pass; with a single entry the loop below
    // has nothing to check and the result is true.
    if (offsets.empty())
        return false;
    for (int f = 0; f + 1 < offsets.size(); f++) {
        const int s = offsets[f], t = offsets[f + 1];
        // The length test also rejects decreasing offsets, whose difference is negative.
        if (s < 0 || t > n || t - s < 3)
            return false;
        for (int c = s; c < t; c++)
            if (m_faces.m_data[c] < 0 || m_faces.m_data[c] >= nv)
                return false;
    }
    return true;
}

void RVFacetMesh3D::removeUnusedVertices() {
    const int nv = m_vertices.size();
    // All entries are checked before anything changes: they index newIndex below, and a bad one
    // leaves the mesh as it was.
    for (int v : m_faces.m_data) {
        if (v < 0 || v >= nv) {
            RVLogServer::printLine("*** ERROR: facet mesh, face entry %d outside %d vertices ***\n", v, nv);
            return;
        }
    }
    // -1 means unused; 0 is first just a mark for used and is then replaced by the new number. If
    // five vertices have 0, 2 and 4 in use, newIndex ends as 0, -1, 1, -1, 2.
    RVArray<int> newIndex(nv, -1);
    for (int v : m_faces.m_data)
        newIndex[v] = 0;
    int kept = 0;
    for (int v = 0; v < nv; v++) {
        if (newIndex[v] < 0)
            continue;
        newIndex[v] = kept;
        // Compacting in place works because kept never exceeds v, so no vertex is overwritten
        // before it has been read.
        m_vertices[kept++] = m_vertices[v];
    }
    m_vertices.resize(size_t(kept));
    for (int& v : m_faces.m_data)
        v = newIndex[v];
}

int RVFacetMesh3D::convertToTriangles(RVMesh3D& out) const {
    // Cleared before the check, so a failed conversion returns -1 with out empty.
    out.clear();
    if (!checkIsValid()) {
        RVLogServer::printLine("*** ERROR: facet mesh triangulation, invalid face data ***\n");
        return -1;
    }
    // Vertices are copied whole and in order, so the face entries serve unchanged as triangle
    // indices.
    out.m_vertices = m_vertices;
    const int nf = m_faces.getNumBlocs();
    const RVArray<int>& w = m_faces.m_data;
    int numCorners = 0;
    // A face of n corners gives n - 2 triangles of three entries, so a pentagon adds 9. The
    // validity check guarantees n >= 3, which keeps the sum from going negative.
    for (int f = 0; f < nf; f++)
        numCorners += 3 * (m_faces.getNumIndices(f) - 2);
    out.m_triangles.reserve(size_t(numCorners));
    for (int f = 0; f < nf; f++) {
        const int s = m_faces.m_offsets[f], t = m_faces.m_offsets[f + 1];
        // A face 7, 8, 9, 10 becomes (7, 8, 9) and (7, 9, 10), keeping the direction in which the
        // face is listed.
        for (int j = s + 2; j < t; j++)
            out.m_triangles.push_back(w[s], w[j - 1], w[j]);
    }
    return nf;
}

// Pairs other than two faces yield none.
RVPrimitive RVFacetMesh3D::getPrimitiveConnecting(const RVPrimitive& a, const RVPrimitive& b) const {
    if (a.type == RVPrimitive::FACE && b.type == RVPrimitive::FACE)
        return getPrimitiveConnectingFaceFace(a.index, b.index);
    return RVPrimitive::none();
}

RVPrimitive RVFacetMesh3D::getPrimitiveConnectingVertexVertex(int, int) const {
    return RVPrimitive::none();
}

// A face connects to itself; two different faces give none even when they share an edge, which
// findCommonEdgeFrom2Faces can find.
RVPrimitive RVFacetMesh3D::getPrimitiveConnectingFaceFace(int f, int g) const {
    return f == g ? RVPrimitive(RVPrimitive::FACE, f) : RVPrimitive::none();
}

RVPrimitive RVFacetMesh3D::getPrimitiveConnectingFaceEdge(int, int) const {
    return RVPrimitive::none();
}

RVPrimitive RVFacetMesh3D::getPrimitiveConnectingFaceVertex(int, int) const {
    return RVPrimitive::none();
}

RVPrimitive RVFacetMesh3D::getPrimitiveConnectingEdgeEdge(int, int) const {
    return RVPrimitive::none();
}

RVPrimitive RVFacetMesh3D::getPrimitiveConnectingEdgeVertex(int, int) const {
    return RVPrimitive::none();
}
