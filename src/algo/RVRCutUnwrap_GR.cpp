// Genus reduction of a sub-mesh: its handles counted after the opening cut, one non-separating loop found
// per step (handle cutter first, a shortest-path front otherwise), the mirror loop under symmetry, and all
// loops finally cut into the sub-mesh; with the set-up before and the joining of borders after.
#include "algo/RVRCutUnwrap.h"

#include "RVMesh3DOriginalMeshData.h"
#include "algo/RVDistmapFromSeedsAlgo.h"
#include "algo/RVLoopSeparation.h"
#include "RVPhaseTimer.h"
#include "algo/RVTopoAlgo.h"
#include "algo/RVRCutUnwrap_Log.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <cstdlib>
#include <queue>
#include <vector>

// When on, doOneGenusReduction tries the handle cutter first and falls back to the front search
// only if the cutter finds no loop. When off, the front search alone does the work.
bool RVRCutUnwrap::s_testOltAlgo = true;
// Selects when the front search takes two branches to have met: off, when the edge reaches a UV
// that already has a distance; on, by the triangle marks of frontMeetsOnTriangleMarks.
bool RVRCutUnwrap::s_testOltAlgo2 = false;

namespace {

// An item of the front: equal distances leave in insertion order.
struct GREdgeSortItem {
    float distance;
    int edge;
    int from;
    // Running number given at each push. Without it, ties in distance would leave the heap in an
    // unspecified order and the loop found could differ between library implementations.
    long long order;
};

// std::priority_queue keeps the greatest item on top, so the comparison is turned round: an item
// counts as lower when it is farther, or equally far and pushed later. The nearest item is then on
// top.
struct GRLater {
    bool operator()(const GREdgeSortItem& a, const GREdgeSortItem& b) const {
        return a.distance != b.distance ? a.distance > b.distance : a.order > b.order;
    }
};

// Compact adjacency of the front with precomputed 3D lengths, in the layout of the UV vertex-edge blocs;
// -1 marks a quad diagonal, which the front never walks.
void buildFrontAdjacency(RVArray<int>& adjOther, RVArray<float>& adjLength, const RVMesh3DTopoCache& uvTopo,
                         const RVBoolArray& diagonalCorners, const RVArray<RVVector3f>& vertices,
                         const RVArray<int>& uvToVertex) {
    const RVArrayByBlocs<int>& vertexEdges = uvTopo.m_vertexEdges;
    const int numEntries = vertexEdges.m_data.size();
    // Entry j here describes the same vertex-edge pair as entry j of m_vertexEdges, so the front
    // walks one index range over all three arrays. Entries skipped below keep the -1, which the
    // front tests before pushing.
    adjOther.reinit(numEntries, -1);
    adjLength.reinit(numEntries, 0.f);
    for (int u = 0; u < vertexEdges.getNumBlocs(); u++)
        for (int j = vertexEdges.m_offsets[u]; j < vertexEdges.m_offsets[u + 1]; j++) {
            const int e = vertexEdges.m_data[j];
            if (RVMesh3DOriginalMeshData::isTriangulationEdge(e, uvTopo.m_edgeCorners, diagonalCorners, 1))
                continue;
            const int w = uvTopo.getOtherVertex(e, u);
            adjOther[j] = w;
            // Lengths are taken between the mesh vertices, not the UVs, so the loop found is short
            // on the surface however distorted the current layout is.
            adjLength[j] = (vertices[uvToVertex[u]] - vertices[uvToVertex[w]]).length();
        }
}

// The other meeting rule: an edge meets when both its triangles were still unmarked; every triangle the
// front crosses gets marked.
bool frontMeetsOnTriangleMarks(RVBoolArray& triangleMarks, const RVMesh3DTopoCache& uvTopo, int e) {
    // A border edge has one use, so it marks its triangle but cannot meet. Both marks are read
    // before the second is set, and the triangles stay marked for the rest of the search, so each
    // call changes the answers of later ones.
    const int uses = uvTopo.m_edgeCorners.getNumIndices(e);
    const int t0 = uvTopo.m_edgeCorners.getDataInBloc(e, 0) / 3;
    const bool firstFree = !triangleMarks.get(t0);
    triangleMarks.set(t0);
    bool met = false;
    if (uses == 2) {
        const int t1 = uvTopo.m_edgeCorners.getDataInBloc(e, 1) / 3;
        const bool secondFree = !triangleMarks.get(t1);
        met = firstFree && secondFree;
        triangleMarks.set(t1);
    }
    return met;
}

// The two branches back to the seed and the meeting edge, each edge once, in ascending order.
void assembleFrontLoop(RVArray<int>& loop, const RVArray<int>& pathU, const RVArray<int>& pathW, int e) {
    loop.clear();
    loop.push_back(pathU);
    loop.push_back(pathW);
    loop.push_back(e);
    // std::unique drops only neighbouring duplicates, hence the sort. The branches may share their
    // last stretch to the seed: paths {3, 8} and {5, 8} with meeting edge 6 give {3, 5, 6, 8}.
    std::sort(loop.begin(), loop.end());
    loop.erase(int(std::unique(loop.begin(), loop.end()) - loop.begin()), loop.size());
}

// UV edges of the loop as mesh edges; a UV edge without a mesh edge between its vertices is skipped.
void appendLoopAsMeshEdges(RVArray<int>& cutEdges, const RVArray<int>& loop, const RVMesh3DTopoCache& uvTopo,
                           const RVArray<int>& uvToVertex, const RVMesh3DTopoCache& topo3D) {
    for (int le : loop) {
        const int a = uvToVertex[uvTopo.m_edges[2 * le]], b = uvToVertex[uvTopo.m_edges[2 * le + 1]];
        // m_grCutEdges holds edge indices of the sub-mesh, which outlive rebuilds of the UV layer,
        // whereas UV edge indices are valid only for the layer the loop was found on.
        const int me = topo3D.findCommonEdgeFrom2Points(a, b);
        if (me >= 0)
            cutEdges.push_back(me);
    }
}

} // namespace

// Prepares one sub-mesh up to its opening cut and returns the absolute number of handles left,
// which is also added to the running total. The handles are counted last because
// calcGlobalTopologyInfo reads the UV layer, and that must already carry the opening cut.
int RVRCutUnwrap::startUnwrappingOneChart_PreGR(int subMesh) {
    BySubMeshData& data = m_bySubMeshData[subMesh];
    data.m_iteration = -1;
    buildSubMeshTopology(subMesh);
    buildPixelDensityByTriangles(subMesh);
    buildProtectionThings_BySubMesh(subMesh);
    buildSymmetryDatas_BySubMesh(subMesh);
    buildNewUVTopoFromCurCuttingEdges(subMesh, true);
    computeBLoopsTypeAndVtxFlags_BySubMesh(subMesh);
    buildEdgeWeightsForSeamster(subMesh);
    computeOpeningCutNodes(subMesh);
    computeOpeningCutEdges(subMesh);
    fixCubeCaseCut(subMesh, true);
    applyOpeningCut(subMesh);
    calcGlobalTopologyInfo(subMesh);
    m_numHandlesTotal += std::abs(data.m_numHandles);
    return std::abs(data.m_numHandles);
}

// Sums the genus of the charts from Euler's formula V - E + F + B = 2 - 2g, where B is the number
// of boundary loops. A single triangle gives 3 - 3 + 1 + 1 = 2, so 0 handles; a closed torus gives
// 0, so 1 handle.
void RVRCutUnwrap::calcGlobalTopologyInfo(int subMesh) {
    BySubMeshData& data = m_bySubMeshData[subMesh];
    const RVMesh3DUVs& uvs = m_subMeshes[subMesh].m_UVs;
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    const int numCharts = charts.m_chartTriangles.getNumBlocs();
    RVArray<int> numEdges(numCharts, 0);
    for (int e = 0; e < topo.getNumEdges(); e++) {
        int start, end;
        topo.m_edgeCorners.getStartEndInd(start, end, e);
        for (int k = start; k < end; k++) {
            const int c = charts.m_triangleCharts[topo.m_edgeCorners.m_data[k] / 3];
            bool seen = false;
            // An edge shared by two triangles of one chart must count once, or E would be too
            // large and the genus wrong. An edge whose triangles lie in two charts counts once in
            // each of them.
            for (int j = start; j < k && !seen; j++)
                seen = charts.m_triangleCharts[topo.m_edgeCorners.m_data[j] / 3] == c;
            if (!seen && c >= 0 && c < numCharts)
                numEdges[c]++;
        }
    }
    int handles = 0;
    for (int c = 0; c < numCharts; c++) {
        const int v = c < charts.m_chartUVs.size() ? charts.m_chartUVs[c].size() : 0;
        const int f = charts.m_chartTriangles.getNumIndices(c);
        const int b = c < charts.m_boundaryLoops.size() ? charts.m_boundaryLoops[c].getNumBlocs() : 0;
        handles += 1 - (v - numEdges[c] + f + b) / 2;
    }
    data.m_numHandles = handles;
}

// Performs one reduction step per call. While m_curHandle is below the handle count it returns
// after the step; the call that reaches the count has also made the final cut, so the data tied to
// the old sub-mesh is then dropped and rebuilt.
void RVRCutUnwrap::doNextGenusReduction(int subMesh) {
    BySubMeshData& data = m_bySubMeshData[subMesh];
    if (data.m_numHandles == 0)
        return;
    doCurGenusReduction(subMesh);
    if (m_curHandle < data.m_numHandles)
        return;
    // The final cut has replaced the triangles and added vertices, so edge and node indices
    // recorded before it no longer name the same things. They must be emptied before the UV layer
    // is rebuilt from the cutting edges below.
    data.m_grCutEdges.clear();
    data.m_cuttingEdges.clear();
    data.m_cutEdgeFlags.clearArray();
    data.m_initialCuttingEdges.clear();
    data.m_initialCuttingNodes.clear();
    data.m_cuttingNodes.clear();
    data.m_cuttingNodeInfos.clear();
    m_symDataBySubMesh[subMesh].clear();
    data.m_hasInitialNodes = false;
    buildSymmetryDatas_BySubMesh(subMesh);
    buildProtectionThings_BySubMesh(subMesh);
    buildEdgeWeightsForSeamster(subMesh);
    buildNewUVTopoFromCurCuttingEdges(subMesh, true);
    computeBLoopsTypeAndVtxFlags_BySubMesh(subMesh);
}

namespace {

// Union of two edge lists in order of first appearance, negative entries dropped: {4, 7} and {7,
// -1, 2} give {4, 7, 2}.
void uniqueEdges(RVArray<int>& out, const RVArray<int>& a, const RVArray<int>& b) {
    out.clear();
    RVBoolArray seen;
    for (const RVArray<int>* list : {&a, &b})
        for (int e : *list)
            if (e >= 0 && !seen.get(e)) {
                seen.setAutoResize(e);
                out.push_back(e);
            }
}

} // namespace

void RVRCutUnwrap::doCurGenusReduction(int subMesh) {
    BySubMeshData& data = m_bySubMeshData[subMesh];
    const int h = data.m_numHandles;
    if (h == 0)
        return;
    RVPhaseTimer timer(m_timeGenusReduction);
    RVMesh3D& sub = m_subMeshes[subMesh];
    // A fresh flattening is needed at every step, since chooseGenusReductionSeed looks for folded
    // triangles in the layout and the previous step changed the cuts.
    doSimpleParameterization(subMesh);
    const int before = data.m_grCutEdges.size();
    doOneGenusReduction(subMesh);
    const int after = data.m_grCutEdges.size();
    // doOneGenusReduction returns nothing; an unchanged list is the sign that no loop was found.
    // The handle index is then set to the end, so the loops found so far still go through the
    // final cut below and no further step is tried.
    if (after == before) {
        if (m_logErrors)
            RVLogServer::printLine(" *** Error : Genus Reduction Partially Failed!  (%d / %d done) ***", m_curHandle,
                                   h);
        m_numHandlesNotCut = h - m_curHandle;
        m_curHandle = h;
    } else {
        const RVMesh3DSymmetryCache& symmetry = sub.m_symmetryCache;
        const RVArray<int>& mirror = symmetry.m_symPointsInd;
        if (!mirror.empty()) {
            const RVMesh3DTopoCache& topo = sub.getTopoCache(true);
            const RVBoolArray& up = symmetry.m_pointInUpRegion;
            RVArray<int> mirrorEdges;
            bool complete = true, sideUp = false, sideDown = false;
            for (int i = before; i < after && complete; i++) {
                const int e = data.m_grCutEdges[i];
                const int a = topo.m_edges[2 * e], b = topo.m_edges[2 * e + 1];
                const int ma = a < mirror.size() ? mirror[a] : -1;
                const int mb = b < mirror.size() ? mirror[b] : -1;
                // A loop is mirrored edge by edge through its vertices. One vertex without a
                // mirror, or one mirrored pair that shares no edge, gives up the whole mirror
                // loop, as a partial one would not be closed.
                const int me = ma >= 0 && mb >= 0 ? topo.findCommonEdgeFrom2Points(ma, mb) : -1;
                if (me < 0) {
                    complete = false;
                    break;
                }
                (up.get(a) ? sideUp : sideDown) = true;
                (up.get(b) ? sideUp : sideDown) = true;
                mirrorEdges.push_back(me);
            }
            // The mirror is used only if the loop's vertices all lie on one side by the up-region
            // flags; a loop with vertices on both sides could cross its own mirror.
            if (complete && !(sideUp && sideDown)) {
                // Trial cut with the loops and the mirror: the mirror loop is kept only if the
                // sub-mesh stays in one chart, since together the two loops may separate it even
                // when neither does alone.
                uniqueEdges(data.m_cuttingEdges, data.m_grCutEdges, mirrorEdges);
                buildNewUVTopoFromCurCuttingEdges(subMesh, true);
                if (sub.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs() == 1) {
                    data.m_grCutEdges.push_back(mirrorEdges);
                    // The mirror loop opens a handle of its own, so such a step counts twice: with
                    // 4 handles, m_curHandle goes from 0 to 2, once here and once below.
                    m_curHandle++;
                    m_numHandlesNotCut = h - m_curHandle;
                }
            }
        }
        // Replaces the trial cut, whether it was kept or not, by the opening cut plus all accepted
        // loops, so that the next step flattens the sub-mesh with its real cuts.
        uniqueEdges(data.m_cuttingEdges, data.m_initialCuttingEdges, data.m_grCutEdges);
        buildNewUVTopoFromCurCuttingEdges(subMesh, true);
        m_curHandle++;
        if (m_curHandle < h)
            return;
        m_numHandlesNotCut = 0;
    }

    // Final cut: the loops become borders of the sub-mesh itself.
    const int nv = sub.getNumVertices();
    // Sized by the vertex count so that the flags of the copies land on the new vertices.
    data.m_grVertexFlags.reinit(nv, false);
    // This refers to the sub-mesh's cached topology of the uncut triangles, so its uses must all
    // come before clearAllCaches below.
    const RVMesh3DTopoCache& topo = sub.getTopoCache(true);
    for (int e : data.m_grCutEdges) {
        data.m_grVertexFlags.set(topo.m_edges[2 * e]);
        data.m_grVertexFlags.set(topo.m_edges[2 * e + 1]);
    }
    RVArray<int> newTriangles, sources;
    // sources lists, for each vertex to add, the old vertex it copies. The loop below appends them
    // in that order, so entry i becomes vertex nv + i, as the new triangles expect.
    RVTopoAlgo::generateNewTopoFromSeams(newTriangles, sources, sub.m_triangles, topo, nv, data.m_grCutEdges);
    sub.m_vertices.reserveMore(sources.size());
    for (int s : sources) {
        const RVVector3f p = sub.m_vertices[s];
        sub.m_vertices.push_back(p);
    }
    sub.m_triangles.swap(newTriangles);
    RVMesh3DSymmetryCache kept;
    // The symmetry data is taken out before the caches are cleared, handed to the update for the
    // new vertices, and put back afterwards. Its mesh pointer is then set again to this sub-mesh.
    kept.swap(sub.m_symmetryCache, false);
    sub.clearAllCaches();
    sub.m_UVs.clear();
    updateDatasAttachedToVerticesForNewVertices(subMesh, kept, sources);
    sub.m_symmetryCache.swap(kept, false);
    sub.m_symmetryCache.m_mesh = &sub;
}

// Finds one loop and appends its edges to m_grCutEdges, or leaves the list untouched, which the
// caller reads as failure. The seed is passed by reference to the handle cutter because rebuilding
// the UV layer there can renumber it before the front search uses it.
void RVRCutUnwrap::doOneGenusReduction(int subMesh) {
    int seedCorner = -1;
    int seed = chooseGenusReductionSeed(subMesh, seedCorner);
    if (seed < 0) {
        if (m_logErrors)
            RVLogServer::printLine(" *** Error : GenusReduction : no startingUV found!");
        return;
    }
    m_grSeedUV = seed;
    if (s_testOltAlgo && cutLoopWithHandleCutter(subMesh, seed, seedCorner))
        return;
    findLoopByFrontSearch(subMesh, seed);
}

// Picks a UV on the most stretched edge among the folded triangles, since a chart with a handle
// cannot lie one-to-one on the plane. Returns -1 if no triangle is folded or no usable edge
// remains; seedCorner gets the first triangle corner using the seed.
int RVRCutUnwrap::chooseGenusReductionSeed(int subMesh, int& seedCorner) {
    const RVMesh3D& sub = m_subMeshes[subMesh];
    const RVBoolArray& diagonalCorners = sub.m_originalMeshData->m_triangulationFlags;
    const RVMesh3DUVs& uvs = sub.m_UVs;
    const RVMesh3DTopoCache& uvTopo = uvs.getTopoCache(true);
    const RVArray<int>& uvToVertex = uvs.getUVsToVerticesCache(true);
    const RVArray<int>& idx = uvs.indicesUV;
    const RVArray<RVVector2f>& uv = uvs.coordsUV;
    seedCorner = -1;
    if (uvToVertex.size() < uv.size() || uvTopo.getNumEdges() == 0)
        return -1;
    RVBoolArray isCandidate(uvTopo.getNumEdges(), false);
    RVArray<int> candidates;
    for (int t = 0; 3 * t + 2 < idx.size(); t++) {
        const RVVector2f& p0 = uv[idx[3 * t]];
        const RVVector2f d1 = uv[idx[3 * t + 1]] - p0, d2 = uv[idx[3 * t + 2]] - p0;
        // Twice the signed UV area: edges (0, 1) and (1, 0) give 0 * 0 - 1 * 1 = -1, a folded
        // triangle. Positive and near-zero areas are passed over.
        if (d1.x * d2.y - d1.y * d2.x >= -1e-20f)
            continue;
        for (int c = 3 * t; c < 3 * t + 3; c++) {
            const int e = uvTopo.m_cornerEdges[c];
            if (diagonalCorners.get(c) || isCandidate.get(e))
                continue;
            isCandidate.set(e);
            candidates.push_back(e);
        }
    }
    int seed = -1;
    double bestRatio = 0.0;
    for (int e : candidates) {
        const int a = uvTopo.m_edges[2 * e], b = uvTopo.m_edges[2 * e + 1];
        const int va = uvToVertex[a], vb = uvToVertex[b];
        const float l3 = (sub.m_vertices[va] - sub.m_vertices[vb]).length();
        if (l3 == 0.f)
            continue;
        // Stretch is UV length over 3D length. The factor for protected vertices leaves them
        // eligible but far behind: a stretch of 5 becomes 5e-8, so they win only when the
        // unprotected edges are shorter still in proportion.
        double r = double((uv[a] - uv[b]).length()) / double(l3);
        if (vtxIsProtected(va) || vtxIsProtected(vb))
            r *= 1e-8;
        if (r > bestRatio) {
            bestRatio = r;
            seed = a;
        }
    }
    if (seed >= 0)
        seedCorner = idx.find(seed);
    return seed;
}

bool RVRCutUnwrap::cutLoopWithHandleCutter(int subMesh, int& seed, int seedCorner) {
    BySubMeshData& data = m_bySubMeshData[subMesh];
    RVMesh3D& sub = m_subMeshes[subMesh];
    if (seedCorner >= 0) {
        // The cutter works on a layer cut only along the loops already found, with the opening cut
        // closed again. The corner still belongs to the same triangle after the rebuild, so it
        // gives the seed's new UV index.
        data.m_cuttingEdges = data.m_grCutEdges;
        buildNewUVTopoFromCurCuttingEdges(subMesh, true);
        m_grSeedUV = seed = sub.m_UVs.indicesUV[seedCorner];
    }
    handOverLogSwitches(m_handleCutter, m_logSubAlgos, m_log, m_logSubAlgosVerbose, m_logSubAlgosTimings);
    if (m_handleCutter.cutOneHandle(sub, seed, 1)) {
        RVHandleCutAlgo first;
        first.swap(m_handleCutter);
        // A second search starts from the middle of the first loop and may find a shorter one. The
        // first result is swapped back if the second search fails or is not strictly shorter, so
        // m_handleCutter ends up holding the loop to append.
        const bool second = m_handleCutter.cutOneHandle(sub, first.m_middleVertex, 1);
        if (!(second && m_handleCutter.m_loopLength < first.m_loopLength))
            m_handleCutter.swap(first);
        data.m_grCutEdges.push_back(m_handleCutter.m_loopEdges);
        data.m_numGRCutsDone++;
        return true;
    }
    // Before the first loop is found, the opening cut is put back for the front search that
    // follows. In later steps the layer stays cut along the earlier loops only.
    if (m_curHandle == 0) {
        data.m_cuttingEdges = data.m_initialCuttingEdges;
        buildNewUVTopoFromCurCuttingEdges(subMesh, true);
        // The rebuilt layer numbers its UVs anew: the seed follows its corner.
        if (seedCorner >= 0)
            m_grSeedUV = seed = sub.m_UVs.indicesUV[seedCorner];
    }
    return false;
}

// A shortest-path tree from the seed until two branches meet over a non-separating loop.
void RVRCutUnwrap::findLoopByFrontSearch(int subMesh, int seed) {
    BySubMeshData& data = m_bySubMeshData[subMesh];
    RVMesh3D& sub = m_subMeshes[subMesh];
    const RVMesh3DUVs& uvs = sub.m_UVs;
    const RVMesh3DTopoCache& uvTopo = uvs.getTopoCache(true);
    const RVArray<int>& uvToVertex = uvs.getUVsToVerticesCache(true);
    const int numUVs = uvs.coordsUV.size();
    const int numEdges = uvTopo.getNumEdges();
    const RVMesh3DTopoCache& topo3D = sub.getTopoCache(true);
    const RVArrayByBlocs<int>& vertexEdges = uvTopo.m_vertexEdges;
    if (seed >= vertexEdges.getNumBlocs() || uvToVertex.size() < numUVs)
        return;
    RVArray<int> adjOther;
    RVArray<float> adjLength;
    buildFrontAdjacency(adjOther, adjLength, uvTopo, sub.m_originalMeshData->m_triangulationFlags, sub.m_vertices,
                        uvToVertex);

    m_grPredEdges.reinit(numUVs, -1);
    // -1 means not reached, so a distance of 0 or more doubles as the visited flag; the seed's 0
    // already counts as reached.
    m_grDistances.reinit(numUVs, -1.f);
    m_grEdgeDone.reinit(numEdges, false);
    m_grDistances[seed] = 0.f;
    std::priority_queue<GREdgeSortItem, std::vector<GREdgeSortItem>, GRLater> front;
    long long order = 0;
    for (int j = vertexEdges.m_offsets[seed]; j < vertexEdges.m_offsets[seed + 1]; j++)
        if (adjOther[j] >= 0)
            front.push({adjLength[j], vertexEdges.m_data[j], seed, order++});
    RVBoolArray triangleMarks;
    if (s_testOltAlgo2)
        triangleMarks.reinit(uvs.indicesUV.size() / 3, false);
    RVLoopSeparation separation;
    RVBoolArray loopFlags(numEdges, false);
    RVArray<int> pathU, pathW, loop;
    while (true) {
        if (front.empty()) {
            m_grSeedUV = -1;
            m_grPredEdges.destroy();
            m_grDistances.destroy();
            m_grEdgeDone.clearArray();
            return;
        }
        const GREdgeSortItem item = front.top();
        front.pop();
        const int e = item.edge, u = item.from;
        // An edge can be queued from both its ends; the first to leave the queue handles it and
        // the other is dropped here.
        if (m_grEdgeDone.get(e))
            continue;
        const int w = uvTopo.getOtherVertex(e, u);
        const float d = item.distance;
        const bool met = s_testOltAlgo2 ? frontMeetsOnTriangleMarks(triangleMarks, uvTopo, e) : m_grDistances[w] >= 0.f;
        // With edges SA = 1, SB = 2 and AB = 1.5 from seed S, A is reached at 1 and B at 2; AB
        // then leaves at 2.5, finds B reached, and the loop is SA, SB, AB.
        if (met) {
            int seedU = -1, seedW = -1;
            RVDistmapFromSeedsAlgo::generateEdgePathToSeed_UV(pathU, seedU, sub, m_grPredEdges, u);
            RVDistmapFromSeedsAlgo::generateEdgePathToSeed_UV(pathW, seedW, sub, m_grPredEdges, w);
            assembleFrontLoop(loop, pathU, pathW, e);
            for (int le : loop)
                loopFlags.set(le);
            const bool separating = separation.separates(uvTopo, loop, loopFlags);
            // Only the loop's own flags are reset, so the array is all clear for the next
            // candidate at a cost that follows the loop length, not the edge count.
            for (int le : loop)
                loopFlags.clear(le);
            // Cutting a separating loop would split off a piece without opening a handle, so the
            // search goes on past it until another meeting passes the test or the front runs
            // empty.
            if (!separating) {
                appendLoopAsMeshEdges(data.m_grCutEdges, loop, uvTopo, uvToVertex, topo3D);
                data.m_numGRCutsDone++;
                return;
            }
        } else {
            m_grDistances[w] = d;
            m_grPredEdges[w] = e;
        }
        m_grEdgeDone.set(e);
        for (int j = vertexEdges.m_offsets[w]; j < vertexEdges.m_offsets[w + 1]; j++) {
            const int e2 = vertexEdges.m_data[j];
            if (adjOther[j] >= 0 && !m_grEdgeDone.get(e2))
                front.push({d + adjLength[j], e2, w, order++});
        }
    }
}

// With at most one real loop there are no borders to join, and the UV layer is left as it is.
// Otherwise the cutting edges are extracted first, because the rebuild of the layer reads them.
void RVRCutUnwrap::startUnwrappingOneChart_PostGR(int subMesh) {
    if (m_bySubMeshData[subMesh].m_numRealLoops <= 1)
        return;
    extractCuttingEdges(subMesh);
    buildNewUVTopoFromCurCuttingEdges(subMesh, true);
}
