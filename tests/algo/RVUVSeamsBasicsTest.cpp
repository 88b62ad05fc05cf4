/*
 * Runs the chart, boundary loop, seam and cutting functions on small fixture meshes and compares
 * the results with index lists written out by hand. Most tests are tables: a builder fills a mesh,
 * the function runs, and the bloc arrays are turned into nested vectors so that gtest can compare
 * and print them. The loop tests go through chartLoops, which computes the charts before asking
 * for one chart's loops. The numbers are tied to the vertex, UV and edge numbering of the
 * fixtures, so a change of numbering there changes the lists here.
 */
#include "algo/RVUVSeamsBasics.h"

#include "RVMesh3D.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVTestArrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using RVTestArrays::blocs;
using RVTestArrays::vec;

namespace {

// A plain function pointer, so fixtures that take only the mesh go into the tables directly, while
// those needing a size or a UV step get a wrapper below.
typedef void (*Builder)(RVMesh3D&);
typedef std::vector<std::vector<int>> Lists;

void cutCylinder3(RVMesh3D& m) {
    RVMeshFixtures::cutCylinder(m, 3);
}
void annulus4(RVMesh3D& m) {
    RVMeshFixtures::annulus(m, 4);
}
// The UVs are derived from the vertex positions, so the mesh has to be built first.
void singleTriangleUVs(RVMesh3D& m) {
    RVMeshFixtures::singleTriangle(m);
    RVMeshFixtures::uvsFromPositions(m);
}
void cubeUVs(RVMesh3D& m) {
    RVMeshFixtures::cube(m);
    RVMeshFixtures::uvsFromPositions(m);
}
void threeOnEdgeUVs(RVMesh3D& m) {
    RVMeshFixtures::threeTrianglesOnEdge(m);
    RVMeshFixtures::uvsFromPositions(m);
}

// Parallel results: bloc b of vertices, bloc b of edges and lengths[b] describe the same loop.
struct Loops {
    RVArrayByBlocs<int> vertices, edges;
    RVArray<float> lengths;
};

// Both chart arrays are inputs of the loop function, hence the first call. Mode 0 keeps the order
// in which loops are walked, 1 puts the longest first, and 2 moves the loop holding refUV to the
// front. With split set, a loop that meets a vertex twice is cut into separate loops there.
Loops chartLoops(const RVMesh3DUVs& uvs, int chart, int mode, int refUV, bool split) {
    RVArrayByBlocs<int> charts;
    RVArray<int> triangleCharts;
    RVUVSeamsBasics::computeChartsFromMeshUVs(charts, triangleCharts, uvs);
    Loops l;
    RVUVSeamsBasics::computeOneChartBoundaryLoops(l.vertices, l.edges, l.lengths, charts, triangleCharts, chart, uvs,
                                                  mode, refUV, split);
    return l;
}

// Each loop edge joins its vertex to the next one, the last back to the first.
void expectEdgesFollowVertices(const Loops& l, const RVMesh3DTopoCache& topo) {
    for (int b = 0; b < l.vertices.getNumBlocs(); b++) {
        const int n = l.vertices.getNumIndices(b);
        // A failed ASSERT leaves only this helper, before edge positions that do not exist are
        // read; the caller's next case still runs.
        ASSERT_EQ(n, l.edges.getNumIndices(b));
        for (int k = 0; k < n; k++)
            EXPECT_EQ(topo.findCommonEdgeFrom2Points(l.vertices.getDataInBloc(b, k),
                                                     l.vertices.getDataInBloc(b, (k + 1) % n)),
                      l.edges.getDataInBloc(b, k));
    }
}

} // namespace

TEST(RVUVSeamsBasicsTest, BoundaryLoopsRunWithTheTrianglesLongestFirst) {
    // The expected lengths fit a sum without the closing edge from the last vertex to the first:
    // the cube cross has 14 loop vertices and length 13, a loop of 4 in the two charts has length
    // 3.
    const float s2 = std::sqrt(2.f), s3 = std::sqrt(3.f);
    struct Case {
        const char* name;
        Builder build;
        int chart;
        Lists vertices, edges;
        std::vector<float> lengths;
    };
    // An empty vertices list means that the chart has no loop at all, not one loop without
    // vertices. In the pinched grid, vertex 5 starts both loops because the walk was split there;
    // their lengths 11 and 3 then decide the order.
    const Case cases[] = {
        {"single triangle", singleTriangleUVs, 0, {{0, 1, 2}}, {{0, 1, 2}}, {1 + s2}},
        {"cut cylinder", cutCylinder3, 0, {{0, 1, 4, 6, 7, 5, 2, 3}}, {{0, 5, 9, 10, 12, 8, 3, 4}}, {6 * s3 + 1}},
        // Walked inner ring first; the longer outer ring is moved ahead, the hole runs the other way.
        {"disc with a hole",
         annulus4,
         0,
         {{4, 5, 6, 7}, {1, 0, 3, 2}},
         {{3, 7, 11, 15}, {0, 13, 9, 5}},
         {6 * s2, 3 * s2}},
        {"two charts, first", RVMeshFixtures::twoChartsWithSeam, 0, {{0, 1, 2, 3}}, {{0, 1, 3, 4}}, {3}},
        {"two charts, second", RVMeshFixtures::twoChartsWithSeam, 1, {{4, 5, 6, 7}}, {{5, 6, 8, 9}}, {3}},
        {"cube cross",
         RVMeshFixtures::cubeCross,
         0,
         {{0, 1, 2, 3, 8, 9, 5, 6, 10, 11, 7, 4, 13, 12}},
         {{0, 1, 3, 13, 14, 16, 6, 20, 17, 18, 9, 23, 24, 21}},
         {13}},
        {"boundary touching itself",
         RVMeshFixtures::pinchedGrid,
         0,
         {{5, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4}, {5, 9, 10, 6}},
         {{4, 0, 5, 6, 14, 26, 28, 25, 20, 21, 13, 9}, {10, 22, 17, 3}},
         {11, 3}},
        {"closed surface", cubeUVs, 0, {}, {}, {}},
        {"loops into an edge of three triangles are dropped", threeOnEdgeUVs, 0, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.build(mesh);
        const Loops l = chartLoops(mesh.m_UVs, c.chart, 1, -1, true);
        EXPECT_EQ(c.vertices, blocs(l.vertices));
        EXPECT_EQ(c.edges, blocs(l.edges));
        // Stops the test before the loop below could index past the returned lengths.
        ASSERT_EQ(int(c.lengths.size()), l.lengths.size());
        for (size_t k = 0; k < c.lengths.size(); k++)
            EXPECT_FLOAT_EQ(c.lengths[k], l.lengths[int(k)]);
        expectEdgesFollowVertices(l, mesh.m_UVs.getTopoCache(true));
    }
}

// UV 5 lies on the second walked loop, which therefore moves to the front. UV 0 is already on the
// first one, and 99 and -1 are on neither, so the walk order stays.
TEST(RVUVSeamsBasicsTest, LoopOrderModes) {
    RVMesh3D mesh;
    RVMeshFixtures::annulus(mesh, 4);
    const Lists walked = {{1, 0, 3, 2}, {4, 5, 6, 7}};
    const Lists outerFirst = {{4, 5, 6, 7}, {1, 0, 3, 2}};
    struct Case {
        const char* name;
        int mode, refUV;
        Lists expected;
    };
    const Case cases[] = {
        {"no ordering", 0, -1, walked},
        {"reference on the second loop", 2, 5, outerFirst},
        {"reference on the first loop", 2, 0, walked},
        {"reference on no loop", 2, 99, walked},
        {"mode 2 without reference", 2, -1, walked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loops l = chartLoops(mesh.m_UVs, 0, c.mode, c.refUV, true);
        EXPECT_EQ(c.expected, blocs(l.vertices));
        // Lengths are filled in by mode 1 only; the other modes still return one entry per loop,
        // set to zero.
        EXPECT_EQ(std::vector<float>(2, 0.f), std::vector<float>(l.lengths.begin(), l.lengths.end()));
    }
}

// Halving the UVs makes lengths measured in UV space recognisable: 3 and 1.5 times the root of 2,
// half of what the first test expects for the same fixture.
TEST(RVUVSeamsBasicsTest, LoopLengthsWithoutMatchingTriangles) {
    RVMesh3D mesh;
    RVMeshFixtures::annulus(mesh, 4);
    for (RVVector2f& uv : mesh.m_UVs.coordsUV)
        uv *= 0.5f;
    // A layer of its own (no mesh) keeps walk order and zero lengths.
    RVMesh3DUVs alone;
    // Only coordinates and indices are copied, so this layer has no mesh attached.
    alone.coordsUV = mesh.m_UVs.coordsUV;
    alone.indicesUV = mesh.m_UVs.indicesUV;
    Loops l = chartLoops(alone, 0, 1, -1, true);
    EXPECT_EQ((Lists{{1, 0, 3, 2}, {4, 5, 6, 7}}), blocs(l.vertices));
    EXPECT_EQ(std::vector<float>(2, 0.f), std::vector<float>(l.lengths.begin(), l.lengths.end()));
    // Against a mesh with another triangle count the loops are measured in UV space.
    RVMesh3D other;
    RVMeshFixtures::singleTriangle(other);
    alone.setMesh(&other);
    l = chartLoops(alone, 0, 1, -1, true);
    EXPECT_EQ((Lists{{4, 5, 6, 7}, {1, 0, 3, 2}}), blocs(l.vertices));
    ASSERT_EQ(2, l.lengths.size());
    EXPECT_FLOAT_EQ(3 * std::sqrt(2.f), l.lengths[0]);
    EXPECT_FLOAT_EQ(1.5f * std::sqrt(2.f), l.lengths[1]);
    // The mesh is declared after the layer and so destroyed before it; detaching it here keeps the
    // layer from pointing to a dead mesh.
    alone.setMesh(nullptr);
}

// The unsplit walk of 16 entries meets vertex 5 at positions 11 and 15. Splitting gives positions
// 11 to 14 as one loop, and position 15 followed by 0 to 10 as the other. Mode 0 leaves the pieces
// in that order, with the short one first.
TEST(RVUVSeamsBasicsTest, SplittingSelfTouchingLoops) {
    RVMesh3D mesh;
    RVMeshFixtures::pinchedGrid(mesh);
    const RVMesh3DUVs& uvs = mesh.m_UVs;
    EXPECT_EQ((Lists{{1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4, 5, 9, 10, 6, 5}}),
              blocs(chartLoops(uvs, 0, 0, -1, false).vertices));
    EXPECT_EQ((Lists{{5, 9, 10, 6}, {5, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4}}),
              blocs(chartLoops(uvs, 0, 0, -1, true).vertices));

    // Vertex 5 has four boundary edges around it; the other loop vertices fewer.
    RVBoolArray boundary(uvs.getTopoCache(true).getNumEdges(), false);
    // An edge with a single entry in m_edgeCorners is used by one triangle only, which makes it a
    // boundary edge.
    for (int e = 0; e < boundary.size(); e++)
        if (uvs.getTopoCache(true).m_edgeCorners.getNumIndices(e) == 1)
            boundary.set(e);
    struct Case {
        const char* name;
        std::vector<int> vertices;
        Lists expectedVertices, expectedEdges;
    };
    // Edge 100 + k belongs to the vertex at position k and must move with it. In the figure eight,
    // vertex 5 stands at positions 2 and 5, so the pieces take edges 102 to 104 and 105, 100, 101.
    // A single pass through vertex 5 only rotates the loop to start there.
    const Case cases[] = {
        {"figure eight", {2, 3, 5, 10, 11, 5}, {{5, 10, 11}, {5, 2, 3}}, {{102, 103, 104}, {105, 100, 101}}},
        {"through the vertex once", {2, 3, 5, 10}, {{5, 10, 2, 3}}, {{102, 103, 100, 101}}},
        {"no such vertex", {2, 3, 7}, {{2, 3, 7}}, {{100, 101, 102}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVArrayByBlocs<int> loops, edges;
        // A first loop that must stay as it is.
        loops.m_data.push_back(42);
        // Each offset pushed is the end of a bloc in m_data: 1 for this loop, then 7 once the six
        // entries of the figure eight follow.
        loops.m_offsets.push_back(1);
        edges.m_data.push_back(43);
        edges.m_offsets.push_back(1);
        for (size_t k = 0; k < c.vertices.size(); k++) {
            loops.m_data.push_back(c.vertices[k]);
            edges.m_data.push_back(100 + int(k));
        }
        loops.m_offsets.push_back(loops.m_data.size());
        edges.m_offsets.push_back(edges.m_data.size());
        splitButterflyLastLoop(loops, edges, RVArrayByBlocs<int>(), RVArray<int>(), 0, uvs, boundary);
        // The sentinel loop is put ahead of the expected pieces, so the comparison covers the
        // whole array and not just its end.
        Lists v = c.expectedVertices, e = c.expectedEdges;
        v.insert(v.begin(), {42});
        e.insert(e.begin(), {43});
        EXPECT_EQ(v, blocs(loops));
        EXPECT_EQ(e, blocs(edges));
    }
}

TEST(RVUVSeamsBasicsTest, BlocBoundaryLoopsOnTheMesh) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 2, 1, false);
    // This local hides the blocs() helper, which is why the comparisons below spell out its
    // namespace.
    RVArrayByBlocs<int> blocs;
    blocs.setFromArrays(RVArray<RVArray<int>>{RVArray<int>{0, 1}, RVArray<int>{2, 3}});
    const RVArray<int> triangleBlocs{0, 0, 1, 1};
    struct Case {
        int bloc;
        Lists vertices, edges;
    };
    // The edge (1, 4) between the two blocs bounds both.
    const Case cases[] = {
        {0, {{0, 1, 4, 3}}, {{0, 1, 3, 4}}},
        {1, {{4, 1, 2, 5}}, {{1, 5, 6, 8}}},
        {2, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bloc);
        RVArrayByBlocs<int> loops, edges;
        RVUVSeamsBasics::computeConnectedBlocBoundaryLoops(loops, edges, blocs, triangleBlocs, c.bloc, mesh, false);
        EXPECT_EQ(c.vertices, RVTestArrays::blocs(loops));
        EXPECT_EQ(c.edges, RVTestArrays::blocs(edges));
    }
}

// The two outputs are parallel, with one entry per UV edge. A seam has two UV edges, so its 3D
// edge appears twice: edge 4 of the cut cylinder pairs with UV edges 4 and 10. The cube cross
// lists 7 cut edges as 14 entries and has no border, the cube being closed.
TEST(RVUVSeamsBasicsTest, SeamAndBorderEdgesFromUVs) {
    struct Case {
        const char* name;
        Builder build;
        std::vector<int> seams3D, seamsUV, border3D, borderUV;
    };
    const Case cases[] = {
        {"cut cylinder", cutCylinder3, {4, 4}, {4, 10}, {0, 3, 5, 8, 9, 11}, {0, 3, 5, 8, 9, 12}},
        {"two charts", RVMeshFixtures::twoChartsWithSeam, {1, 1}, {1, 9}, {0, 3, 4, 5, 6, 8}, {0, 3, 4, 5, 6, 8}},
        {"cube cross",
         RVMeshFixtures::cubeCross,
         {0, 1, 3, 6, 9, 3, 13, 6, 1, 15, 13, 0, 9, 15},
         {0, 1, 3, 6, 9, 13, 14, 16, 17, 18, 20, 21, 23, 24},
         {},
         {}},
        {"without UVs", RVMeshFixtures::splitQuad, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.build(mesh);
        // Both calls share these arrays, so the second check also shows that earlier contents are
        // replaced.
        RVArray<int> e3, eUV;
        RVUVSeamsBasics::computeSeamEdgesFromMeshUVs(e3, eUV, mesh);
        EXPECT_EQ(c.seams3D, vec(e3));
        EXPECT_EQ(c.seamsUV, vec(eUV));
        RVUVSeamsBasics::computeBorderEdgesFromMeshUVs(e3, eUV, mesh);
        EXPECT_EQ(c.border3D, vec(e3));
        EXPECT_EQ(c.borderUV, vec(eUV));
    }
}

// Here a seam is an edge whose triangles carry different chart ids, and it is listed once however
// many triangles meet there. Two ids for four triangles give no seams, yet the flags still get one
// entry per mesh edge.
TEST(RVUVSeamsBasicsTest, SeamsFromChartIds) {
    struct Case {
        const char* name;
        Builder build;
        std::vector<int> charts, seams;
    };
    const Case cases[] = {
        {"one chart", RVMeshFixtures::twoChartsWithSeam, {0, 0, 0, 0}, {}},
        {"two charts", RVMeshFixtures::twoChartsWithSeam, {0, 0, 1, 1}, {1}},
        {"three charts on one edge", RVMeshFixtures::threeTrianglesOnEdge, {0, 1, 2}, {0}},
        {"too few ids", RVMeshFixtures::twoChartsWithSeam, {0, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.build(mesh);
        RVArray<int> seams;
        RVBoolArray flags;
        RVUVSeamsBasics::generateSeamsFromChartsId(seams, flags, mesh, RVArray<int>(c.charts));
        EXPECT_EQ(c.seams, vec(seams));
        RVArray<int> set;
        flags.getIndexesSet(set);
        EXPECT_EQ(c.seams, vec(set));
        EXPECT_EQ(mesh.getTopoCache(true).getNumEdges(), flags.size());
    }
}

TEST(RVUVSeamsBasicsTest, ChartsFromEdgesAndChartIds) {
    RVMesh3D mesh;
    RVMeshFixtures::twoChartsWithSeam(mesh);
    RVArrayByBlocs<int> charts;
    RVArray<int> triangleCharts;
    // Numbers that are no edge of the mesh block nothing.
    RVUVSeamsBasics::computeChartsFromEdges3D(charts, triangleCharts, mesh, RVArray<int>{1, -5, 2000000000});
    EXPECT_EQ((Lists{{0, 1}, {2, 3}}), blocs(charts));
    EXPECT_EQ((std::vector<int>{0, 0, 1, 1}), vec(triangleCharts));
    // With nothing blocked, the charts follow the 3D connectivity, so all four triangles join
    // although the UV layer has two charts.
    RVUVSeamsBasics::computeChartsFromEdges3D(charts, triangleCharts, mesh, RVArray<int>());
    EXPECT_EQ((Lists{{0, 1, 2, 3}}), blocs(charts));

    RVUVSeamsBasics::computeChartsFromMeshUVs(charts, mesh.m_UVs);
    EXPECT_EQ((Lists{{0, 1}, {2, 3}}), blocs(charts));

    // Triangle 9 is beyond the 5 asked for and is skipped; triangles 2 and 4 are in no chart and
    // keep the default -1.
    charts.setFromArrays(RVArray<RVArray<int>>{RVArray<int>{3, 1}, RVArray<int>{0, 9}});
    RVUVSeamsBasics::buildChartIdByTriangles(triangleCharts, 5, charts, -1);
    EXPECT_EQ((std::vector<int>{1, 0, -1, 0, -1}), vec(triangleCharts));
}

TEST(RVUVSeamsBasicsTest, UVsOfOneChart) {
    RVMesh3D mesh;
    RVMeshFixtures::bowTie(mesh);
    RVMeshFixtures::uvsFromPositions(mesh);
    // UV 5 is used by no triangle, so it shows up in no chart's list, but the flags still cover it
    // and have size 6. UV 0 is in both lists because the two triangles share only that vertex.
    mesh.m_UVs.coordsUV.push_back(RVVector2f(5, 5));
    struct Case {
        int chart;
        std::vector<int> uvs;
    };
    const Case cases[] = {{0, {0, 1, 2}}, {1, {0, 3, 4}}, {2, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chart);
        RVArray<int> list, fromFlags;
        RVBoolArray flags;
        RVUVSeamsBasics::getUVsOfOneChart(&list, nullptr, mesh.m_UVs, c.chart);
        EXPECT_EQ(c.uvs, vec(list));
        RVUVSeamsBasics::getUVsOfOneChart(&fromFlags, &flags, mesh.m_UVs, c.chart);
        EXPECT_EQ(c.uvs, vec(fromFlags));
        EXPECT_EQ(6, flags.size());
    }
}

TEST(RVUVSeamsBasicsTest, UVsFromSeams) {
    RVMesh3D mesh;
    RVMeshFixtures::cutCylinder(mesh, 3);
    const RVArray<int> triangles = mesh.m_triangles;
    // Without seams the UV indices are the triangles.
    ASSERT_TRUE(RVUVSeamsBasics::generateUVsFromSeams(mesh, RVArray<int>(), nullptr, 1));
    EXPECT_EQ(triangles, mesh.m_UVs.indicesUV);
    EXPECT_EQ(RVArray<RVVector2f>(6, RVVector2f(0, 0)), mesh.m_UVs.coordsUV);

    // Cut along edge (0, 3): both ends lie on the border and split.
    const RVArray<int> seam{4};
    // The last quad uses 6 and 7 in place of 0 and 3; the triangles on the other side of the cut
    // keep the old numbers.
    const std::vector<int> cut = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4, 2, 6, 7, 2, 7, 5};
    ASSERT_TRUE(RVUVSeamsBasics::generateUVsFromSeams(mesh, seam, nullptr, 0));
    EXPECT_EQ(cut, vec(mesh.m_UVs.indicesUV));
    EXPECT_TRUE(mesh.m_UVs.coordsUV.empty());
    ASSERT_TRUE(RVUVSeamsBasics::generateUVsFromSeams(mesh, seam, nullptr, 1));
    EXPECT_EQ(8, mesh.m_UVs.coordsUV.size());
    // One cut opens the ring into a strip without separating it, so there is still a single chart.
    EXPECT_EQ(1, mesh.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs());

    // A number that is no edge leaves the layer as it was.
    EXPECT_FALSE(RVUVSeamsBasics::generateUVsFromSeams(mesh, RVArray<int>{99}, nullptr, 1));
    EXPECT_EQ(cut, vec(mesh.m_UVs.indicesUV));
}

TEST(RVUVSeamsBasicsTest, UVsFromExistingUVsAndSeams) {
    RVMesh3D mesh;
    RVMeshFixtures::cutCylinder(mesh, 3);
    const RVMesh3DUVs& src = mesh.m_UVs;
    RVMesh3DUVs dst;
    // UV edge (0, 2), the diagonal of the first quad, from border to border.
    ASSERT_TRUE(RVUVSeamsBasics::generateUVsFromExistingUVsAndSeams(dst, src, RVArray<int>{2}, nullptr, 2));
    // Only triangle 1 changes: its corners 0 and 2 become the new UVs 8 and 9. That detaches it
    // from its neighbours, hence the two charts below. Mode 2 keeps the old coordinates, 1 sets
    // all of them to zero, and 3 leaves the array empty.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 8, 9, 3, 1, 4, 5, 1, 5, 2, 4, 6, 7, 4, 7, 5}), vec(dst.indicesUV));
    ASSERT_EQ(10, dst.coordsUV.size());
    for (int u = 0; u < 8; u++)
        EXPECT_EQ(src.coordsUV[u], dst.coordsUV[u]);
    EXPECT_EQ(RVVector2f(0, 0), dst.coordsUV[9]);
    EXPECT_EQ(2, dst.getChartsCache(true).m_chartTriangles.getNumBlocs());

    ASSERT_TRUE(RVUVSeamsBasics::generateUVsFromExistingUVsAndSeams(dst, src, RVArray<int>{2}, nullptr, 1));
    EXPECT_EQ(RVArray<RVVector2f>(10, RVVector2f(0, 0)), dst.coordsUV);
    ASSERT_TRUE(RVUVSeamsBasics::generateUVsFromExistingUVsAndSeams(dst, src, RVArray<int>{2}, nullptr, 3));
    EXPECT_TRUE(dst.coordsUV.empty());

    // The destination may be the source.
    RVMesh3DUVs same = src;
    ASSERT_TRUE(RVUVSeamsBasics::generateUVsFromExistingUVsAndSeams(same, same, RVArray<int>{2}, nullptr, 2));
    EXPECT_EQ(10, same.coordsUV.size());
    // The third corner of triangle 1 is not on the cut and keeps UV 3.
    EXPECT_EQ(3, same.indicesUV[3 * 1 + 2]);
}

TEST(RVUVSeamsBasicsTest, CutMeshFromSeams) {
    RVMesh3D src;
    RVMeshFixtures::cutCylinder(src, 3);
    const std::vector<int> cut = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4, 2, 6, 7, 2, 7, 5};
    RVMesh3D dst;
    // The mode decides the positions: 0 writes none, 1 writes zeros, 2 copies the originals but
    // leaves the duplicates at zero, and 3 also gives duplicates 6 and 7 the positions of vertices
    // 0 and 3.
    struct Case {
        int mode;
        std::vector<int> copiedFrom; // -1 for a zero position
    };
    const Case cases[] = {
        {1, {-1, -1, -1, -1, -1, -1, -1, -1}},
        {2, {0, 1, 2, 3, 4, 5, -1, -1}},
        {3, {0, 1, 2, 3, 4, 5, 0, 3}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(RVUVSeamsBasics::generateCuttedMeshFromMeshAndSeams(dst, src, RVArray<int>{4}, nullptr, c.mode));
        EXPECT_EQ(cut, vec(dst.m_triangles));
        ASSERT_EQ(int(c.copiedFrom.size()), dst.m_vertices.size());
        for (size_t k = 0; k < c.copiedFrom.size(); k++)
            EXPECT_EQ(c.copiedFrom[k] < 0 ? RVVector3f(0, 0, 0) : src.m_vertices[c.copiedFrom[k]],
                      dst.m_vertices[int(k)]);
        EXPECT_FALSE(dst.m_UVs.hasUVs());
    }
    // Cutting in place changes src, so it has to come after the table, whose cases all read the
    // uncut mesh.
    ASSERT_TRUE(RVUVSeamsBasics::generateCuttedMeshFromMeshAndSeams(src, src, RVArray<int>{4}, nullptr, 3));
    EXPECT_EQ(cut, vec(src.m_triangles));
    EXPECT_EQ(8, src.m_vertices.size());
    EXPECT_FALSE(RVUVSeamsBasics::generateCuttedMeshFromMeshAndSeams(dst, src, RVArray<int>{-1}, nullptr, 3));
}

TEST(RVUVSeamsBasicsTest, LoopSelfIntersectionsLeaveTheUVsAlone) {
    RVMesh3D mesh;
    RVMeshFixtures::annulus(mesh, 4);
    const RVArray<RVVector2f> before = mesh.m_UVs.coordsUV;
    // The outer ring runs 4, 5, 6, 7, so this order takes both diagonals, which cross.
    RVArray<int> figureEight{4, 6, 5, 7};
    EXPECT_TRUE(RVUVSeamsBasics::removeUVLoopSelfIntersections(figureEight, mesh.m_UVs));
    EXPECT_EQ(before, mesh.m_UVs.coordsUV);
    EXPECT_EQ((std::vector<int>{4, 6, 5, 7}), vec(figureEight));
    RVArray<int> outOfRange{4, 6, 5, 70};
    EXPECT_FALSE(RVUVSeamsBasics::removeUVLoopSelfIntersections(outOfRange, mesh.m_UVs));
}
