// Boundary loops of a sub-mesh, the opening cut of a closed one, and the UV layer rebuilt from the cut.
#include "algo/RVRCutUnwrap.h"

#include "RVMesh3DOriginalMeshData.h"
#include "RVPhaseTimer.h"
#include "algo/RVRCutUnwrap_SeamsterSetup.h"
#include "algo/RVTopoAlgo.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <cmath>

// Replaces the whole UV layer: the old coordinates are dropped, the mesh is opened along
// m_cuttingEdges, and each new UV lies at the origin. The state returns to PARAM_STATE_NONE
// because the sub-mesh has to be flattened again.
void RVRCutUnwrap::buildNewUVTopoFromCurCuttingEdges(int subMesh, bool removeUnusedUVs) {
    RVPhaseTimer timer(m_timeBuildUVTopoFromCut);
    m_numBuildUVTopoFromCut++;
    RVMesh3D& sub = m_subMeshes[subMesh];
    BySubMeshData& data = m_bySubMeshData[subMesh];
    RVMesh3DUVs& uvs = sub.m_UVs;
    uvs.clear();
    RVArray<int> newSources;
    const int nv = sub.getNumVertices();
    buildSubMeshTopology(subMesh);
    RVTopoAlgo::generateNewTopoFromSeams(uvs.indicesUV, newSources, sub.m_triangles, sub.getTopoCache(true), nv,
                                         data.m_cuttingEdges);
    // Seams add UVs behind one UV per vertex. With 1000 vertices and 5 additions this is 1005,
    // although a small sub-mesh may use only 200 of them.
    const int numUVs = nv + newSources.size();
    int numUsed = numUVs;
    // Every UV is (0, 0): renumbering the indices alone gives the same layer without sizing the coordinates
    // by the whole mesh's vertex count first.
    const bool renumbered = removeUnusedUVs && renumberUsedUVsAscending(uvs.indicesUV, numUsed, numUVs);
    if (renumbered)
        uvs.coordsUV.reinit(numUsed, RVVector2f(0.f, 0.f));
    else
        uvs.coordsUV.reinit(numUVs, RVVector2f(0.f, 0.f));
    // Indices and coordinates have both changed by now. Caches kept from the former layer would
    // give later callers its charts and its vertex mapping.
    uvs.clearAllCaches();
    data.m_paramState = PARAM_STATE_NONE;
    if (m_logVerbose)
        RVLogServer::printLine(".UVs generated from subMesh(3DPart) + current cut/seams");
}

// Splits the boundary loops of the current UV layer into real borders and small holes. Real loops
// are stored as 3D vertices and counted for the opening cut; vertices of small holes are flagged,
// and buildUVBorderDistanceMap does not start from them. The UV layer must already contain the
// current cut. If a UV has no unique vertex, the method returns before touching the earlier
// results.
void RVRCutUnwrap::computeBLoopsTypeAndVtxFlags_BySubMesh(int subMesh) {
    RVMesh3D& sub = m_subMeshes[subMesh];
    BySubMeshData& data = m_bySubMeshData[subMesh];
    const RVMesh3DUVs& uvs = sub.m_UVs;
    const RVArray<int>& uvToVertex = uvs.getUVsToVerticesCache(true);
    if (!uvs.m_UVsToVerticesMappable || uvToVertex.size() < uvs.coordsUV.size()) {
        if (m_log)
            RVLogServer::printLine(" *** Error : in compute UVsToVerticesCache !!! (multiple vtx for one UV!)");
        return;
    }
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    const RVArrayByBlocs<int>* loops = charts.m_boundaryLoops.empty() ? nullptr : &charts.m_boundaryLoops[0];
    const int n = loops ? loops->getNumBlocs() : 0;
    // The square root turns the area into a length, so the limit follows the model's size: an
    // m_area3D of 400 gives 1.
    const float threshold = float(0.05 * std::sqrt(data.m_area3D));
    const RVArray<RVVector3f>& vertices = sub.m_vertices;

    data.m_boundaryLoops3D.clear();
    data.m_numSmallHoles = 0;
    data.m_numRealLoops = 0;

    RVArray<char> isReal(n, 0);
    RVArray<char> measuredSmall(n, 0);
    RVArray<float> lengths(n, 0.f);
    for (int i = 0; i < n; i++) {
        int start, end;
        loops->getStartEndInd(start, end, i);
        // Fewer than three entries enclose nothing. Such a loop keeps length 0 and counts as a
        // small hole below.
        if (end - start < 3)
            continue;
        float length = 0.f;
        bool throughCut = false;
        for (int k = start; k < end; k++) {
            const int a = uvToVertex[loops->m_data[k]];
            const int b = uvToVertex[loops->m_data[k + 1 < end ? k + 1 : start]];
            length += (vertices[a] - vertices[b]).length();
            // One vertex flagged in m_grVertexFlags makes the loop real, however short it is.
            if (data.m_grVertexFlags.get(a))
                throughCut = true;
        }
        lengths[i] = length;
        if (throughCut) {
            isReal[i] = 1;
            continue;
        }
        // Loop 0 is the yardstick and must be measured first. With a threshold of 1 and a first
        // loop of length 10, a loop of length 1.5 is small because it stays under 2.
        const bool small = i == 0 ? threshold > length : (threshold > length || length < 0.2f * lengths[0]);
        isReal[i] = small ? 0 : 1;
        measuredSmall[i] = small ? 1 : 0;
    }
    // Sized up to the last flagged vertex, not by the whole mesh's vertex count, which every sub-mesh would
    // pay again; a vertex past the end reads as not flagged.
    int numFlags = 0;
    for (int i = 0; i < n; i++) {
        int start, end;
        loops->getStartEndInd(start, end, i);
        for (int k = start; k < end && !isReal[i]; k++)
            numFlags = std::max(numFlags, uvToVertex[loops->m_data[k]] + 1);
    }
    data.m_smallHoleVertexFlags.reinit(numFlags, false);
    for (int i = 0; i < n; i++) {
        int start, end;
        loops->getStartEndInd(start, end, i);
        if (isReal[i]) {
            data.m_numRealLoops++;
            for (int k = start; k < end; k++)
                data.m_boundaryLoops3D.m_data.push_back(uvToVertex[loops->m_data[k]]);
            data.m_boundaryLoops3D.m_offsets.push_back(data.m_boundaryLoops3D.m_data.size());
        } else {
            data.m_numSmallHoles++;
            for (int k = start; k < end; k++)
                data.m_smallHoleVertexFlags.set(uvToVertex[loops->m_data[k]]);
        }
        if (m_logVerbose)
            RVLogServer::printLine("%s  length3D=%.2f", measuredSmall[i] ? " VC" : " KO", double(lengths[i]));
    }
}

namespace {

// An index of -1 means that no vertex was found.
struct OpeningPair {
    int first = -1;
    int second = -1;
};

// Extreme vertices of the symmetry plane's edges along the plane's two in-plane axes; the longer extent wins.
OpeningPair planeExtremes(const RVRCutUnwrap& d, const RVMesh3D& sub, const RVArray<int>& planeEdges,
                          bool honourProtection) {
    // The plane type is the axis the plane is normal to, so the other two are compared: type 1
    // gives axes 2 and 0. Without a plane, x and y are used.
    const int p = sub.m_symmetryCache.getSymmetryPlaneType();
    const int a = p < 0 ? 0 : (p + 1) % 3;
    const int b = p < 0 ? 1 : (p + 2) % 3;
    const RVMesh3DTopoCache& topo = sub.getTopoCache(true);
    const RVArray<RVVector3f>& vertices = sub.m_vertices;
    int minA = -1, maxA = -1, minB = -1, maxB = -1;
    for (int e : planeEdges) {
        if (e < 0 || e >= topo.getNumEdges())
            continue;
        for (int end = 0; end < 2; end++) {
            const int v = topo.m_edges[2 * e + end];
            if (honourProtection && d.vtxIsProtected(v))
                continue;
            const RVVector3f& q = vertices[v];
            if (minA < 0 || q[a] < vertices[minA][a])
                minA = v;
            if (maxA < 0 || q[a] > vertices[maxA][a])
                maxA = v;
            if (minB < 0 || q[b] < vertices[minB][b])
                minB = v;
            if (maxB < 0 || q[b] > vertices[maxB][b])
                maxB = v;
        }
    }
    OpeningPair pair;
    // The first accepted vertex sets all four extremes at once, so testing one of them is enough.
    if (minA < 0)
        return pair;
    const float extentA = vertices[maxA][a] - vertices[minA][a];
    const float extentB = vertices[maxB][b] - vertices[minB][b];
    if (extentA > extentB) {
        pair.first = minA;
        pair.second = maxA;
    } else {
        pair.first = minB;
        pair.second = maxB;
    }
    return pair;
}

// Fallback when the symmetry plane yields no pair. It walks the vertices that the UVs refer to
// instead of the vertex array, because a sub-mesh shares the numbering of the whole mesh and would
// otherwise pick vertices of other pieces.
OpeningPair yExtremes(const RVRCutUnwrap& d, const RVMesh3D& sub, bool honourProtection) {
    const RVArray<int>& uvToVertex = sub.m_UVs.getUVsToVerticesCache(true);
    const RVArray<RVVector3f>& vertices = sub.m_vertices;
    OpeningPair pair;
    for (int v : uvToVertex) {
        if (v < 0 || (honourProtection && d.vtxIsProtected(v)))
            continue;
        if (pair.first < 0 || vertices[v].y < vertices[pair.first].y)
            pair.first = v;
        if (pair.second < 0 || vertices[v].y > vertices[pair.second].y)
            pair.second = v;
    }
    return pair;
}

} // namespace

// A sub-mesh without a real border cannot be laid flat, so two far apart vertices are chosen as
// the ends of a first cut. The first pass avoids protected vertices; the second accepts them if
// the first found none. Sub-meshes that already have a border get no nodes here.
void RVRCutUnwrap::computeOpeningCutNodes(int subMesh) {
    BySubMeshData& data = m_bySubMeshData[subMesh];
    if (data.m_numRealLoops == 0) {
        const RVMesh3D& sub = m_subMeshes[subMesh];
        const RVArray<int>& planeEdges = m_symDataBySubMesh[subMesh].m_symPlaneEdges;
        for (int pass = 0; pass < 2; pass++) {
            const bool honour = pass == 0;
            // Without any protection the second pass would only repeat the first.
            if (!honour && m_vertexProtection.empty())
                break;
            OpeningPair pair;
            if (m_symmetryInUse && planeEdges.size() > 5)
                pair = planeExtremes(*this, sub, planeEdges, honour);
            if (pair.first < 0 || pair.second < 0)
                pair = yExtremes(*this, sub, honour);
            if (pair.first < 0 || pair.second < 0)
                continue;
            // Both extremes can be the same vertex, for instance when a single one is unprotected;
            // it is then stored once.
            data.m_initialCuttingNodes.pushIfNotFound(pair.first);
            data.m_initialCuttingNodes.pushIfNotFound(pair.second);
            if (!honour)
                m_protectedAreasData[subMesh].m_protectionIgnored = true;
            break;
        }
    } else if (data.m_numRealLoops == 1) {
        return;
    }
    if (m_logVerbose)
        RVLogServer::printLine(" Initial Cutting Nodes: %d", data.m_initialCuttingNodes.size());
}

// Joins the opening nodes into a chain of edges through the seamster. It needs the nodes from
// computeOpeningCutNodes, and without nodes it empties the edge list.
void RVRCutUnwrap::computeOpeningCutEdges(int subMesh) {
    BySubMeshData& data = m_bySubMeshData[subMesh];
    if (data.m_initialCuttingNodes.empty()) {
        data.m_initialCuttingEdges.clear();
        return;
    }
    const int numEdges = m_subMeshes[subMesh].getTopoCache(true).getNumEdges();
    // The seamster needs one weight per edge. An array of another size does not belong to this
    // topology and is replaced by neutral weights.
    if (data.m_seamEdgeWeights.size() != numEdges)
        data.m_seamEdgeWeights.reinit(numEdges, 1.f);
    const bool ok = RVRCutUnwrapSeamster::run(*this, subMesh, data.m_initialCuttingNodes, false);
    const int numNodes = data.m_initialCuttingNodes.size();
    if (m_seamster.m_seamEdges.empty() && numNodes >= 2) {
        if (m_log)
            RVLogServer::printLine(" *** ERROR : subMesh %d, seamster with %d CutNodes -> 0 CutEdges !!! ****", subMesh,
                                   numNodes);
    } else if (ok || numNodes < 2) {
        // The swap hands the edges over without copying and leaves the former list in the
        // seamster. A failed run with two or more nodes does not get here, so the former edges
        // stay.
        data.m_initialCuttingEdges.swap(m_seamster.m_seamEdges);
    }
    if (m_logVerbose)
        RVLogServer::printLine(" -> Initial Cutting Edges: %d", data.m_initialCuttingEdges.size());
}

// Extends a cut that consists of a single edge, working on the opening lists or on the current
// ones.
void RVRCutUnwrap::fixCubeCaseCut(int subMesh, bool opening) {
    BySubMeshData& data = m_bySubMeshData[subMesh];
    RVArray<int>& edges = opening ? data.m_initialCuttingEdges : data.m_cuttingEdges;
    RVArray<int>& nodes = opening ? data.m_initialCuttingNodes : data.m_cuttingNodes;
    // The tree stops at a cube's eight corners: on a large piece a spanning tree would cut it everywhere.
    const int added = RVSeamsterAlgo::growSingleEdgeCut(edges, nodes, m_subMeshes[subMesh]);
    // The opening lists have no infos or flags of their own; applyOpeningCut builds both when it
    // copies them.
    if (added <= 0 || opening)
        return;
    // Infos run parallel to the nodes, so each added node needs one. Two nodes grown by three get
    // three copies of the last info, five in all. The info is copied first because push_back may
    // move the storage it lies in.
    if (!data.m_cuttingNodeInfos.empty()) {
        const CuttingNodeInfo last = data.m_cuttingNodeInfos.back();
        for (int i = 0; i < added; i++)
            data.m_cuttingNodeInfos.push_back(last);
    } else {
        data.m_cuttingNodeInfos.resize(size_t(nodes.size()));
    }
    for (int e : edges)
        data.m_cutEdgeFlags.setAutoResize(e);
}

// Makes the opening cut the current one and rebuilds the UVs along it. It comes after the opening
// nodes and edges are computed, and does nothing if both lists are empty.
void RVRCutUnwrap::applyOpeningCut(int subMesh) {
    BySubMeshData& data = m_bySubMeshData[subMesh];
    if (data.m_initialCuttingNodes.empty() && data.m_initialCuttingEdges.empty())
        return;
    if (!data.m_initialCuttingNodes.empty()) {
        data.m_cuttingNodes = data.m_initialCuttingNodes;
        data.m_cuttingNodeInfos.clear();
        data.m_cuttingNodeInfos.reserve(size_t(data.m_cuttingNodes.size()));
        // The infos record the state in which the nodes were set. They must be filled before the
        // rebuild below, which resets that state.
        for (int i = 0; i < data.m_cuttingNodes.size(); i++)
            data.m_cuttingNodeInfos.push_back(CuttingNodeInfo(0.0, true, data.m_paramState));
        // Nodes placed by ignoring protection are not reported as initial nodes.
        data.m_hasInitialNodes = !m_protectedAreasData[subMesh].m_protectionIgnored;
    }
    data.m_cuttingEdges = data.m_initialCuttingEdges;
    // Clearing first removes the flags of edges that belonged to an earlier cut.
    data.m_cutEdgeFlags.clearArray();
    for (int e : data.m_cuttingEdges)
        data.m_cutEdgeFlags.setAutoResize(e);
    // Comes last because the rebuild reads m_cuttingEdges.
    buildNewUVTopoFromCurCuttingEdges(subMesh, true);
}
