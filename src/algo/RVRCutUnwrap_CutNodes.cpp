// The cut of a sub-mesh grows by one node per iteration: where the smoothed distortion is worst, weighed by
// the distance from the UV border; the strategy decides when to stop, which nodes to drop and when to
// switch to ARAP; the seam tool lays the seam tree through the nodes.
#include "algo/RVRCutUnwrap.h"

#include "RVUABIndexList.h"
#include "algo/RVDistmapFromSeedsAlgo.h"
#include "RVPhaseTimer.h"
#include "algo/RVRCutUnwrap_SeamsterSetup.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <cfloat>

namespace {

// Smoothed distortions at or above this count as infinite. Both the choice of region members and
// the test in extractSmoothedUVsExtremaAsCuttingNode use it, so the two must keep agreeing on the
// same floor.
const double kInfiniteMarkerFloor = 1e200;

// Squares densities below 1 so that sparsely weighted vertices lose rank quickly: 0.5 gives a
// factor of 0.25, while 1 or 3 gives 1. A vertex outside the array, or an empty array, is neutral.
double densityFactor(const RVArray<float>& density, int v) {
    if (density.empty() || v < 0 || v >= density.size())
        return 1.0;
    const double d = density[v];
    return d < 1.0 ? d * d : 1.0;
}

// Distances over the UV edges (3D lengths) from the edge of the infinite region, inside it; FLT_MAX stays
// on what the walk does not reach, -1 outside the region.
void distancesFromInfiniteRegionEdge(RVArray<float>& r, const RVMesh3D& sub, const RVArray<int>& uvToVertex,
                                     const RVArray<double>& smoothedDisto) {
    const RVMesh3DUVs& uvs = sub.m_UVs;
    const int numUVs = uvs.coordsUV.size();
    // The -1 outside the region also confines the walk. Candidate distances are sums of lengths
    // from 0 and so never negative, hence the test r[w] > c can't succeed on an outside UV.
    r.reinit(numUVs, -1.f);
    for (int u = 0; u < numUVs; u++)
        if (smoothedDisto[u] >= kInfiniteMarkerFloor)
            r[u] = FLT_MAX;
    RVUABIndexList queue(numUVs);
    const RVArray<int>& idx = uvs.indicesUV;
    for (int c = 0; c + 2 < idx.size(); c += 3) {
        int numInfinite = 0;
        for (int k = 0; k < 3; k++)
            if (smoothedDisto[idx[c + k]] >= kInfiniteMarkerFloor)
                numInfinite++;
        // Only a triangle with both infinite and finite corners straddles the edge of the region.
        // Three infinite corners lie inside it and none lies outside, so neither kind gives a
        // seed.
        if (numInfinite != 1 && numInfinite != 2)
            continue;
        for (int k = 0; k < 3; k++) {
            const int u = idx[c + k];
            if (smoothedDisto[u] >= kInfiniteMarkerFloor) {
                r[u] = 0.f;
                queue.pushFIFO(u);
            }
        }
    }
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    const RVArrayByBlocs<int>& vertexEdges = topo.m_vertexEdges;
    const RVArray<RVVector3f>& vertices = sub.m_vertices;
    // Compact adjacency with the 3D lengths computed once, not at every relabelling.
    const int numBlocs = std::min(vertexEdges.getNumBlocs(), numUVs);
    // Both arrays run parallel to vertexEdges.m_data, so slot j holds the neighbour and the length
    // for the j-th edge entry. An edge appears under both of its ends, with the opposite UV as
    // neighbour each time.
    RVArray<int> other(vertexEdges.m_data.size(), -1);
    RVArray<float> length(vertexEdges.m_data.size(), 0.f);
    for (int u = 0; u < numBlocs; u++)
        for (int j = vertexEdges.m_offsets[u]; j < vertexEdges.m_offsets[u + 1]; j++) {
            const int w = topo.getOtherVertex(vertexEdges.m_data[j], u);
            other[j] = w;
            length[j] = (vertices[uvToVertex[u]] - vertices[uvToVertex[w]]).length();
        }
    // The queue is first in, first out rather than sorted by distance, so a UV can be reached by a
    // long way first and corrected later. Each improvement queues the UV again to pass the shorter
    // distance on, and the walk ends when no label improves.
    for (int u = queue.pop(); u != -1; u = queue.pop()) {
        // A UV past the last adjacency bloc has no edge list to read. It keeps its own distance
        // but spreads nothing.
        if (u >= numBlocs)
            continue;
        for (int j = vertexEdges.m_offsets[u]; j < vertexEdges.m_offsets[u + 1]; j++) {
            const int w = other[j];
            const float c = r[u] + length[j];
            if (r[w] > c) {
                r[w] = c;
                queue.pushFIFO(w);
            }
        }
    }
}

// The point of the infinite region farthest from its edge, -1 when there is none.
int centreOfInfiniteRegion(const RVMesh3D& sub, const RVArray<int>& uvToVertex, const RVArray<double>& smoothedDisto) {
    RVArray<float> r;
    distancesFromInfiniteRegionEdge(r, sub, uvToVertex, smoothedDisto);
    int centre = -1;
    // Starting between -1 and 0 rejects outside UVs but accepts an edge UV at distance 0, so a
    // region made of edge UVs alone still has a centre. On a tie the lowest index stays, because
    // the comparison is strict.
    float far = -0.5f;
    for (int u = 0; u < r.size(); u++) {
        // UVs the walk did not reach are treated like outside ones. Otherwise FLT_MAX would win
        // over every measured distance; a chart that is infinite throughout has no seed and so
        // offers no centre.
        const float ru = r[u] == FLT_MAX ? -1.f : r[u];
        if (ru > far) {
            far = ru;
            centre = u;
        }
    }
    return centre;
}

// The mirror of the node's vertex when it is another vertex that triangles and UVs still use, else -1.
int nodeMirrorVertex(const RVMesh3D& sub, int fv) {
    const RVArray<int>& mirror = sub.m_symmetryCache.getSymPointsInd();
    int mv = fv < mirror.size() ? mirror[fv] : -1;
    const RVMesh3DTopoCache& topo = sub.getTopoCache(true);
    // A mirror index can point at a vertex that no triangle corner uses. Such a vertex has no
    // edges for a seam to arrive by, so it is dropped before its UV is looked up.
    if (mv >= 0 && (mv >= topo.getNumVertices() || topo.m_vertexCorners.getNumIndices(mv) == 0))
        mv = -1;
    if (mv == fv || (mv >= 0 && sub.getFirstUVFromVertexInd(mv) < 0))
        mv = -1;
    return mv;
}

} // namespace

// The steps depend on each other's fields: triangle values are made finite before they are spread
// to the UVs, smoothing follows, and the extrema search needs both the smoothed values and the
// border distances. Changing the order would make the search read fields from an earlier
// flattening.
void RVRCutUnwrap::extractCuttingNode(int subMesh) {
    computeTriangleDistorsion(subMesh);
    double max = 0.0;
    int count = 0;
    removeInfiniteValues(m_triangleDisto, max, count);
    if (count > 0 && m_logVerbose)
        RVLogServer::printLine(".%d Infinite values replaced by Max (=%f) on TriangleDisto.", count, max);
    triangleToUVDistorsion(subMesh);
    smoothDistorsionOnUVs(subMesh, m_useLessSmoothAndMinDisto ? 2 : 5, 1.f);
    buildUVBorderDistanceMap(subMesh);
    extractSmoothedUVsExtremaAsCuttingNode(subMesh);
}

// Returns 1 for mid or 2 for far, never 0, so a node is not placed next to the border even when
// the worst value is there. Far is preferred as soon as it exceeds half of mid: mid 5 and far 3
// give 2, because 3 > 2.5, whereas mid 5 and far 2 give 1.
int RVRCutUnwrap::chooseNodeClass(double nearBest, double midBest, double farBest) {
    const double mx = std::max(nearBest, std::max(midBest, farBest));
    if (farBest > 0.5 * std::max(midBest, farBest))
        return 2;
    if (midBest > 0.5 * mx)
        return 1;
    // With positive values this is not reached by a strong far class. It settles the case where
    // mid and far both kept their start value of -100000: -80000 > -100000 gives class 2, whose UV
    // is still -1, so no node results.
    if (0.8 * farBest > midBest)
        return 2;
    return 1;
}

void RVRCutUnwrap::extractSmoothedUVsExtremaAsCuttingNode(int subMesh) {
    RVPhaseTimer timer(m_timeExtractExtrema);
    m_numExtractExtrema++;
    RVMesh3D& sub = m_subMeshes[subMesh];
    BySubMeshData& data = m_bySubMeshData[subMesh];
    // The node is cleared first because every early exit below leaves it that way, and doStrategy
    // takes a negative m_curNodeUV as the signal to stop.
    data.m_curNodeUV = data.m_curNodeVertex = data.m_curNodeMirrorVertex = -1;
    data.m_curNodeDisto = -1.0;
    data.m_curNodeBorderDistance = -1.f;

    const RVMesh3DUVs& uvs = sub.m_UVs;
    const int numUVs = uvs.coordsUV.size();
    const RVArray<int>& uvToVertex = uvs.getUVsToVerticesCache(true);
    // All four fields are indexed by UV, so one that is too short for the current UV count cancels
    // the search. The best UVs then stay -1 and the method ends without a node.
    const bool fieldsFit = uvToVertex.size() >= numUVs && m_smoothedUVDisto.size() >= numUVs &&
                           m_uvDisto.size() >= numUVs && m_uvBorderDistance.size() >= numUVs;
    double best[3] = {-100000.0, -100000.0, -100000.0};
    int bestUV[3] = {-1, -1, -1};
    if (fieldsFit)
        findBestNodeUVByBorderClass(subMesh, best, bestUV);
    const int cls = chooseNodeClass(best[0], best[1], best[2]);
    int nodeUV = bestUV[cls];
    double value = best[cls];

    // Inside an infinite region the values say little about which UV is best, so the point deepest
    // in the region replaces the extremum. If no centre is found, the extremum stays.
    if (nodeUV >= 0 && m_useInfiniteRegionCenter && value >= kInfiniteMarkerFloor) {
        const int centre = centreOfInfiniteRegion(sub, uvToVertex, m_smoothedUVDisto);
        if (centre >= 0) {
            nodeUV = centre;
            value = m_smoothedUVDisto[centre];
        }
    }
    if (nodeUV < 0)
        return;

    data.m_curNodeUV = nodeUV;
    data.m_curNodeVertex = uvToVertex[nodeUV];
    data.m_curNodeBorderDistance = m_uvBorderDistance[nodeUV];
    data.m_curNodeDisto = value;
    // Snapping comes before the mirror lookup because it can change m_curNodeVertex. A node moved
    // onto a plane vertex that is its own mirror then gets -1, and no second node is added for it.
    if (m_symmetryInUse) {
        snapNodeToSymmetryPlane(subMesh, value);
        data.m_curNodeMirrorVertex = nodeMirrorVertex(sub, data.m_curNodeVertex);
    }
    if (m_logVerbose)
        RVLogServer::printLine(".One Extrema Extracted!");
}

// The worst weighted distortion per border-distance class (near, mid, far), skipping protected areas that
// already hold a node; the near class keeps no UV.
void RVRCutUnwrap::findBestNodeUVByBorderClass(int subMesh, double best[3], int bestUV[3]) const {
    const RVMesh3DUVs& uvs = m_subMeshes[subMesh].m_UVs;
    const RVProtectedAreasData& areas = m_protectedAreasData[subMesh];
    const RVArray<int>& uvToVertex = uvs.getUVsToVerticesCache(true);
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    const bool withAreas = !areas.m_vertexToArea.empty();
    // The limits scale with the largest border distance of the sub-mesh. For instance, ratios of
    // 0.1 and 0.3 with a maximum of 10 give limits 1 and 3: a distance of 2 is mid, and exactly 3
    // is already far.
    const float nearLimit = m_borderDistanceRatio1 * m_maxUVBorderDistance;
    const float midLimit = m_borderDistanceRatio2 * m_maxUVBorderDistance;
    for (const RVArray<int>& chartUVs : charts.m_chartUVs) {
        for (int u : chartUVs) {
            const int v = uvToVertex[u];
            double value =
                m_useLessSmoothAndMinDisto ? std::min(m_uvDisto[u], m_smoothedUVDisto[u]) : m_smoothedUVDisto[u];
            // The density factor is applied before the comparison, so best holds weighted values.
            // These are what the caller stores as m_curNodeDisto and what doStrategy compares with
            // its limits.
            value *= densityFactor(m_vertexPixelDensity, v);
            if (withAreas) {
                // pushCurrentCuttingNode raises the area's count, so after one node the whole area
                // drops out of later searches. Vertices in no area have a negative index and are
                // not affected.
                const int area = areas.areaOfVertex(v);
                if (area >= 0 && area < areas.m_areaNumCuttingNodes.size() && areas.m_areaNumCuttingNodes[area] > 0)
                    continue;
            }
            const float bd = m_uvBorderDistance[u];
            const int cls = bd < nearLimit ? 0 : (bd < midLimit ? 1 : 2);
            // The near class records its value only, for use in chooseNodeClass. Its UV stays at
            // the caller's -1.
            if (value > best[cls]) {
                best[cls] = value;
                if (cls > 0)
                    bestUV[cls] = u;
            }
        }
    }
}

// A node near the symmetry plane moves onto its nearest plane vertex when the distortion there, weighed
// up by the snap factor, beats the node's.
void RVRCutUnwrap::snapNodeToSymmetryPlane(int subMesh, double value) {
    RVMesh3D& sub = m_subMeshes[subMesh];
    BySubMeshData& data = m_bySubMeshData[subMesh];
    const int v = data.m_curNodeVertex;
    // Both maps must cover the vertex, and its distance must be below a share of the largest plane
    // distance. In any other case the node stays where it is.
    if (!(v < m_symPlaneDistance.size() && v < m_nearestSymPlaneVertex.size() &&
          m_symPlaneDistance[v] < m_symPlaneSnapDistanceRatio * m_maxSymPlaneDistance))
        return;
    const int p = m_nearestSymPlaneVertex[v];
    if (p < 0 || p >= sub.getNumVertices())
        return;
    RVArray<int> pUVs;
    sub.getUVsFromVertexInd(pUVs, p);
    // A plane vertex with several UVs is already split by a seam and has no single distortion to
    // compare, so only a vertex with one UV can take the node.
    if (pUVs.size() == 1 && pUVs[0] < m_smoothedUVDisto.size()) {
        const double s = m_smoothedUVDisto[pUVs[0]] * densityFactor(m_vertexPixelDensity, p);
        // As an example, a factor of 2 lets a plane value of 6 beat a node value of 10, since 12 >
        // 10. Only the vertex changes: the node's UV, border distance and distortion remain those
        // of the original extremum.
        if (m_symPlaneSnapDistoFactor * s > value) {
            data.m_curNodeVertex = p;
            if (m_logVerbose)
                RVLogServer::printLine(".New CutNode moved to SymmetryPlane");
        }
    }
}

// Leaves its decision in flags: stop when there is no node or the distortion is low enough,
// otherwise push the node after cleaning the lists. A parametrisation state other than the two
// tested sets no limit, so it can't end the loop here.
void RVRCutUnwrap::doStrategy(int subMesh) {
    BySubMeshData& data = m_bySubMeshData[subMesh];
    m_strategyPushNode = false;
    m_strategyStop = false;
    m_strategySkip = false;
    if (data.m_curNodeUV < 0) {
        m_strategyStop = true;
        return;
    }
    m_stopCancelledByInitialNodes = false;
    m_stopCancelledByEarlyNodes = false;
    bool stop = false;
    if (data.m_paramState == PARAM_STATE_SIMPLE)
        stop = m_maxDistoSimpleParam > data.m_curNodeDisto;
    else if (data.m_paramState == PARAM_STATE_ARAP)
        stop = m_maxDistoARAP > data.m_curNodeDisto;
    // A cut still resting on its initial nodes is not final, so a low distortion doesn't end the
    // work while they are present.
    if (stop && data.m_hasInitialNodes) {
        m_stopCancelledByInitialNodes = true;
        stop = false;
    }
    // m_numEarlyNodes comes from the previous call of removeWeirdCuttingNodes, as the new count is
    // made further down. Cancelling the stop also lowers the number of other nodes required for
    // removal there.
    if (stop && data.m_earlyNodesCheckArmed && data.m_numEarlyNodes > 0) {
        m_stopCancelledByEarlyNodes = true;
        stop = false;
    }
    if (stop) {
        m_strategyStop = true;
        return;
    }
    removeWeirdCuttingNodes(subMesh);
    chooseToUseARAPOrNot(subMesh);
    m_strategyPushNode = true;
}

void RVRCutUnwrap::removeWeirdCuttingNodes(int subMesh) {
    m_initialNodesRemoved = false;
    m_earlyNodesRemoved = false;
    if (subMesh < 0)
        return;
    BySubMeshData& data = m_bySubMeshData[subMesh];
    const RVProtectedAreasData& areas = m_protectedAreasData[subMesh];
    const bool withAreas = !areas.m_vertexToArea.empty();
    auto areaFree = [&](int v) {
        const int a = areas.areaOfVertex(v);
        return a < 0 || a >= areas.m_areaNumCuttingNodes.size() || areas.m_areaNumCuttingNodes[a] == 0;
    };

    // Initial nodes may go once the remaining ones occupy more than one place. An occupied area
    // counts once however many nodes it holds; nodes outside areas count singly, and the current
    // node and its mirror are included although pushCurrentCuttingNode has yet to add them.
    if (data.m_hasInitialNodes && !data.m_initialCuttingNodes.empty()) {
        int places = 0;
        if (withAreas)
            for (int n : areas.m_areaNumCuttingNodes)
                if (n > 0)
                    places++;
        for (const CuttingNodeInfo& info : data.m_cuttingNodeInfos)
            if (!info.m_isInitialNode && !info.m_inProtectedArea)
                places++;
        const int fv = data.m_curNodeVertex, mv = data.m_curNodeMirrorVertex;
        if (fv >= 0 && (!withAreas || areaFree(fv)))
            places++;
        if (mv >= 0 && (!withAreas || areaFree(mv))) {
            // A mirror in the same free area as the node would count that area twice, so it adds
            // no place. With one occupied area and a current node outside the areas, the total is
            // 2 and the initial nodes are removed.
            const int am = areas.areaOfVertex(mv);
            if (!(withAreas && am >= 0 && am == areas.areaOfVertex(fv)))
                places++;
        }
        if (places > 1) {
            // Relies on the initial nodes being at the front of both lists. pushCurrentCuttingNode
            // appends at the end, which keeps that true; inserting elsewhere would make this erase
            // the wrong nodes.
            const int k = std::min(data.m_initialCuttingNodes.size(), data.m_cuttingNodes.size());
            data.m_cuttingNodes.erase(0, k);
            data.m_cuttingNodeInfos.erase(0, std::min(k, data.m_cuttingNodeInfos.size()));
            data.m_hasInitialNodes = false;
            m_initialNodesRemoved = true;
            if (m_logVerbose)
                RVLogServer::printLine(".Initial Cutting Nodes removed!");
        }
    }

    // Early nodes are those recorded with a distortion above the infinite threshold. They are
    // examined only after the initial nodes have gone, which may have happened just above in the
    // same call.
    if (data.m_earlyNodesCheckArmed && !data.m_hasInitialNodes) {
        const int n = data.m_cuttingNodes.size();
        int k = 0, j = 0;
        for (const CuttingNodeInfo& info : data.m_cuttingNodeInfos) {
            if (info.m_distortion > m_infiniteDistoThreshold)
                k++;
            if (info.m_distortion < m_finiteDistoThreshold)
                j++;
        }
        data.m_numEarlyNodes = k;
        const bool enoughOthers = m_stopCancelledByEarlyNodes ? n - k > 1 : n - k > 5;
        // Removal needs at least one clearly finite node and enough others. With 10 nodes of which
        // 4 are early, 6 * 1.5 = 9 > 4 and 6 > 5, so they go; with 6 early, 4 * 1.5 = 6 is not
        // above 6 and they stay.
        if (k > 0 && (n - k) * 1.5 > k && j > 0 && enoughOthers && data.m_cuttingNodeInfos.size() == n) {
            RVArray<int> keptNodes;
            RVArray<CuttingNodeInfo> keptInfos;
            for (int i = 0; i < n; i++) {
                if (data.m_cuttingNodeInfos[i].m_distortion <= m_infiniteDistoThreshold) {
                    keptNodes.push_back(data.m_cuttingNodes[i]);
                    keptInfos.push_back(data.m_cuttingNodeInfos[i]);
                } else {
                    data.m_removedNodes.push_back(data.m_cuttingNodes[i]);
                    data.m_removedNodeInfos.push_back(data.m_cuttingNodeInfos[i]);
                }
            }
            data.m_cuttingNodes.swap(keptNodes);
            data.m_cuttingNodeInfos.swap(keptInfos);
            // Disarming makes the removal happen once. It also ends the stop cancellation in
            // doStrategy, which would otherwise go on because m_numEarlyNodes still holds the old
            // count.
            data.m_earlyNodesCheckArmed = false;
            m_earlyNodesRemoved = true;
            RVLogServer::printLine(" ** %d EarlyCutNodes Removed ! **", data.m_removedNodes.size());
        }
        if (n > 3 && k == 0)
            data.m_earlyNodesCheckArmed = false;
    }
}

// The switch goes one way: m_useARAP is never cleared here, even if the distortion rises again.
// m_switchedToARAP is true only after the call that made the change.
void RVRCutUnwrap::chooseToUseARAPOrNot(int subMesh) {
    BySubMeshData& data = m_bySubMeshData[subMesh];
    m_switchedToARAP = false;
    if (!data.m_useARAP && data.m_curNodeDisto < 100000.0) {
        data.m_useARAP = true;
        m_switchedToARAP = true;
        if (m_logVerbose)
            RVLogServer::printLine("-- ** Use ARAP now ! ** --");
    }
}

int RVRCutUnwrap::pushCurrentCuttingNode(int subMesh) {
    BySubMeshData& data = m_bySubMeshData[subMesh];
    RVMesh3D& sub = m_subMeshes[subMesh];
    RVProtectedAreasData& areas = m_protectedAreasData[subMesh];
    const int fv = data.m_curNodeVertex;
    const RVArray<RVArray<float>>& lengthMaps = m_seamster.m_metaLengthMaps;
    const int numNodes = data.m_cuttingNodes.size();
    // The closeness test needs a length map and a predecessor map for every node from the seam
    // tool. Without them, or while initial nodes remain, the node is appended untested.
    if (fv >= 0 && !data.m_hasInitialNodes && !lengthMaps.empty() && lengthMaps.size() >= numNodes &&
        m_seamster.m_metaPredEdgeMaps.size() >= numNodes) {
        int nearest = -1;
        float nearestLength = FLT_MAX;
        for (int i = 0; i < numNodes; i++) {
            if (fv < lengthMaps[i].size() && lengthMaps[i][fv] < nearestLength) {
                nearestLength = lengthMaps[i][fv];
                nearest = i;
            }
        }
        if (nearest >= 0) {
            RVArray<int> path;
            RVDistmapFromSeedsAlgo::generateEdgePathToSeed(path, sub, m_seamster.m_metaPredEdgeMaps[nearest], fv);
            // A node is refused only when it is near in both edges and length. With a diameter of
            // 100 the limit is 5: a path of 3 edges and length 4 is refused, but 6 edges of the
            // same length, or 3 edges of length 8, are accepted.
            if (path.size() <= 4 && nearestLength < meshDiameter() / 20.f)
                return 0;
        }
    }
    int added = 0;
    // Nodes and infos grow together and must stay parallel, since removeWeirdCuttingNodes reads
    // both by the same index. A vertex already present is ignored, so a repeated node neither
    // enters twice nor raises its area's count.
    auto append = [&](int v, bool symmetric) {
        if (v < 0 || data.m_cuttingNodes.find(v) >= 0)
            return;
        CuttingNodeInfo info(data.m_curNodeDisto, false, data.m_paramState);
        info.m_isSymmetricNode = symmetric;
        const int a = areas.areaOfVertex(v);
        if (a >= 0 && a < areas.m_areaNumCuttingNodes.size()) {
            areas.m_areaNumCuttingNodes[a]++;
            info.m_inProtectedArea = true;
        }
        data.m_cuttingNodes.push_back(v);
        data.m_cuttingNodeInfos.push_back(info);
        added++;
    };
    append(fv, false);
    append(data.m_curNodeMirrorVertex, true);
    // No new node: the next flattening would repeat this one.
    return added > 0 ? 1 : 0;
}

void RVRCutUnwrap::extractCuttingEdges(int subMesh) {
    RVPhaseTimer timer(m_timeExtractCuttingEdges);
    m_numExtractCuttingEdges++;
    BySubMeshData& data = m_bySubMeshData[subMesh];
    const int numEdges = m_subMeshes[subMesh].getTopoCache(true).getNumEdges();
    // Weights that don't match the edge count can't be indexed by edge, so they are replaced by 1
    // and all edges cost the same.
    if (data.m_seamEdgeWeights.size() != numEdges)
        data.m_seamEdgeWeights.reinit(numEdges, 1.f);
    RVRCutUnwrapSeamster::run(*this, subMesh, data.m_cuttingNodes, true);
    const int numNodes = data.m_cuttingNodes.size();
    if (m_seamster.m_seamEdges.empty() && numNodes >= 2) {
        // The previous cut stays: wiping it would flatten a closed or barely cut piece.
        if (m_log)
            RVLogServer::printLine(" *** ERROR : subMesh %d, seamster with %d CutNodes -> 0 CutEdges !!! ****", subMesh,
                                   numNodes);
        return;
    }
    // Swapping hands the new cut over without copying and leaves the previous one in the seam
    // tool's arrays, so m_seamster no longer describes the current cut afterwards. With fewer than
    // two nodes an empty result is accepted too.
    data.m_cuttingEdges.swap(m_seamster.m_seamEdges);
    data.m_cutEdgeFlags.swap(m_seamster.m_seamEdgeFlags);
}
