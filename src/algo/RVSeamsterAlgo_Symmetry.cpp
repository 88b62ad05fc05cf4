// The seam tool's symmetry rules: Steiner points on the plane between a seed and its mirror, and the
// rule for a candidate that would close a cycle while its mirror image is already in the tree.
#include <cfloat>

#include "RVMesh3D.h"
#include "RVUABIndexList.h"
#include "algo/RVSeamsterAlgo.h"
#include "log/RVLogServer.h"

// Keeps the seam tree compatible with the mesh's mirror symmetry, in two ways. Before the tree is
// settled, candidates joining a seed to its mirror supply Steiner points on the plane. When a
// candidate would close a cycle although its mirror image is already in the tree, the cycle rule
// looks for a meta edge to give up in exchange, and failing that for a plane Steiner point to
// remove. Mirror lookups give -1 for a vertex without a counterpart, and callers must test for it.
int RVSeamsterAlgo::getSymMetaVtx(int metaVertex, const RVMesh3DSymmetryCache& symmetry,
                                  const RVArray<int>& metaVertices) {
    if (metaVertex < 0 || metaVertex >= metaVertices.size())
        return -1;
    const RVArray<int>& mirror = symmetry.getSymPointsInd();
    const int v = metaVertices[metaVertex];
    const int s = v >= 0 && v < mirror.size() ? mirror[v] : -1;
    if (s == -1)
        return -1;
    return metaVertices.find(s);
}

// A candidate counts when its second region belongs to the mirror of the first region's seed. The
// plane vertex nearest to that seed is then added, unless it is already a Steiner point or a meta
// vertex.
void RVSeamsterAlgo::generateSteinerPoints_FromPossibleMetaEdges() {
    if (!m_useSymmetry || !m_mirror)
        return;
    const RVArray<int>& mirror = *m_mirror;
    const int numMeta = m_metaVertices.size();
    const int numCandidates = m_candidateEdges.size();
    for (int k = 0; k < numCandidates; k++) {
        const int ra = m_candidatePairs[2 * k], rb = m_candidatePairs[2 * k + 1];
        // Region numbers read as meta vertices: loop regions have none yet.
        if (ra >= numMeta || rb >= numMeta)
            continue;
        const int v = m_metaVertices[ra];
        const int s = v < mirror.size() ? mirror[v] : -1;
        if (s == -1 || firstMetaVertexOf(s) != rb)
            continue;
        const int p = m_nearestPlaneVertex && v < m_nearestPlaneVertex->size() ? (*m_nearestPlaneVertex)[v] : -1;
        if (p < 0 || p >= m_mesh->getNumVertices())
            continue;
        if (RVSteinerPoint::findSteinerPointFromIndex(m_generatedSteinerPoints, p) != -1 || firstMetaVertexOf(p) != -1)
            continue;
        m_generatedSteinerPoints.push_back({p, STEINER_ON_PLANE});
    }
}

// Searches from one end of metaEdge to the other with that edge left out and a link between the
// two given meta vertices put in. Reaching the other end means the swap keeps the tree connected.
// With edges 0-1 and 1-2, replacing 0-1 by 0-2 works through 0, 2, 1. The adjacency must match
// m_metaEdges.
bool RVSeamsterAlgo::replacingMetaEdgeKeepSameMetaTopology(int metaEdge, int metaVertexA, int metaVertexB) {
    if (metaVertexA == -1 || metaVertexB == -1)
        return false;
    const int numMeta = m_metaAdjacency.getNumBlocs();
    const int u = m_metaEdges[2 * metaEdge], w = m_metaEdges[2 * metaEdge + 1];
    if (u >= numMeta || w >= numMeta || metaVertexA >= numMeta || metaVertexB >= numMeta)
        return false;
    RVUABIndexList queue(numMeta);
    RVBoolArray visited(numMeta, false);
    visited.set(u);
    queue.pushFIFO(u);
    auto reach = [&](int y) {
        if (!visited.get(y)) {
            visited.set(y);
            queue.pushFIFO(y);
        }
    };
    for (int x = queue.pop(); x != -1; x = queue.pop()) {
        if (x == w)
            return true;
        int start, end;
        m_metaAdjacency.getStartEndInd(start, end, x);
        for (int i = start; i < end; i++) {
            const int j = m_metaAdjacency.m_data[i];
            if (j == metaEdge)
                continue;
            reach(m_metaEdges[2 * j] == x ? m_metaEdges[2 * j + 1] : m_metaEdges[2 * j]);
        }
        if (x == metaVertexA)
            reach(metaVertexB);
        if (x == metaVertexB)
            reach(metaVertexA);
    }
    return false;
}

// Returns 0 when the rule does not apply or finds nothing to change, 1 when the cycle is accepted,
// and 2 when a Steiner point was removed and the tree must be computed again.
int RVSeamsterAlgo::applyCycleRule(int candidate, int ra, int rb, int xa, int xb) {
    if (!m_mirror)
        return 0;
    const RVArray<int>& mirror = *m_mirror;
    const int sa = xa < mirror.size() ? mirror[xa] : -1;
    const int sb = xb < mirror.size() ? mirror[xb] : -1;
    if (sa == -1 || sb == -1)
        return 0;
    const RVBoolArray& up = m_mesh->getSymmetryCache(true).getPointInUpRegion();
    // Goes on only if an end lies on the plane or both ends are on the same side, so a candidate
    // that crosses the plane is left out.
    if (!(sa == xa || sb == xb || up.get(xa) == up.get(xb)))
        return 0;
    const int ma = firstMetaVertexOf(sa), mb = firstMetaVertexOf(sb);
    if (ma == -1 || mb == -1)
        return 0;
    // Meta vertex numbers against region numbers: equal for point seeds, which is the case this drops.
    if (mb == ra || ma == rb || (sa == xa && sb == xb))
        return 0;
    const int componentLabel = label(ra);
    // The candidate's mirror image can be in this tree only if both mirrored ends belong to the
    // same component.
    if (label(m_metaVertexRegions[ma]) != componentLabel || label(m_metaVertexRegions[mb]) != componentLabel)
        return 0;
    // Only the meta adjacency is read below; the per-vertex maps of the full rebuild are not needed.
    buildMetaAdjacencyOnly();
    bool mirrorInTree = false;
    {
        int start, end;
        m_metaAdjacency.getStartEndInd(start, end, ma);
        for (int i = start; i < end && !mirrorInTree; i++) {
            const int j = m_metaAdjacency.m_data[i];
            const int other = m_metaEdges[2 * j] == ma ? m_metaEdges[2 * j + 1] : m_metaEdges[2 * j];
            mirrorInTree = other == mb;
        }
    }
    if (!mirrorInTree)
        return 0;

    const int metaXa = firstMetaVertexOf(xa), metaXb = firstMetaVertexOf(xb);
    auto mirrorOf = [&](int v) { return v >= 0 && v < mirror.size() ? mirror[v] : -1; };
    // Dropping a leaf's only edge would cut it off, so a leaf qualifies only when the candidate
    // reaches its region and can attach it again.
    auto endQualifies = [&](int m) {
        const int region = m_metaVertexRegions[m];
        return m_metaAdjacency.getNumIndices(m) != 1 || region == ra || region == rb;
    };
    const int numMetaEdges = m_metaEdges.size() / 2;
    for (int i = 0; i < numMetaEdges; i++) {
        const int g = m_metaEdges[2 * i], h = m_metaEdges[2 * i + 1];
        const int pg = m_metaVertices[g], ph = m_metaVertices[h];
        if (label(m_metaVertexRegions[g]) != componentLabel || !endQualifies(g) || !endQualifies(h))
            continue;
        // An edge that has a separate mirror image is kept, since dropping it would leave its twin
        // alone. Edges joining mirrored ends, or with an end that has no mirror, may go.
        if (!(mirrorOf(pg) == -1 || mirrorOf(ph) == -1 || mirrorOf(pg) == ph))
            continue;
        if (!replacingMetaEdgeKeepSameMetaTopology(i, metaXa, metaXb))
            continue;
        // The three arrays stay parallel, with two entries per edge in the first. Later edge
        // numbers shift and the adjacency no longer matches, so the function returns at once.
        m_metaEdges.erase(2 * i, 2 * i + 2);
        m_metaEdgeCosts.erase(i);
        m_metaEdgeCrossings.erase(i);
        return 1;
    }
    // Here 1 is returned although no meta edge was erased.
    if (m_keepSteinerPoints)
        return 1;
    return removeOnePlaneSteinerPoint(candidate, ra, rb, componentLabel) ? 2 : 0;
}

// Picks the plane Steiner point in this component with the lowest total cost of incident meta
// edges, passing over those with a plane neighbour. The candidate counts as incident when it
// touches the point: edges of 3 and 5 with a candidate of 2 score 10.
bool RVSeamsterAlgo::removeOnePlaneSteinerPoint(int candidate, int ra, int rb, int componentLabel) {
    const int numMeta = m_metaVertices.size();
    auto isPlaneType = [&](int m) { return m >= 0 && m < numMeta && m_metaVertexTypes[m] == STEINER_ON_PLANE; };
    const bool bothEndsOnPlane = ra < m_numPointSeeds && rb < m_numPointSeeds && isPlaneType(ra) && isPlaneType(rb);
    int best = -1;
    float bestScore = FLT_MAX;
    bool found = false;
    for (int j = 0; j < m_steinerPoints.size(); j++) {
        if (m_steinerPoints[j].type != STEINER_ON_PLANE || j >= m_steinerMeta.size())
            continue;
        const int m = m_steinerMeta[j];
        if (m == -1 || m >= m_metaAdjacency.getNumBlocs() || label(m_metaVertexRegions[m]) != componentLabel)
            continue;
        float score = 0.f;
        int planeNeighbours = 0;
        int start, end;
        m_metaAdjacency.getStartEndInd(start, end, m);
        for (int i = start; i < end; i++) {
            const int e = m_metaAdjacency.m_data[i];
            score += m_metaEdgeCosts[e];
            const int other = m_metaEdges[2 * e] == m ? m_metaEdges[2 * e + 1] : m_metaEdges[2 * e];
            if (isPlaneType(other))
                planeNeighbours++;
        }
        if (m == ra || m == rb) {
            score += m_candidateCosts[candidate];
            if (bothEndsOnPlane)
                planeNeighbours++;
        }
        // The found flag lets the first eligible point win even if its score is not below FLT_MAX.
        if (planeNeighbours == 0 && (!found || score < bestScore)) {
            found = true;
            best = j;
            bestScore = score;
        }
    }
    if (best == -1)
        return false;
    // Only the point list shrinks; m_steinerMeta still follows the old positions, so the two must
    // not be used together until the tree is rebuilt.
    m_steinerPoints.erase(best);
    if (m_logVerbose)
        RVLogServer::printLine("Remove one SteinerPoint and relaunch computeSpanningTree()\n");
    return true;
}
