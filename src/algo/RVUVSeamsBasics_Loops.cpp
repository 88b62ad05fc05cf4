/*
 * Traces the closed borders of a UV chart, or of a bloc of mesh triangles, into two arrays kept in
 * step: entry k of a loop is a vertex and the edge that leaves it. The entry points flag border
 * edges in two bit sets and hand both to one walker, which uses up the working set and leaves the
 * intact set as the fixed picture of the border. A loop that closes can be cut at once where it
 * touches itself. The chart versions can then bring a reference loop to the front, permuting
 * vertices, edges and lengths alike, while the bloc version keeps the order of the walk.
 */
#include "algo/RVUVSeamsBasics.h"

#include "RVMesh3D.h"
#include "RVMesh3DTopoCache.h"
#include "RVMesh3DUVs.h"

#include <algorithm>
#include <utility>

namespace {

// Triangle t owns corners 3t to 3t + 2, so the step wraps inside the triangle: 3 gives 4, but 5
// gives 3.
inline int s_nextCorner(int c) {
    return (c % 3 == 2) ? c - 2 : c + 1;
}

// The corner of edge e that starts a loop: its first use inside the bloc, or simply its first use.
int s_startCorner(const RVMesh3DTopoCache& topo, int e, const RVArray<int>* triangleBlocs, int bloc) {
    int s, end;
    topo.m_edgeCorners.getStartEndInd(s, end, e);
    if (triangleBlocs) {
        for (int k = s; k < end; k++) {
            const int t = topo.m_edgeCorners.m_data[k] / 3;
            // A triangle past the end of the array counts as outside the bloc.
            if (t < triangleBlocs->size() && (*triangleBlocs)[t] == bloc)
                return topo.m_edgeCorners.m_data[k];
        }
    }
    // Border edges flagged for a bloc have one side inside it, so the scan above finds them; this
    // answer serves walks without blocs, whose start edges have a single use.
    return topo.m_edgeCorners.m_data[s];
}

// Walks the boundary loops through the flagged edges, the start edges taken in ascending order. From a
// flagged corner the walk turns around the far vertex across every unflagged edge with two uses; it
// stops at the next edge that is flagged (the loop goes on), is the start edge (the loop closes) or has
// another number of uses (the loop is dropped). Turning is a permutation of the corners, so every walk
// ends. A walk that meets an edge already consumed is dropped at once: carried on, it would follow the
// earlier dropped walk into the same over-used edge, so the result is the same and no edge is walked
// twice.
void s_walkLoops(RVArrayByBlocs<int>& loops, RVArrayByBlocs<int>& loopEdges, const RVArray<int>& indices,
                 const RVMesh3DTopoCache& topo, const RVBoolArray& intact, RVBoolArray& working,
                 const RVArray<int>& startEdges, const RVArray<int>* triangleBlocs, int bloc,
                 const RVMesh3DUVs* splitUVs, const RVArrayByBlocs<int>* charts, const RVArray<int>* triangleCharts) {
    loops.clear();
    loopEdges.clear();
    const int numStarts = startEdges.size();
    int cursor = 0;
    for (;;) {
        // Bits in the working set are only ever cleared, so the cursor never has to go back and
        // the search for start edges stays linear over all loops.
        while (cursor < numStarts && !working.get(startEdges[cursor]))
            cursor++;
        if (cursor == numStarts)
            break;
        const int e0 = startEdges[cursor];
        int c = s_startCorner(topo, e0, triangleBlocs, bloc);
        loops.m_data.push_back(indices[c]);
        loopEdges.m_data.push_back(e0);
        // Cleared before the walk, so a start edge whose loop is later dropped is not taken again
        // and the outer loop always advances.
        working.clear(e0);
        bool closed = false;
        for (;;) {
            int cur = s_nextCorner(c);
            int e = topo.m_cornerEdges[cur];
            // The test reads the intact set: an edge already used up is still border, and a turn
            // that crossed it would leave the chart or bloc.
            while (topo.m_edgeCorners.getNumIndices(e) == 2 && !intact.get(e)) {
                const int u0 = topo.m_edgeCorners.getDataInBloc(e, 0);
                const int other = (cur == u0) ? topo.m_edgeCorners.getDataInBloc(e, 1) : u0;
                // The neighbour runs the shared edge the opposite way, so the corner after its use
                // of the edge lies on the same vertex again. This relies on both triangles having
                // the same orientation.
                cur = s_nextCorner(other);
                e = topo.m_cornerEdges[cur];
            }
            // Must come before the test of the working set: the start edge was cleared there
            // already, so a closing loop would otherwise look like one that met a used edge and be
            // dropped.
            if (e == e0) {
                closed = true;
                break;
            }
            if (!intact.get(e) || !working.get(e))
                break;
            loops.m_data.push_back(indices[cur]);
            loopEdges.m_data.push_back(e);
            working.clear(e);
            c = cur;
        }
        if (closed) {
            // The pushed offset turns the pending entries into a bloc. It has to precede the
            // split, which takes the last bloc as its input.
            loops.m_offsets.push_back(loops.m_data.size());
            loopEdges.m_offsets.push_back(loopEdges.m_data.size());
            if (splitUVs)
                splitButterflyLastLoop(loops, loopEdges, *charts, *triangleCharts, 0, *splitUVs, intact);
        } else {
            // Cuts the pending entries back to the last closed loop: with offsets 0, 4, 7 and five
            // pending entries, 12 entries shrink to 7. Their working bits stay cleared, so these
            // edges start no new walk.
            loops.m_data.resize(size_t(loops.m_offsets.back()));
            loopEdges.m_data.resize(size_t(loopEdges.m_offsets.back()));
        }
    }
}

// Sum over consecutive loop vertices; the closing pair is left out.
float s_loopLengthUV(const RVArrayByBlocs<int>& loops, int l, const RVArray<RVVector2f>& coords) {
    int s, e;
    loops.getStartEndInd(s, e, l);
    float len = 0;
    // A unit square of four vertices therefore measures 3, and a loop of one vertex or none
    // measures 0.
    for (int k = s; k + 1 < e; k++)
        len += (coords[loops.m_data[k + 1]] - coords[loops.m_data[k]]).length();
    return len;
}

// A pair with an end that maps to no valid mesh vertex adds nothing to the length. The map itself
// is indexed unchecked, so the caller first makes sure it has one entry per UV.
float s_loopLength3D(const RVArrayByBlocs<int>& loops, int l, const RVArray<int>& uvToVertex,
                     const RVArray<RVVector3f>& vertices) {
    int s, e;
    loops.getStartEndInd(s, e, l);
    const int nv = vertices.size();
    float len = 0;
    for (int k = s; k + 1 < e; k++) {
        const int a = uvToVertex[loops.m_data[k]], b = uvToVertex[loops.m_data[k + 1]];
        if (a < 0 || b < 0 || a >= nv || b >= nv)
            continue;
        len += (vertices[b] - vertices[a]).length();
    }
    return len;
}

// The loop with the strictly greatest length, the first on ties; -1 when every length is 0.
int s_longestLoop(const RVArray<float>& lengths) {
    int best = -1;
    float maxLen = 0;
    for (int l = 0; l < lengths.size(); l++) {
        // A NaN length fails this comparison and so is never chosen.
        if (lengths[l] > maxLen) {
            maxLen = lengths[l];
            best = l;
        }
    }
    return best;
}

// Fills one length per loop, in an array the caller has already sized, and returns the longest. UV
// lengths serve when the mesh and UV index arrays differ in size; otherwise, or when no UV length
// is above 0, the lengths are taken in 3D through the UV to vertex map. Without a mesh the lengths
// stay untouched.
int s_measureLoops(RVArray<float>& lengths, const RVArrayByBlocs<int>& loops, const RVMesh3DUVs& uvs) {
    const RVMesh3D* mesh = uvs.m_mesh;
    if (!mesh)
        return -1;
    const int nl = loops.getNumBlocs();
    int ref = -1;
    if (mesh->m_triangles.size() != uvs.indicesUV.size()) {
        for (int l = 0; l < nl; l++)
            lengths[l] = s_loopLengthUV(loops, l, uvs.coordsUV);
        ref = s_longestLoop(lengths);
        if (ref >= 0)
            return ref;
    }
    const RVArray<int>& uvToVertex = uvs.getUVsToVerticesCache(true);
    if (!uvs.m_UVsToVerticesMappable || uvToVertex.size() != uvs.coordsUV.size())
        return ref;
    for (int l = 0; l < nl; l++)
        lengths[l] = s_loopLength3D(loops, l, uvToVertex, mesh->m_vertices);
    return s_longestLoop(lengths);
}

// The last loop holding the UV vertex, or loop 0 when none does.
int s_loopThroughUV(const RVArrayByBlocs<int>& loops, int uv) {
    int ref = 0;
    for (int l = 0; l < loops.getNumBlocs(); l++)
        if (loops.containsData(l, uv))
            ref = l;
    return ref;
}

// Pass -1 emits the chosen bloc and its own turn is skipped later, so the others keep their order:
// ref 2 of four blocs gives 2, 0, 1, 3.
void s_moveLoopFirst(RVArrayByBlocs<int>& blocs, int ref) {
    RVArrayByBlocs<int> out;
    const int n = blocs.getNumBlocs();
    out.reserve(n, blocs.m_data.size());
    for (int k = -1; k < n; k++) {
        const int l = k < 0 ? ref : k;
        if (k == ref)
            continue;
        blocs.getOneBlocDatas(out.m_data, l);
        out.m_offsets.push_back(out.m_data.size());
    }
    blocs.swap(out);
}

// Mode 1 picks the longest loop, mode 2 the one through refUV; other modes keep the order of the
// walk. Lengths are measured in mode 1 only and are 0 otherwise.
void s_orderLoops(RVArrayByBlocs<int>& loops, RVArrayByBlocs<int>& loopEdges, RVArray<float>& lengths,
                  const RVMesh3DUVs& uvs, int orderMode, int refUV) {
    lengths.reinit(loops.getNumBlocs(), 0.f);
    int ref = -1;
    if (orderMode == 1)
        ref = s_measureLoops(lengths, loops, uvs);
    else if (orderMode == 2 && refUV != -1)
        ref = s_loopThroughUV(loops, refUV);
    // Covers both no reference (-1) and a reference that is already first (0).
    if (ref <= 0)
        return;
    s_moveLoopFirst(loops, ref);
    s_moveLoopFirst(loopEdges, ref);
    // Read before the erase, which shifts the later entries: lengths 3, 5, 9 with ref 2 become 9,
    // 3, 5, matching the two moves above.
    const float refLen = lengths[ref];
    lengths.erase(ref);
    lengths.insert(0, refLen);
}

} // namespace

// Both bit sets start all false. The local loop computation depends on that and restores it before
// it returns, so one call serves many charts as long as the number of edges stays the same.
void RVUVChartLoopsScratch::prepare(int numEdges) {
    m_working.reinit(numEdges, false);
    m_intact.reinit(numEdges, false);
    m_chartEdges.clear();
}

// Looks at every edge of the UV layer, so the cost grows with the whole layer and not with the
// chart. An invalid topology leaves all three outputs empty.
void RVUVSeamsBasics::computeOneChartBoundaryLoops(RVArrayByBlocs<int>& loops, RVArrayByBlocs<int>& loopEdges,
                                                   RVArray<float>& loopLengths, const RVArrayByBlocs<int>& charts,
                                                   const RVArray<int>& triangleCharts, int chart,
                                                   const RVMesh3DUVs& uvs, int orderMode, int refUV,
                                                   bool splitSelfTouching) {
    loops.clear();
    loopEdges.clear();
    loopLengths.clear();
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    if (!topo.isValid())
        return;
    const int ne = topo.getNumEdges();
    RVBoolArray intact(ne, false);
    RVArray<int> startEdges;
    for (int e = 0; e < ne; e++) {
        if (topo.m_edgeCorners.getNumIndices(e) != 1)
            continue;
        const int t = topo.m_edgeCorners.getFirstDataInBloc(e) / 3;
        // The edge has one use, so this one triangle decides which chart it borders.
        if (t < triangleCharts.size() && triangleCharts[t] == chart) {
            intact.set(e);
            startEdges.push_back(e);
        }
    }
    RVBoolArray working(intact);
    s_walkLoops(loops, loopEdges, uvs.indicesUV, topo, intact, working, startEdges, nullptr, 0,
                splitSelfTouching ? &uvs : nullptr, &charts, &triangleCharts);
    s_orderLoops(loops, loopEdges, loopLengths, uvs, orderMode, refUV);
}

// Does the same work from the chart's own triangles, for callers that go through many charts. The
// scratch must have been prepared for this topology's number of edges, with its bits all false on
// entry; the triangle numbers are used unchecked.
void RVUVSeamsBasics::computeOneChartBoundaryLoopsLocal(RVArrayByBlocs<int>& loops, RVArrayByBlocs<int>& loopEdges,
                                                        RVArray<float>& loopLengths, const int* chartTrianglesBegin,
                                                        const int* chartTrianglesEnd, const RVMesh3DUVs& uvs,
                                                        int orderMode, int refUV, bool splitSelfTouching,
                                                        RVUVChartLoopsScratch& scratch) {
    loops.clear();
    loopEdges.clear();
    loopLengths.clear();
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    if (!topo.isValid())
        return;
    RVArray<int>& edges = scratch.m_chartEdges;
    edges.clear();
    for (const int* t = chartTrianglesBegin; t != chartTrianglesEnd; t++) {
        for (int c = 3 * *t; c < 3 * *t + 3; c++) {
            const int e = topo.m_cornerEdges[c];
            if (topo.m_edgeCorners.getNumIndices(e) == 1)
                edges.push_back(e);
        }
    }
    // The order of the start edges decides both the order of the loops and the vertex each one
    // starts at. Sorting gives the ascending order of the full scan, whatever order the triangles
    // come in.
    std::sort(edges.begin(), edges.end());
    for (int e : edges) {
        scratch.m_intact.set(e);
        scratch.m_working.set(e);
    }
    // The walker dereferences both pointers when it splits, so they cannot be null; the splitter
    // leaves these parameters unnamed and reads nothing from them, so empty arrays will do.
    static const RVArrayByBlocs<int> s_noCharts;
    static const RVArray<int> s_noTriangleCharts;
    s_walkLoops(loops, loopEdges, uvs.indicesUV, topo, scratch.m_intact, scratch.m_working, edges, nullptr, 0,
                splitSelfTouching ? &uvs : nullptr, &s_noCharts, &s_noTriangleCharts);
    // Resets only the bits set above, which keeps the cost tied to the chart instead of the whole
    // layer.
    for (int e : edges) {
        scratch.m_intact.clear(e);
        scratch.m_working.clear(e);
    }
    s_orderLoops(loops, loopEdges, loopLengths, uvs, orderMode, refUV);
}

// Works on mesh triangles instead of UVs, and neither orders, measures nor splits the loops.
void RVUVSeamsBasics::computeConnectedBlocBoundaryLoops(RVArrayByBlocs<int>& loops, RVArrayByBlocs<int>& loopEdges,
                                                        const RVArrayByBlocs<int>&, const RVArray<int>& triangleBlocs,
                                                        int bloc, const RVMesh3D& mesh, bool) {
    loops.clear();
    loopEdges.clear();
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    if (!topo.isValid())
        return;
    auto inBloc = [&](int c) {
        const int t = c / 3;
        return t < triangleBlocs.size() && triangleBlocs[t] == bloc;
    };
    const int ne = topo.getNumEdges();
    RVBoolArray intact(ne, false);
    RVArray<int> startEdges;
    for (int e = 0; e < ne; e++) {
        const int n = topo.m_edgeCorners.getNumIndices(e);
        const bool first = inBloc(topo.m_edgeCorners.getDataInBloc(e, 0));
        // An edge with two uses is border when just one side is in the bloc: between blocs 0 and 1
        // it is flagged for either. Edges with more uses are never flagged, so a walk that reaches
        // one is dropped.
        const bool flagged = (n == 1 && first) || (n == 2 && first != inBloc(topo.m_edgeCorners.getDataInBloc(e, 1)));
        if (flagged) {
            intact.set(e);
            startEdges.push_back(e);
        }
    }
    RVBoolArray working(intact);
    // The bloc is passed on so that each walk starts from the inner side of its edge; from the
    // other side it would turn through the neighbour's triangles.
    s_walkLoops(loops, loopEdges, mesh.m_triangles, topo, intact, working, startEdges, &triangleBlocs, bloc, nullptr,
                nullptr, nullptr);
}

// Cuts the last loop where it comes back to a vertex at which border parts touch. With A such a
// vertex, the loop A B C A D E has cut positions 0 and 3 and is replaced by A B C and A D E. The
// flags must be the intact ones, since the edges of this loop are already gone from the working
// set.
void splitButterflyLastLoop(RVArrayByBlocs<int>& loops, RVArrayByBlocs<int>& loopEdges, const RVArrayByBlocs<int>&,
                            const RVArray<int>&, int, const RVMesh3DUVs& uvs, const RVBoolArray& boundaryFlags) {
    const int numLoops = loops.getNumBlocs();
    if (numLoops == 0)
        return;
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    int s, e;
    loops.getStartEndInd(s, e, numLoops - 1);
    const int len = e - s;

    // Positions whose vertex has more than two boundary edges around it.
    RVArray<int> butterfly;
    for (int k = 0; k < len; k++) {
        const int v = loops.m_data[s + k];
        int vs, ve, count = 0;
        topo.m_vertexEdges.getStartEndInd(vs, ve, v);
        // A plain border vertex has two border edges, one in and one out, so counting can stop at
        // the third.
        for (int j = vs; j < ve && count <= 2; j++)
            if (boundaryFlags.get(topo.m_vertexEdges.m_data[j]))
                count++;
        if (count > 2)
            butterfly.push_back(k);
    }
    const int n = butterfly.size();
    if (n == 0)
        return;

    // One number per distinct butterfly vertex; it only keys the last position seen.
    RVArray<int> byVertex;
    byVertex.assignArithmeticalSuite(n, 0, 1);
    // Sorting by vertex puts repeats side by side, so comparing with the predecessor is enough to
    // number them: vertices 9, 4, 9 get the numbers 1, 0, 1. It reads the loop data in place and
    // so must run before the loop is removed below.
    std::sort(byVertex.begin(), byVertex.end(), [&](int a, int b) {
        const int va = loops.m_data[s + butterfly[a]], vb = loops.m_data[s + butterfly[b]];
        return va != vb ? va < vb : a < b;
    });
    RVArray<int> vertexId(n, -1);
    int numIds = 0;
    for (int k = 0; k < n; k++) {
        const int i = byVertex[k];
        const bool sameAsPrev = k > 0 && loops.m_data[s + butterfly[i]] == loops.m_data[s + butterfly[byVertex[k - 1]]];
        vertexId[i] = sameAsPrev ? vertexId[byVertex[k - 1]] : numIds++;
    }

    // Copies are needed because the new loops are written over the place of the old one.
    RVArray<int> verts, edges;
    loops.getOneBlocDatas(verts, numLoops - 1);
    loopEdges.getOneBlocDatas(edges, numLoops - 1);
    loops.m_data.resize(size_t(s));
    loops.m_offsets.pop_back();
    loopEdges.m_data.resize(size_t(s));
    loopEdges.m_offsets.pop_back();

    // Segment i runs from its cut position up to the next. The last one wraps round to the entries
    // before the first cut: with cuts 2 and 5 in a loop of 7, segment 0 is 2, 3, 4 and segment 1
    // is 5, 6, 0, 1.
    auto appendSegment = [&](int i) {
        const int from = butterfly[i];
        const int to = i + 1 < n ? butterfly[i + 1] : len;
        loops.m_data.push_back(verts.data() + from, verts.data() + to);
        loopEdges.m_data.push_back(edges.data() + from, edges.data() + to);
        if (i + 1 == n) {
            loops.m_data.push_back(verts.data(), verts.data() + butterfly[0]);
            loopEdges.m_data.push_back(edges.data(), edges.data() + butterfly[0]);
        }
    };

    RVArray<int> lastPosition(numIds, -1), link(n, -1);
    RVArray<char> used(n, 0);
    // The extra step j = n returns to the first cut position, which closes the part that runs over
    // the end of the array. A single cut at position 2 of 5 just rotates the loop to 2, 3, 4, 0,
    // 1.
    for (int j = 0; j <= n; j++) {
        const int i = j % n;
        const int w = vertexId[i];
        const int q = lastPosition[w];
        if (q != -1 && !used[q]) {
            // Links always point further along the loop, so the chain ends within n steps.
            int t = q;
            for (int steps = 0; steps < n; steps++) {
                used[t] = 1;
                appendSegment(t);
                if (t == n - 1)
                    break;
                t = link[t + 1];
                if (t == -1 || t == i)
                    break;
            }
            link[q] = i;
            loops.m_offsets.push_back(loops.m_data.size());
            loopEdges.m_offsets.push_back(loopEdges.m_data.size());
        }
        // The newest position replaces the older one, so the next return to this vertex cuts from
        // here.
        lastPosition[w] = i;
    }
}
