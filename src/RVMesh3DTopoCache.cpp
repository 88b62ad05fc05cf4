/*
 * Derives edge connectivity from a triangle index list: which two vertices bound each edge, which
 * edge each corner starts, and the reverse lists from edges and vertices back to corners and
 * edges. A build validates the indices, numbers the edges while walking the corners, then inverts
 * the corner tables with a counting sort. Queries read those tables and do no bounds checks of
 * their own, so they need a successful build and ids from it. Border edges are gathered on demand,
 * and the manifold flag is set along with them.
 */
#include "RVMesh3DTopoCache.h"

#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "log/RVLogServer.h"

#include <algorithm>

RVMesh3DTopoCache::RVMesh3DTopoCache() : m_edgeManifold(false) {}

RVMesh3DTopoCache::RVMesh3DTopoCache(const RVMesh3DTopoCache& other) : m_edgeManifold(false) {
    copy(other);
}

RVMesh3DTopoCache& RVMesh3DTopoCache::operator=(const RVMesh3DTopoCache& other) {
    copy(other);
    return *this;
}

RVMesh3DTopoCache::~RVMesh3DTopoCache() {}

// Also false after a successful build from an empty index list, since no edge exists then.
bool RVMesh3DTopoCache::isValid() const {
    return !m_edges.empty();
}

void RVMesh3DTopoCache::clear() {
    m_edges.clear();
    m_cornerEdges.clear();
    m_edgeCorners.clear();
    m_vertexCorners.clear();
    m_vertexEdges.clear();
    m_borderEdges.clear();
    m_edgeManifold = false;
}

void RVMesh3DTopoCache::releaseMemory() {
    m_edges.destroy();
    m_cornerEdges.destroy();
    m_edgeCorners.destroy();
    m_vertexCorners.destroy();
    m_vertexEdges.destroy();
    m_borderEdges.destroy();
    m_edgeManifold = false;
}

void RVMesh3DTopoCache::copy(const RVMesh3DTopoCache& other) {
    if (&other == this)
        return;
    m_edges = other.m_edges;
    m_cornerEdges = other.m_cornerEdges;
    m_edgeCorners = other.m_edgeCorners;
    m_vertexCorners = other.m_vertexCorners;
    m_vertexEdges = other.m_vertexEdges;
    m_borderEdges = other.m_borderEdges;
    m_edgeManifold = other.m_edgeManifold;
}

void RVMesh3DTopoCache::swap(RVMesh3DTopoCache& other) {
    m_edges.swap(other.m_edges);
    m_cornerEdges.swap(other.m_cornerEdges);
    m_edgeCorners.swap(other.m_edgeCorners);
    m_vertexCorners.swap(other.m_vertexCorners);
    m_vertexEdges.swap(other.m_vertexEdges);
    m_borderEdges.swap(other.m_borderEdges);
    std::swap(m_edgeManifold, other.m_edgeManifold);
}

bool RVMesh3DTopoCache::build(const RVMesh3D& mesh) {
    return buildFromIndices(mesh.m_triangles, mesh.m_vertices.size());
}

// Corners sorted by key (a counting sort, so each bloc lists its corners ascending).
static void s_countingSortCorners(RVArrayByBlocs<int>& out, const RVArray<int>& keys, int numKeys) {
    // With keys 1, 0, 1 and two keys, the offsets become 0, 1, 3 and the data 1, 0, 2: corner 1
    // under key 0, corners 0 and 2 under key 1.
    const int n = keys.size();
    out.m_offsets.reinit(numKeys + 1, 0);
    for (int c = 0; c < n; c++)
        out.m_offsets[keys[c] + 1]++;
    for (int k = 0; k < numKeys; k++)
        out.m_offsets[k + 1] += out.m_offsets[k];
    out.m_data.reinit(n, -1);
    // The write positions advance in a copy, because the offsets must still mark the bloc starts
    // afterwards.
    RVArray<int> fill(out.m_offsets);
    for (int c = 0; c < n; c++)
        out.m_data[fill[keys[c]]++] = c;
}

bool RVMesh3DTopoCache::buildFromIndices(const RVArray<int>& indices, int numVertices) {
    // Emptied before the checks, so a rejected input leaves no tables of an earlier mesh behind.
    clear();
    const int n = indices.size();
    if (n % 3 != 0 || numVertices < 0) {
        RVLogServer::printLine("*** ERROR: topology build, %d indices for %d vertices ***\n", n, numVertices);
        return false;
    }
    // Vertex numbers index the tables below directly, so all of them are checked before the first
    // use.
    for (int c = 0; c < n; c++) {
        if (indices[c] < 0 || indices[c] >= numVertices) {
            RVLogServer::printLine("*** ERROR: topology build, corner %d holds vertex %d of %d ***\n", c, indices[c],
                                   numVertices);
            return false;
        }
    }
    const int nv = numVertices;

    // Each corner at v brings at most two edges at v, plus one spare slot.
    RVArray<int> slotStart(nv + 1, 0);
    for (int c = 0; c < n; c++)
        slotStart[indices[c] + 1] += 2;
    // Running sum giving each vertex its own range: a single triangle 0, 1, 2 yields the starts 0,
    // 3, 6, 9.
    for (int v = 0; v < nv; v++)
        slotStart[v + 1] += slotStart[v] + 1;
    RVArray<int> slots(slotStart[nv], -1);
    RVArray<int> slotFill(nv, 0);

    // A corner creates at most one edge, stored as two ints.
    m_edges.reserve(size_t(2) * size_t(n));
    m_cornerEdges.reinit(n, -1);
    RVArray<int> uses;
    uses.reserve(size_t(n));

    // Corner c stands for the side from its vertex to the next one of the same triangle. With
    // triangles 0 1 2 and 2 1 3, corner 1 creates edge 1 between vertices 1 and 2, and corner 3
    // finds it again from the other direction; the result is five edges.
    for (int c = 0; c < n; c++) {
        // Wraps within the triangle: corners 3, 4, 5 lead to 4, 5, 3.
        const int next = (c % 3 == 2) ? c - 2 : c + 1;
        const int a = indices[c], b = indices[next];
        // The vertex with fewer slots is searched; a on a tie.
        const int s = (slotStart[b + 1] - slotStart[b] < slotStart[a + 1] - slotStart[a]) ? b : a;
        const int other = (s == a) ? b : a;
        int found = -1;
        const int* p = slots.data() + slotStart[s];
        for (int k = 0, kn = slotFill[s]; k < kn; k++) {
            const int e = p[k];
            // Edges listed at s already have s as one end, so matching the other end is enough.
            if (m_edges[2 * e] == other || m_edges[2 * e + 1] == other) {
                found = e;
                break;
            }
        }
        // Ids follow the first corner that meets an edge, so reordering the triangles renumbers
        // the edges.
        if (found < 0) {
            found = int(uses.size());
            // Listed at both ends, because a later corner may search from either one.
            slots[slotStart[a] + slotFill[a]++] = found;
            slots[slotStart[b] + slotFill[b]++] = found;
            // Smaller vertex first, so the direction of the side is not kept here.
            m_edges.push_back(std::min(a, b));
            m_edges.push_back(std::max(a, b));
            uses.push_back(0);
        }
        m_cornerEdges[c] = found;
        uses[found]++;
    }
    m_edges.minimizeSpace();

    const int ne = uses.size();
    // Packs the used part of each vertex's slots into contiguous blocs, dropping the spare ones.
    m_vertexEdges.m_offsets.reinit(nv + 1, 0);
    for (int v = 0; v < nv; v++)
        m_vertexEdges.m_offsets[v + 1] = m_vertexEdges.m_offsets[v] + slotFill[v];
    m_vertexEdges.m_data.reinit(m_vertexEdges.m_offsets[nv], -1);
    for (int v = 0; v < nv; v++)
        std::copy(slots.begin() + slotStart[v], slots.begin() + slotStart[v] + slotFill[v],
                  m_vertexEdges.m_data.begin() + m_vertexEdges.m_offsets[v]);
    slots.destroy();

    // Needs the edge of every corner to be known. The size of an edge's bloc is then the number of
    // triangle sides on it, which the border and manifold queries rely on.
    s_countingSortCorners(m_edgeCorners, m_cornerEdges, ne);
    s_countingSortCorners(m_vertexCorners, indices, nv);
    return true;
}

// The edges must share a vertex: when the first end of e1 is not on e2, the second is returned
// unchecked. Edges (2, 5) and (5, 9) give 5.
int RVMesh3DTopoCache::findCommonPointFrom2Edges(int e1, int e2, const RVArray<int>& edges) {
    const int a = edges[2 * e1];
    if (a == edges[2 * e2] || a == edges[2 * e2 + 1])
        return a;
    return edges[2 * e1 + 1];
}

int RVMesh3DTopoCache::findCommonEdgeFrom2Points(int a, int b, const RVArray<int>& edges,
                                                 const RVArrayByBlocs<int>& vertexEdges) {
    // Every edge at a has a as an end, so a == b would answer the first of them.
    if (a == b)
        return -1;
    int s, t;
    vertexEdges.getStartEndInd(s, t, a);
    for (int k = s; k < t; k++) {
        const int e = vertexEdges.m_data[k];
        if (edges[2 * e] == b || edges[2 * e + 1] == b)
            return e;
    }
    return -1;
}

// Walks the three sides of t1 and returns the first whose bloc holds a corner of t2; corner / 3 is
// the triangle, so corners 3 to 5 belong to triangle 1. Gives -1 when no side is shared.
int RVMesh3DTopoCache::findCommonEdgeFrom2Faces(int t1, int t2, const RVArray<int>& cornerEdges,
                                                const RVArrayByBlocs<int>& edgeCorners) {
    for (int c = 3 * t1; c < 3 * t1 + 3; c++) {
        const int e = cornerEdges[c];
        int s, t;
        edgeCorners.getStartEndInd(s, t, e);
        for (int k = s; k < t; k++)
            if (edgeCorners.m_data[k] / 3 == t2)
                return e;
    }
    return -1;
}

// An edge with one or two sides passes, so open borders do not make a mesh non-manifold.
bool RVMesh3DTopoCache::isManifold() const {
    const int ne = m_edgeCorners.getNumBlocs();
    for (int e = 0; e < ne; e++)
        if (m_edgeCorners.getNumIndices(e) > 2)
            return false;
    return true;
}

// The flags are per corner. Each edge with more than two sides clears the result of every group
// having a corner on it, so one edge mixing both groups clears both.
bool RVMesh3DTopoCache::isManifold(bool& notFlagged, bool& flagged, const RVBoolArray& flags) const {
    notFlagged = true;
    flagged = true;
    const int ne = m_edgeCorners.getNumBlocs();
    // Stops early once both results are false, as nothing can set them back.
    for (int e = 0; e < ne && (notFlagged || flagged); e++) {
        if (m_edgeCorners.getNumIndices(e) <= 2)
            continue;
        int s, t;
        m_edgeCorners.getStartEndInd(s, t, e);
        for (int k = s; k < t; k++) {
            if (flags.get(m_edgeCorners.m_data[k]))
                flagged = false;
            else
                notFlagged = false;
        }
    }
    return notFlagged && flagged;
}

void RVMesh3DTopoCache::getNonManifoldEdges(RVArray<int>& out) const {
    out.clear();
    const int ne = m_edgeCorners.getNumBlocs();
    // Only a starting capacity, held between 10 and 1000: 50000 edges reserve 50.
    out.reserve(size_t(std::min(1000, std::max(10, ne / 1000))));
    for (int e = 0; e < ne; e++)
        if (m_edgeCorners.getNumIndices(e) > 2)
            out.push_back(e);
}

// Fills members on demand although const, so first calls on one cache must not overlap between
// threads. The returned reference is to the member itself, which a rebuild or clear empties.
const RVArray<int>& RVMesh3DTopoCache::getBorderEdgesCache() const {
    // An empty list also means not yet computed, so a mesh without borders is scanned at each
    // call.
    if (!m_borderEdges.empty())
        return m_borderEdges;
    // Assumed true until an edge with more than two sides turns up; before this scan the flag says
    // nothing about the mesh.
    m_edgeManifold = true;
    const int ne = m_edgeCorners.getNumBlocs();
    m_borderEdges.reserve(size_t(ne / 2));
    for (int e = 0; e < ne; e++) {
        const int u = m_edgeCorners.getNumIndices(e);
        if (u == 1)
            m_borderEdges.push_back(e);
        else if (u > 2)
            m_edgeManifold = false;
    }
    return m_borderEdges;
}
