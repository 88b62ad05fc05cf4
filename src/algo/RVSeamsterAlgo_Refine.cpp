// The seam tool's optional machinery: the walk around the opened seam tree, one distance map per meta
// vertex, Steiner points at the tree's corners and on self-symmetric meta edges, the plane-first
// candidates, and small helpers kept for debugging.
#include <cfloat>

#include "RVBasicGeometricFunc.h"
#include "RVMesh3D.h"
#include "RVMesh3DUVsChartsCache.h"
#include "algo/RVDistmapFromSeedsAlgo.h"
#include "algo/RVSeamsterAlgo.h"
#include "log/RVLogServer.h"

// Walks around the seam tree to list its meta vertices from leaf to leaf, then uses those
// sequences and one cost map per meta vertex to find places where three seams could join more
// cheaply. Both Steiner generators add to m_generatedSteinerPoints; the self-symmetric one flags
// the meta edges it served so that the corner one skips them, which works only if it runs first.
// The plane-first pass works instead on the regions and distances of the seed propagation. The
// corner step wraps inside a triangle: 4 gives 5, and 5 gives 3.
static int s_nextCorner(int c) {
    return 3 * (c / 3) + (c % 3 + 1) % 3;
}

// Starts at a leaf and goes round the tree, turning about each vertex until an edge of the
// followed meta edges comes up. A bloc opens with a leaf and stops before the next one, so a chain
// of meta vertices 0-1-2 gives the blocs 0, 1 and 2, 1.
void RVSeamsterAlgo::computeOpenedMetaFaces() {
    m_openedFaceMetaVertices.clear();
    m_openedFaceCorners.clear();
    if (!m_mesh)
        return;
    const RVMesh3DTopoCache& topo = m_mesh->getTopoCache(true);
    const int numMeta = m_metaAdjacency.getNumBlocs();
    int leaf = -1;
    for (int m = 0; m < numMeta && leaf == -1; m++)
        if (m_metaAdjacency.getNumIndices(m) == 1)
            leaf = m;
    // The walk needs a leaf to start from, so a graph that is one closed cycle ends here with
    // nothing listed.
    if (leaf == -1 || m_metaEdgePaths.size() != m_metaEdges.size() / 2 || m_vertexToMetaVertex.empty()) {
        if (m_logErrors)
            RVLogServer::printLine(" ERROR IN SeamsterAlgo !\n");
        return;
    }
    const int v = m_metaVertices[leaf];
    const RVArray<int>& path = m_metaEdgePaths[m_metaAdjacency.getFirstDataInBloc(leaf)];
    if (path.empty())
        return;
    const int first = path.front();
    // A stored path may run either way, so the edge touching the leaf is looked for at both ends.
    const int startEdge = (topo.m_edges[2 * first] == v || topo.m_edges[2 * first + 1] == v) ? first : path.back();
    int startCorner = -1;
    {
        int start, end;
        topo.m_vertexCorners.getStartEndInd(start, end, v);
        for (int i = start; i < end && startCorner == -1; i++)
            if (topo.m_cornerEdges[topo.m_vertexCorners.m_data[i]] == startEdge)
                startCorner = topo.m_vertexCorners.m_data[i];
    }
    if (startCorner == -1)
        return;

    RVArray<int>& metaSeq = m_openedFaceMetaVertices.m_data;
    RVArray<int>& cornerSeq = m_openedFaceCorners.m_data;
    metaSeq.push_back(leaf);
    cornerSeq.push_back(startCorner);

    RVBoolArray followed(topo.getNumEdges(), false);
    RVArray<int> followedList;
    auto follow = [&](int e) {
        for (int f : followedList)
            followed.clear(f);
        followedList.clear();
        int start, end;
        // Several meta edges can share a mesh edge, so the paths of all those through e are
        // followed together until they part.
        m_edgeToMetaEdges.getStartEndInd(start, end, e);
        for (int i = start; i < end; i++)
            for (int f : m_metaEdgePaths[m_edgeToMetaEdges.m_data[i]])
                if (!followed.get(f)) {
                    followed.set(f);
                    followedList.push_back(f);
                }
    };
    follow(startEdge);

    // Each corner is passed at most a few times by a walk around a tree; the cap only guards bad input.
    const long long maxSteps = 8LL * topo.m_cornerEdges.size() + 16;
    long long steps = 0;
    int c = startCorner;
    // Remembers the first seam edge passed before the followed one. While it is set no corners are
    // recorded, because the walk will come back to that place.
    int branch = -1;
    while (steps++ < maxSteps) {
        if (branch == -1)
            cornerSeq.push_back(c);
        int next = s_nextCorner(c);
        int e = topo.m_cornerEdges[next];
        if (branch == -1 && m_seamEdgeFlags.get(e))
            branch = next;
        int turns = 0;
        // Crossing the edge and taking the next corner stays at the same vertex when the triangles
        // are consistently oriented. The turn stops at a followed edge or at a border edge, which
        // has no triangle behind it.
        while (!followed.get(e) && topo.m_edgeCorners.getNumIndices(e) > 1 && turns++ < maxSteps) {
            next = s_nextCorner(topo.getOtherEdgeUseInline(next));
            e = topo.m_cornerEdges[next];
            if (branch == -1 && m_seamEdgeFlags.get(e))
                branch = next;
        }
        if (branch == next)
            branch = -1;
        const int w = m_mesh->m_triangles[next];
        const int m = m_vertexToMetaVertex[w];
        if (m == -1) {
            c = next;
            continue;
        }
        if (m_metaAdjacency.getNumIndices(m) == 1) {
            // The bloc is closed before the leaf is added, so the leaf opens the next bloc. Back
            // at the starting leaf, this closes the last one.
            m_openedFaceMetaVertices.m_offsets.push_back(metaSeq.size());
            m_openedFaceCorners.m_offsets.push_back(cornerSeq.size());
        }
        if (w == v)
            return;
        metaSeq.push_back(m);
        // A seam edge was passed on the way here, possibly at an earlier vertex. The walk goes
        // back to it, or that branch of the tree would be missed.
        if (branch != -1) {
            c = branch;
            e = topo.m_cornerEdges[branch];
            branch = -1;
        } else {
            c = next;
        }
        follow(e);
    }
    if (m_logErrors)
        RVLogServer::printLine(" ERROR IN SeamsterAlgo !\n");
}

// Runs one search per meta vertex. A vertex is queued again when a cheaper way to it is found, so
// the values settle only if no weight is negative. Unreached vertices keep FLT_MAX and predecessor
// -1.
void RVSeamsterAlgo::buildAllDistanceMap() {
    if (!m_mesh || !m_edgeWeights)
        return;
    const RVMesh3DTopoCache& topo = m_mesh->getTopoCache(true);
    const int numVertices = m_mesh->getNumVertices();
    if (m_adjOther.size() != topo.m_vertexEdges.m_data.size())
        buildCompactAdjacency();
    const int numMeta = m_metaVertices.size();
    m_metaLengthMaps.resize(size_t(numMeta));
    m_metaWeightMaps.resize(size_t(numMeta));
    m_metaPredEdgeMaps.resize(size_t(numMeta));
    RVUABIndexList queue(numVertices);
    for (int i = 0; i < numMeta; i++) {
        RVArray<float>& length = m_metaLengthMaps[i];
        RVArray<float>& weighted = m_metaWeightMaps[i];
        RVArray<int>& pred = m_metaPredEdgeMaps[i];
        length.reinit(numVertices, FLT_MAX);
        weighted.reinit(numVertices, FLT_MAX);
        pred.reinit(numVertices, -1);
        const int s = m_metaVertices[i];
        length[s] = 0.f;
        weighted[s] = 0.f;
        queue.pushFIFO(s);
        for (int v = queue.pop(); v != -1; v = queue.pop()) {
            int start, end;
            topo.m_vertexEdges.getStartEndInd(start, end, v);
            for (int k = start; k < end; k++) {
                const int w = m_adjOther[k];
                if (w < 0)
                    continue;
                const float nd = m_adjWeight[k] + weighted[v];
                // Equal costs keep the first predecessor, and the negated test also turns away a
                // NaN.
                if (!(nd < weighted[w]))
                    continue;
                // The length follows the path that is cheapest by weight, which need not be the
                // shortest one.
                length[w] = distPointPoint(m_mesh->m_vertices[v], m_mesh->m_vertices[w]) + length[v];
                weighted[w] = nd;
                pred[w] = topo.m_vertexEdges.m_data[k];
                // With protection on, paths may end at a fully protected vertex but not pass
                // through it. The source is expanded either way.
                if (!(m_protectionBlocks && isFullyProtected(w)))
                    queue.pushFIFO(w);
            }
        }
    }
}

// Proposes the plane vertex nearest to the first end of a meta edge whose ends mirror each other.
// The flag is set only when a point was added, so an edge whose plane vertex is already taken
// stays open to the corner pass.
void RVSeamsterAlgo::generateSteinerPoints_SelfSymMetaEdges(RVBoolArray& metaEdgeFlags) {
    if (!m_useSymmetry || !m_mesh || !m_nearestPlaneVertex)
        return;
    const RVMesh3DSymmetryCache& symmetry = m_mesh->getSymmetryCache(true);
    const int numMetaEdges = m_metaEdges.size() / 2;
    for (int i = 0; i < numMetaEdges; i++) {
        const int a = m_metaEdges[2 * i], b = m_metaEdges[2 * i + 1];
        if (b != getSymMetaVtx(a, symmetry, m_metaVertices))
            continue;
        const int va = m_metaVertices[a];
        const int p = va < m_nearestPlaneVertex->size() ? (*m_nearestPlaneVertex)[va] : -1;
        if (p < 0 || p >= m_vertexToMetaVertex.size())
            continue;
        if (RVSteinerPoint::findSteinerPointFromIndex(m_generatedSteinerPoints, p) != -1 ||
            m_vertexToMetaVertex[p] != -1)
            continue;
        m_generatedSteinerPoints.push_back({p, STEINER_ON_PLANE});
        if (i >= metaEdgeFlags.size())
            metaEdgeFlags.resize(i + 1, false);
        metaEdgeFlags.set(i);
    }
}

// For three meta vertices in a row, looks for the mesh vertex with the lowest summed cost to all
// three. It needs the opened faces and the distance maps. Triples stay within one bloc, so the
// middle one is never a leaf.
void RVSeamsterAlgo::generateSteinerPoints_OnMetaCorners(RVBoolArray& metaEdgeFlags) {
    if (!m_useOpenedFaces || !m_mesh)
        return;
    const int numMeta = m_metaVertices.size();
    if (m_metaWeightMaps.size() != numMeta || m_metaAdjacency.getNumBlocs() != numMeta)
        return;
    const int numVertices = m_mesh->getNumVertices();
    auto metaEdgeBetween = [&](int a, int b) {
        int start, end;
        m_metaAdjacency.getStartEndInd(start, end, a);
        for (int i = start; i < end; i++) {
            const int j = m_metaAdjacency.m_data[i];
            if ((m_metaEdges[2 * j] == a && m_metaEdges[2 * j + 1] == b) ||
                (m_metaEdges[2 * j] == b && m_metaEdges[2 * j + 1] == a))
                return j;
        }
        return -1;
    };
    RVBoolArray visited(numMeta, false);
    for (int f = 0; f < m_openedFaceMetaVertices.getNumBlocs(); f++) {
        int start, end;
        m_openedFaceMetaVertices.getStartEndInd(start, end, f);
        for (int i = start + 1; i + 1 < end; i++) {
            const int a = m_openedFaceMetaVertices.m_data[i - 1];
            const int b = m_openedFaceMetaVertices.m_data[i];
            const int c = m_openedFaceMetaVertices.m_data[i + 1];
            if (m_useSymmetry) {
                const int ab = metaEdgeBetween(a, b), bc = metaEdgeBetween(b, c);
                if ((ab != -1 && metaEdgeFlags.get(ab)) || (bc != -1 && metaEdgeFlags.get(bc)))
                    continue;
            }
            // A degree-2 meta vertex is met on both sides of the tree.
            if (m_metaAdjacency.getNumIndices(b) == 2) {
                if (visited.get(b))
                    continue;
                visited.set(b);
            }
            const RVArray<float>& wa = m_metaWeightMaps[a];
            const RVArray<float>& wb = m_metaWeightMaps[b];
            const RVArray<float>& wc = m_metaWeightMaps[c];
            const float d1 = wa[m_metaVertices[b]];
            const float d2 = wb[m_metaVertices[c]];
            float minimum = FLT_MAX;
            int x = -1;
            for (int v = 0; v < numVertices; v++) {
                // A vertex that one of the three cannot reach has FLT_MAX in its sum and is never
                // below the starting minimum, so x can stay -1.
                const float sum = wa[v] + wb[v] + wc[v];
                if (sum < minimum) {
                    minimum = sum;
                    x = v;
                }
            }
            if (x == -1)
                continue;
            const float total = d1 + d2;
            // The point must save at least two percent of the cost through b. With d1 = 6 and d2 =
            // 4, a minimum of 9.7 saves 0.03 and passes, while 9.9 saves 0.01 and fails. Testing
            // for a zero total first avoids the division.
            const bool accepted = total == 0.f || (total - minimum) / total >= 0.02f;
            if (!accepted || RVSteinerPoint::findSteinerPointFromIndex(m_generatedSteinerPoints, x) != -1 ||
                m_vertexToMetaVertex[x] != -1)
                continue;
            m_generatedSteinerPoints.push_back({x, STEINER_ON_CORNER});
        }
    }
}

// Spreads the queued seeds along plane vertices, then makes a candidate where two regions meet on
// a walkable plane edge. The queue is drained, and entries off the plane are dropped. The topology
// and compact adjacency are read as they stand, so both must be built beforehand.
void RVSeamsterAlgo::computePossibleMetaEdges_OnSymPlaneOnly(RVUABIndexList& queue) {
    if (!m_useSymmetry || !m_mirror || !m_mesh)
        return;
    const RVArray<int>& mirror = *m_mirror;
    const RVMesh3DTopoCache& topo = m_mesh->m_topoCache;
    auto onPlane = [&](int v) { return v < mirror.size() && mirror[v] == v; };
    RVArray<int> planeEdges;
    RVBoolArray recorded(topo.getNumEdges(), false);
    for (int v = queue.pop(); v != -1; v = queue.pop()) {
        if (!onPlane(v))
            continue;
        int start, end;
        topo.m_vertexEdges.getStartEndInd(start, end, v);
        for (int i = start; i < end; i++) {
            const int w = m_adjOther[i];
            if (w < 0 || !onPlane(w))
                continue;
            const int e = topo.m_vertexEdges.m_data[i];
            if (!recorded.get(e)) {
                recorded.set(e);
                planeEdges.push_back(e);
            }
            // Along the plane a path costs a tenth, so plane seeds join along the plane first.
            reachVertex(queue, v, w, 0.1f * m_adjWeight[i] + m_distance[v], e);
        }
    }
    for (int e : planeEdges) {
        if (!m_edgeWalkable.get(e))
            continue;
        const int a = topo.m_edges[2 * e], b = topo.m_edges[2 * e + 1];
        if (!onPlane(a) || !onPlane(b))
            continue;
        const int ra = m_region[a], rb = m_region[b];
        if (ra == -1 || rb == -1 || ra == rb)
            continue;
        // The distances carry the reduced cost but the crossing edge its full weight: ends at 0.4
        // and 0.5 with an edge of 1 give 1.9.
        addCandidate(e, ra, rb, (*m_edgeWeights)[e] + (m_distance[a] + m_distance[b]), true);
    }
    int worst;
    m_candidateCosts.findMaxValue(worst);
    if (worst == -1)
        return;
    // Along a closed plane curve the plane candidates form a cycle; dropping the dearest leaves a chain,
    // and the vertices on its two paths are left to the ordinary propagation.
    const int e = m_candidateEdges[worst];
    RVArray<int> path;
    for (int k = 0; k < 2; k++) {
        RVDistmapFromSeedsAlgo::generateVtxPathToSeed(path, *m_mesh, m_predEdge, topo.m_edges[2 * e + k]);
        for (int v : path) {
            // A vertex without a predecessor is the seed, which must keep its region and distance
            // for the next propagation.
            if (m_predEdge[v] == -1)
                continue;
            m_distance[v] = FLT_MAX;
            m_region[v] = -1;
            m_regionSeed[v] = -1;
            m_predEdge[v] = -1;
        }
    }
    // These arrays run in parallel, with two pair entries per candidate. Erasing moves later
    // candidates down, so the lookup must be rebuilt.
    m_candidatePairs.erase(2 * worst, 2 * worst + 2);
    m_candidateEdges.erase(worst);
    m_candidateCosts.erase(worst);
    rebuildCandidateLookup();
}

// Fills the paths once: a list that is not empty is left as it is, even if the candidates have
// changed since.
void RVSeamsterAlgo::updatePossibleMetaEdges_ConnectingEdgePath_DEBUG() {
    if (!m_candidatePaths.empty() || !m_mesh)
        return;
    const int numCandidates = m_candidateEdges.size();
    m_candidatePaths.resize(size_t(numCandidates));
    RVArray<int> pathP, pathQ;
    for (int k = 0; k < numCandidates; k++)
        edgePathThroughCrossing(m_candidatePaths[k], m_candidateEdges[k], pathP, pathQ);
}

// The start is the vertex of the first edge that the second does not share, and the end is found
// likewise from the last two: (4,7), (7,9), (9,2) gives 4 and 2. The range excludes last.
void RVSeamsterAlgo::findEdgePathExtremities(int& start, int& end, const int* first, const int* last,
                                             const RVArray<int>& edgeVertices) {
    const long long n = last - first;
    if (n <= 0) {
        start = end = -1;
        return;
    }
    auto ends = [&](int e, int& a, int& b) {
        a = edgeVertices[2 * e];
        b = edgeVertices[2 * e + 1];
    };
    int a, b;
    ends(first[0], a, b);
    // A single edge has no neighbour to compare with, so its stored order decides.
    if (n == 1) {
        start = a;
        end = b;
        return;
    }
    int c, d;
    ends(first[1], c, d);
    start = (a == c || a == d) ? b : a;
    ends(last[-1], a, b);
    ends(last[-2], c, d);
    end = (a == c || a == d) ? b : a;
}

// Several UVs can belong to one vertex along a seam, so the match is made on mesh vertices and the
// lowest matching position is returned.
int RVSeamsterAlgo::getSymMetaVtx_WorkOnUVs(int metaVertex, const RVMesh3DSymmetryCache& symmetry,
                                            const RVArray<int>& uvToVertex, const RVArray<int>& metaUVs) {
    if (metaVertex < 0 || metaVertex >= metaUVs.size())
        return -1;
    const int u = metaUVs[metaVertex];
    if (u < 0 || u >= uvToVertex.size())
        return -1;
    const RVArray<int>& mirror = symmetry.getSymPointsInd();
    const int v = uvToVertex[u];
    const int s = v >= 0 && v < mirror.size() ? mirror[v] : -1;
    if (s == -1)
        return -1;
    for (int j = 0; j < metaUVs.size(); j++) {
        const int uj = metaUVs[j];
        if (uj >= 0 && uj < uvToVertex.size() && uvToVertex[uj] == s)
            return j;
    }
    return -1;
}

// The range is half-open: -1 covers all charts, and chart 3 gives 3 and 4.
void RVSeamsterAlgo::_getChartStartEnd(int& start, int& end, int chart, const RVMesh3DUVsChartsCache& charts) {
    if (chart == -1) {
        start = 0;
        end = charts.m_chartTriangles.getNumBlocs();
    } else {
        start = chart;
        end = chart + 1;
    }
}
