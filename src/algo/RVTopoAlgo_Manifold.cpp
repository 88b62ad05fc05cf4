/*
 * Finds vertices whose corners fall into several separate fans and splits them, so that each
 * further fan gets its own vertex. Corners are grouped in circular lists with an id per corner,
 * and joined across the edges around a vertex. The index version rewrites the triangles and
 * records the source vertex of each new index; the mesh version then appends matching vertex
 * copies and clears the caches. All joins must be done before renumbering starts, because they
 * look up corners by the old vertex indices.
 */
#include "algo/RVTopoAlgo.h"

#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"
#include "RVMesh3DTopoCache.h"
#include "RVUABIndexList.h"
#include "algo/RVUABGroupingCycles.h"
#include "log/RVLogServer.h"

static inline int s_next(int c) {
    return (c % 3 == 2) ? c - 2 : c + 1;
}

// The corner of a use's triangle at vertex v: the use itself or its next corner.
static inline int s_cornerAt(int use, int v, const RVArray<int>& triangles) {
    // The edge of a use runs from its corner to the next one, so v must be an end of that edge.
    return triangles[use] == v ? use : s_next(use);
}

// Joins the group of y into the group of x; false when they already are one.
static inline bool s_join(RVUABGroupingCycles& cycles, RVArray<int>& ids, int x, int y) {
    if (ids[x] == ids[y])
        return false;
    // Ids and cycles change together: equal ids must mean the same cycle, because a swap within
    // one cycle would cut it in two.
    cycles.assignIdToCycle(y, ids, ids[x]);
    cycles.mergeCycles(x, y);
    return true;
}

static bool s_topologyMatches(const RVArray<int>& triangles, const RVMesh3DTopoCache& topo) {
    if (topo.m_cornerEdges.size() == triangles.size())
        return true;
    RVLogServer::printLine("*** ERROR: topology of %d corners given for %d corners ***\n", topo.m_cornerEdges.size(),
                           triangles.size());
    return false;
}

void RVTopoAlgo::detectNonManifoldVertices(RVArray<int>& vertices, RVUABGroupingCycles& fanCycles, RVArray<int>& fanIds,
                                           const RVArray<int>& triangles, const RVMesh3DTopoCache& topo, bool strict,
                                           const RVMesh3DOriginalMeshData* quads, const RVArray<int>*) {
    const int n = triangles.size();
    const RVArray<int>* pairs = nullptr;
    if (quads && quads->m_triangulationPairs.size() == n)
        pairs = &quads->m_triangulationPairs;
    vertices.clear();
    fanCycles.m_next.assignArithmeticalSuite(n, 0, 1);
    fanIds.assignArithmeticalSuite(n, 0, 1);
    // On a mismatch the caller gets no vertices and each corner as its own fan.
    if (!s_topologyMatches(triangles, topo))
        return;
    const int nv = topo.getNumVertices();
    for (int v = 0; v < nv; v++) {
        int s, e;
        topo.m_vertexCorners.getStartEndInd(s, e, v);
        // Each corner starts as its own fan and each real join removes one. An inner vertex with
        // six triangles has six edges, the last of which finds equal ids, so 6 - 5 = 1 fan
        // remains; two triangles that touch only at v leave 2.
        int numFans = e - s;
        int es, ee;
        topo.m_vertexEdges.getStartEndInd(es, ee, v);
        for (int k = es; k < ee; k++) {
            const int edge = topo.m_vertexEdges.m_data[k];
            const int numUses = topo.m_edgeCorners.getNumIndices(edge);
            // Border edges join nothing. With strict, edges of more than two uses join nothing
            // either; without it their first two uses are joined.
            if (numUses < 2 || (strict && numUses != 2))
                continue;
            const int x = s_cornerAt(topo.m_edgeCorners.getDataInBloc(edge, 0), v, triangles);
            const int y = s_cornerAt(topo.m_edgeCorners.getDataInBloc(edge, 1), v, triangles);
            if (s_join(fanCycles, fanIds, x, y))
                numFans--;
        }
        if (pairs) {
            for (int k = s; k < e; k++) {
                const int x = topo.m_vertexCorners.m_data[k];
                const int p = (*pairs)[x];
                if (p < 0 || p >= n)
                    continue;
                // When p's edge runs opposite to x's, its next corner lies at v; other pairs are
                // skipped. This can join corners across an edge that strict left out.
                const int y = s_next(p);
                if (triangles[y] != v)
                    continue;
                if (s_join(fanCycles, fanIds, x, y))
                    numFans--;
            }
        }
        if (numFans > 1)
            vertices.push_back(v);
    }
}

void RVTopoAlgo::makeManifold(RVMesh3DTopoCache& topo, RVArray<int>& triangles, RVArray<int>& newVertexSources,
                              bool edgePass, const RVMesh3DOriginalMeshData* quads, const RVArray<int>* unused) {
    newVertexSources.clear();
    if (!s_topologyMatches(triangles, topo))
        return;
    const int n = triangles.size();
    const int nv = topo.getNumVertices();
    const int ne = topo.getNumEdges();

    RVUABGroupingCycles wedgeCycles;
    RVArray<int> wedgeIds;
    RVFlaggedIndexArray edgeVertices;
    if (edgePass) {
        wedgeCycles.m_next.assignArithmeticalSuite(n, 0, 1);
        wedgeIds.assignArithmeticalSuite(n, 0, 1);
        edgeVertices.reserve(0, nv);
        for (int edge = 0; edge < ne; edge++) {
            if (topo.m_edgeCorners.getNumIndices(edge) <= 2)
                continue;
            int s, e;
            topo.m_edgeCorners.getStartEndInd(s, e, edge);
            for (int k = s; k < e; k++) {
                const int c = topo.m_edgeCorners.m_data[k];
                // Joining both ends of a use lets a link found around one end of the edge count at
                // the other end too.
                s_join(wedgeCycles, wedgeIds, c, s_next(c));
            }
            edgeVertices.push(topo.m_edges[2 * edge]);
            edgeVertices.push(topo.m_edges[2 * edge + 1]);
        }
        for (int v : edgeVertices.m_indices) {
            int s, e;
            topo.m_vertexEdges.getStartEndInd(s, e, v);
            for (int k = s; k < e; k++) {
                const int edge = topo.m_vertexEdges.m_data[k];
                // Wedges grow only across two-use edges, so sheets that meet just along the
                // crowded edge stay apart.
                if (topo.m_edgeCorners.getNumIndices(edge) != 2)
                    continue;
                const int x = s_cornerAt(topo.m_edgeCorners.getDataInBloc(edge, 0), v, triangles);
                const int y = s_cornerAt(topo.m_edgeCorners.getDataInBloc(edge, 1), v, triangles);
                s_join(wedgeCycles, wedgeIds, x, y);
            }
        }
    }

    RVArray<int> nonManifold;
    RVUABGroupingCycles fanCycles;
    RVArray<int> fanIds;
    detectNonManifoldVertices(nonManifold, fanCycles, fanIds, triangles, topo, true, quads, unused);

    if (edgePass) {
        for (int v : edgeVertices.m_indices) {
            int s, e;
            topo.m_vertexEdges.getStartEndInd(s, e, v);
            for (int k = s; k < e; k++) {
                const int edge = topo.m_vertexEdges.m_data[k];
                if (topo.m_edgeCorners.getNumIndices(edge) <= 2)
                    continue;
                int us, ue;
                topo.m_edgeCorners.getStartEndInd(us, ue, edge);
                for (int i = us; i < ue; i++) {
                    const int ci = s_cornerAt(topo.m_edgeCorners.m_data[i], v, triangles);
                    for (int j = i + 1; j < ue; j++) {
                        const int cj = s_cornerAt(topo.m_edgeCorners.m_data[j], v, triangles);
                        // Uses in one wedge stay together at this end as well, so the edge is not
                        // opened at one end and kept at the other. These joins may leave a listed
                        // vertex with a single fan, which then simply keeps its index.
                        if (wedgeIds[ci] == wedgeIds[cj])
                            s_join(fanCycles, fanIds, ci, cj);
                    }
                }
            }
        }
    }

    // The fan of a vertex's lowest corner keeps the vertex; later fans get new indices in order.
    int nextIndex = nv;
    RVArray<int> fan;
    for (int v : nonManifold) {
        int s, e;
        topo.m_vertexCorners.getStartEndInd(s, e, v);
        bool first = true;
        for (int k = s; k < e; k++) {
            const int x = topo.m_vertexCorners.m_data[k];
            if (fanCycles.m_next[x] == -1)
                continue;
            fan.clear();
            fanCycles.extractCycleIndicesAndClear(x, fan);
            if (first) {
                first = false;
                continue;
            }
            for (int c : fan)
                triangles[c] = nextIndex;
            // Entry i is the source of index nv + i. With nv = 100, a first split vertex 7 of
            // three fans keeps 7 for one and hands out 100 and 101, with sources 7, 7.
            newVertexSources.push_back(v);
            nextIndex++;
        }
    }
}

void RVTopoAlgo::makeManifold(RVMesh3D& mesh, RVArray<int>& newVertexSources, bool edgePass,
                              const RVArray<int>* unused) {
    newVertexSources.clear();
    mesh.getTopoCache(true);
    if (mesh.m_topoCache.isValid()) {
        makeManifold(mesh.m_topoCache, mesh.m_triangles, newVertexSources, edgePass, mesh.m_originalMeshData, unused);
        mesh.m_vertices.reserveMore(newVertexSources.size());
        for (int v : newVertexSources) {
            // Copied first because push_back may move the array it would be reading from. The
            // copies land on the new indices only if m_vertices was as long as the topology's
            // vertex count.
            const RVVector3f p = mesh.m_vertices[v];
            mesh.m_vertices.push_back(p);
        }
    }
    // The topology still describes the old indices, so it cannot be kept.
    mesh.clearAllCaches();
}
