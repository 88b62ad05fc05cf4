/*
 * Builds the edge list of a polygon mesh and the lookups between corners, edges, faces and
 * vertices. build() walks the face corners once to number the edges, using per-vertex slot lists
 * to recognise an edge met before. Those lists then become the edges of each vertex, and two
 * counting sorts give the faces of each edge and vertex. clear, swap and copy treat the five
 * arrays as one unit, since the edge numbers in some of them index into others.
 */
#include "RVFacetMesh3DTopoCache.h"

#include "RVFacetMesh3D.h"
#include "RVMesh3DTopoCache.h"
#include "log/RVLogServer.h"

#include <algorithm>

RVFacetMesh3DTopoCache::RVFacetMesh3DTopoCache() {}

RVFacetMesh3DTopoCache::~RVFacetMesh3DTopoCache() {
    m_edges.destroy();
    m_cornerEdges.destroy();
    m_edgeFaces.destroy();
    m_vertexFaces.destroy();
    m_vertexEdges.destroy();
}

// A mesh without corners has no edges, so even a successful build leaves this false.
bool RVFacetMesh3DTopoCache::isValid() const {
    return !m_edges.empty();
}

void RVFacetMesh3DTopoCache::clear() {
    m_edges.clear();
    m_cornerEdges.clear();
    m_edgeFaces.clear();
    m_vertexFaces.clear();
    m_vertexEdges.clear();
}

void RVFacetMesh3DTopoCache::swap(RVFacetMesh3DTopoCache& other) {
    m_edges.swap(other.m_edges);
    m_cornerEdges.swap(other.m_cornerEdges);
    m_edgeFaces.swap(other.m_edgeFaces);
    m_vertexFaces.swap(other.m_vertexFaces);
    m_vertexEdges.swap(other.m_vertexEdges);
}

void RVFacetMesh3DTopoCache::copy(const RVFacetMesh3DTopoCache& other) {
    if (&other == this)
        return;
    m_edges = other.m_edges;
    m_cornerEdges = other.m_cornerEdges;
    m_edgeFaces = other.m_edgeFaces;
    m_vertexFaces = other.m_vertexFaces;
    m_vertexEdges = other.m_vertexEdges;
}

int RVFacetMesh3DTopoCache::findCommonEdgeFrom2Points(int a, int b) const {
    return RVMesh3DTopoCache::findCommonEdgeFrom2Points(a, b, m_edges, m_vertexEdges);
}

// Writes the face of every corner into the bloc of its key, faces and corners in order, so that
// every bloc comes out ascending.
static void s_countingSortFaces(RVArrayByBlocs<int>& out, const RVArrayByBlocs<int>& faces, const RVArray<int>& keys,
                                int numKeys) {
    const int numFaces = faces.getNumBlocs();
    // Counts go one place up so that the running sum turns them into bloc starts: corner keys {0,
    // 1, 2, 1, 3, 4} with numKeys 5 give offsets {0, 1, 3, 4, 5, 6}.
    out.m_offsets.reinit(numKeys + 1, 0);
    for (int f = 0; f < numFaces; f++)
        for (int c = faces.m_offsets[f]; c < faces.m_offsets[f + 1]; c++)
            out.m_offsets[keys[c] + 1]++;
    for (int k = 0; k < numKeys; k++)
        out.m_offsets[k + 1] += out.m_offsets[k];
    out.m_data.reinit(out.m_offsets[numKeys], -1);
    // The write positions advance in a copy, which leaves the offsets as bloc starts.
    RVArray<int> fill(out.m_offsets);
    for (int f = 0; f < numFaces; f++)
        for (int c = faces.m_offsets[f]; c < faces.m_offsets[f + 1]; c++)
            out.m_data[fill[keys[c]]++] = f;
}

bool RVFacetMesh3DTopoCache::build(const RVFacetMesh3D& mesh) {
    // Refused before any member changes; the loops below index by the face entries without further
    // checks.
    if (!mesh.checkIsValid()) {
        RVLogServer::printLine("*** ERROR: facet mesh topology, face data out of range ***\n");
        return false;
    }
    const RVArrayByBlocs<int>& faces = mesh.m_faces;
    const RVArray<int>& w = faces.m_data;
    const int nv = mesh.m_vertices.size();
    const int nf = faces.getNumBlocs();
    const int n = w.size();

    // A corner is the first end of one pair and the second end of another, so a vertex lists at
    // most two edges per corner at it.
    RVArray<int> slotStart(nv + 1, 0);
    for (int f = 0; f < nf; f++)
        for (int c = faces.m_offsets[f]; c < faces.m_offsets[f + 1]; c++)
            slotStart[w[c] + 1] += 2;
    for (int v = 0; v < nv; v++)
        slotStart[v + 1] += slotStart[v];
    RVArray<int> slots(slotStart[nv], -1);
    RVArray<int> slotFill(nv, 0);

    m_edges.clear();
    m_edges.reserve(size_t(2) * size_t(n));
    m_cornerEdges.reinit(n, -1);
    for (int f = 0; f < nf; f++) {
        const int s = faces.m_offsets[f], t = faces.m_offsets[f + 1];
        // Triangles (0, 1, 2) and (2, 1, 3) give corner edges 0, 1, 2 and then 1, 3, 4: the pair
        // 2-1 finds edge 1 in the list of vertex 2, whatever its direction.
        for (int k = s; k < t; k++) {
            const int a = w[k], b = w[k + 1 < t ? k + 1 : s];
            // The first edge listed at a that has b as an end; for a repeated vertex that is a's first edge.
            int found = -1;
            const int* p = slots.data() + slotStart[a];
            for (int i = 0, ni = slotFill[a]; i < ni; i++) {
                const int e = p[i];
                if (m_edges[2 * e] == b || m_edges[2 * e + 1] == b) {
                    found = e;
                    break;
                }
            }
            // Listing the edge at both ends is what lets a search of a's list alone suffice. A new
            // pair with a == b is listed twice at that vertex, which two slots per corner still
            // hold.
            if (found < 0) {
                found = m_edges.size() / 2;
                slots[slotStart[a] + slotFill[a]++] = found;
                slots[slotStart[b] + slotFill[b]++] = found;
                m_edges.push_back(std::min(a, b));
                m_edges.push_back(std::max(a, b));
            }
            m_cornerEdges[k] = found;
        }
    }
    m_edges.minimizeSpace();

    m_vertexEdges.m_offsets.reinit(nv + 1, 0);
    for (int v = 0; v < nv; v++)
        m_vertexEdges.m_offsets[v + 1] = m_vertexEdges.m_offsets[v] + slotFill[v];
    m_vertexEdges.m_data.reinit(m_vertexEdges.m_offsets[nv], -1);
    // Closes the gaps left by shared edges: vertex 1 of the two triangles has four slots but only
    // edges 0, 1 and 3. A vertex without corners gets an empty bloc.
    for (int v = 0; v < nv; v++)
        std::copy(slots.begin() + slotStart[v], slots.begin() + slotStart[v] + slotFill[v],
                  m_vertexEdges.m_data.begin() + m_vertexEdges.m_offsets[v]);
    m_vertexEdges.m_data.minimizeSpace();

    s_countingSortFaces(m_edgeFaces, faces, m_cornerEdges, m_edges.size() / 2);
    s_countingSortFaces(m_vertexFaces, faces, w, nv);
    return true;
}
