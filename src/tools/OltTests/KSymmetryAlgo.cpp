/*
 * Copies the given vertex pairs and extends them in rounds over neighbouring polygons. Topology
 * tables are built first, then polygons and edges whose mirrors follow from the given pairs seed
 * the walk. Each round proposes polygon pairs across mirrored edges, confirms those that chose
 * each other, and queues their newly mirrored edges for the next round. The output array is also
 * working state: the walk reads partners from it while writing new ones and conflict marks, and
 * the marks give way to the given pairs at the end.
 */
#include "tools/OltTests/KSymmetryAlgo.h"

#include "RVUABIndexList.h"
#include "log/RVLogServer.h"

namespace {

// Lies above any slot index below 2^30 and leaves the sign bit alone, so a flagged corner stays
// non-negative and -1 still means none.
const int s_sameDirectionBit = 1 << 30;

// Pairs a with b unless one of them is paired elsewhere; a conflict marks both -2.
bool pairOrConflict(RVArray<int>& pair, int a, int b) {
    // Only -1 counts as free, so a vertex marked -2 stays in conflict for the rest of the walk.
    // With pair[5] = 7 and pair[9] = -1, pairing 5 with 9 fails and marks both. A vertex may pair
    // with itself.
    if (pair[a] == -1)
        pair[a] = b;
    if (pair[b] == -1)
        pair[b] = a;
    if (pair[a] == b && pair[b] == a)
        return true;
    pair[a] = -2;
    pair[b] = -2;
    return false;
}

// Slot i places after corner c in its polygon's four slots.
int slot(int c, int i) {
    // For quads only, since it counts all four slots: three places after corner 6 is (6 + 3) & 3 =
    // 1 in the polygon starting at 4, so slot 5.
    return (c & ~3) + ((c + i) & 3);
}

} // namespace

// The walk's working state: confirmed and candidate mirrors of polygons and edges, and the two queues.
struct KSymmetryAlgo::Walk {
    RVArray<int> polyMirror, polyCandidate, edgeMirror, edgeCandidate;
    RVUABIndexList edgeQueue, polyQueue;

    Walk(int numPolygons, int numEdges)
        : polyMirror(numPolygons, -1), polyCandidate(numPolygons, -1), edgeMirror(numEdges, -1),
          edgeCandidate(numEdges, -1), edgeQueue(numEdges), polyQueue(numPolygons) {}

    // Stored both ways, so confirmation can start from either edge; a later proposal overwrites an
    // earlier one.
    void setCandidateEdges(int x, int y) {
        edgeCandidate[x] = y;
        edgeCandidate[y] = x;
    }
};

// A negative edge count means the topology is not built; buildEdges and buildEdgesToCorner then do
// nothing.
KSymmetryAlgo::KSymmetryAlgo() : m_numEdges(-1) {}

KSymmetryAlgo::~KSymmetryAlgo() {
    clear();
}

void KSymmetryAlgo::clear() {
    m_vertices.destroy();
    m_faces.destroy();
    clearTopologyCache();
    clearSymmetryCaches();
}

// The builders skip tables that already look filled, so this must run after m_faces changes, or
// the old topology stays in use.
void KSymmetryAlgo::clearTopologyCache() const {
    m_numEdges = -1;
    m_edges.destroy();
    m_cornerToOrientedEdge.destroy();
    m_edgeToCorners.destroy();
    m_vertexToCorners.destroy();
}

// The given pairs go as well as the completed ones, so they must be filled in again before another
// build.
void KSymmetryAlgo::clearSymmetryCaches() const {
    m_symPointsInd.destroy();
    m_topoSymPointsInd.destroy();
    m_pointInUpRegion.clearArray();
}

// Wraps at the fourth slot or at a triangle's empty one: for a triangle in slots 8 to 10, the
// corner after 10 is 8.
int KSymmetryAlgo::next(int q) const {
    const int p = q & ~3, k = (q & 3) + 1;
    if (k == 4 || m_faces[p + k] == -1)
        return p;
    return p + k;
}

// Adding 3 modulo 4 steps back one slot; landing on a triangle's empty slot moves one further
// back, so the corner before 8 is 10.
int KSymmetryAlgo::prev(int q) const {
    const int p = q & ~3, k = (q & 3) + 3;
    const int r = p + (k & 3);
    return m_faces[r] == -1 ? r - 1 : r;
}

// The oriented edges must come first: the next two builders read them and the edge count.
void KSymmetryAlgo::buildTopologyCache() const {
    buildOrientedEdgeIndices();
    buildEdges();
    buildEdgesToCorner();
    buildVerticesToCorner();
}

// Corner q stands for the side from its vertex to the next one. Each side is numbered from its
// smaller vertex, and all sides joining the same two vertices share one edge. A single triangle 0,
// 1, 2 gives edges 0-1, 0-2 and 1-2, and its corners get oriented edges 0, 4 and 3.
void KSymmetryAlgo::buildOrientedEdgeIndices() const {
    if (!m_cornerToOrientedEdge.empty() || m_faces.empty() || m_vertices.empty())
        return;
    const int nv = m_vertices.size(), ns = m_faces.size();
    // Chains of corners per vertex, each new corner at the head: a chain runs from the highest slot down.
    RVArray<int> head(nv, -1), link(ns, -1);
    for (int q = 0; q < ns; q++) {
        const int v = m_faces[q];
        if (v < 0)
            continue;
        link[q] = head[v];
        head[v] = q;
    }
    m_cornerToOrientedEdge.reinit(ns, -1);
    RVArray<int> lastEdgeTo(nv, -1);
    int numEdges = 0;
    for (int j = 0; j < nv; j++) {
        const int firstOfJ = numEdges;
        for (int q = head[j]; q != -1; q = link[q]) {
            const int f = vertexOf(next(q));
            if (j < f) {
                // A number below firstOfJ belongs to an earlier vertex, so the edge from j is new.
                // This spares resetting the array for each vertex.
                if (lastEdgeTo[f] < firstOfJ)
                    lastEdgeTo[f] = numEdges++;
                m_cornerToOrientedEdge[q] = 2 * lastEdgeTo[f];
            }
            // The side arriving at j belongs to the previous corner and runs from larger to
            // smaller vertex, hence the odd number.
            const int g = prev(q), h = vertexOf(g);
            if (j < h) {
                if (lastEdgeTo[h] < firstOfJ)
                    lastEdgeTo[h] = numEdges++;
                m_cornerToOrientedEdge[g] = 2 * lastEdgeTo[h] + 1;
            }
        }
    }
    m_numEdges = numEdges;
}

void KSymmetryAlgo::buildEdges() const {
    if (m_numEdges < 0 || m_edges.m_data.size() == 2 * m_numEdges)
        return;
    const int nv = m_vertices.size(), ns = m_faces.size();
    m_edges.m_data.reinit(2 * m_numEdges, -1);
    for (int q = 0; q < ns; q++) {
        const int o = m_cornerToOrientedEdge[q];
        if (o < 0)
            continue;
        // Flipping the lowest bit gives the opposite direction, so one corner fills both ends.
        // Further corners on the edge write the same values.
        m_edges.m_data[o] = vertexOf(q);
        m_edges.m_data[o ^ 1] = vertexOf(next(q));
    }
    m_edges.m_offsets.reinit(nv + 1, 2 * m_numEdges);
    // Edges are numbered by their smaller vertex, so each vertex's bloc is one run.
    int e = 0;
    // For the single triangle 0, 1, 2 the data is 0, 1, 0, 2, 1, 2 and the offsets become 0, 4, 6,
    // 6; a vertex that is no edge's smaller end gets an empty bloc.
    for (int v = 0; v < nv; v++) {
        while (e < m_numEdges && m_edges.m_data[2 * e] < v)
            e++;
        m_edges.m_offsets[v] = 2 * e;
    }
}

void KSymmetryAlgo::buildEdgesToCorner() const {
    if (m_numEdges < 0 || m_edgeToCorners.getNumBlocs() == m_numEdges)
        return;
    const int ns = m_faces.size();
    RVArray<int>& offsets = m_edgeToCorners.m_offsets;
    // Counts go one place ahead, so the running sum turns them into bloc starts with the total at
    // the end.
    offsets.reinit(m_numEdges + 1, 0);
    for (int q = 0; q < ns; q++)
        if (m_cornerToOrientedEdge[q] >= 0)
            offsets[edgeOf(q) + 1]++;
    for (int e = 0; e < m_numEdges; e++)
        offsets[e + 1] += offsets[e];
    m_edgeToCorners.m_data.reinit(offsets[m_numEdges], -1);
    // A separate copy advances while filling, which keeps the bloc starts intact. Slots are
    // visited in ascending order, so each bloc is sorted.
    RVArray<int> fill(offsets);
    for (int q = 0; q < ns; q++)
        if (m_cornerToOrientedEdge[q] >= 0)
            m_edgeToCorners.m_data[fill[edgeOf(q)]++] = q;
}

// Same counting scheme as for the edges; a vertex used by no polygon gets an empty bloc.
void KSymmetryAlgo::buildVerticesToCorner() const {
    const int nv = m_vertices.size(), ns = m_faces.size();
    if (m_faces.empty() || m_vertices.empty() || m_vertexToCorners.getNumBlocs() == nv)
        return;
    RVArray<int>& offsets = m_vertexToCorners.m_offsets;
    offsets.reinit(nv + 1, 0);
    for (int q = 0; q < ns; q++)
        if (m_faces[q] >= 0)
            offsets[m_faces[q] + 1]++;
    for (int v = 0; v < nv; v++)
        offsets[v + 1] += offsets[v];
    m_vertexToCorners.m_data.reinit(offsets[nv], -1);
    RVArray<int> fill(offsets);
    for (int q = 0; q < ns; q++)
        if (m_faces[q] >= 0)
            m_vertexToCorners.m_data[fill[m_faces[q]]++] = q;
}

int KSymmetryAlgo::getOrientedEdge(int a, int b) const {
    const int nv = m_edges.getNumBlocs();
    if (a < 0 || b < 0 || a >= nv || b >= nv || a == b)
        return -1;
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    // Each edge takes two places in the bloc of its smaller vertex, the larger vertex at the odd
    // one. In the triangle 0, 1, 2, asking for 2 to 1 finds k = 4 and returns 5.
    for (int k = m_edges.m_offsets[lo]; k < m_edges.m_offsets[lo + 1]; k += 2)
        if (m_edges.m_data[k + 1] == hi)
            return a == lo ? k : k + 1;
    return -1;
}

int KSymmetryAlgo::getSymOrientedEdge(int o) const {
    if (o < 0 || o >= 2 * m_numEdges)
        return -1;
    const int s = m_edges.m_data[o], t = m_edges.m_data[o ^ 1];
    const int ms = m_topoSymPointsInd[s], mt = m_topoSymPointsInd[t];
    if (ms < 0 || mt < 0)
        return -1;
    // The ends are passed in their mirrored order, so the result keeps the direction of travel.
    return getOrientedEdge(ms, mt);
}

int KSymmetryAlgo::getSymEdge(int e) const {
    const int o = getSymOrientedEdge(2 * e);
    // Tested before halving, because -1 / 2 is 0, a real edge.
    return o < 0 ? -1 : o / 2;
}

int KSymmetryAlgo::getSymFaceCorner(int q) const {
    const int p = q >> 2;
    const bool triangle = isTriangle(p);
    const int numSlots = triangle ? 3 : 4;
    int m[4];
    for (int k = 0; k < numSlots; k++) {
        m[k] = m_topoSymPointsInd[m_faces[4 * p + k]];
        // Conflicted vertices (-2) have no mirror either.
        if (m[k] < 0)
            return -1;
    }
    // The mirror polygon must touch the mirror of the first vertex, so only corners there are
    // tried. If 0, 1, 2 mirror to 5, 6, 7, a triangle 6, 7, 5 matches in the same direction and 7,
    // 6, 5 in the opposite one.
    for (int i = m_vertexToCorners.m_offsets[m[0]]; i < m_vertexToCorners.m_offsets[m[0] + 1]; i++) {
        const int x = m_vertexToCorners.m_data[i];
        if (isTriangle(x >> 2) != triangle)
            continue;
        const int nx = vertexOf(next(x)), px = vertexOf(prev(x));
        if (triangle) {
            if (nx == m[1] && px == m[2])
                return x | s_sameDirectionBit;
            if (nx == m[2] && px == m[1])
                return x;
        } else {
            // The two neighbours alone would leave the quad's opposite vertex unchecked.
            if (vertexOf((x & ~3) + ((x + 2) & 3)) != m[2])
                continue;
            if (nx == m[1] && px == m[3])
                return x | s_sameDirectionBit;
            if (nx == m[3] && px == m[1])
                return x;
        }
    }
    return -1;
}

int KSymmetryAlgo::getSymFace(int p) const {
    const int x = getSymFaceCorner(4 * p);
    return x < 0 ? -1 : (x & ~s_sameDirectionBit) / 4;
}

bool KSymmetryAlgo::areInputsConsistent() const {
    const int nv = m_vertices.size(), ns = m_faces.size();
    if (m_symPointsInd.size() != nv || ns % 4 != 0)
        return false;
    // -2 is refused in the input because the walk uses it as its conflict mark.
    for (int v = 0; v < nv; v++)
        if (m_symPointsInd[v] < -1 || m_symPointsInd[v] >= nv)
            return false;
    for (int p = 0; p < ns; p += 4) {
        const int* f = m_faces.data() + p;
        const int n = f[3] == -1 ? 3 : 4;
        for (int k = 0; k < n; k++) {
            if (f[k] < 0 || f[k] >= nv)
                return false;
            // A repeated vertex could give a side from a vertex to itself, which gets no edge
            // number and would later index with -1.
            for (int l = 0; l < k; l++)
                if (f[l] == f[k])
                    return false;
        }
    }
    return true;
}

bool KSymmetryAlgo::buildTopoSymmetry() const {
    if (!m_topoSymPointsInd.empty() || m_symPointsInd.empty())
        return true;
    if (!areInputsConsistent()) {
        RVLogServer::printLine("*** ERROR: Topological symmetry, polygons and pairs do not fit the vertices ***");
        return false;
    }
    m_topoSymPointsInd = m_symPointsInd;
    // The walk only gives partners to unpaired vertices, and a conflict falls back to the given pair:
    // with every vertex paired the result is the input.
    bool anyUnpaired = false;
    for (int v = 0; v < m_symPointsInd.size() && !anyUnpaired; v++)
        anyUnpaired = m_symPointsInd[v] == -1;
    if (!anyUnpaired)
        return true;
    buildTopologyCache();
    const int numPolygons = m_faces.size() / 4;
    // Without polygons the count stays -1, which is no valid array size.
    const int numEdges = m_numEdges < 0 ? 0 : m_numEdges;
    Walk w(numPolygons, numEdges);
    seedWalkFromGeometry(w);
    // All queued edges are handled before any candidate is confirmed, so competing proposals show
    // up first. An edge gets its mirror only once, so the queue runs dry.
    while (!w.edgeQueue.isEmpty()) {
        for (int e = w.edgeQueue.pop(); e != -1; e = w.edgeQueue.pop())
            matchPolygonsAcrossEdge(w, e);
        confirmCandidatePolygons(w);
    }

    RVArray<int>& pair = m_topoSymPointsInd;
    for (int v = 0; v < pair.size(); v++)
        if (pair[v] == -2)
            pair[v] = m_symPointsInd[v];
    return true;
}

// Mirrors known from the geometry: polygons first, then edges; an edge between a mirrored and an
// unmirrored polygon starts the walk.
void KSymmetryAlgo::seedWalkFromGeometry(Walk& w) const {
    const int numPolygons = w.polyMirror.size(), numEdges = w.edgeMirror.size();
    // Polygons come before edges because the edge loop reads their mirrors to find where the known
    // region ends.
    for (int p = 0; p < numPolygons; p++) {
        if (w.polyMirror[p] != -1)
            continue;
        const int q = getSymFace(p);
        if (q >= 0) {
            w.polyMirror[p] = q;
            w.polyMirror[q] = p;
        }
    }
    for (int e = 0; e < numEdges; e++) {
        // Setting both directions makes the partner skip here, so an edge pair is queued at most
        // once.
        if (w.edgeMirror[e] != -1)
            continue;
        const int d = getSymEdge(e);
        if (d < 0)
            continue;
        w.edgeMirror[e] = d;
        w.edgeMirror[d] = e;
        // Only edges with exactly two polygon sides can start the walk; border edges and edges
        // shared by more do not.
        if (m_edgeToCorners.getNumIndices(e) == 2) {
            const bool m0 = w.polyMirror[m_edgeToCorners.getDataInBloc(e, 0) >> 2] != -1;
            const bool m1 = w.polyMirror[m_edgeToCorners.getDataInBloc(e, 1) >> 2] != -1;
            if (m0 != m1)
                w.edgeQueue.pushFIFO(e);
        }
    }
}

// The corner of edge e in a polygon without a mirror, when one of its first and last uses is that.
int KSymmetryAlgo::cornerWithoutMirror(const Walk& w, int e) const {
    int c = m_edgeToCorners.getFirstDataInBloc(e);
    if (w.polyMirror[c >> 2] != -1)
        c = m_edgeToCorners.getLastDataInBloc(e);
    return w.polyMirror[c >> 2] != -1 ? -1 : c;
}

// Across a mirrored edge, the two unmirrored polygons of the same kind become candidates when their
// remaining vertices pair without conflict; their other edges become candidate edge pairs.
void KSymmetryAlgo::matchPolygonsAcrossEdge(Walk& w, int e) const {
    RVArray<int>& pair = m_topoSymPointsInd;
    const int cA = cornerWithoutMirror(w, e);
    if (cA < 0)
        return;
    const int e2 = w.edgeMirror[e];
    if (e2 < 0)
        return;
    const int cB = cornerWithoutMirror(w, e2);
    if (cB < 0)
        return;
    const int pA = cA >> 2, pB = cB >> 2;
    bool ok = true;
    if (isTriangle(pA) && isTriangle(pB)) {
        // The corner before the edge's corner is the triangle's third vertex. It is paired before
        // the direction is read, as the edge's own ends already have partners.
        ok = pairOrConflict(pair, vertexOf(prev(cA)), vertexOf(prev(cB)));
        const bool sameDirection = pair[vertexOf(cA)] == vertexOf(cB);
        if (ok && sameDirection) {
            w.setCandidateEdges(edgeOf(next(cA)), edgeOf(next(cB)));
            w.setCandidateEdges(edgeOf(next(next(cA))), edgeOf(next(next(cB))));
        } else if (ok) {
            // With opposite directions, the side arriving at cA mirrors the side leaving the far
            // end of B's edge, so one polygon is traversed backwards.
            w.setCandidateEdges(edgeOf(prev(cA)), edgeOf(next(cB)));
            w.setCandidateEdges(edgeOf(prev(prev(cA))), edgeOf(next(next(cB))));
        }
    } else if (!isTriangle(pA) && !isTriangle(pB)) {
        if (pair[vertexOf(cA)] == vertexOf(cB)) {
            ok = pairOrConflict(pair, vertexOf(prev(cA)), vertexOf(prev(cB))) &&
                 pairOrConflict(pair, vertexOf(prev(prev(cA))), vertexOf(prev(prev(cB))));
            if (ok)
                for (int i = 1; i <= 3; i++)
                    w.setCandidateEdges(edgeOf(slot(cA, i)), edgeOf(slot(cB, i)));
        } else {
            // Corner cA mirrors the far end of B's edge, so A's third slot after cA pairs with B's
            // second, and A's second with B's third. Sides 1, 2, 3 then match sides 3, 2, 1, hence
            // 4 - i. A conflict in the first pair leaves the second untried.
            ok = pairOrConflict(pair, vertexOf(prev(cA)), vertexOf(slot(cB, 2))) &&
                 pairOrConflict(pair, vertexOf(prev(prev(cA))), vertexOf(slot(cB, 3)));
            if (ok)
                for (int i = 1; i <= 3; i++)
                    w.setCandidateEdges(edgeOf(slot(cA, i)), edgeOf(slot(cB, 4 - i)));
        }
    } else {
        return;
    }
    if (ok) {
        w.polyCandidate[pA] = pB;
        w.polyCandidate[pB] = pA;
        // The smaller index stands for the pair; confirmation reaches the other polygon through
        // its candidate.
        w.polyQueue.pushFIFO(pA < pB ? pA : pB);
    } else {
        // A conflict also withdraws earlier proposals for these polygons; a queue entry left
        // behind is skipped on confirmation.
        w.polyCandidate[pA] = -1;
        w.polyCandidate[pB] = -1;
    }
}

// Candidate polygons that chose each other become mirrors; their candidate edges too, which go on.
void KSymmetryAlgo::confirmCandidatePolygons(Walk& w) const {
    for (int p = w.polyQueue.pop(); p != -1; p = w.polyQueue.pop()) {
        const int q = w.polyCandidate[p];
        // If 3 and 8 propose each other and 8 is then matched with 5, polygon 3 still names 8 but
        // 8 names 5, so only 5 and 8 are confirmed.
        if (q == -1 || w.polyCandidate[q] != p)
            continue;
        w.polyMirror[p] = q;
        w.polyMirror[q] = p;
        // A triangle's fourth slot has no edge and must not be looked up.
        const int n = isTriangle(p) ? 3 : 4;
        for (int k = 0; k < n; k++) {
            const int g = edgeOf(4 * p + k);
            // The edge the walk came through already has its mirror, so it is not queued again.
            if (w.edgeMirror[g] != -1)
                continue;
            const int h = w.edgeCandidate[g];
            if (h < 0)
                continue;
            w.edgeMirror[g] = h;
            w.edgeMirror[h] = g;
            w.edgeQueue.pushFIFO(g < h ? g : h);
        }
    }
}
