/*
 * Exercises how RVRCutUnwrap splits a mesh into sub-meshes, lends them the shared vertex array one
 * at a time and joins their UVs again. The split goes by connected pieces and, when a usable layer
 * is given, by polygroups. Triangles and corners are renumbered inside a sub-mesh and
 * m_subMeshTriangles leads back to the whole mesh, while vertex numbers stay those of the whole
 * mesh. Between loads the vertex array and the symmetry cache wait in the driver, so each load
 * needs its matching unload. The tests read the driver's fields directly, and the last one runs
 * the complete unwrap to see what is released.
 */
#include "algo/RVRCutUnwrap.h"

#include "RVMesh3DOriginalMeshData.h"
#include "RVMesh3DUVsChartsCache.h"
#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Runs the driver up to the split and no further. A null groups pointer leaves connected pieces as
// the sole criterion.
void preprocess(RVRCutUnwrap& d, RVMesh3D& mesh, const RVArray<int>* groups) {
    d.setMesh(&mesh).setUserCharts(groups);
    ASSERT_TRUE(d.doPreprocess());
}

// Block b lies between offsets b and b + 1 of the flat data. A sorted copy is returned, so
// comparisons do not depend on the order in which the split collected the triangles.
std::vector<int> sortedBloc(const RVArrayByBlocs<int>& blocs, int b) {
    std::vector<int> out(blocs.m_data.begin() + blocs.m_offsets[b], blocs.m_data.begin() + blocs.m_offsets[b + 1]);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Splits the same two cubes twice, once by pieces and once with polygroups that cut each cube in
// half. Two meshes are used because each driver works on the mesh it is given.
TEST(RVRCutUnwrap_SubMeshesTest, PiecesAndPolygroupsMakeSubMeshes) {
    RVMesh3D a, b;
    RVMeshFixtures::twoCubes(a);
    RVMeshFixtures::twoCubes(b);
    RVArray<int> groups;
    RVMeshFixtures::twoCubesHalfGroups(groups);
    RVRCutUnwrap pieces, grouped;
    preprocess(pieces, a, nullptr);
    preprocess(grouped, b, &groups);
    ASSERT_EQ(2, pieces.m_subMeshes.size());
    // A cube has twelve triangles, so the first piece is made of exactly the first twelve.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), sortedBloc(pieces.m_subMeshTriangles, 0));
    ASSERT_EQ(4, grouped.m_subMeshes.size());
    // Bottom, front, left of the first cube.
    EXPECT_EQ((std::vector<int>{0, 1, 4, 5, 8, 9}), sortedBloc(grouped.m_subMeshTriangles, 0));
    // The per-sub-mesh records are separate arrays addressed by the same index, so each must have
    // one entry per sub-mesh.
    EXPECT_EQ(4, grouped.m_bySubMeshData.size());
    EXPECT_EQ(4, grouped.m_symDataBySubMesh.size());
    EXPECT_EQ(4, grouped.m_protectedAreasData.size());
    // Each half-cube meets the other along 6 edges.
    EXPECT_EQ(12, grouped.m_polygroupSeamEdges.size());
    // The sub-meshes keep the whole mesh's numbering, and the store waits in the driver.
    EXPECT_EQ(-1, grouped.m_subMeshWithVertices);
    EXPECT_EQ(b.getNumVertices(), grouped.m_sharedVertices.size());
    for (const RVMesh3D& sub : grouped.m_subMeshes)
        EXPECT_TRUE(sub.m_vertices.empty());
    // Each sub-mesh of a unit cube half: three unit squares, doubled area 6.
    for (const RVRCutUnwrap::BySubMeshData& data : grouped.m_bySubMeshData) {
        EXPECT_NEAR(6.0, data.m_area3D, 1e-9);
        // Three squares of two triangles each.
        EXPECT_EQ(6, data.m_triangleAreas3D.size());
        // The two flags have to be opposites: a sub-mesh starts with the check armed exactly when
        // the infinite region centre is not in use.
        EXPECT_FALSE(data.m_earlyNodesCheckArmed == grouped.m_useInfiniteRegionCenter);
    }
    // Four halves at a doubled area of 6 each.
    EXPECT_NEAR(24.0, grouped.m_totalArea3D, 1e-9);
}

TEST(RVRCutUnwrap_SubMeshesTest, ShortPolygroupLayerIsRefused) {
    RVMesh3D mesh;
    RVMeshFixtures::twoCubes(mesh);
    // Five entries for 24 triangles. The layer is dropped as a whole, the pointer is null
    // afterwards and the split falls back to the two connected pieces, without seam edges between
    // groups.
    RVArray<int> groups(5, 0);
    RVRCutUnwrap d;
    preprocess(d, mesh, &groups);
    EXPECT_EQ(nullptr, d.m_userCharts);
    EXPECT_EQ(2, d.m_subMeshes.size());
    EXPECT_TRUE(d.m_polygroupSeamEdges.empty());
}

// The mesh has two triangles, paired across the diagonal of their quad, and the split puts them in
// different sub-meshes. A pair index pointing into another sub-mesh would have no meaning there,
// so it must become -1.
TEST(RVRCutUnwrap_SubMeshesTest, PairedCornerInAnotherSubMeshIsNone) {
    RVMesh3D mesh;
    RVMeshFixtures::quadWithAddedVertex(mesh);
    const RVArray<int>& pairs = mesh.m_originalMeshData->m_triangulationPairs;
    ASSERT_EQ(6, pairs.size());
    RVRCutUnwrap d;
    preprocess(d, mesh, nullptr);
    ASSERT_EQ(2, d.m_subMeshes.size());
    EXPECT_TRUE(d.m_bySubMeshData[0].m_isBadPolygonSubMesh);
    EXPECT_FALSE(d.m_bySubMeshData[1].m_isBadPolygonSubMesh);
    for (const RVMesh3D& sub : d.m_subMeshes) {
        const RVMesh3DOriginalMeshData& original = *sub.m_originalMeshData;
        ASSERT_EQ(3, original.m_triangulationPairs.size());
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(-1, original.m_triangulationPairs[c]);
        // The diagonal flags stay with their corners.
        EXPECT_EQ(1, original.m_triangulationFlags.getNumberOfBitSet());
    }
}

TEST(RVRCutUnwrap_SubMeshesTest, PairsInsideOneSubMeshAreRenumbered) {
    RVMesh3D mesh;
    RVMeshFixtures::twoCubes(mesh);
    RVArray<int> groups;
    RVMeshFixtures::twoCubesHalfGroups(groups);
    RVRCutUnwrap d;
    preprocess(d, mesh, &groups);
    const RVArray<int>& wholePairs = mesh.m_originalMeshData->m_triangulationPairs;
    for (int s = 0; s < d.m_subMeshes.size(); s++) {
        const RVArray<int>& pairs = d.m_subMeshes[s].m_originalMeshData->m_triangulationPairs;
        // Position of the sub-mesh's first triangle in the flat triangle list.
        const int start = d.m_subMeshTriangles.m_offsets[s];
        for (int c = 0; c < pairs.size(); c++) {
            // Corner c belongs to local triangle c / 3. If the list holds whole triangle 4 at
            // local position 2, local corner 7 is whole corner 3 * 4 + 1 = 13.
            const int whole = 3 * d.m_subMeshTriangles.m_data[start + c / 3] + c % 3;
            if (wholePairs[whole] < 0) {
                EXPECT_EQ(-1, pairs[c]);
                continue;
            }
            // Both halves of a quad lie in the same polygroup here: the partner maps back to it.
            ASSERT_GE(pairs[c], 0);
            // The stored partner is a local corner. It is mapped back by the same formula and must
            // give the partner recorded in the whole mesh.
            EXPECT_EQ(wholePairs[whole], 3 * d.m_subMeshTriangles.m_data[start + pairs[c] / 3] + pairs[c] % 3);
        }
    }
}

// Fills the split by hand, without preprocessing, so that the blocks list triangles out of order.
// Concatenation has to write each UV triple at its original triangle, not at its position in the
// block.
TEST(RVRCutUnwrap_SubMeshesTest, ConcatenationPutsOutOfOrderBlocksBack) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 2, 1, false);
    ASSERT_EQ(4, mesh.getNumTriangles());
    RVRCutUnwrap d;
    d.setMesh(&mesh);
    // Sub-mesh 0 owns triangles 3 and 0, sub-mesh 1 owns 2 and 1.
    d.m_subMeshTriangles.setFromArrays(RVArray<RVArray<int>>{RVArray<int>{3, 0}, RVArray<int>{2, 1}});
    d.m_subMeshes.resize(2);
    RVMesh3DUVs& first = d.m_subMeshes[0].m_UVs;
    first.indicesUV = RVArray<int>{0, 1, 2, 3, 2, 1};
    first.coordsUV = RVArray<RVVector2f>{RVVector2f(0, 0), RVVector2f(1, 0), RVVector2f(0, 1), RVVector2f(1, 1)};
    EXPECT_TRUE(d.concatSubMeshes());
    // Sub-mesh 1 has no UV indices: three (0, 0) UVs per triangle after sub-mesh 0's four.
    const std::vector<int> expected = {3, 2, 1, 7, 8, 9, 4, 5, 6, 0, 1, 2};
    EXPECT_EQ(expected, std::vector<int>(mesh.m_UVs.indicesUV.begin(), mesh.m_UVs.indicesUV.end()));
    ASSERT_EQ(10, mesh.m_UVs.coordsUV.size());
    EXPECT_EQ(1.f, mesh.m_UVs.coordsUV[3].x);
    for (int k = 4; k < 10; k++)
        EXPECT_TRUE(mesh.m_UVs.coordsUV[k].x == 0.f && mesh.m_UVs.coordsUV[k].y == 0.f);
}

// The vertex array exists once and is moved rather than copied, so whoever holds it leaves the
// others empty. The test follows that single array through calls made in the wrong order.
TEST(RVRCutUnwrap_SubMeshesTest, MismatchedLoadAndUnload) {
    RVMesh3D mesh;
    RVMeshFixtures::twoCubes(mesh);
    RVRCutUnwrap d;
    preprocess(d, mesh, nullptr);
    d.loadVerticesInSubMesh(0);
    EXPECT_EQ(16, d.m_subMeshes[0].m_vertices.size());
    EXPECT_TRUE(d.m_sharedVertices.empty());
    // A second load still lends the store, which sub-mesh 0 holds: sub-mesh 1 receives nothing.
    d.loadVerticesInSubMesh(1);
    EXPECT_EQ(1, d.m_subMeshWithVertices);
    EXPECT_TRUE(d.m_subMeshes[1].m_vertices.empty());
    EXPECT_EQ(16, d.m_subMeshes[0].m_vertices.size());
    // Unloading the wrong one changes nothing.
    d.unloadVerticesOfSubMesh(0);
    EXPECT_EQ(1, d.m_subMeshWithVertices);
    EXPECT_EQ(16, d.m_subMeshes[0].m_vertices.size());
    d.unloadVerticesOfSubMesh(1);
    EXPECT_EQ(-1, d.m_subMeshWithVertices);
}

// The symmetry cache covers the whole vertex array, hence one entry per mesh vertex, and it moves
// together with that array between driver and sub-mesh.
TEST(RVRCutUnwrap_SubMeshesTest, SymmetryCacheTravelsWithTheVertices) {
    RVMesh3D mesh;
    RVMeshFixtures::mirroredQuadStrip(mesh, 4);
    RVRCutUnwrap d;
    preprocess(d, mesh, nullptr);
    ASSERT_TRUE(d.m_symmetryInUse);
    const int n = mesh.getNumVertices();
    EXPECT_EQ(n, d.m_savedSymmetryCache.m_symPointsInd.size());
    d.loadVerticesInSubMesh(0);
    // The cache carries a pointer to its mesh, which has to follow the move: it names the
    // borrowing sub-mesh while loaded and is null in that sub-mesh after the unload.
    EXPECT_EQ(&d.m_subMeshes[0], d.m_subMeshes[0].m_symmetryCache.m_mesh);
    EXPECT_EQ(n, d.m_subMeshes[0].m_symmetryCache.m_symPointsInd.size());
    d.unloadVerticesOfSubMesh(0);
    EXPECT_EQ(nullptr, d.m_subMeshes[0].m_symmetryCache.m_mesh);
    EXPECT_EQ(n, d.m_savedSymmetryCache.m_symPointsInd.size());
}

// Calls two small helpers directly: one turns a chart number into a loop range, the other detects
// a triangle with a repeated vertex.
TEST(RVRCutUnwrap_SubMeshesTest, HelpersWithoutCaller) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 5, 1, false);
    mesh.m_UVs.indicesUV = mesh.m_triangles;
    mesh.m_UVs.coordsUV.reinit(mesh.getNumVertices(), RVVector2f(0, 0));
    // Five charts: every cell on its own.
    for (int t = 0; t < mesh.getNumTriangles(); t += 2)
        for (int c = 0; c < 6; c++)
            mesh.m_UVs.indicesUV[3 * t + c] = 6 * (t / 2) + c;
    // Five cells of six corners use UV numbers 0 to 29. The coordinates can all be zero, as the
    // chart range below depends on the number of charts alone.
    mesh.m_UVs.coordsUV.reinit(30, RVVector2f(0, 0));
    const RVMesh3DUVsChartsCache& charts = mesh.m_UVs.getChartsCache(true);
    int start = -1, end = -1;
    // Chart -1 stands for all charts and gives the range from 0 to the chart count; chart 3 gives
    // the half-open range 3 to 4.
    RVRCutUnwrap::_getChartStartEnd(start, end, -1, charts);
    EXPECT_EQ(0, start);
    EXPECT_EQ(charts.m_chartTriangles.getNumBlocs(), end);
    RVRCutUnwrap::_getChartStartEnd(start, end, 3, charts);
    EXPECT_EQ(3, start);
    EXPECT_EQ(4, end);

    RVRCutUnwrap d;
    d.m_subMeshes.resize(2);
    // Vertex 4 appears twice, so the triangle is flat by its indices. No vertex positions are set,
    // so the answer cannot come from geometry.
    d.m_subMeshes[0].m_triangles = RVArray<int>{4, 4, 7};
    d.m_subMeshes[1].m_triangles = RVArray<int>{4, 5, 7};
    EXPECT_TRUE(d.doPolySpherePoleFlatTriangle(0));
    EXPECT_FALSE(d.doPolySpherePoleFlatTriangle(1));
}

// Recounts mirrored, unmirrored and on-plane vertices by a slow sweep over the mirror map and
// compares the counts with the driver's record for each sub-mesh.
TEST(RVRCutUnwrap_SubMeshesTest, SymmetryCountsOfEachSubMeshMatchASweepOfTheMirrorMap) {
    // The two cubes mirror each other through x = 2; the polygroups cut each into two halves.
    RVMesh3D mesh;
    RVMeshFixtures::twoCubes(mesh);
    RVArray<int> groups;
    RVMeshFixtures::twoCubesHalfGroups(groups);
    RVRCutUnwrap d;
    preprocess(d, mesh, &groups);
    ASSERT_TRUE(d.m_symmetryInUse);
    ASSERT_EQ(4, d.m_subMeshes.size());
    for (int s = 0; s < 4; s++) {
        SCOPED_TRACE(s);
        // The mirror map arrives with the vertices, so the sub-mesh must be loaded before its
        // symmetry data can be built.
        d.loadVerticesInSubMesh(s);
        d.buildSymmetryDatas_BySubMesh(s);
        const RVArray<int>& mirror = d.m_subMeshes[s].m_symmetryCache.getSymPointsInd();
        const RVArray<int>& tris = d.m_subMeshes[s].m_triangles;
        // Every vertex of the map, in order, counted when some corner of the sub-mesh uses it.
        int with = 0, without = 0, onPlane = 0;
        for (int v = 0; v < mirror.size(); v++) {
            // The map covers both cubes, and vertices that no corner of this sub-mesh uses are
            // left out of the counts.
            if (std::find(tris.begin(), tris.end(), v) == tris.end())
                continue;
            if (mirror[v] == -1)
                without++;
            else {
                with++;
                onPlane += mirror[v] == v ? 1 : 0;
            }
        }
        const RVRCutUnwrap::SymDataBySubMesh& rec = d.m_symDataBySubMesh[s];
        // Three faces around one cube corner touch seven of the cube's eight vertices, and each of
        // them has a mirror.
        EXPECT_EQ(7, with);
        EXPECT_EQ(with, rec.m_numVerticesWithMirror);
        EXPECT_EQ(without, rec.m_numVerticesWithoutMirror);
        EXPECT_EQ(onPlane, rec.m_numVerticesOnPlane);
        // The ratio is taken over the whole map, not over the sub-mesh's own vertices: 7 of 16
        // gives 0.4375.
        EXPECT_FLOAT_EQ(float(with) / float(mirror.size()), rec.m_mirrorRatio);
        // Without this unload the next load would find the driver's store empty, and the next
        // sub-mesh would have no vertices or mirror map.
        d.unloadVerticesOfSubMesh(s);
    }
}

// Runs the complete unwrap and then looks for leftovers. Arrays sized by the whole mesh would
// otherwise be held once per sub-mesh, so memory would grow with the product of both counts.
TEST(RVRCutUnwrap_SubMeshesTest, FinishedSubMeshesGiveBackWholeMeshSizedData) {
    RVMesh3D mesh;
    RVMeshFixtures::twoCubes(mesh);
    RVArray<int> groups;
    RVMeshFixtures::twoCubesHalfGroups(groups);
    RVRCutUnwrap d;
    d.setMesh(&mesh).setUserCharts(&groups);
    EXPECT_FALSE(d.doRCutting_StepByStep());
    ASSERT_EQ(4, d.m_subMeshes.size());
    for (int s = 0; s < 4; s++) {
        SCOPED_TRACE(s);
        EXPECT_FALSE(d.m_subMeshes[s].m_topoCache.isValid());
        EXPECT_EQ(0, d.m_subMeshes[s].m_topoCache.getNumVertices());
        EXPECT_TRUE(d.m_bySubMeshData[s].m_smallHoleVertexFlags.empty());
        EXPECT_TRUE(d.m_bySubMeshData[s].m_grVertexFlags.empty());
        EXPECT_TRUE(d.m_protectedAreasData[s].m_vertexToArea.empty());
        EXPECT_TRUE(d.m_symDataBySubMesh[s].m_symPlaneEdgeFlags.empty());
        // The per-triangle areas are released, but their sum stays in the record and is still
        // positive.
        EXPECT_TRUE(d.m_bySubMeshData[s].m_triangleAreas3D.empty());
        EXPECT_GT(d.m_bySubMeshData[s].m_area3D, 0.0);
    }
    // Nor does the cut growing of the last one stay through the overlap removal and packing.
    EXPECT_TRUE(d.m_barycentricMapping.m_systemMatrix.m_rows.empty());
    EXPECT_TRUE(d.m_triangleDisto.empty());
    EXPECT_TRUE(d.m_uvDisto.empty());
    EXPECT_TRUE(d.m_smoothedUVDisto.empty());
    EXPECT_TRUE(d.m_uvBorderDistance.empty());
    EXPECT_TRUE(d.m_seamster.m_distance.empty());
    EXPECT_TRUE(d.m_seamster.m_metaLengthMaps.empty());
    // The whole mesh's box tree went with the split; its diameter was kept.
    EXPECT_FALSE(mesh.m_treeCache.isValid());
    // The expected diameter is worked out from the vertices as the diagonal of their bounding box,
    // since the tree can no longer supply it.
    RVVector3f lo = mesh.m_vertices[0], hi = mesh.m_vertices[0];
    for (const RVVector3f& p : mesh.m_vertices) {
        lo = RVVector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = RVVector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    EXPECT_FLOAT_EQ((hi - lo).length(), d.m_meshDiameter);
    EXPECT_EQ(mesh.m_triangles.size(), mesh.m_UVs.indicesUV.size());
}
