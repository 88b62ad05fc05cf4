// Protected areas of a sub-mesh from the protection map, and the seam tool's edge weights.
#include "algo/RVRCutUnwrap.h"

#include "RVBBox.h"
#include "RVBoolArray.h"
#include "algo/RVUVAnalysisBasics.h"
#include "algo/RVUVSeamsBasics.h"

#include <algorithm>

namespace {

// Border edges, and the edges between a protected and an unprotected triangle, which also get blocked.
void findProtectionEdges(RVArray<int>& borderEdges, RVArray<int>& protectionEdges, RVBoolArray& blocked,
                         const RVMesh3DTopoCache& topo, const RVBoolArray& triProtected) {
    borderEdges.clear();
    protectionEdges.clear();
    const int ne = topo.getNumEdges();
    for (int e = 0; e < ne; e++) {
        // The number of corners listed for an edge tells how many triangles use it. Edges with
        // three or more uses go into neither list and are not blocked.
        const int uses = topo.m_edgeCorners.getNumIndices(e);
        if (uses == 1) {
            borderEdges.push_back(e);
        } else if (uses == 2) {
            // Three consecutive corners make a triangle, so the division gives its index: corner 7
            // belongs to triangle 2.
            const int t0 = topo.m_edgeCorners.getDataInBloc(e, 0) / 3;
            const int t1 = topo.m_edgeCorners.getDataInBloc(e, 1) / 3;
            if (triProtected.get(t0) != triProtected.get(t1)) {
                protectionEdges.push_back(e);
                blocked.set(e);
            }
        }
    }
}

// Unprotected regions next to a protected one of more than 2.5 times their area are holes in it, to be
// protected too; the hole count is the result. splitsSurface is set when more than one unprotected
// region stays.
int markUnprotectedHoles(RVArray<char>& hole, bool& splitsSurface, const RVMesh3D& sub,
                         const RVArray<int>& protectionEdges, const RVArray<int>& regionOfTriangle,
                         const RVArray<char>& regionProtected, const RVArray<int>& unprotected) {
    const RVMesh3DTopoCache& topo = sub.getTopoCache(true);
    const int nt = sub.getNumTriangles();
    const int nr = regionProtected.size();
    // The sums are twice the real areas, which doesn't matter because only ratios and order are
    // compared.
    RVArray<double> size(nr, 0.0);
    for (int t = 0; t < nt; t++) {
        double a = 0.0;
        RVUVAnalysisBasics::calcTriangleTwiceArea3D(a, sub, t);
        size[regionOfTriangle[t]] += a;
    }
    hole.reinit(nr, 0);
    int numHoles = 0;
    for (int e : protectionEdges) {
        const int a = regionOfTriangle[topo.m_edgeCorners.getDataInBloc(e, 0) / 3];
        const int b = regionOfTriangle[topo.m_edgeCorners.getDataInBloc(e, 1) / 3];
        // The factor 0.4 is 1 / 2.5: beside a protected region of 10, an unprotected one of 3 is a
        // hole and one of 5 is not. The hole flag keeps a region that shares many edges with its
        // neighbour from being counted again.
        if (!regionProtected[a] && regionProtected[b] && !hole[a] && size[a] < 0.4 * size[b]) {
            hole[a] = 1;
            numHoles++;
        }
        if (!regionProtected[b] && regionProtected[a] && !hole[b] && size[b] < 0.4 * size[a]) {
            hole[b] = 1;
            numHoles++;
        }
    }
    // Some unprotected surface must stay: the largest hole is given back.
    if (numHoles > 0 && numHoles == unprotected.size()) {
        int largest = unprotected[0];
        for (int r : unprotected)
            if (size[r] > size[largest])
                largest = r;
        // If the only unprotected region was the hole, the count falls to 0 and the caller ends
        // its passes without protecting anything more.
        hole[largest] = 0;
        numHoles--;
    }
    // Three unprotected regions with one hole leave two, and 1 < 2 sets the flag; with two holes
    // one region is left and 2 < 2 fails. The flag is only raised here, never lowered.
    if (numHoles < unprotected.size() - 1)
        splitsSurface = true;
    return numHoles;
}

// The protected regions, in region order, are the areas; their count is the result.
int collectProtectedAreas(RVArrayByBlocs<int>& areaTriangles, const RVArrayByBlocs<int>& regions,
                          const RVArray<char>& regionProtected) {
    const int nr = regions.getNumBlocs();
    areaTriangles.clear();
    int numAreas = 0;
    // An area's index is its rank among the protected regions: if regions 1 and 3 of four are
    // protected, they become areas 0 and 1.
    for (int r = 0; r < nr; r++) {
        if (!regionProtected[r])
            continue;
        numAreas++;
        int start, end;
        regions.getStartEndInd(start, end, r);
        areaTriangles.m_data.push_back(regions.m_data.data() + start, regions.m_data.data() + end);
        // Only the end of each bloc is pushed, the previous end serving as its start, so triangles
        // must be appended before the offset.
        areaTriangles.m_offsets.push_back(areaTriangles.m_data.size());
    }
    return numAreas;
}

// Per area, the sorted vertices of its protection and border edges.
void collectAreaBorderVertices(RVArray<RVArray<int>>& areaVertices, int numAreas, const RVMesh3DTopoCache& topo,
                               const RVArray<int>& triangleArea, const RVArray<int>& protectionEdges,
                               const RVArray<int>& borderEdges) {
    areaVertices.clear();
    areaVertices.resize(size_t(numAreas));
    for (const RVArray<int>* list : {&protectionEdges, &borderEdges}) {
        for (int e : *list) {
            int start, end;
            topo.m_edgeCorners.getStartEndInd(start, end, e);
            for (int k = start; k < end; k++) {
                // The unprotected side of an edge has area -1 and is skipped, so a protection edge
                // contributes only to the area on its protected side.
                const int area = triangleArea[topo.m_edgeCorners.m_data[k] / 3];
                if (area < 0)
                    continue;
                areaVertices[area].push_back(topo.m_edges[2 * e]);
                areaVertices[area].push_back(topo.m_edges[2 * e + 1]);
            }
        }
    }
    for (RVArray<int>& list : areaVertices) {
        // Neighbouring edges share vertices, so the lists hold repeats. Sorting has to come first
        // because std::unique removes only adjacent equals.
        std::sort(list.begin(), list.end());
        list.erase(int(std::unique(list.begin(), list.end()) - list.begin()), list.size());
    }
}

} // namespace

// Raises strong values to full protection, so 0.75 becomes 1, while 0.7 and below keep their value
// until spreadAreasOverVertices settles them.
void RVRCutUnwrap::buildProtectionThings_Global() {
    for (float& p : m_vertexProtection)
        if (p > 0.7f)
            p = 1.f;
}

void RVRCutUnwrap::buildProtectionThings_BySubMesh(int subMesh) {
    if (m_vertexProtection.empty())
        return;
    RVProtectedAreasData& areas = m_protectedAreasData[subMesh];
    areas.clearAreas();
    RVMesh3D& sub = m_subMeshes[subMesh];
    const RVMesh3DTopoCache& topo = sub.getTopoCache(true);
    const RVArray<int>& tris = sub.m_triangles;
    const int nt = sub.getNumTriangles();

    // A triangle is protected only if all three of its vertices are; one free corner leaves it
    // unprotected.
    RVBoolArray triProtected(nt, false);
    for (int t = 0; t < nt; t++)
        if (vtxIsProtected(tris[3 * t]) && vtxIsProtected(tris[3 * t + 1]) && vtxIsProtected(tris[3 * t + 2]))
            triProtected.set(t);

    RVArray<int> borderEdges, protectionEdges;
    RVArrayByBlocs<int> regions;
    RVArray<int> regionOfTriangle;
    RVArray<char> regionProtected;
    // The first pass finds the regions and fills their holes, and the second regroups them so that
    // a filled hole merges with the region around it. Holes are not searched again, so filling
    // happens at most once.
    for (int pass = 0; pass < 2; pass++) {
        RVBoolArray blocked(topo.getNumEdges(), false);
        findProtectionEdges(borderEdges, protectionEdges, blocked, topo, triProtected);
        sub.groupConnectedTriangles(regions, regionOfTriangle, &blocked);
        const int nr = regions.getNumBlocs();
        regionProtected.reinit(nr, 0);
        RVArray<int> unprotected;
        for (int r = 0; r < nr; r++) {
            // Blocked edges part protected from unprotected triangles, so the first triangle
            // stands for its region.
            regionProtected[r] = triProtected.get(regions.getFirstDataInBloc(r)) ? 1 : 0;
            if (!regionProtected[r])
                unprotected.push_back(r);
        }
        if (pass == 1)
            break;
        RVArray<char> hole;
        const int numHoles = markUnprotectedHoles(hole, areas.m_protectionSplitsSurface, sub, protectionEdges,
                                                  regionOfTriangle, regionProtected, unprotected);
        if (numHoles == 0)
            break;
        for (int t = 0; t < nt; t++)
            if (hole[regionOfTriangle[t]])
                triProtected.set(t);
    }

    RVArrayByBlocs<int> areaTriangles;
    const int numAreas = collectProtectedAreas(areaTriangles, regions, regionProtected);
    RVArray<int> triangleArea;
    // Triangles in no area get -1, the value the next two calls test for.
    RVUVSeamsBasics::buildChartIdByTriangles(triangleArea, nt, areaTriangles, -1);
    collectAreaBorderVertices(areas.m_areaVertices, numAreas, topo, triangleArea, protectionEdges, borderEdges);
    spreadAreasOverVertices(subMesh, triangleArea, numAreas);
}

// The area of every vertex of the sub-mesh's triangles, and their protection snapped to 0 or 1.
void RVRCutUnwrap::spreadAreasOverVertices(int subMesh, const RVArray<int>& triangleArea, int numAreas) {
    RVProtectedAreasData& areas = m_protectedAreasData[subMesh];
    const RVMesh3D& sub = m_subMeshes[subMesh];
    const RVArray<int>& tris = sub.m_triangles;
    const int nt = sub.getNumTriangles();
    // The map a finished sub-mesh gave back is all -1 again and of the right size unless vertices came since.
    if (m_spareVertexToArea.size() == sub.getNumVertices())
        areas.m_vertexToArea.swap(m_spareVertexToArea);
    else
        areas.m_vertexToArea.reinit(sub.getNumVertices(), -1);
    // A vertex shared by several triangles takes the area of the last one in triangle order.
    for (int t = 0; t < nt; t++)
        for (int c = 3 * t; c < 3 * t + 3; c++)
            areas.m_vertexToArea[tris[c]] = triangleArea[t];
    areas.m_areaNumCuttingNodes.reinit(numAreas, 0);

    // Writing the areas back makes vtxIsProtected agree with them, filled holes included, for the
    // edge weights built from it. Vertices that no triangle uses keep their former value.
    const int np = m_vertexProtection.size();
    for (int c = 0; c < tris.size(); c++)
        if (tris[c] < np)
            m_vertexProtection[tris[c]] = areas.m_vertexToArea[tris[c]] != -1 ? 1.f : 0.f;
}

// The weight is the price of running a seam along an edge, starting from its 3D length. The array
// gets one entry per edge, which lets extractCuttingEdges use it instead of falling back to
// uniform weights.
void RVRCutUnwrap::buildEdgeWeightsForSeamster(int subMesh) {
    RVMesh3D& sub = m_subMeshes[subMesh];
    BySubMeshData& data = m_bySubMeshData[subMesh];
    const RVMesh3DTopoCache& topo = sub.getTopoCache(true);
    const int ne = topo.getNumEdges();
    const RVArray<RVVector3f>& vertices = sub.m_vertices;
    const int nw = m_vertexWeight.size();
    const RVBoolArray& planeEdges = m_symDataBySubMesh[subMesh].m_symPlaneEdgeFlags;
    RVArray<float>& weights = data.m_seamEdgeWeights;
    weights.reinit(ne, 0.f);
    for (int e = 0; e < ne; e++) {
        const int a = topo.m_edges[2 * e], b = topo.m_edges[2 * e + 1];
        float w = (vertices[a] - vertices[b]).length();
        if (nw > 0) {
            const float wa = a < nw ? m_vertexWeight[a] : 1.f;
            const float wb = b < nw ? m_vertexWeight[b] : 1.f;
            // The added 0.2 keeps length relevant where both vertex weights are 0. An edge of
            // length 2 with weights 0.5 and 1 costs 2 * (0.75 + 0.2) = 1.9.
            w *= (wa + wb) * 0.5f + 0.2f;
        }
        if (m_symmetryInUse && planeEdges.get(e))
            w *= m_symPlaneEdgeWeightFactor;
        weights[e] = w;
    }
    // Border edges are already open, so a seam may follow them at almost no cost.
    for (int e : topo.getBorderEdgesCache())
        weights[e] *= 0.001f;
    // When protection splits the surface, edges with both ends protected become very dear but stay
    // usable. With a diameter of 40, d is 10, and a weight of 0.002 becomes 200 + 10 = 210. The
    // fixed part keeps even tiny edges expensive, and coming after the border discount it
    // outweighs that as well.
    if (m_protectedAreasData[subMesh].m_protectionSplitsSurface) {
        const float d = 0.25f * meshDiameter();
        for (int e = 0; e < ne; e++)
            if (vtxIsProtected(topo.m_edges[2 * e]) && vtxIsProtected(topo.m_edges[2 * e + 1]))
                weights[e] = 100000.f * weights[e] + d;
    }
}
