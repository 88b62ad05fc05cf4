#include "algo/RVRCutUnwrap.h"

#include "RVMesh3DOriginalMeshData.h"
#include "RVMesh3DUVsChartsCache.h"
#include "RVUABIndexList.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVPreparedDriver.h"
#include "fixtures/UVQuality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

const double kMarker = 1.7976932202481577e+305;
// Folded triangles: beyond the stop thresholds, below the early-node ones (1e10).
const double kFolded = 1e9;

// A 4 by 4 grid whose protection is 1 except at the vertices of the listed columns.
void protectedGrid(RVRCutUnwrap& d, RVMesh3D& mesh, std::vector<int> freeColumns) {
    RVMeshFixtures::grid(mesh, 4, 4);
    RVArray<float> protection(25, 1.f);
    for (int c : freeColumns)
        for (int j = 0; j < 5; j++)
            protection[c + 5 * j] = 0.f;
    d.setVertexProtection(&protection);
    ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
    d.buildProtectionThings_BySubMesh(0);
}

int edgeBetween(const RVMesh3D& sub, int a, int b) {
    return sub.getTopoCache(true).findCommonEdgeFrom2Points(a, b);
}

// The mesh as one sub-mesh, opened and flattened as a chart, with its UV border distance map.
bool prepareBorderDistance(RVRCutUnwrap& d, RVMesh3D& mesh) {
    if (!RVPreparedDriver::prepare(d, mesh))
        return false;
    d.startUnwrappingOneChart_PreGR(0);
    d.buildUVBorderDistanceMap(0);
    return true;
}

// The mesh as one sub-mesh with its UV layer built from the cut, each UV at its vertex's (x sx, y sy).
bool prepareWithPositionUVs(RVRCutUnwrap& d, RVMesh3D& mesh, float sx, float sy) {
    if (!RVPreparedDriver::prepare(d, mesh))
        return false;
    d.buildNewUVTopoFromCurCuttingEdges(0, true);
    RVMesh3D& sub = d.m_subMeshes[0];
    const RVArray<int>& uvToVertex = sub.m_UVs.getUVsToVerticesCache(true);
    for (int u = 0; u < sub.m_UVs.coordsUV.size(); u++) {
        const RVVector3f& p = sub.m_vertices[uvToVertex[u]];
        sub.m_UVs.coordsUV[u] = RVVector2f(p.x * sx, p.y * sy);
    }
    return true;
}

} // namespace

TEST(RVRCutUnwrap_CutTest, ProtectionSnapsAndAreas) {
    {
        RVRCutUnwrap d;
        RVArray<float> p{0.71f, 0.7f, 0.2f, 1.f};
        d.setVertexProtection(&p);
        d.buildProtectionThings_Global();
        EXPECT_EQ((RVArray<float>{1.f, 0.7f, 0.2f, 1.f}), d.m_vertexProtection);
    }
    {
        // An unprotected island beside an unprotected border column: the island is a hole and gets filled,
        // the column (the largest hole) is given back.
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, 8, 8);
        RVArray<float> protection(81, 1.f);
        for (int j = 0; j < 9; j++)
            protection[9 * j] = 0.f;
        protection[40] = 0.f;
        RVRCutUnwrap d;
        d.setVertexProtection(&protection);
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
        d.buildProtectionThings_BySubMesh(0);
        const RVProtectedAreasData& a = d.m_protectedAreasData[0];
        EXPECT_EQ(1, a.numAreas());
        EXPECT_FALSE(a.m_protectionSplitsSurface);
        EXPECT_EQ(1.f, d.m_vertexProtection[40]);
        EXPECT_EQ(0, a.m_vertexToArea[40]);
        EXPECT_EQ(-1, a.m_vertexToArea[0]);
        // Its boundary: the protection border along x = 1 and the grid's border.
        RVArray<int> expected;
        for (int v = 0; v < 81; v++) {
            const int i = v % 9, j = v / 9;
            if (i >= 1 && (i == 1 || i == 8 || j == 0 || j == 8))
                expected.push_back(v);
        }
        EXPECT_EQ(expected, a.m_areaVertices[0]);
        EXPECT_EQ((RVArray<int>{0}), a.m_areaNumCuttingNodes);
        // A lone island is every unprotected region: it is given back and stays free.
        RVMesh3D mesh2;
        RVMeshFixtures::grid(mesh2, 4, 4);
        RVArray<float> island(25, 1.f);
        island[12] = 0.f;
        RVRCutUnwrap d2;
        d2.setVertexProtection(&island);
        ASSERT_TRUE(RVPreparedDriver::prepare(d2, mesh2));
        d2.buildProtectionThings_BySubMesh(0);
        EXPECT_EQ(-1, d2.m_protectedAreasData[0].m_vertexToArea[12]);
        EXPECT_EQ(0.f, d2.m_vertexProtection[12]);
    }
    {
        // One small unprotected column: it would be a hole, is given back as the largest and stays.
        RVMesh3D mesh;
        RVRCutUnwrap d;
        protectedGrid(d, mesh, {0});
        const RVProtectedAreasData& a = d.m_protectedAreasData[0];
        EXPECT_EQ(1, a.numAreas());
        EXPECT_FALSE(a.m_protectionSplitsSurface);
        EXPECT_EQ(-1, a.m_vertexToArea[5]);
        EXPECT_EQ(0.f, d.m_vertexProtection[5]);
        // The shared column takes the area of the last triangle around it.
        EXPECT_EQ(1.f, d.m_vertexProtection[6]);
    }
    {
        // A protected middle column between two unprotected border columns splits the free surface.
        RVMesh3D mesh;
        RVRCutUnwrap d;
        protectedGrid(d, mesh, {0, 4});
        const RVProtectedAreasData& a = d.m_protectedAreasData[0];
        EXPECT_EQ(1, a.numAreas());
        EXPECT_TRUE(a.m_protectionSplitsSurface);
    }
}

TEST(RVRCutUnwrap_CutTest, SeamEdgeWeights) {
    {
        RVMesh3D mesh;
        RVRCutUnwrap d;
        protectedGrid(d, mesh, {0, 4});
        d.buildEdgeWeightsForSeamster(0);
        const RVMesh3D& sub = d.m_subMeshes[0];
        const RVArray<float>& w = d.m_bySubMeshData[0].m_seamEdgeWeights;
        const float diam = 0.25f * std::sqrt(32.f);
        EXPECT_NEAR(100000.f + diam, w[edgeBetween(sub, 7, 12)], 0.05f);
        // A protected border edge: its 0.001 comes first.
        EXPECT_NEAR(100.f + diam, w[edgeBetween(sub, 1, 2)], 1e-3f);
        // Unprotected border edge and unprotected interior edge.
        EXPECT_FLOAT_EQ(0.001f, w[edgeBetween(sub, 0, 5)]);
        EXPECT_FLOAT_EQ(1.f, w[edgeBetween(sub, 5, 6)]);
    }
    {
        // Attract weights: 0 leaves 0.2 of the length, 1 gives 1.2.
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, 2, 2);
        RVArray<float> weights(9, 1.f);
        weights[4] = 0.f;
        weights[1] = 0.f;
        RVRCutUnwrap d;
        d.setVertexWeight(&weights);
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
        d.buildEdgeWeightsForSeamster(0);
        const RVMesh3D& sub = d.m_subMeshes[0];
        const RVArray<float>& w = d.m_bySubMeshData[0].m_seamEdgeWeights;
        EXPECT_FLOAT_EQ(0.2f, w[edgeBetween(sub, 1, 4)]);
        EXPECT_FLOAT_EQ(0.7f, w[edgeBetween(sub, 3, 4)]);
        EXPECT_FLOAT_EQ(0.0012f, w[edgeBetween(sub, 0, 3)]);
    }
}

TEST(RVRCutUnwrap_CutTest, SymmetryPlaneEdgeWeight) {
    // The strip's middle column lies on the plane: weight 0 there gives 0.2 of the length, times 0.75.
    RVMesh3D mesh;
    RVMeshFixtures::mirroredQuadStrip(mesh, 4);
    RVArray<float> weights(mesh.getNumVertices(), 1.f);
    weights[4] = weights[5] = 0.f;
    RVRCutUnwrap d;
    d.setVertexWeight(&weights);
    ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh, true));
    ASSERT_TRUE(d.m_symmetryInUse);
    d.buildSymmetryDatas_BySubMesh(0);
    d.buildEdgeWeightsForSeamster(0);
    const RVMesh3D& sub = d.m_subMeshes[0];
    const float length = (sub.m_vertices[4] - sub.m_vertices[5]).length();
    EXPECT_FLOAT_EQ(length * 0.2f * 0.75f, d.m_bySubMeshData[0].m_seamEdgeWeights[edgeBetween(sub, 4, 5)]);
    EXPECT_FLOAT_EQ(1.2f * length, d.m_bySubMeshData[0].m_seamEdgeWeights[edgeBetween(sub, 2, 3)]);
}

TEST(RVRCutUnwrap_CutTest, BoundaryLoopClasses) {
    struct Case {
        float innerRadius;
        int realLoops, smallHoles;
    };
    // Outer loop of length ~12.5; the inner loop is a small hole below a fifth of it.
    const Case cases[] = {{1.f, 2, 0}, {0.5f, 2, 0}, {0.3f, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.innerRadius);
        RVMesh3D mesh;
        RVMeshFixtures::annulus(mesh, 16);
        for (int i = 0; i < 16; i++)
            mesh.m_vertices[i] *= c.innerRadius;
        mesh.m_UVs.clear();
        RVRCutUnwrap d;
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
        d.buildNewUVTopoFromCurCuttingEdges(0, true);
        d.computeBLoopsTypeAndVtxFlags_BySubMesh(0);
        const RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
        EXPECT_EQ(c.realLoops, data.m_numRealLoops);
        EXPECT_EQ(c.smallHoles, data.m_numSmallHoles);
        EXPECT_EQ(c.realLoops, data.m_boundaryLoops3D.getNumBlocs());
        EXPECT_EQ(c.smallHoles == 1, data.m_smallHoleVertexFlags.get(3));
        EXPECT_FALSE(data.m_smallHoleVertexFlags.get(20));
        if (c.smallHoles == 0)
            continue;
        // A loop through a vertex cut by genus reduction is real whatever its length.
        RVRCutUnwrap::BySubMeshData& w = d.m_bySubMeshData[0];
        w.m_grVertexFlags.reinit(32, false);
        w.m_grVertexFlags.set(5);
        d.computeBLoopsTypeAndVtxFlags_BySubMesh(0);
        EXPECT_EQ(2, w.m_numRealLoops);
        EXPECT_EQ(0, w.m_numSmallHoles);
    }
}

TEST(RVRCutUnwrap_CutTest, OpeningCutOfClosedPieces) {
    {
        // A cut of one edge between its two nodes grows into a net of the cube: 8 nodes, 7 edges.
        RVMesh3D mesh;
        RVMeshFixtures::cube(mesh);
        RVRCutUnwrap d;
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
        d.startUnwrappingOneChart_PreGR(0);
        RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
        EXPECT_EQ(0, data.m_numRealLoops);
        EXPECT_EQ(2, data.m_initialCuttingNodes.size());
        EXPECT_TRUE(data.m_hasInitialNodes);
        EXPECT_EQ(0, data.m_numHandles);
        const RVMesh3D& sub = d.m_subMeshes[0];
        const RVMesh3DTopoCache& topo = sub.getTopoCache(true);
        const int e0 = topo.findCommonEdgeFrom2Points(0, 1);
        data.m_initialCuttingNodes = RVArray<int>{1, 0};
        data.m_initialCuttingEdges = RVArray<int>{e0};
        d.fixCubeCaseCut(0, true);
        EXPECT_EQ(8, data.m_initialCuttingNodes.size());
        EXPECT_EQ(7, data.m_initialCuttingEdges.size());
        for (int e : data.m_initialCuttingEdges)
            EXPECT_FALSE(RVMesh3DOriginalMeshData::isTriangulationEdge(
                e, topo.m_edgeCorners, sub.m_originalMeshData->m_triangulationFlags, 1));
        d.applyOpeningCut(0);
        EXPECT_EQ(8, data.m_cuttingNodes.size());
        EXPECT_EQ(1, sub.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs());
        EXPECT_EQ(1, sub.m_UVs.getChartsCache(true).m_boundaryLoops[0].getNumBlocs());
        // On the cutting lists each added node gets a copy of the last node's record.
        data.m_cuttingNodes = RVArray<int>{0, 1};
        data.m_cuttingNodeInfos.clear();
        data.m_cuttingNodeInfos.push_back(RVRCutUnwrap::CuttingNodeInfo(5.0, false, 1));
        data.m_cuttingNodeInfos.push_back(RVRCutUnwrap::CuttingNodeInfo(7.0, false, 1));
        data.m_cuttingEdges = RVArray<int>{e0};
        d.fixCubeCaseCut(0, false);
        EXPECT_EQ(8, data.m_cuttingNodeInfos.size());
        EXPECT_EQ(7.0, data.m_cuttingNodeInfos.back().m_distortion);
    }
    {
        // On a large piece the tree stops at eight nodes instead of cutting the whole piece.
        RVMesh3D mesh;
        RVMeshFixtures::sphere(mesh, 16, 8);
        RVRCutUnwrap d;
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
        RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
        const RVMesh3DTopoCache& topo = d.m_subMeshes[0].getTopoCache(true);
        data.m_cuttingNodes = RVArray<int>{topo.m_edges[0], topo.m_edges[1]};
        data.m_cuttingNodeInfos.resize(2);
        data.m_cuttingEdges = RVArray<int>{0};
        d.fixCubeCaseCut(0, false);
        EXPECT_EQ(8, data.m_cuttingNodes.size());
        EXPECT_EQ(7, data.m_cuttingEdges.size());
        EXPECT_EQ(8, data.m_cuttingNodeInfos.size());
    }
    {
        // A sphere: smallest-Y vertex then largest-Y vertex, a seam between them, no handle.
        RVMesh3D mesh;
        RVMeshFixtures::sphere(mesh, 8, 4);
        RVRCutUnwrap d;
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
        d.startUnwrappingOneChart_PreGR(0);
        const RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
        ASSERT_EQ(2, data.m_initialCuttingNodes.size());
        float minY = FLT_MAX, maxY = -FLT_MAX;
        for (const RVVector3f& p : mesh.m_vertices) {
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        EXPECT_EQ(minY, d.m_subMeshes[0].m_vertices[data.m_initialCuttingNodes[0]].y);
        EXPECT_EQ(maxY, d.m_subMeshes[0].m_vertices[data.m_initialCuttingNodes[1]].y);
        EXPECT_FALSE(data.m_initialCuttingEdges.empty());
        EXPECT_EQ(0, data.m_numHandles);
    }
    {
        // Fully protected: the second pass ignores protection and keeps the nodes for good.
        RVMesh3D mesh;
        RVMeshFixtures::sphere(mesh, 8, 4);
        RVArray<float> protection(mesh.getNumVertices(), 1.f);
        RVRCutUnwrap d;
        d.setVertexProtection(&protection);
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
        d.startUnwrappingOneChart_PreGR(0);
        const RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
        EXPECT_EQ(2, data.m_initialCuttingNodes.size());
        EXPECT_TRUE(d.m_protectedAreasData[0].m_protectionIgnored);
        EXPECT_FALSE(data.m_hasInitialNodes);
        EXPECT_FALSE(data.m_initialCuttingEdges.empty());
    }
}

TEST(RVRCutUnwrap_CutTest, NonFiniteRepairAndClamp) {
    const double inf = INFINITY;
    RVArray<double> v{NAN, inf, 2.0, -3.0, -inf};
    double max = -1.0;
    int count = -1;
    RVRCutUnwrap::removeInfiniteValues(v, max, count);
    EXPECT_EQ(2.0, max);
    EXPECT_EQ(3, count);
    EXPECT_EQ((RVArray<double>{2.0, 2.0, 2.0, -3.0, 2.0}), v);
    RVArray<float> f{-1.f, NAN};
    float fmax = -1.f;
    RVRCutUnwrap::removeInfiniteValues(f, fmax, count);
    EXPECT_EQ(0.f, fmax);
    EXPECT_EQ((RVArray<float>{-1.f, 0.f}), f);
    RVArray<double> c{1.0, 5.0, NAN};
    RVRCutUnwrap::clampHigherValues(c, 3.0);
    EXPECT_EQ(1.0, c[0]);
    EXPECT_EQ(3.0, c[1]);
    EXPECT_TRUE(std::isnan(c[2]));
}

TEST(RVRCutUnwrap_CutTest, AreaRatioKeepsTheInfiniteMarkerAtAnyScale) {
    // UVs at the positions times a scale: ratio 1 everywhere but on the one triangle collapsed in UV.
    for (float scale : {1e-3f, 1.f, 1e3f}) {
        SCOPED_TRACE(scale);
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, 3, 3, false);
        RVRCutUnwrap d;
        ASSERT_TRUE(prepareWithPositionUVs(d, mesh, scale, scale));
        RVMesh3D& sub = d.m_subMeshes[0];
        const RVArray<int>& uvToVertex = sub.m_UVs.getUVsToVerticesCache(true);
        // Corner vertex 0 onto vertex 1: triangle 0 becomes a segment.
        const int u0 = sub.m_UVs.indicesUV[0];
        int u1 = -1;
        for (int u = 0; u < uvToVertex.size(); u++)
            if (uvToVertex[u] == 1)
                u1 = u;
        sub.m_UVs.coordsUV[u0] = sub.m_UVs.coordsUV[u1];
        d.computeTriangleDistorsion(0);
        int markers = 0;
        for (int t = 0; t < sub.getNumTriangles(); t++) {
            if (d.m_triangleDisto[t] == kMarker)
                markers++;
            else
                EXPECT_TRUE(std::isfinite(d.m_triangleDisto[t]));
        }
        EXPECT_EQ(1, markers);
    }
    {
        // Without collapse the ratio is exactly normalised to 1.
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, 2, 2);
        RVRCutUnwrap d;
        ASSERT_TRUE(prepareWithPositionUVs(d, mesh, 7.f, 7.f));
        d.computeTriangleDistorsion(0);
        for (double v : d.m_triangleDisto)
            EXPECT_NEAR(1.0, v, 1e-6);
    }
}

TEST(RVRCutUnwrap_CutTest, AreaRatioMarksFoldedTriangles) {
    // Vertex 5 of a 3 by 3 grid, at (1, 1), moved to (1.6, 0.4): of its six triangles only (1, 6, 5)
    // turns clockwise, (1, 0) (2, 1) (1.6, 0.4) having the cross product -0.2.
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 3, 3, false);
    RVRCutUnwrap d;
    ASSERT_TRUE(prepareWithPositionUVs(d, mesh, 1.f, 1.f));
    RVMesh3D& sub = d.m_subMeshes[0];
    const RVArray<int>& uvToVertex = sub.m_UVs.getUVsToVerticesCache(true);
    for (int u = 0; u < uvToVertex.size(); u++)
        if (uvToVertex[u] == 5)
            sub.m_UVs.coordsUV[u] = RVVector2f(1.6f, 0.4f);
    d.computeTriangleDistorsion(0);
    for (int t = 0; t < sub.getNumTriangles(); t++) {
        const int* v = &sub.m_triangles[3 * t];
        const bool folded = v[0] + v[1] + v[2] == 12 && v[0] * v[1] * v[2] == 30;
        SCOPED_TRACE(t);
        if (folded)
            EXPECT_EQ(kFolded, d.m_triangleDisto[t]);
        else
            EXPECT_LT(d.m_triangleDisto[t], 10.0);
    }
    // A layout mirrored whole is folded everywhere.
    RVRCutUnwrap mirrored;
    RVMesh3D mesh2;
    RVMeshFixtures::grid(mesh2, 2, 2);
    ASSERT_TRUE(prepareWithPositionUVs(mirrored, mesh2, -1.f, 1.f));
    mirrored.computeTriangleDistorsion(0);
    for (double v : mirrored.m_triangleDisto)
        EXPECT_EQ(kFolded, v);
}

TEST(RVRCutUnwrap_CutTest, WeightedBorderDistanceUsesOneMetric) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 6, 6);
    RVRCutUnwrap plain;
    ASSERT_TRUE(prepareBorderDistance(plain, mesh));
    RVMesh3D mesh2;
    RVMeshFixtures::grid(mesh2, 6, 6);
    RVArray<float> half(49, 0.5f);
    RVRCutUnwrap weighted;
    weighted.setVertexWeight(&half);
    ASSERT_TRUE(prepareBorderDistance(weighted, mesh2));
    ASSERT_EQ(plain.m_uvBorderDistance.size(), weighted.m_uvBorderDistance.size());
    EXPECT_GT(plain.m_maxUVBorderDistance, 2.9f);
    EXPECT_FLOAT_EQ(0.5f * plain.m_maxUVBorderDistance, weighted.m_maxUVBorderDistance);
    for (int u = 0; u < plain.m_uvBorderDistance.size(); u++)
        EXPECT_FLOAT_EQ(0.5f * plain.m_uvBorderDistance[u], weighted.m_uvBorderDistance[u]);
}

// The sweep on compact adjacency gives exactly the labels of a sweep reading the topology at every step.
TEST(RVRCutUnwrap_CutTest, BorderDistanceMatchesTheLiteralSweep) {
    RVMesh3D mesh;
    RVMeshFixtures::sphere(mesh, 12, 6);
    RVRCutUnwrap d;
    ASSERT_TRUE(prepareBorderDistance(d, mesh));
    const RVMesh3D& sub = d.m_subMeshes[0];
    const RVMesh3DUVs& uvs = sub.m_UVs;
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    const RVArray<int>& uvToVertex = uvs.getUVsToVerticesCache(true);
    RVArray<float> dist(uvs.coordsUV.size(), FLT_MAX);
    float max = 0.f;
    RVUABIndexList queue(dist.size());
    for (const RVArrayByBlocs<int>& loops : uvs.getChartsCache(true).m_boundaryLoops)
        for (int u : loops.m_data) {
            dist[u] = 0.f;
            queue.pushFIFO(u);
        }
    for (int u = queue.pop(); u != -1; u = queue.pop()) {
        int start, end;
        topo.m_vertexEdges.getStartEndInd(start, end, u);
        for (int j = start; j < end; j++) {
            const int w = topo.getOtherVertex(topo.m_vertexEdges.m_data[j], u);
            const float c = dist[u] + (sub.m_vertices[uvToVertex[u]] - sub.m_vertices[uvToVertex[w]]).length();
            if (dist[w] > c) {
                dist[w] = c;
                max = std::max(max, c);
                queue.pushFIFO(w);
            }
        }
    }
    EXPECT_EQ(dist, d.m_uvBorderDistance);
    EXPECT_EQ(max, d.m_maxUVBorderDistance);
    EXPECT_GT(max, 0.f);
}

TEST(RVRCutUnwrap_CutTest, NodeClassChoice) {
    struct Case {
        double nearBest, midBest, farBest;
        int cls;
    };
    const Case cases[] = {
        {50, 30, 20, 2}, {100, 40, 10, 1}, {100, -100000, 10, 2}, {100, 60, 10, 1}, {100, 30, 40, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cls, RVRCutUnwrap::chooseNodeClass(c.nearBest, c.midBest, c.farBest))
            << c.nearBest << " " << c.midBest << " " << c.farBest;
    // All three classes empty: no node and the strategy stops.
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 2, 2);
    RVRCutUnwrap d;
    ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
    d.startUnwrappingOneChart_PreGR(0);
    d.m_uvDisto.clear();
    d.m_smoothedUVDisto.clear();
    d.extractSmoothedUVsExtremaAsCuttingNode(0);
    EXPECT_EQ(-1, d.m_bySubMeshData[0].m_curNodeUV);
    EXPECT_EQ(-1.0, d.m_bySubMeshData[0].m_curNodeDisto);
    d.doStrategy(0);
    EXPECT_TRUE(d.m_strategyStop);
    EXPECT_FALSE(d.m_strategyPushNode);
}

TEST(RVRCutUnwrap_CutTest, StopRuleAndArapSwitch) {
    struct Case {
        int state;
        double value;
        bool openingNodes, stop;
    };
    const Case cases[] = {
        {RVRCutUnwrap::PARAM_STATE_SIMPLE, 9.9, false, true}, {RVRCutUnwrap::PARAM_STATE_SIMPLE, 10.0, false, false},
        {RVRCutUnwrap::PARAM_STATE_ARAP, 1.9, false, true},   {RVRCutUnwrap::PARAM_STATE_ARAP, 2.5, false, false},
        {RVRCutUnwrap::PARAM_STATE_NONE, 0.1, false, false},  {RVRCutUnwrap::PARAM_STATE_SIMPLE, 9.9, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, 2, 2);
        RVRCutUnwrap d;
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
        RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
        data.m_curNodeUV = 4;
        data.m_curNodeVertex = 4;
        data.m_curNodeDisto = c.value;
        data.m_paramState = c.state;
        data.m_hasInitialNodes = c.openingNodes;
        d.doStrategy(0);
        EXPECT_EQ(c.stop, d.m_strategyStop);
        EXPECT_EQ(!c.stop, d.m_strategyPushNode);
        EXPECT_EQ(c.openingNodes, d.m_stopCancelledByInitialNodes);
    }
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 2, 2);
    RVRCutUnwrap d;
    ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
    RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
    data.m_curNodeDisto = 99999.0;
    d.chooseToUseARAPOrNot(0);
    EXPECT_TRUE(d.m_switchedToARAP);
    EXPECT_TRUE(data.m_useARAP);
    d.chooseToUseARAPOrNot(0);
    EXPECT_FALSE(d.m_switchedToARAP);
}

TEST(RVRCutUnwrap_CutTest, PushAddsNewNodesOnly) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 2, 2);
    RVRCutUnwrap d;
    ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
    RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
    data.m_curNodeVertex = 4;
    data.m_curNodeMirrorVertex = 4;
    data.m_curNodeDisto = 3.0;
    EXPECT_EQ(1, d.pushCurrentCuttingNode(0));
    EXPECT_EQ((RVArray<int>{4}), data.m_cuttingNodes);
    ASSERT_EQ(1, data.m_cuttingNodeInfos.size());
    EXPECT_EQ(3.0, data.m_cuttingNodeInfos[0].m_distortion);
    EXPECT_FALSE(data.m_cuttingNodeInfos[0].m_isSymmetricNode);
    // The same node again adds nothing: the iteration would repeat itself.
    EXPECT_EQ(0, d.pushCurrentCuttingNode(0));
    data.m_curNodeMirrorVertex = 2;
    EXPECT_EQ(1, d.pushCurrentCuttingNode(0));
    EXPECT_EQ((RVArray<int>{4, 2}), data.m_cuttingNodes);
    EXPECT_TRUE(data.m_cuttingNodeInfos[1].m_isSymmetricNode);
}

TEST(RVRCutUnwrap_CutTest, CutGrowingOnClosedAndOpenPieces) {
    struct Case {
        const char* name;
        void (*build)(RVMesh3D&);
    };
    const Case cases[] = {
        {"grid", [](RVMesh3D& m) { RVMeshFixtures::grid(m, 6, 6); }},
        {"cube", [](RVMesh3D& m) { RVMeshFixtures::cube(m); }},
        {"sphere", [](RVMesh3D& m) { RVMeshFixtures::sphere(m, 16, 8); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.build(mesh);
        RVRCutUnwrap d;
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
        const int it = RVPreparedDriver::growCut(d, 0, 25);
        EXPECT_LT(it, 25);
        RVPreparedDriver::flatten(d, 0);
        const RVMesh3D& sub = d.m_subMeshes[0];
        EXPECT_EQ(1, sub.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs());
        EXPECT_EQ(0, measureUVOrientation(sub, true).numUnsound());
    }
}

// A seam tool that lays no edge through two or more nodes leaves the previous cut in place.
TEST(RVRCutUnwrap_CutTest, EmptySeamResultKeepsThePreviousCut) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 4, 4);
    RVRCutUnwrap d;
    ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
    d.startUnwrappingOneChart_PreGR(0);
    RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
    const RVMesh3DTopoCache& topo = d.m_subMeshes[0].getTopoCache(true);
    const RVArray<int> previous{topo.findCommonEdgeFrom2Points(6, 7), topo.findCommonEdgeFrom2Points(7, 8)};
    data.m_cuttingEdges = previous;
    data.m_cuttingNodes = RVArray<int>{100000, 100001};
    d.extractCuttingEdges(0);
    EXPECT_EQ(previous, data.m_cuttingEdges);
    // With usable nodes the new seams replace it.
    data.m_cuttingNodes = RVArray<int>{12};
    d.extractCuttingEdges(0);
    EXPECT_NE(previous, data.m_cuttingEdges);
    EXPECT_FALSE(data.m_cuttingEdges.empty());
}

// Members reading the UV layer do nothing harmful before any UV exists.
TEST(RVRCutUnwrap_CutTest, NoUVLayerYet) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 2, 2);
    RVRCutUnwrap d;
    ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
    d.m_subMeshes[0].m_UVs.clear();
    d.computeBLoopsTypeAndVtxFlags_BySubMesh(0);
    d.extractCuttingNode(0);
    EXPECT_EQ(-1, d.m_bySubMeshData[0].m_curNodeUV);
    d.doOneGenusReduction(0);
    EXPECT_TRUE(d.m_bySubMeshData[0].m_grCutEdges.empty());
    d.calcGlobalTopologyInfo(0);
    EXPECT_EQ(0, d.m_bySubMeshData[0].m_numHandles);
}

TEST(RVRCutUnwrap_CutTest, OpeningAndEarlyNodeRemoval) {
    auto setUp = [](RVRCutUnwrap& d, RVMesh3D& mesh) {
        RVMeshFixtures::grid(mesh, 4, 4);
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
    };
    {
        // Opening nodes 0 and 24 go once two other cut places exist: a grown node and the found one.
        for (bool grown : {false, true}) {
            SCOPED_TRACE(grown);
            RVMesh3D mesh;
            RVRCutUnwrap d;
            setUp(d, mesh);
            RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
            data.m_initialCuttingNodes = RVArray<int>{0, 24};
            data.m_cuttingNodes = RVArray<int>{0, 24};
            data.m_cuttingNodeInfos.assign(2, RVRCutUnwrap::CuttingNodeInfo(0.0, true, 1));
            if (grown) {
                data.m_cuttingNodes.push_back(12);
                data.m_cuttingNodeInfos.push_back(RVRCutUnwrap::CuttingNodeInfo(50.0, false, 1));
            }
            data.m_hasInitialNodes = true;
            data.m_curNodeVertex = 6;
            d.removeWeirdCuttingNodes(0);
            EXPECT_EQ(grown, d.m_initialNodesRemoved);
            EXPECT_EQ(!grown, data.m_hasInitialNodes);
            const RVArray<int> expected = grown ? RVArray<int>{12} : RVArray<int>{0, 24};
            EXPECT_EQ(expected, data.m_cuttingNodes);
            EXPECT_EQ(expected.size(), data.m_cuttingNodeInfos.size());
        }
    }
    struct Case {
        int numInfinite, numFinite;
        bool request, removed, armedAfter;
    };
    const Case cases[] = {
        {2, 6, false, true, false}, {2, 4, false, false, true},  {2, 4, true, true, false},
        {4, 2, true, false, true},  {0, 4, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.numInfinite << " " << c.numFinite << " " << c.request);
        RVMesh3D mesh;
        RVRCutUnwrap d;
        setUp(d, mesh);
        RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
        data.m_earlyNodesCheckArmed = true;
        for (int i = 0; i < c.numInfinite + c.numFinite; i++) {
            data.m_cuttingNodes.push_back(i);
            data.m_cuttingNodeInfos.push_back(RVRCutUnwrap::CuttingNodeInfo(i < c.numInfinite ? 1e30 : 5.0, false, 1));
        }
        d.m_stopCancelledByEarlyNodes = c.request;
        d.removeWeirdCuttingNodes(0);
        EXPECT_EQ(c.removed, d.m_earlyNodesRemoved);
        EXPECT_EQ(c.armedAfter, data.m_earlyNodesCheckArmed);
        EXPECT_EQ(c.numInfinite, data.m_numEarlyNodes);
        EXPECT_EQ(c.removed ? c.numFinite : c.numInfinite + c.numFinite, data.m_cuttingNodes.size());
        EXPECT_EQ(c.removed ? c.numInfinite : 0, data.m_removedNodes.size());
    }
}

// Loop 0 is a small hole when 0.05 * sqrt(doubled area) exceeds its length; its border UVs then seed no
// border distance.
TEST(RVRCutUnwrap_CutTest, SmallHoleByAreaThreshold) {
    struct Case {
        double doubledArea;
        bool smallHole;
    };
    // A square of side 0.25: loop length 1.
    const Case cases[] = {{2000.0, true}, {300.0, false}, {399.0, false}, {401.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doubledArea);
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, 2, 2);
        for (RVVector3f& p : mesh.m_vertices)
            p *= 0.125f;
        RVRCutUnwrap d;
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
        d.buildNewUVTopoFromCurCuttingEdges(0, true);
        RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
        data.m_area3D = c.doubledArea;
        d.computeBLoopsTypeAndVtxFlags_BySubMesh(0);
        EXPECT_EQ(c.smallHole ? 0 : 1, data.m_numRealLoops);
        EXPECT_EQ(c.smallHole ? 1 : 0, data.m_numSmallHoles);
        EXPECT_EQ(c.smallHole, data.m_smallHoleVertexFlags.get(0));
        d.buildUVBorderDistanceMap(0);
        const int corner = d.m_subMeshes[0].getFirstUVFromVertexInd(0);
        EXPECT_EQ(c.smallHole ? FLT_MAX : 0.f, d.m_uvBorderDistance[corner]);
    }
}

// A closed piece under symmetry opens between the plane edges' extremes only with more than five plane edges.
TEST(RVRCutUnwrap_CutTest, OpeningNodesOnThePlaneNeedSixEdges) {
    RVArray<int> reference;
    for (int numEdges : {0, 5, 6}) {
        SCOPED_TRACE(numEdges);
        RVMesh3D mesh;
        RVMeshFixtures::cube(mesh);
        RVRCutUnwrap d;
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
        RVMesh3D& sub = d.m_subMeshes[0];
        d.buildNewUVTopoFromCurCuttingEdges(0, true);
        d.computeBLoopsTypeAndVtxFlags_BySubMesh(0);
        ASSERT_EQ(0, d.m_bySubMeshData[0].m_numRealLoops);
        // Plane x = 0: in-plane axes y then z; equal extents take z, whose extremes are 0 and 4.
        sub.m_symmetryCache.m_symmetryPlaneAxis = RVVector3f(1.f, 0.f, 0.f);
        const RVMesh3DTopoCache& topo = sub.getTopoCache(true);
        const int face[] = {edgeBetween(sub, 0, 3), edgeBetween(sub, 0, 4), edgeBetween(sub, 3, 7),
                            edgeBetween(sub, 4, 7), edgeBetween(sub, 0, 3), edgeBetween(sub, 0, 4)};
        ASSERT_GE(topo.getNumEdges(), 12);
        RVArray<int>& planeEdges = d.m_symDataBySubMesh[0].m_symPlaneEdges;
        planeEdges.clear();
        for (int i = 0; i < numEdges; i++)
            planeEdges.push_back(face[i]);
        d.m_symmetryInUse = numEdges > 0;
        d.computeOpeningCutNodes(0);
        const RVArray<int>& nodes = d.m_bySubMeshData[0].m_initialCuttingNodes;
        if (numEdges == 0) {
            reference = nodes;
            ASSERT_EQ(2, reference.size());
            EXPECT_NE((RVArray<int>{0, 4}), reference);
        } else if (numEdges == 5) {
            EXPECT_EQ(reference, nodes);
        } else {
            EXPECT_EQ((RVArray<int>{0, 4}), nodes);
        }
    }
}

// An unprotected region is a hole when its doubled area is below 0.4 of the protected region beside it.
TEST(RVRCutUnwrap_CutTest, HoleThreshold) {
    struct Case {
        int numQuads;
        bool filled;
    };
    // A strip: 4 free quads at the left, 2 at the right, 5 or 6 protected between (doubled areas 4 < 0.4 * 12,
    // not 4 < 0.4 * 10).
    const Case cases[] = {{11, false}, {12, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numQuads);
        const int n = c.numQuads;
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, n, 1);
        RVArray<float> protection(2 * (n + 1), 1.f);
        for (int i : {0, 1, 2, 3, n - 1, n})
            protection[i] = protection[i + n + 1] = 0.f;
        RVRCutUnwrap d;
        d.setVertexProtection(&protection);
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
        d.buildProtectionThings_BySubMesh(0);
        const RVProtectedAreasData& a = d.m_protectedAreasData[0];
        EXPECT_EQ(1, a.numAreas());
        EXPECT_EQ(!c.filled, a.m_protectionSplitsSurface);
        EXPECT_EQ(c.filled ? 0 : -1, a.m_vertexToArea[n]);
        EXPECT_EQ(c.filled ? 1.f : 0.f, d.m_vertexProtection[n]);
        EXPECT_EQ(-1, a.m_vertexToArea[0]);
    }
}

// The candidate value: the smaller of the raw and smoothed fields when asked, times the squared density
// below 1, and nothing from a protected area already holding a node.
TEST(RVRCutUnwrap_CutTest, CandidateValue) {
    struct Case {
        bool minRule;
        float density;
        int areaNodes;
        double value;
    };
    const Case cases[] = {
        {false, -1.f, -1, 3.0}, {true, -1.f, -1, 2.0}, {false, 0.5f, -1, 0.75}, {true, 0.5f, -1, 0.5},
        {false, 1.f, -1, 3.0},  {false, -1.f, 0, 3.0}, {false, -1.f, 1, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minRule << " " << c.density << " " << c.areaNodes);
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, 2, 2);
        RVRCutUnwrap d;
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
        d.buildNewUVTopoFromCurCuttingEdges(0, true);
        const int numUVs = d.m_subMeshes[0].m_UVs.coordsUV.size();
        const int centre = d.m_subMeshes[0].getFirstUVFromVertexInd(4);
        d.m_uvDisto.reinit(numUVs, 1.0);
        d.m_smoothedUVDisto.reinit(numUVs, 1.0);
        d.m_uvDisto[centre] = 2.0;
        d.m_smoothedUVDisto[centre] = 3.0;
        d.m_uvBorderDistance.reinit(numUVs, 0.f);
        d.m_uvBorderDistance[centre] = 1.f;
        d.m_maxUVBorderDistance = 1.f;
        d.m_useLessSmoothAndMinDisto = c.minRule;
        if (c.density >= 0.f)
            d.m_vertexPixelDensity.reinit(9, c.density);
        if (c.areaNodes >= 0) {
            RVProtectedAreasData& areas = d.m_protectedAreasData[0];
            areas.m_vertexToArea.reinit(9, -1);
            areas.m_vertexToArea[4] = 0;
            areas.m_areaNumCuttingNodes = RVArray<int>{c.areaNodes};
        }
        d.extractSmoothedUVsExtremaAsCuttingNode(0);
        const RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
        EXPECT_EQ(c.value < 0.0 ? -1 : 4, data.m_curNodeVertex);
        EXPECT_DOUBLE_EQ(c.value, data.m_curNodeDisto);
    }
}

// With the seam tool's maps at hand, a found vertex at most 4 edges from a node and nearer than a twentieth
// of the mesh's diameter adds nothing; the opening nodes switch the test off.
TEST(RVRCutUnwrap_CutTest, NearDuplicateNodeIsNotAdded) {
    struct Case {
        int found;
        float length;
        bool openingNodes, added;
    };
    // 8 by 8 grid: a twentieth of the diameter is about 0.57; the found vertex lies along row 0 from node 0.
    const Case cases[] = {
        {3, 0.5f, false, false}, {4, 0.5f, false, false}, {5, 0.5f, false, true},
        {3, 0.6f, false, true},  {3, 0.5f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.found << " " << c.length << " " << c.openingNodes);
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, 8, 8);
        RVRCutUnwrap d;
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
        const RVMesh3D& sub = d.m_subMeshes[0];
        RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
        data.m_cuttingNodes = RVArray<int>{0};
        data.m_cuttingNodeInfos.resize(1);
        data.m_hasInitialNodes = c.openingNodes;
        RVArray<float> lengths(sub.getNumVertices(), 100.f);
        RVArray<int> preds(sub.getNumVertices(), -1);
        for (int v = 1; v <= c.found; v++)
            preds[v] = edgeBetween(sub, v - 1, v);
        lengths[c.found] = c.length;
        d.m_seamster.m_metaLengthMaps.push_back(lengths);
        d.m_seamster.m_metaPredEdgeMaps.push_back(preds);
        data.m_curNodeVertex = c.found;
        data.m_curNodeDisto = 4.0;
        d.pushCurrentCuttingNode(0);
        EXPECT_EQ(c.added ? 2 : 1, data.m_cuttingNodes.size());
    }
}

// Every distortion type on UVs stretched twice along x; a triangle collapsed in UV gets, from the types that
// divide by a zero singular value, the largest finite value.
TEST(RVRCutUnwrap_CutTest, DistortionTypes) {
    struct Case {
        int type;
        double value;
    };
    const Case cases[] = {
        {RVRCutUnwrap::DISTO_STRETCH_L2, std::sqrt(0.625)},
        {RVRCutUnwrap::DISTO_STRETCH_LInf, 1.0},
        {RVRCutUnwrap::DISTO_MIPS, 2.5},
        {RVRCutUnwrap::DISTO_AREA_RATIO, 1.0},
        {RVRCutUnwrap::DISTO_LENGTH_RATIO, 1.0},
    };
    for (bool collapse : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.type << " " << collapse);
            RVMesh3D mesh;
            RVMeshFixtures::grid(mesh, 3, 3, false);
            RVRCutUnwrap d;
            ASSERT_TRUE(prepareWithPositionUVs(d, mesh, 2.f, 1.f));
            RVMesh3D& sub = d.m_subMeshes[0];
            // The top border edge (14, 15) pressed to a point in UV: its triangle becomes a segment.
            if (collapse)
                sub.m_UVs.coordsUV[sub.getFirstUVFromVertexInd(15)] =
                    sub.m_UVs.coordsUV[sub.getFirstUVFromVertexInd(14)];
            d.m_distortionType = c.type;
            d.computeTriangleDistorsion(0);
            ASSERT_EQ(sub.getNumTriangles(), d.m_triangleDisto.size());
            if (!collapse) {
                for (double v : d.m_triangleDisto)
                    EXPECT_NEAR(c.value, v, 1e-5);
                continue;
            }
            int flat = -1;
            double max = 0.0;
            for (int t = 0; t < sub.getNumTriangles(); t++) {
                const int* tri = &sub.m_triangles[3 * t];
                const bool has14 = tri[0] == 14 || tri[1] == 14 || tri[2] == 14;
                const bool has15 = tri[0] == 15 || tri[1] == 15 || tri[2] == 15;
                if (has14 && has15)
                    flat = t;
                else
                    max = std::max(max, d.m_triangleDisto[t]);
                EXPECT_TRUE(std::isfinite(d.m_triangleDisto[t]));
            }
            ASSERT_GE(flat, 0);
            const bool areaType =
                c.type == RVRCutUnwrap::DISTO_AREA_RATIO || c.type == RVRCutUnwrap::DISTO_LENGTH_RATIO;
            EXPECT_EQ(areaType ? kMarker : max, d.m_triangleDisto[flat]);
        }
    }
}

// The search smooths the per-UV distortion with cotangent weights from the 3D grid, each pass replacing a value
// by the weighted mean of its neighbours: 2 passes with the lighter option, 5 without. On a grid of right
// isosceles triangles a cotangent weight is known by hand: a grid side weighs 1 per triangle beside it (the
// opposite angle is 45 degrees) and a diagonal nothing (opposite right angles).
TEST(RVRCutUnwrap_CutTest, SmoothingAveragesTheDistortionOverTheGrid) {
    for (bool light : {true, false}) {
        SCOPED_TRACE(light);
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, 3, 3);
        RVRCutUnwrap d;
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
        d.startUnwrappingOneChart_PreGR(0);
        RVPreparedDriver::flatten(d, 0);
        d.m_useLessSmoothAndMinDisto = light;
        d.extractCuttingNode(0);

        const RVMesh3D& sub = d.m_subMeshes[0];
        const int numUVs = sub.m_UVs.coordsUV.size();
        ASSERT_EQ(numUVs, d.m_uvDisto.size());
        ASSERT_EQ(numUVs, d.m_smoothedUVDisto.size());
        std::vector<std::vector<std::pair<int, double>>> neighbours{size_t(numUVs)};
        auto addWeight = [&](int a, int b, double w) {
            for (auto& n : neighbours[size_t(a)])
                if (n.first == b) {
                    n.second += w;
                    return;
                }
            neighbours[size_t(a)].push_back({b, w});
        };
        for (int t = 0; t < sub.getNumTriangles(); t++)
            for (int k = 0; k < 3; k++) {
                const int ka = 3 * t + k, kb = 3 * t + (k + 1) % 3;
                const RVVector3f e = sub.m_vertices[sub.m_triangles[kb]] - sub.m_vertices[sub.m_triangles[ka]];
                const double w = (e.x != 0.f && e.y != 0.f) ? 0.0 : 1.0;
                addWeight(sub.m_UVs.indicesUV[ka], sub.m_UVs.indicesUV[kb], w);
                addWeight(sub.m_UVs.indicesUV[kb], sub.m_UVs.indicesUV[ka], w);
            }
        std::vector<double> field(d.m_uvDisto.begin(), d.m_uvDisto.end()), next(field.size());
        for (int pass = 0; pass < (light ? 2 : 5); pass++) {
            for (int u = 0; u < numUVs; u++) {
                double sum = 0, weight = 0;
                for (const auto& n : neighbours[size_t(u)]) {
                    sum += n.second * field[size_t(n.first)];
                    weight += n.second;
                }
                next[size_t(u)] = sum / weight;
            }
            field.swap(next);
        }
        double spread = 0;
        for (int u = 0; u < numUVs; u++) {
            EXPECT_NEAR(field[size_t(u)], d.m_smoothedUVDisto[u], 1e-5 * field[size_t(u)]) << "UV " << u;
            spread = std::max(spread, std::fabs(d.m_uvDisto[u] - d.m_smoothedUVDisto[u]));
        }
        // The raw field is not flat, so the smoothing changed it.
        EXPECT_GT(spread, 1e-3);
    }
}
