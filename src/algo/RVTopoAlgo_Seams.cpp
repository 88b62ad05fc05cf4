#include "algo/RVTopoAlgo.h"

#include "RVBoolArray.h"
#include "RVMesh3DTopoCache.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <utility>
#include <vector>

// Root of a position in the per-vertex union-find.
static int s_find(RVArray<int>& parent, int a) {
    while (parent[a] != a) {
        parent[a] = parent[parent[a]];
        a = parent[a];
    }
    return a;
}

// Candidates are vertices met at least twice among the ends of the seam and border edges, listed at
// their second meeting. The ends are sorted rather than counted in a per-vertex array, so that the cost
// follows the seams and borders and not the vertex count: a sub-mesh is cut over the whole mesh's numbering.
static void s_collectCandidates(RVArray<int>& candidates, const RVArray<int>& seamEdges,
                                const RVMesh3DTopoCache& topo) {
    const int ne = topo.getNumEdges();
    const RVArray<int>& borders = topo.getBorderEdgesCache();
    // (vertex, position of the meeting), sorted; then (position of the second meeting, vertex), sorted.
    std::vector<std::pair<int, int>> meetings;
    meetings.reserve(2 * (size_t(seamEdges.size()) + size_t(borders.size())));
    auto meet = [&](int e) {
        meetings.emplace_back(topo.m_edges[2 * e], int(meetings.size()));
        meetings.emplace_back(topo.m_edges[2 * e + 1], int(meetings.size()));
    };
    for (int e : seamEdges)
        if (e >= 0 && e < ne)
            meet(e);
    for (int e : borders)
        meet(e);
    std::sort(meetings.begin(), meetings.end());
    std::vector<std::pair<int, int>> seconds;
    for (size_t k = 1; k < meetings.size(); k++)
        if (meetings[k].first == meetings[k - 1].first && (k < 2 || meetings[k - 2].first != meetings[k].first))
            seconds.emplace_back(meetings[k].second, meetings[k].first);
    std::sort(seconds.begin(), seconds.end());
    for (const std::pair<int, int>& m : seconds)
        candidates.push_back(m.second);
}

void RVTopoAlgo::generateNewTopoFromSeams(RVArray<int>& outTriangles, RVArray<int>& newVertexSources,
                                          const RVArray<int>& triangles, const RVMesh3DTopoCache& topo,
                                          int firstNewIndex, const RVArray<int>& seamEdges,
                                          const RVBoolArray* seamFlags) {
    outTriangles = triangles;
    newVertexSources.clear();
    if (seamEdges.empty())
        return;
    const int nv = topo.getNumVertices(), ne = topo.getNumEdges();
    if (topo.m_cornerEdges.size() != triangles.size() || firstNewIndex < nv) {
        RVLogServer::printLine("*** ERROR: seam split, topology or first new index %d does not fit %d vertices ***\n",
                               firstNewIndex, nv);
        return;
    }
    RVBoolArray localFlags;
    if (!seamFlags) {
        localFlags.assign(ne, false);
        for (int e : seamEdges)
            if (e >= 0 && e < ne)
                localFlags.set(e);
        seamFlags = &localFlags;
    }

    RVArray<int> candidates;
    s_collectCandidates(candidates, seamEdges, topo);

    const int nt = triangles.size() / 3;
    RVArray<int> positionOfTriangle(nt, -1);
    RVArray<int> parent, sectorOf;
    int numNew = 0;
    for (int v : candidates) {
        int s, e;
        topo.m_vertexCorners.getStartEndInd(s, e, v);
        const int n = e - s;
        parent.assignArithmeticalSuite(n, 0, 1);
        for (int k = 0; k < n; k++)
            positionOfTriangle[topo.m_vertexCorners.m_data[s + k] / 3] = k;

        // Sectors are the corners joined through edges that are not seams. Joining only positions
        // of different sectors keeps an uncut closed fan whole.
        int es, ee;
        topo.m_vertexEdges.getStartEndInd(es, ee, v);
        for (int k = es; k < ee; k++) {
            const int edge = topo.m_vertexEdges.m_data[k];
            if (seamFlags->get(edge))
                continue;
            int us, ue;
            topo.m_edgeCorners.getStartEndInd(us, ue, edge);
            const int a = positionOfTriangle[topo.m_edgeCorners.m_data[us] / 3];
            for (int u = us + 1; u < ue; u++) {
                const int b = positionOfTriangle[topo.m_edgeCorners.m_data[u] / 3];
                if (a < 0 || b < 0)
                    continue;
                const int ra = s_find(parent, a), rb = s_find(parent, b);
                if (ra != rb)
                    parent[rb] = ra;
            }
        }

        // Sector 0 holds the lowest corner and keeps v; the others are numbered by their lowest corner.
        sectorOf.reinit(n, -1);
        int numSectors = 0;
        for (int k = 0; k < n; k++) {
            const int r = s_find(parent, k);
            if (sectorOf[r] == -1) {
                sectorOf[r] = numSectors++;
                if (numSectors > 1)
                    newVertexSources.push_back(v);
            }
            const int sector = sectorOf[r];
            if (sector > 0)
                outTriangles[topo.m_vertexCorners.m_data[s + k]] = firstNewIndex + numNew + sector - 1;
        }
        if (numSectors > 1)
            numNew += numSectors - 1;
        for (int k = 0; k < n; k++)
            positionOfTriangle[topo.m_vertexCorners.m_data[s + k] / 3] = -1;
    }
}
