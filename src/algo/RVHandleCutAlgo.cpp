/*
 * Finds a closed edge loop around a handle near a seed UV vertex and cuts the UV layer open along
 * it. cutOneHandle grows rings of triangles from the seed until their front has two border groups
 * that meet again outside: a band. It lays a path across the band through the seed, then searches
 * for a loop that leaves the seed on one side of the path and returns from the other. The loop is
 * kept as 3D edges. cutTheMesh needs that result and the same live mesh; it maps the loop back to
 * UV edges and doubles their vertices.
 */
#include "algo/RVHandleCutAlgo.h"

#include <cfloat>

#include "RVArrayByBlocs.h"
#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"
#include "RVUABIndexList.h"
#include "log/RVLogServer.h"

namespace {

// Front states of a UV edge besides the links of the front list.
const int FRONT_NEVER = -2;
// Both states lie below -1 because a link of -1 is the last edge of the list and still on the
// front. addTriangle pushes only edges in the FRONT_NEVER state, so an edge that has become
// interior is not linked a second time.
const int FRONT_INTERIOR = -3;

int s_next(int c) {
    return 3 * (c / 3) + (c % 3 + 1) % 3;
}
// Adding 2 modulo 3 steps back one corner without going negative: corner 3 gives 5, corner 5 gives
// 4.
int s_prev(int c) {
    return 3 * (c / 3) + (c % 3 + 2) % 3;
}

// The working state of one cutOneHandle over the UV topology of one mesh.
class HandleCutRun {
public:
    HandleCutRun(const RVMesh3D& mesh, const RVMesh3DTopoCache& uvTopo, const RVArray<int>& uvToVertex, int seed);

    // 1 band found, 0 failure (no retry).
    bool findBand();
    // Steps after the band: false sends the caller to its retry.
    bool buildLoop(RVArray<int>& loopEdges, RVArray<int>& loopUVEdges);
    // Meaningful only after findBand has succeeded, when the groups are the two borders of the
    // band.
    int groupStartVertex(int group) const;

private:
    // The mesh, topology and index arrays are held by reference, so they must outlive the run.
    const RVMesh3D& m_mesh;
    const RVMesh3DTopoCache& m_uv;
    const RVArray<int>& m_uvToVertex;
    const RVArray<int>& m_corners;
    const RVBoolArray& m_diagonalCorners;
    const int m_seed;
    // These counts size the arrays below in the constructor. Members are initialised in
    // declaration order, so the counts must stay declared before the arrays.
    const int m_numTriangles, m_numEdges, m_numVertices;

    RVBoolArray m_inside;
    // One entry per UV edge: the next front edge, -1 at the end of the list, or one of the two
    // FRONT_ states. The list starts at m_frontHead, and onFront can answer from this entry alone.
    RVArray<int> m_front;
    int m_frontHead;
    // An edge, vertex or triangle counts as marked when its entry equals the stamp of the current
    // pass. Raising m_stamp therefore unmarks everything at once without touching the arrays.
    RVArray<int> m_edgeStamp, m_vertexStamp, m_triangleStamp;
    int m_stamp;
    // The loop that first reached a vertex. It is only meaningful for vertices carrying the stamp
    // of the current testBand pass.
    RVArray<int> m_vertexLoop;
    RVUABIndexList m_ringQueue;
    // How many queued vertices make up the next ring. Vertices queued while that ring is processed
    // wait behind them and belong to the ring after it.
    int m_ringSize;
    int m_lastRingNew;
    // m_added holds the triangles of the latest ring in the order they entered, so takeBackOne can
    // undo them from the end.
    RVArray<int> m_added, m_takenBack;
    // Loops are stored as codes 2 * edge + end. A code indexes m_uv.m_edges directly to give the
    // vertex where the walk enters the edge, and half of it is the edge: code 15 is edge 7 walked
    // from its second vertex.
    RVArrayByBlocs<int> m_loops;
    RVArrayByBlocs<int> m_groups;
    // One entry per UV edge: -2 until it is looked up, then the 3D edge or -1.
    RVArray<int> m_edge3D;
    RVUABIndexList m_sweepQueue;
    // Shared by floodOutside and floodSide; each clears it before use, so the two must not be
    // nested.
    RVArray<int> m_stack;

    int edgeOf(int c) const { return m_uv.m_cornerEdges[c]; }
    int numCorners(int e) const { return m_uv.m_edgeCorners.getNumIndices(e); }
    bool onFront(int e) const { return m_front[e] >= -1; }
    bool isDiagonalEdge(int e) const;
    bool isUsable(int e) const;
    int edge3D(int e);
    float length3D(int e);
    void pushFront(int e);
    template <class Drop> void dropFrontEdges(Drop drop, int state);

    void addTriangle(int t, int current, int& newCount);
    void growRing();
    bool traceLoops();
    int testBand();
    bool takeBackOne();
    void removeTriangle(int t);
    // The triangle on the outer side of a group edge: its first triangle when that is not inside, else
    // its second (inside or not); -1 when the first is inside and the edge has no second.
    int outerSideTriangle(int e) const;
    void floodOutside(int group);
    bool groupOutsideReached(int group) const;
    template <class TriangleOk, class EnterOk>
    void sweep(RVArray<float>& d, RVArray<int>* predVertex, RVArray<int>* predEdge, TriangleOk triangleOk,
               EnterOk enterOk);
    void distanceFromGroup(RVArray<float>& d, int group);
    bool descend(const RVArray<float>& d, RVArray<int>& vertices, RVBoolArray& usedEdges);
    bool floodSide(RVBoolArray& side, RVArray<int>& seeds, const RVBoolArray& onPathVertex,
                   const RVBoolArray& onPathEdge);
    bool findTransversalPath(RVArray<int>& path, RVBoolArray& onPathVertex, RVBoolArray& onPathEdge);
    int findClosingEdge(int& w, const RVBoolArray& onPathVertex) const;
    bool growPathSides(RVBoolArray& sideA, int t0, const RVBoolArray& onPathVertex, const RVBoolArray& onPathEdge);
    void seedsAcrossPath(RVArray<int>& seeds, const RVArray<int>& pathEdges, const RVBoolArray& from,
                         const RVBoolArray& notIn) const;
    bool traceClosingLoop(RVArray<int>& loopUVEdges, const RVArray<int>& predVertex, const RVArray<int>& predEdge,
                          int closingEdge, int w) const;
};

HandleCutRun::HandleCutRun(const RVMesh3D& mesh, const RVMesh3DTopoCache& uvTopo, const RVArray<int>& uvToVertex,
                           int seed)
    : m_mesh(mesh), m_uv(uvTopo), m_uvToVertex(uvToVertex), m_corners(mesh.m_UVs.indicesUV),
      m_diagonalCorners(mesh.m_originalMeshData->m_triangulationFlags), m_seed(seed),
      m_numTriangles(mesh.getNumTriangles()), m_numEdges(uvTopo.getNumEdges()), m_numVertices(uvTopo.getNumVertices()),
      m_inside(m_numTriangles, false), m_front(m_numEdges, FRONT_NEVER), m_frontHead(-1), m_edgeStamp(m_numEdges, -1),
      m_vertexStamp(m_numVertices, -1), m_triangleStamp(m_numTriangles, -1), m_stamp(0),
      m_vertexLoop(m_numVertices, -1), m_ringQueue(m_numVertices), m_ringSize(0), m_lastRingNew(0),
      m_edge3D(m_numEdges, -2), m_sweepQueue(m_numVertices) {}

// An edge is a quad diagonal as soon as one of its corners is flagged, so a flag on either side is
// enough.
bool HandleCutRun::isDiagonalEdge(int e) const {
    int start, end;
    m_uv.m_edgeCorners.getStartEndInd(start, end, e);
    for (int i = start; i < end; i++)
        if (m_diagonalCorners.get(m_uv.m_edgeCorners.m_data[i]))
            return true;
    return false;
}

// Paths may use a border edge or an ordinary edge between two triangles. Quad diagonals and edges
// with more than two uses are refused.
bool HandleCutRun::isUsable(int e) const {
    const int n = numCorners(e);
    return n == 1 || (n == 2 && !isDiagonalEdge(e));
}

// Looked up once per UV edge: the 3D edge joining the two mesh vertices, -1 when there is none.
int HandleCutRun::edge3D(int e) {
    if (m_edge3D[e] == -2) {
        const int a = m_uv.m_edges[2 * e], b = m_uv.m_edges[2 * e + 1];
        const int va = a < m_uvToVertex.size() ? m_uvToVertex[a] : -1;
        const int vb = b < m_uvToVertex.size() ? m_uvToVertex[b] : -1;
        m_edge3D[e] = (va < 0 || vb < 0) ? -1 : m_mesh.m_topoCache.findCommonEdgeFrom2Points(va, vb);
    }
    return m_edge3D[e];
}

// Lengths are measured on the 3D mesh although the searches run over UV edges. A result of -1
// marks an edge without a 3D counterpart, which sweep then passes over.
float HandleCutRun::length3D(int e) {
    const int e3 = edge3D(e);
    return e3 < 0 ? -1.f : m_mesh.getEdgeLengths()[e3];
}

void HandleCutRun::pushFront(int e) {
    m_front[e] = m_frontHead;
    m_frontHead = e;
}

template <class Drop> void HandleCutRun::dropFrontEdges(Drop drop, int state) {
    int prev = -1;
    for (int e = m_frontHead; e != -1;) {
        // The link must be read before the drop, because writing the new state overwrites it.
        const int next = m_front[e];
        if (drop(e)) {
            if (prev == -1)
                m_frontHead = next;
            else
                m_front[prev] = next;
            m_front[e] = state;
        } else {
            // prev moves only over edges that stay, so a run of dropped edges is unlinked from the
            // same predecessor.
            prev = e;
        }
        e = next;
    }
}

// Takes a triangle inside, queues its other vertices and puts its untouched edges on the front. A
// vertex from an earlier turn cannot be queued again here, because all its triangles were already
// inside by the end of that turn.
void HandleCutRun::addTriangle(int t, int current, int& newCount) {
    if (m_inside.get(t))
        return;
    m_inside.set(t);
    m_added.push_back(t);
    for (int k = 0; k < 3; k++) {
        const int u = m_corners[3 * t + k];
        // The vertex being processed still counts as waiting in the queue.
        if (u != current && m_ringQueue.pushFIFO(u))
            newCount++;
    }
    for (int k = 0; k < 3; k++) {
        const int e = edgeOf(3 * t + k);
        if (m_front[e] == FRONT_NEVER)
            pushFront(e);
    }
}

void HandleCutRun::growRing() {
    m_added.clear();
    m_takenBack.clear();
    int newCount = 0;
    // The bound is the ring size from before the loop, so vertices queued by addTriangle during
    // the loop wait for the next ring.
    for (int i = 0; i < m_ringSize; i++) {
        const int v = m_ringQueue.pop();
        if (v == -1)
            break;
        int start, end;
        m_uv.m_vertexCorners.getStartEndInd(start, end, v);
        for (int j = start; j < end; j++) {
            const int c = m_uv.m_vertexCorners.m_data[j];
            addTriangle(c / 3, v, newCount);
            // A host quad enters whole, so the front never runs through one.
            const int opposite = edgeOf(s_next(c));
            // When the diagonal lies opposite v, the other half of the quad does not touch v and
            // the corner loop would miss it. When the diagonal ends at v, both halves have a
            // corner at v and enter by themselves.
            if (numCorners(opposite) == 2 && isDiagonalEdge(opposite)) {
                const int c0 = m_uv.m_edgeCorners.getDataInBloc(opposite, 0);
                const int c1 = m_uv.m_edgeCorners.getDataInBloc(opposite, 1);
                addTriangle((c0 / 3 == c / 3 ? c1 : c0) / 3, v, newCount);
            }
        }
    }
    // Edges whose two triangles are now both inside leave the front. Edges with a single triangle
    // stay on it, so borders of the UV layer form front loops too.
    dropFrontEdges(
        [&](int e) {
            return numCorners(e) == 2 && m_inside.get(m_uv.m_edgeCorners.getDataInBloc(e, 0) / 3) &&
                   m_inside.get(m_uv.m_edgeCorners.getDataInBloc(e, 1) / 3);
        },
        FRONT_INTERIOR);
    m_ringSize = newCount;
    m_lastRingNew = newCount;
}

// Chains the front edges into closed loops, each walked in the direction of its inside triangles.
// False means that a walk met a missing neighbour or ran past the step limit; testBand then
// reports no band for this front.
bool HandleCutRun::traceLoops() {
    m_loops.clear();
    const int stamp = ++m_stamp;
    const long long maxSteps = 4LL * m_corners.size() + 16;
    long long steps = 0;
    for (int first = m_frontHead; first != -1; first = m_front[first]) {
        if (m_edgeStamp[first] == stamp)
            continue;
        int e = first;
        int c = m_uv.m_edgeCorners.getFirstDataInBloc(e);
        // The walk must run on the inside triangle of the edge. When the first use lies outside,
        // the last one is taken.
        if (!m_inside.get(c / 3))
            c = m_uv.m_edgeCorners.getLastDataInBloc(e);
        for (;;) {
            m_edgeStamp[e] = stamp;
            m_loops.m_data.push_back(2 * e + (m_corners[c] == m_uv.m_edges[2 * e] ? 0 : 1));
            int next = s_next(c);
            // Pivots around the end vertex of the current edge: next always starts at that vertex,
            // and crossing to the other use and stepping on gives the following edge of the fan.
            // The first front edge met continues the loop.
            while (!onFront(edgeOf(next))) {
                const int o = m_uv.getOtherEdgeUseInline(next);
                if (o == -1 || ++steps > maxSteps)
                    return false;
                next = s_next(o);
            }
            if (++steps > maxSteps)
                return false;
            e = edgeOf(next);
            c = next;
            if (m_edgeStamp[e] == stamp)
                break;
        }
        m_loops.m_offsets.push_back(m_loops.m_data.size());
    }
    return true;
}

int HandleCutRun::outerSideTriangle(int e) const {
    const int t = m_uv.m_edgeCorners.getFirstDataInBloc(e) / 3;
    if (!m_inside.get(t))
        return t;
    return numCorners(e) == 2 ? m_uv.m_edgeCorners.getDataInBloc(e, 1) / 3 : -1;
}

// Stamps every triangle that can be reached from the outer side of a group without crossing the
// front. A front edge separates inside from outside, so the flood stays outside.
void HandleCutRun::floodOutside(int group) {
    const int stamp = ++m_stamp;
    m_stack.clear();
    int start, end;
    m_groups.getStartEndInd(start, end, group);
    for (int i = start; i < end; i++) {
        const int t = outerSideTriangle(m_groups.m_data[i] / 2);
        if (t < 0 || m_inside.get(t))
            continue;
        if (m_triangleStamp[t] != stamp) {
            m_triangleStamp[t] = stamp;
            m_stack.push_back(t);
        }
    }
    while (!m_stack.empty()) {
        const int t = m_stack.back();
        m_stack.pop_back();
        for (int k = 0; k < 3; k++) {
            const int e = edgeOf(3 * t + k);
            if (onFront(e))
                continue;
            int s, f;
            m_uv.m_edgeCorners.getStartEndInd(s, f, e);
            for (int j = s; j < f; j++) {
                const int n = m_uv.m_edgeCorners.m_data[j] / 3;
                if (m_triangleStamp[n] != stamp) {
                    m_triangleStamp[n] = stamp;
                    m_stack.push_back(n);
                }
            }
        }
    }
}

// Compares with the current m_stamp, so it must follow floodOutside directly, before another pass
// raises the stamp.
bool HandleCutRun::groupOutsideReached(int group) const {
    int start, end;
    m_groups.getStartEndInd(start, end, group);
    for (int i = start; i < end; i++) {
        const int t = outerSideTriangle(m_groups.m_data[i] / 2);
        if (t >= 0 && m_triangleStamp[t] == m_stamp)
            return true;
    }
    return false;
}

// The number of groups of front loops that share an outside region with another group; with exactly
// two, m_groups keeps those two in group order.
int HandleCutRun::testBand() {
    if (!traceLoops())
        return 0;
    const int numLoops = m_loops.getNumBlocs();
    if (numLoops < 2)
        return 0;
    // Loops that touch at a vertex belong to one border, so they are merged by union-find. The
    // smaller index becomes the root: with loops 0, 1 and 2, where 1 and 2 touch, parent[2]
    // becomes 1 and the groups are {0} and {1, 2}.
    RVArray<int> parent;
    parent.assignArithmeticalSuite(numLoops, 0, 1);
    auto root = [&](int l) {
        while (parent[l] != l)
            l = parent[l];
        return l;
    };
    const int stamp = ++m_stamp;
    for (int l = 0; l < numLoops; l++) {
        int start, end;
        m_loops.getStartEndInd(start, end, l);
        for (int i = start; i < end; i++) {
            const int u = m_uv.m_edges[m_loops.m_data[i]];
            if (m_vertexStamp[u] != stamp) {
                m_vertexStamp[u] = stamp;
                m_vertexLoop[u] = l;
                continue;
            }
            const int a = root(l), b = root(m_vertexLoop[u]);
            if (a != b)
                parent[std::max(a, b)] = std::min(a, b);
        }
    }
    RVArray<int> groupOfRoot(numLoops, -1);
    RVArray<RVArray<int>> groupCodes;
    for (int l = 0; l < numLoops; l++) {
        const int r = root(l);
        if (groupOfRoot[r] == -1) {
            groupOfRoot[r] = groupCodes.size();
            groupCodes.emplace_back();
        }
        m_loops.getOneBlocDatas(groupCodes[groupOfRoot[r]], l);
    }
    const int numGroups = groupCodes.size();
    if (numGroups == 1)
        return 0;
    m_groups.setFromArrays(groupCodes);
    RVBoolArray marked(numGroups, false);
    // Two groups that see the same outside region are joined around the outside of the grown
    // patch, as the two ends of a piece of tube are. If groups 0 and 2 of three share a region,
    // both are marked, the answer is 2, and group 1 is left out of m_groups.
    for (int g = 0; g < numGroups; g++) {
        if (marked.get(g))
            continue;
        floodOutside(g);
        for (int g2 = g + 1; g2 < numGroups; g2++)
            if (groupOutsideReached(g2)) {
                marked.set(g2);
                marked.set(g);
            }
    }
    const int numMarked = marked.getNumberOfBitSet();
    if (numMarked == 2) {
        RVArray<RVArray<int>> kept;
        for (int g = 0; g < numGroups; g++)
            if (marked.get(g))
                kept.push_back(groupCodes[g]);
        m_groups.setFromArrays(kept);
    }
    return numMarked;
}

// Puts all three edges on the front for now, including those with no inside triangle left;
// takeBackOne sorts these out afterwards. The onFront test prevents linking an edge twice, which
// would corrupt the list.
void HandleCutRun::removeTriangle(int t) {
    m_inside.clear(t);
    m_takenBack.push_back(t);
    for (int k = 0; k < 3; k++) {
        const int e = edgeOf(3 * t + k);
        if (!onFront(e))
            pushFront(e);
    }
}

bool HandleCutRun::takeBackOne() {
    if (m_added.empty())
        return false;
    const int t = m_added.back();
    m_added.pop_back();
    removeTriangle(t);
    // If the triangle added just before is the other half of the same quad, it goes as well, so
    // this step does not leave half of that quad inside.
    if (!m_added.empty()) {
        const int t2 = m_added.back();
        for (int k = 0; k < 3; k++) {
            const int e = edgeOf(3 * t + k);
            if (numCorners(e) != 2 || !isDiagonalEdge(e))
                continue;
            const int c0 = m_uv.m_edgeCorners.getDataInBloc(e, 0), c1 = m_uv.m_edgeCorners.getDataInBloc(e, 1);
            if (c0 / 3 == t2 || c1 / 3 == t2) {
                m_added.pop_back();
                removeTriangle(t2);
                break;
            }
        }
    }
    // Edges with no inside triangle left return to the untouched state, as if the removed
    // triangles had never entered.
    dropFrontEdges(
        [&](int e) {
            int start, end;
            m_uv.m_edgeCorners.getStartEndInd(start, end, e);
            for (int i = start; i < end; i++)
                if (m_inside.get(m_uv.m_edgeCorners.m_data[i] / 3))
                    return false;
            return true;
        },
        FRONT_NEVER);
    return true;
}

// Grows ring by ring while at most one group is marked. When a ring overshoots to three or more,
// for instance from 0 to 3, its triangles are taken back one step at a time until exactly two
// groups remain. Dropping to one or none while taking back is a failure, and growing is not
// resumed after that.
bool HandleCutRun::findBand() {
    if (m_seed < 0 || m_seed >= m_numVertices)
        return false;
    m_ringQueue.pushFIFO(m_seed);
    m_ringSize = 1;
    growRing();
    bool takingBack = false;
    for (;;) {
        const int marked = testBand();
        if (marked == 2)
            return true;
        if (!takingBack && marked <= 1) {
            // The last ring queued no new vertex, so another ring would add nothing.
            if (m_lastRingNew == 0)
                return false;
            growRing();
            continue;
        }
        if (takingBack && marked <= 1)
            return false;
        takingBack = true;
        if (m_lastRingNew == 0 || !takeBackOne())
            return false;
    }
}

int HandleCutRun::groupStartVertex(int group) const {
    return m_uv.m_edges[m_groups.getFirstDataInBloc(group)];
}

// First-in first-out label correcting over the triangles triangleOk accepts, from the vertices already
// queued; each corner offers its two triangle edges at the vertex, except quad diagonals.
template <class TriangleOk, class EnterOk>
void HandleCutRun::sweep(RVArray<float>& d, RVArray<int>* predVertex, RVArray<int>* predEdge, TriangleOk triangleOk,
                         EnterOk enterOk) {
    // The caller sets the distance of each source and queues it; other vertices start at FLT_MAX.
    // A vertex is queued again whenever its distance drops, so the order of processing does not
    // affect the final distances. Predecessor arrays are passed either both or not at all.
    for (int v = m_sweepQueue.pop(); v != -1; v = m_sweepQueue.pop()) {
        int start, end;
        m_uv.m_vertexCorners.getStartEndInd(start, end, v);
        for (int j = start; j < end; j++) {
            const int c = m_uv.m_vertexCorners.m_data[j];
            if (!triangleOk(c / 3))
                continue;
            // The two triangle edges that meet at this vertex: the one starting at c and the one
            // ending at c, which is numbered by the previous corner.
            const int sides[2][2] = {{c, m_corners[s_next(c)]}, {s_prev(c), m_corners[s_prev(c)]}};
            for (const auto& side : sides) {
                const int corner = side[0], n = side[1];
                if (m_diagonalCorners.get(corner) || !enterOk(n))
                    continue;
                const int e = edgeOf(corner);
                const float length = length3D(e);
                if (length < 0.f)
                    continue;
                const float nd = d[v] + length;
                // Only a strict gain is taken, so edges of length zero cannot keep the queue
                // running. Written as a negation, the test also turns down a NaN distance.
                if (!(nd < d[n]))
                    continue;
                d[n] = nd;
                if (predVertex) {
                    (*predVertex)[n] = v;
                    (*predEdge)[n] = e;
                }
                m_sweepQueue.pushFIFO(n);
            }
        }
    }
}

// Every vertex of the group is a source at distance 0, and the search stays on inside triangles.
// Vertices it cannot reach keep FLT_MAX, which descend relies on.
void HandleCutRun::distanceFromGroup(RVArray<float>& d, int group) {
    d.reinit(m_numVertices, FLT_MAX);
    int start, end;
    m_groups.getStartEndInd(start, end, group);
    for (int i = start; i < end; i++) {
        const int u = m_uv.m_edges[m_groups.m_data[i]];
        d[u] = 0.f;
        m_sweepQueue.pushFIFO(u);
    }
    sweep(
        d, nullptr, nullptr, [&](int t) { return m_inside.get(t); }, [](int) { return true; });
}

// Walks from the seed to a group by moving to the neighbour with the smallest distance, whatever
// the length of the edge: between neighbours at 2.0 and 1.5 it takes 1.5. The seed itself is not
// put in the list, and a seed already at distance 0 gives an empty list.
bool HandleCutRun::descend(const RVArray<float>& d, RVArray<int>& vertices, RVBoolArray& usedEdges) {
    int v = m_seed;
    for (int steps = 0; d[v] != 0.f; steps++) {
        if (steps > m_numEdges)
            return false;
        float best = FLT_MAX;
        int bestEdge = -1, bestVertex = -1;
        int start, end;
        m_uv.m_vertexEdges.getStartEndInd(start, end, v);
        for (int i = start; i < end; i++) {
            const int e = m_uv.m_vertexEdges.m_data[i];
            if (usedEdges.get(e) || !isUsable(e))
                continue;
            const int w = m_uv.getOtherVertex(e, v);
            // best starts at FLT_MAX, so a neighbour that the distance search did not reach is
            // never chosen.
            if (d[w] < best) {
                best = d[w];
                bestEdge = e;
                bestVertex = w;
            }
        }
        if (bestEdge == -1)
            return false;
        // Marking the edge keeps the walk from going back over it. The set is shared by both
        // descents of findTransversalPath, so the second cannot reuse an edge of the first.
        usedEdges.set(bestEdge);
        vertices.push_back(bestVertex);
        v = bestVertex;
    }
    return true;
}

// Grows a side from its seeds over inside triangles across edges off the path, keeping to the strip along
// the path (a triangle touching it) or to the other half of a host quad.
bool HandleCutRun::floodSide(RVBoolArray& side, RVArray<int>& seeds, const RVBoolArray& onPathVertex,
                             const RVBoolArray& onPathEdge) {
    // The result tells whether at least one triangle was new, which growPathSides uses to notice
    // that it is stuck.
    bool added = false;
    m_stack.clear();
    for (int t : seeds)
        if (!side.get(t)) {
            side.set(t);
            m_stack.push_back(t);
            added = true;
        }
    while (!m_stack.empty()) {
        const int t = m_stack.back();
        m_stack.pop_back();
        for (int k = 0; k < 3; k++) {
            const int e = edgeOf(3 * t + k);
            if (numCorners(e) != 2 || onPathEdge.get(e))
                continue;
            const int c0 = m_uv.m_edgeCorners.getDataInBloc(e, 0), c1 = m_uv.m_edgeCorners.getDataInBloc(e, 1);
            const int n = (c0 / 3 == t ? c1 : c0) / 3;
            if (!m_inside.get(n) || side.get(n))
                continue;
            const bool touchesPath = onPathVertex.get(m_corners[3 * n]) || onPathVertex.get(m_corners[3 * n + 1]) ||
                                     onPathVertex.get(m_corners[3 * n + 2]);
            // The second half of a quad may lie away from the path, but it is still taken in so
            // that the quad is not split between strip and rest.
            if (!isDiagonalEdge(e) && !touchesPath)
                continue;
            side.set(n);
            m_stack.push_back(n);
            added = true;
        }
    }
    return added;
}

// Builds the loop in two searches over one distance array. The first spreads from w around the
// band without entering the path; the second lets the search enter the path, but only from the
// side away from the closing edge. The predecessors then lead from the seed around the band back
// to w.
bool HandleCutRun::buildLoop(RVArray<int>& loopEdges, RVArray<int>& loopUVEdges) {
    RVBoolArray onPathEdge(m_numEdges, false), onPathVertex(m_numVertices, false);
    RVArray<int> path;
    if (!findTransversalPath(path, onPathVertex, onPathEdge))
        return false;

    // The closing loop leaves the seed on one side of P.
    int w = -1;
    const int closingEdge = findClosingEdge(w, onPathVertex);
    if (closingEdge == -1)
        return false;
    const int t0 = m_uv.m_edgeCorners.getFirstDataInBloc(closingEdge) / 3;
    RVArray<float> dc(m_numVertices, FLT_MAX);
    RVArray<int> predVertex(m_numVertices, -1), predEdge(m_numVertices, -1);
    dc[w] = 0.f;
    // A negative predecessor marks the origin of the search. No strict gain is possible on
    // distance 0, so neither sweep overwrites it.
    predVertex[w] = -2;
    m_sweepQueue.pushFIFO(w);
    sweep(
        dc, &predVertex, &predEdge, [&](int t) { return m_inside.get(t); },
        [&](int v) { return !onPathVertex.get(v); });

    RVBoolArray sideA(m_numTriangles, false);
    if (!growPathSides(sideA, t0, onPathVertex, onPathEdge))
        return false;

    // From P's vertices the search continues on the far side only, now entering P, so the seed is reached
    // from across P.
    auto farSide = [&](int t) { return m_inside.get(t) && !sideA.get(t); };
    for (int p : path) {
        int start, end;
        m_uv.m_vertexCorners.getStartEndInd(start, end, p);
        for (int j = start; j < end; j++) {
            const int c = m_uv.m_vertexCorners.m_data[j];
            if (!farSide(c / 3))
                continue;
            // Vertices next to the path are queued again with the distances of the first sweep.
            // One that sweep never reached still holds FLT_MAX and offers no gain, so queuing it
            // does no harm.
            if (!m_diagonalCorners.get(c) && !onPathVertex.get(m_corners[s_next(c)]))
                m_sweepQueue.pushFIFO(m_corners[s_next(c)]);
            if (!m_diagonalCorners.get(s_prev(c)) && !onPathVertex.get(m_corners[s_prev(c)]))
                m_sweepQueue.pushFIFO(m_corners[s_prev(c)]);
        }
    }
    sweep(dc, &predVertex, &predEdge, farSide, [](int) { return true; });

    if (!traceClosingLoop(loopUVEdges, predVertex, predEdge, closingEdge, w))
        return false;
    // Both lists are filtered together, so entry i of each names the same edge; cutOneHandle
    // depends on this for the middle vertex. The sweeps already passed over edges without a 3D
    // counterpart, so only the closing edge can drop out here.
    RVArray<int> kept;
    loopEdges.clear();
    for (int e : loopUVEdges) {
        const int e3 = edge3D(e);
        if (e3 < 0)
            continue;
        loopEdges.push_back(e3);
        kept.push_back(e);
    }
    loopUVEdges.swap(kept);
    return loopEdges.size() >= 3;
}

// Distances from both boundary groups, then the transversal path P from group 0 through the seed to group 1.
bool HandleCutRun::findTransversalPath(RVArray<int>& path, RVBoolArray& onPathVertex, RVBoolArray& onPathEdge) {
    RVArray<float> d0, d1;
    distanceFromGroup(d0, 0);
    distanceFromGroup(d1, 1);
    // The first descent is reversed so that the path runs from border to border. With down0 = {4,
    // 2}, seed 9 and down1 = {6}, the path is 2, 4, 9, 6.
    RVArray<int> down0, down1;
    if (!descend(d0, down0, onPathEdge) || !descend(d1, down1, onPathEdge))
        return false;
    for (int i = down0.size() - 1; i >= 0; i--)
        path.push_back(down0[i]);
    path.push_back(m_seed);
    path.push_back(down1);
    for (int v : path)
        onPathVertex.set(v);
    return true;
}

// The first usable edge of the seed leading off P, with its other end w; -1 when there is none.
int HandleCutRun::findClosingEdge(int& w, const RVBoolArray& onPathVertex) const {
    int start, end;
    m_uv.m_vertexEdges.getStartEndInd(start, end, m_seed);
    for (int i = start; i < end; i++) {
        const int e = m_uv.m_vertexEdges.m_data[i];
        const int other = m_uv.getOtherVertex(e, m_seed);
        if (isUsable(e) && !onPathVertex.get(other)) {
            w = other;
            return e;
        }
    }
    return -1;
}

// Side A: the strip along P on the closing edge's side; side B the strip across P, each grown until every
// path edge with two triangles has a side-A triangle. False when side B cannot grow.
bool HandleCutRun::growPathSides(RVBoolArray& sideA, int t0, const RVBoolArray& onPathVertex,
                                 const RVBoolArray& onPathEdge) {
    RVBoolArray sideB(m_numTriangles, false);
    // t0 is a triangle of the closing edge, and this choice decides which side of the path is
    // called A.
    RVArray<int> seeds{t0};
    floodSide(sideA, seeds, onPathVertex, onPathEdge);
    RVArray<int> pathEdges;
    onPathEdge.getIndexesSet(pathEdges);
    // The strip along one side can be interrupted, so growth hops across the path to side B and
    // back to reach the next stretch of A. Each round that continues has added a triangle to side
    // B, so the round limit is not reached before growth stops by itself.
    for (int round = 0; round <= m_numTriangles; round++) {
        bool missing = false;
        for (int e : pathEdges) {
            if (numCorners(e) != 2)
                continue;
            if (!sideA.get(m_uv.m_edgeCorners.getDataInBloc(e, 0) / 3) &&
                !sideA.get(m_uv.m_edgeCorners.getDataInBloc(e, 1) / 3)) {
                missing = true;
                break;
            }
        }
        if (!missing)
            break;
        seedsAcrossPath(seeds, pathEdges, sideA, sideB);
        if (!floodSide(sideB, seeds, onPathVertex, onPathEdge))
            return false;
        seedsAcrossPath(seeds, pathEdges, sideB, sideA);
        floodSide(sideA, seeds, onPathVertex, onPathEdge);
    }
    return true;
}

// Inside triangles across a path edge from a triangle of `from`, not yet in `notIn`.
void HandleCutRun::seedsAcrossPath(RVArray<int>& seeds, const RVArray<int>& pathEdges, const RVBoolArray& from,
                                   const RVBoolArray& notIn) const {
    seeds.clear();
    for (int e : pathEdges) {
        if (numCorners(e) != 2)
            continue;
        // The two triangles of an edge come in no particular order, so both directions are tried.
        const int a = m_uv.m_edgeCorners.getDataInBloc(e, 0) / 3, b = m_uv.m_edgeCorners.getDataInBloc(e, 1) / 3;
        if (from.get(a) && m_inside.get(b) && !notIn.get(b))
            seeds.push_back(b);
        if (from.get(b) && m_inside.get(a) && !notIn.get(a))
            seeds.push_back(a);
    }
}

// The closing edge and the predecessor edges from the seed back to w; false when the walk breaks off.
bool HandleCutRun::traceClosingLoop(RVArray<int>& loopUVEdges, const RVArray<int>& predVertex,
                                    const RVArray<int>& predEdge, int closingEdge, int w) const {
    // The closing edge comes first, then the walk from the seed. If the seed 9 was reached from 7,
    // and 7 from w = 5, the list holds edges 9-5, 9-7 and 7-5.
    loopUVEdges.clear();
    loopUVEdges.push_back(closingEdge);
    int v = m_seed;
    for (int steps = 0; v != w; steps++) {
        if (predVertex[v] < 0 || steps > m_numVertices)
            return false;
        loopUVEdges.push_back(predEdge[v]);
        v = predVertex[v];
    }
    return true;
}

} // namespace

RVHandleCutAlgo::RVHandleCutAlgo() : m_log(false), m_logErrors(false), m_logVerbose(false), m_logTimings(false) {
    clear();
}

RVHandleCutAlgo::~RVHandleCutAlgo() {}

// Resets mesh, seed and result but leaves the log switches as they are.
void RVHandleCutAlgo::clear() {
    m_mesh = nullptr;
    m_seed = -1;
    m_middleVertex = -1;
    m_loopEdges.clear();
    m_loopLength = 0.f;
}

void RVHandleCutAlgo::releaseMemory() {
    clear();
    m_loopEdges.destroy();
}

RVHandleCutAlgo& RVHandleCutAlgo::swap(RVHandleCutAlgo& other) {
    std::swap(m_mesh, other.m_mesh);
    std::swap(m_seed, other.m_seed);
    std::swap(m_middleVertex, other.m_middleVertex);
    m_loopEdges.swap(other.m_loopEdges);
    std::swap(m_loopLength, other.m_loopLength);
    std::swap(m_log, other.m_log);
    std::swap(m_logErrors, other.m_logErrors);
    std::swap(m_logVerbose, other.m_logVerbose);
    std::swap(m_logTimings, other.m_logTimings);
    return *this;
}

// Leaves the result in m_loopEdges, m_loopLength and m_middleVertex. On failure the loop is empty,
// which is what cutTheMesh tests. A failed band search ends the call at once; only a failed loop
// search is retried from other seeds.
bool RVHandleCutAlgo::cutOneHandle(RVMesh3D& mesh, int seedUV, int retries) {
    clear();
    m_seed = seedUV;
    m_mesh = &mesh;
    RVMesh3DUVs& uvs = mesh.m_UVs;
    // Corner numbers index both the triangles and the UV indices, so the two arrays must have the
    // same size.
    if (uvs.indicesUV.size() != mesh.m_triangles.size() || !mesh.areTriangleIndicesInRange()) {
        RVLogServer::printLine("*** ERROR: handle cut, the mesh has no UV index per corner ***\n");
        return false;
    }
    const RVMesh3DTopoCache& uvTopo = uvs.getTopoCache(true);
    const RVArray<int>& uvToVertex = uvs.getUVsToVerticesCache(true);
    uvs.getChartsCache(true);
    // Called for its effect on the mesh: edge3D reads m_topoCache directly, so the cache must be
    // requested before the run starts.
    mesh.getTopoCache(true);
    if (!uvTopo.isValid() || uvToVertex.empty()) {
        RVLogServer::printLine("*** ERROR: handle cut, the UV layer cannot be mapped to the vertices ***\n");
        return false;
    }
    if (seedUV < 0 || seedUV >= uvTopo.getNumVertices()) {
        RVLogServer::printLine("*** ERROR: handle cut, seed UV vertex %d out of range ***\n", seedUV);
        return false;
    }

    HandleCutRun run(mesh, uvTopo, uvToVertex, seedUV);
    if (!run.findBand())
        return false;
    RVArray<int> loopUVEdges;
    if (!run.buildLoop(m_loopEdges, loopUVEdges)) {
        // buildLoop can fail after writing a few edges, so the list is emptied before retrying.
        m_loopEdges.clear();
        // Tries one vertex from each border of the band, with one retry less per level. With
        // retries = 1 that is at most two further attempts, with retries = 2 at most six. After a
        // success, m_seed holds the seed that worked, not the one passed in.
        for (int g = 0; g < 2 && retries > 0; g++) {
            RVHandleCutAlgo retry;
            if (retry.cutOneHandle(mesh, run.groupStartVertex(g), retries - 1)) {
                swap(retry);
                return true;
            }
        }
        return false;
    }

    const RVArray<float>& lengths = mesh.getEdgeLengths();
    m_loopLength = 0.f;
    for (int e : m_loopEdges)
        m_loopLength += lengths[e];
    // The middle is the first edge at which the running length reaches half. With lengths 2, 3 and
    // 5 the sums are 2 and then 5 of 10, so the second edge is taken. m_middleVertex is the first
    // end of its UV edge, so it is a UV index.
    float running = 0.f;
    for (int i = 0; i < m_loopEdges.size(); i++) {
        running += lengths[m_loopEdges[i]];
        if (running >= 0.5f * m_loopLength) {
            m_middleVertex = uvTopo.m_edges[2 * loopUVEdges[i]];
            break;
        }
    }
    return true;
}

// Opens the UV layer along the stored loop and leaves the 3D triangles unchanged. All checks come
// before the first write to coordinates, vertex map or UV indices, so a false result leaves these
// as they were.
bool RVHandleCutAlgo::cutTheMesh() {
    if (m_loopEdges.empty() || !m_mesh)
        return false;
    RVMesh3D& mesh = *m_mesh;
    RVMesh3DUVs& uvs = mesh.m_UVs;
    if (uvs.indicesUV.size() != mesh.m_triangles.size() || !mesh.areTriangleIndicesInRange())
        return false;
    const RVArrayByBlocs<int>& edgeCorners3D = mesh.getTrianglesAdjacentToEdges();
    const RVMesh3DTopoCache& uvTopo = uvs.getTopoCache(true);
    const RVArray<int>& uvToVertex = uvs.getUVsToVerticesCache(true);
    if (!uvTopo.isValid() || uvToVertex.empty())
        return false;
    const int numTriangles = mesh.getNumTriangles();
    const int numUVs = uvTopo.getNumVertices();
    const int numUVEdges = uvTopo.getNumEdges();

    RVArray<int> loopUVEdges;
    RVBoolArray loopEdge(numUVEdges, false), loopVertex(numUVs, false);
    for (int e : m_loopEdges) {
        // Edge numbers come from the earlier cutOneHandle, so one that no longer exists in the
        // mesh ends the cut.
        if (e < 0 || e >= edgeCorners3D.getNumBlocs() || edgeCorners3D.getNumIndices(e) == 0)
            return false;
        // Corners are numbered alike in both layers, so a corner of the 3D edge also finds its UV
        // edge.
        const int u = uvTopo.m_cornerEdges[edgeCorners3D.getFirstDataInBloc(e)];
        loopUVEdges.push_back(u);
        loopEdge.set(u);
        loopVertex.set(uvTopo.m_edges[2 * u]);
        loopVertex.set(uvTopo.m_edges[2 * u + 1]);
    }

    // -1 is unlabelled; 0 and 1 are the two sides of the loop. Only triangles labelled 1 get the
    // new vertices later.
    RVArray<int> side(numTriangles, -1);
    RVArray<int> queues[2];
    auto touchesLoop = [&](int e) {
        return loopVertex.get(uvTopo.m_edges[2 * e]) || loopVertex.get(uvTopo.m_edges[2 * e + 1]);
    };
    auto flood = [&]() {
        while (!queues[0].empty() || !queues[1].empty()) {
            const int s = queues[0].empty() ? 1 : 0;
            const int t = queues[s].back();
            queues[s].pop_back();
            for (int k = 0; k < 3; k++) {
                const int e = uvTopo.m_cornerEdges[3 * t + k];
                // Crossing only edges that touch a loop vertex keeps the flood within the
                // triangles around the loop, whatever the size of the mesh.
                if (uvTopo.m_edgeCorners.getNumIndices(e) != 2 || !touchesLoop(e))
                    continue;
                const int c0 = uvTopo.m_edgeCorners.getDataInBloc(e, 0), c1 = uvTopo.m_edgeCorners.getDataInBloc(e, 1);
                const int n = (c0 / 3 == t ? c1 : c0) / 3;
                // Crossing a loop edge changes side, crossing another edge keeps it: from side 0
                // the neighbour gets 1 over a loop edge and 0 otherwise.
                const int ns = loopEdge.get(e) ? 1 - s : s;
                if (side[n] == -1) {
                    side[n] = ns;
                    queues[ns].push_back(n);
                } else if (side[n] != ns) {
                    // A triangle claimed by both sides means that the loop does not separate its
                    // surroundings, so no consistent cut exists.
                    return false;
                }
            }
        }
        return true;
    };
    for (int u : loopUVEdges) {
        if (uvTopo.m_edgeCorners.getNumIndices(u) != 2)
            continue;
        const int t1 = uvTopo.m_edgeCorners.getDataInBloc(u, 0) / 3, t2 = uvTopo.m_edgeCorners.getDataInBloc(u, 1) / 3;
        // The flood runs after each loop edge, so later edges normally find labels that already
        // continue the same side. Free labels are given only where no earlier flood has arrived.
        if (side[t1] == -1 && side[t2] == -1) {
            side[t1] = 0;
            side[t2] = 1;
        } else if (side[t1] == -1) {
            side[t1] = 1 - side[t2];
        } else if (side[t2] == -1) {
            side[t2] = 1 - side[t1];
        } else if (side[t1] == side[t2]) {
            return false;
        }
        // A triangle may be queued again after it has been handled. That is harmless, since
        // neighbours with a label are only compared.
        queues[side[t1]].push_back(t1);
        queues[side[t2]].push_back(t2);
        if (!flood())
            return false;
    }
    // Loop edges with a single triangle were skipped above, so this pass makes sure that a flood
    // has labelled them too, and that every two-triangle edge has opposite sides.
    for (int u : loopUVEdges) {
        const int t1 = uvTopo.m_edgeCorners.getFirstDataInBloc(u) / 3;
        if (side[t1] == -1)
            return false;
        if (uvTopo.m_edgeCorners.getNumIndices(u) == 2 &&
            side[uvTopo.m_edgeCorners.getDataInBloc(u, 1) / 3] != 1 - side[t1])
            return false;
    }

    // Each loop vertex gets a second UV vertex at the end of the arrays, mapped to the same mesh
    // vertex. With 100 coordinates and loop vertices 4 and 9, the copies are 100 and 101. New
    // coordinates start at (0, 0).
    RVArray<int> newIndex(numUVs, -1);
    RVArray<int>& map = uvs.m_UVsToVertices;
    if (uvs.coordsUV.size() < numUVs)
        uvs.coordsUV.resize(size_t(numUVs), RVVector2f(0.f, 0.f));
    if (map.size() < uvs.coordsUV.size())
        map.resize(size_t(uvs.coordsUV.size()), -1);
    for (int u = 0; u < numUVs; u++) {
        if (!loopVertex.get(u))
            continue;
        const int vertex = map[u];
        newIndex[u] = uvs.coordsUV.size();
        uvs.coordsUV.push_back(RVVector2f(0.f, 0.f));
        // Padding or trimming the map to this length makes the next push land exactly at the new
        // index.
        map.resize(size_t(newIndex[u]), -1);
        map.push_back(vertex);
    }
    // Side 1 moves to the copies, while side 0 and unlabelled triangles keep the old vertices.
    // Each corner is visited once, so the index looked up is an old one and stays within newIndex.
    for (int t = 0; t < numTriangles; t++) {
        if (side[t] != 1)
            continue;
        for (int k = 0; k < 3; k++) {
            int& u = uvs.indicesUV[3 * t + k];
            if (newIndex[u] != -1)
                u = newIndex[u];
        }
    }
    // These caches describe the UV indices as they were before the cut. The vertex map is not
    // cleared, because the copies were entered in it above.
    uvs.m_topoCache.clear();
    uvs.m_chartsCache.clear();
    uvs.m_coords3D.clear();
    return true;
}
