#include "algo/RVTopoAlgo.h"

#include "RVBoolArray.h"
#include "RVMesh3DTopoCache.h"
#include "log/RVLogServer.h"

// Root of a position in the per-vertex union-find.
static int s_find(RVArray<int>& parent, int a) {
    while (parent[a] != a) {
        parent[a] = parent[parent[a]];
        a = parent[a];
    }
    return a;
}

// Candidates are vertices met at least twice among the ends of the seam and border edges, listed at
// their second meeting. The count saturates, so no number of seam ends brings a vertex back to one.
static void s_collectCandidates(RVArray<int>& candidates, const RVArray<int>& seamEdges, const RVMesh3DTopoCache& topo,
                                int numCounters) {
    RVArray<unsigned char> visits(numCounters, 0);
    const int ne = topo.getNumEdges();
    auto visit = [&](int v) {
        if (visits[v] == 1)
            candidates.push_back(v);
        if (visits[v] < 2)
            visits[v]++;
    };
    for (int e : seamEdges) {
        if (e < 0 || e >= ne)
            continue;
        visit(topo.m_edges[2 * e]);
        visit(topo.m_edges[2 * e + 1]);
    }
    for (int e : topo.getBorderEdgesCache()) {
        visit(topo.m_edges[2 * e]);
        visit(topo.m_edges[2 * e + 1]);
    }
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
    s_collectCandidates(candidates, seamEdges, topo, nv);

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
