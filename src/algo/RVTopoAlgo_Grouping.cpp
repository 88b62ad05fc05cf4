/*
 * Splits triangles, or a list of edges, into connected groups stored as consecutive blocks of one
 * array with offsets. Triangles are grouped by a flood across shared edges that stops at blocked
 * ones; the other triangle entry points forward to that routine and give the same result. Edges
 * are grouped by merging circular lists wherever two listed edges meet at a vertex. Groups are
 * numbered by their lowest triangle or lowest list position.
 */
#include "algo/RVTopoAlgo.h"

#include "RVBoolArray.h"
#include "RVMesh3DTopoCache.h"
#include "RVUABIndexList.h"
#include "algo/RVUABGroupingCycles.h"

void RVTopoAlgo::groupConnectedTriangles_AF(RVArrayByBlocs<int>& groups, RVArray<int>& triangleGroups,
                                            const RVMesh3DTopoCache& topo, const RVBoolArray* blockedEdges) {
    groups.clear();
    triangleGroups.clear();
    const int nt = topo.m_cornerEdges.size() / 3;
    if (nt == 0)
        return;
    triangleGroups.reinit(nt, -1);
    RVUABIndexList queue(nt);
    RVArray<int> groupSizes;
    int seed = 0;
    for (int g = 0;; g++) {
        // Triangles before seed all have a group, so it never moves back and finding the seeds
        // costs nt steps in total.
        while (seed < nt && triangleGroups[seed] != -1)
            seed++;
        if (seed == nt)
            break;
        triangleGroups[seed] = g;
        int size = 1;
        queue.pushFIFO(seed);
        for (int t = queue.pop(); t != -1; t = queue.pop()) {
            for (int c = 3 * t; c < 3 * t + 3; c++) {
                const int e = topo.m_cornerEdges[c];
                // A blocked edge stops only this crossing; the triangles on its sides still share
                // a group if another path joins them.
                if (blockedEdges && blockedEdges->get(e))
                    continue;
                int s, end;
                topo.m_edgeCorners.getStartEndInd(s, end, e);
                for (int k = s; k < end; k++) {
                    const int t2 = topo.m_edgeCorners.m_data[k] / 3;
                    if (triangleGroups[t2] == -1) {
                        // Marked before it is queued, so a triangle enters the queue at most once
                        // and nt places are enough.
                        triangleGroups[t2] = g;
                        size++;
                        queue.pushFIFO(t2);
                    }
                }
            }
        }
        groupSizes.push_back(size);
    }
    const int ng = groupSizes.size();
    groups.m_offsets.reinit(ng + 1, 0);
    for (int g = 0; g < ng; g++)
        groups.m_offsets[g + 1] = groups.m_offsets[g] + groupSizes[g];
    groups.m_data.reinit(nt, -1);
    // A copy of the offsets serves as write positions, so the offsets themselves stay intact.
    // Group ids 0, 1, 0 for three triangles give offsets 0, 2, 3 and data 0, 2, 1, ascending
    // within each group.
    RVArray<int> fill(groups.m_offsets);
    for (int t = 0; t < nt; t++)
        groups.m_data[fill[triangleGroups[t]]++] = t;
}

void RVTopoAlgo::groupConnectedTriangles(RVArrayByBlocs<int>& groups, RVArray<int>& triangleGroups,
                                         const RVMesh3DTopoCache& topo, const RVBoolArray* blockedEdges, bool) {
    groupConnectedTriangles_AF(groups, triangleGroups, topo, blockedEdges);
}

void RVTopoAlgo::groupConnectedTriangles_Manifold(RVArrayByBlocs<int>& groups, RVArray<int>& triangleGroups,
                                                  const RVMesh3DTopoCache& topo, const RVBoolArray* blockedEdges,
                                                  bool) {
    groupConnectedTriangles_AF(groups, triangleGroups, topo, blockedEdges);
}

void RVTopoAlgo::groupConnectedTriangles_Manifold_AF(RVArrayByBlocs<int>& groups, RVArray<int>& triangleGroups,
                                                     const RVMesh3DTopoCache& topo, const RVBoolArray* blockedEdges) {
    groupConnectedTriangles_AF(groups, triangleGroups, topo, blockedEdges);
}

// Listed edges join when they share an end vertex; unlisted edges join nothing.
void RVTopoAlgo::groupConnectedEdges(RVArrayByBlocs<int>& groups, const RVArray<int>& edges,
                                     const RVMesh3DTopoCache& topo, bool keepListPositions) {
    const int n = edges.size();
    const int ne = topo.getNumEdges();
    RVArray<int> position(ne, -1);
    // A repeated edge keeps its first position. Repeats and out-of-range entries are never joined
    // and end as groups of one.
    for (int i = 0; i < n; i++)
        if (edges[i] >= 0 && edges[i] < ne && position[edges[i]] == -1)
            position[edges[i]] = i;
    RVUABGroupingCycles cycles;
    cycles.m_next.assignArithmeticalSuite(n, 0, 1);
    RVArray<int> ids;
    ids.assignArithmeticalSuite(n, 0, 1);
    int numGroups = n;
    for (int i = 0; i < n; i++) {
        const int e = edges[i];
        if (e < 0 || e >= ne || position[e] != i)
            continue;
        for (int end = 0; end < 2; end++) {
            const int v = topo.m_edges[2 * e + end];
            int s, t;
            topo.m_vertexEdges.getStartEndInd(s, t, v);
            for (int k = s; k < t; k++) {
                const int j = position[topo.m_vertexEdges.m_data[k]];
                // Equal ids mean i and j are already in one cycle, where another swap would split
                // it.
                if (j < 0 || ids[j] == ids[i])
                    continue;
                cycles.assignIdToCycle(j, ids, ids[i]);
                cycles.mergeCycles(i, j);
                numGroups--;
            }
        }
    }
    groups.m_offsets.reserve(size_t(numGroups + 1));
    groups.m_data.reserve(size_t(n));
    RVArray<int> cycle;
    // Going up the list positions, each cycle is taken out whole at its lowest one. Its order is
    // not sorted: merging 1 and then 2 into 0 gives 0, 2, 1.
    for (int i = 0; i < n; i++) {
        if (cycles.m_next[i] == -1)
            continue;
        cycle.clear();
        cycles.extractCycleIndicesAndClear(i, cycle);
        groups.m_data.push_back(cycle);
        groups.m_offsets.push_back(groups.m_data.size());
    }
    if (!keepListPositions)
        for (int& d : groups.m_data)
            d = edges[d];
}
