/*
 * Checks how vertex pairs of a mirrored mesh are completed by walking over its polygons. The tests
 * load an algorithm through fill(), then either run buildTopoSymmetry() for the whole walk or
 * buildTopologyCache() for the edge and corner tables alone. In the pair lists entry v holds the
 * mirror of vertex v, its own index when it lies on the mirror plane, or -1 when it has none.
 * Corners are numbered four to a face, so corner c belongs to face c / 4.
 */
#include "tools/OltTests/KSymmetryAlgo.h"

#include "fixtures/RVTestArrays.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using RVTestArrays::vec;

// Fills an algorithm with a vertex count, polygons (four slots each) and geometric pairs.
void fill(KSymmetryAlgo& algo, int numVertices, const std::vector<int>& faces, const std::vector<int>& pairs) {
    // All vertices get the same default position, so the expected results rest on the polygons and
    // the given pairs alone.
    algo.m_vertices.reinit(numVertices, RVVector3f());
    algo.m_faces = RVArray<int>{RVArray<int>::Base(faces)};
    algo.m_symPointsInd = RVArray<int>{RVArray<int>::Base(pairs)};
    algo.m_pointInUpRegion.reinit(numVertices, false);
}

// Four quads in a row: vertices 2i (bottom) and 2i + 1 (top) of column i; quads i and 3 - i mirror.
const std::vector<int> s_strip = {0, 2, 3, 1, 2, 4, 5, 3, 4, 6, 7, 5, 6, 8, 9, 7};

} // namespace

TEST(KSymmetryAlgoTest, EdgesOfOneQuadAreNumberedBySmallerVertex) {
    KSymmetryAlgo algo;
    fill(algo, 4, {0, 1, 2, 3}, {-1, -1, -1, -1});
    algo.buildTopologyCache();
    EXPECT_EQ(4, algo.m_numEdges);
    // Edge e has two directions: 2e runs from the smaller vertex to the larger, 2e + 1 runs back.
    // The last corner goes from 3 to 0 against edge 1, which gives 3.
    EXPECT_EQ(std::vector<int>({0, 4, 6, 3}), vec(algo.m_cornerToOrientedEdge));
    EXPECT_EQ(std::vector<int>({0, 1, 0, 3, 1, 2, 2, 3}), vec(algo.m_edges.m_data));
    // Offsets are kept per smaller vertex and count entries of the vertex data, two per edge.
    // Vertex 0 owns entries 0 to 3, the edges to 1 and 3, while vertex 3 is the smaller end of no
    // edge and has an empty range.
    EXPECT_EQ(std::vector<int>({0, 4, 6, 8, 8}), vec(algo.m_edges.m_offsets));
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 4}), vec(algo.m_vertexToCorners.m_offsets));
    EXPECT_EQ(std::vector<int>({0, 3, 1, 2}), vec(algo.m_edgeToCorners.m_data));
    EXPECT_EQ(2, algo.getOrientedEdge(0, 3));
    EXPECT_EQ(3, algo.getOrientedEdge(3, 0));
    // 0 and 2 are opposite corners of the quad, and a diagonal is not an edge.
    EXPECT_EQ(-1, algo.getOrientedEdge(0, 2));
}

// Edge 8-9 is stored under vertex 8, the last vertex with a range that is not empty, so this
// covers the end of the table.
TEST(KSymmetryAlgoTest, EdgeBetweenTheTwoHighestVerticesIsFound) {
    KSymmetryAlgo algo;
    fill(algo, 10, s_strip, std::vector<int>(10, -1));
    algo.buildTopologyCache();
    const int o = algo.getOrientedEdge(8, 9);
    ASSERT_GE(o, 0);
    EXPECT_EQ(0, o % 2);
    EXPECT_EQ(o + 1, algo.getOrientedEdge(9, 8));
    EXPECT_EQ(8, algo.m_edges.m_data[o]);
    EXPECT_EQ(9, algo.m_edges.m_data[o + 1]);
}

TEST(KSymmetryAlgoTest, WalkCompletesPairs) {
    struct Case {
        const char* name;
        std::vector<int> faces, pairs, expected;
    };
    // In the strip column i mirrors column 4 - i. In the second case edge 2-3 maps onto 6-7, so
    // the outer quads 0 and 3 face each other and yield 0 with 8 and 1 with 9. In the last case 9
    // is already its own mirror and stays so: 1 is left at -1, while 0 and 8 are still paired.
    const Case cases[] = {
        {"complete pairing stays", s_strip, {8, 9, 6, 7, 4, 5, 2, 3, 0, 1}, {8, 9, 6, 7, 4, 5, 2, 3, 0, 1}},
        {"end column paired through the quads",
         s_strip,
         {-1, -1, 6, 7, 4, 5, 2, 3, -1, -1},
         {8, 9, 6, 7, 4, 5, 2, 3, 0, 1}},
        {"a triangle facing a quad pairs nothing",
         {0, 2, 3, -1, 2, 4, 5, 3, 4, 6, 7, 5, 6, 8, 9, 7},
         {-1, -1, 6, 7, 4, 5, 2, 3, -1, -1},
         {-1, -1, 6, 7, 4, 5, 2, 3, -1, -1}},
        {"a conflicting walk gives back the geometric pairs",
         s_strip,
         {-1, -1, 6, 7, 4, 5, 2, 3, -1, 9},
         {8, -1, 6, 7, 4, 5, 2, 3, 0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KSymmetryAlgo algo;
        fill(algo, 10, c.faces, c.pairs);
        EXPECT_TRUE(algo.buildTopoSymmetry());
        EXPECT_EQ(c.expected, vec(algo.m_topoSymPointsInd));
        // The walk writes to its own list and has to leave the geometric pairs as they were given.
        EXPECT_EQ(std::vector<int>(c.pairs), vec(algo.m_symPointsInd));
        EXPECT_EQ(10, algo.m_pointInUpRegion.size());
    }
}

TEST(KSymmetryAlgoTest, WalkAcrossTrianglesPairsTheApexes) {
    //   0 - 2 - 4 - 6
    //    \ / \ / \ /
    //     1 - 3 - 5
    // Mirror x: 0 <-> 6, 2 <-> 4, 1 <-> 5, 3 on the plane; 0 and 6 are unpaired.
    const std::vector<int> faces = {0, 1, 2, -1, 1, 3, 2, -1, 2, 3, 4, -1, 3, 5, 4, -1, 4, 5, 6, -1};
    KSymmetryAlgo algo;
    // Edge 1-2 maps onto 5-4, and the triangles on the outer sides of these edges have one corner
    // left each, 0 and 6.
    fill(algo, 7, faces, {-1, 5, 4, 3, 2, 1, -1});
    algo.buildTopoSymmetry();
    EXPECT_EQ(std::vector<int>({6, 5, 4, 3, 2, 1, 0}), vec(algo.m_topoSymPointsInd));
}

TEST(KSymmetryAlgoTest, WalkCascadesFromColumnToColumn) {
    // Six quads; only the three middle columns are paired, the walk reaches both ends.
    std::vector<int> faces;
    for (int i = 0; i < 6; i++)
        faces.insert(faces.end(), {2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
    KSymmetryAlgo algo;
    // Column 3, vertices 6 and 7, is its own mirror. Columns 1 and 5 must be paired first, because
    // only their new pairs let the walk go on to columns 0 and 6.
    fill(algo, 14, faces, {-1, -1, -1, -1, 8, 9, 6, 7, 4, 5, -1, -1, -1, -1});
    algo.buildTopoSymmetry();
    EXPECT_EQ(std::vector<int>({12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1}), vec(algo.m_topoSymPointsInd));
}

TEST(KSymmetryAlgoTest, MirrorFaceCornerTellsTheDirection) {
    struct Case {
        const char* name;
        std::vector<int> faces;
        int expected;
    };
    // Corner 0 is vertex 0, whose mirror 3 is the first corner of face 1, hence 4. Bit 30 is added
    // when the mirror face lists its corners in the same direction: 0, 1, 2 maps to 3, 4, 5, so a
    // face stored as 3, 4, 5 sets it and one stored as 3, 5, 4 does not.
    const Case cases[] = {
        {"mirror numbered the other way", {0, 1, 2, -1, 3, 5, 4, -1}, 4},
        {"mirror numbered the same way", {0, 1, 2, -1, 3, 4, 5, -1}, 4 | (1 << 30)},
        {"quad mirror the other way", {0, 1, 2, 6, 3, 7, 5, 4}, 4},
        {"quad mirror the same way", {0, 1, 2, 6, 3, 4, 5, 7}, 4 | (1 << 30)},
        {"a quad never mirrors a triangle", {0, 1, 2, -1, 3, 4, 5, 7}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KSymmetryAlgo algo;
        fill(algo, 8, c.faces, {3, 4, 5, 0, 1, 2, 7, 6});
        // The finished pairs are put in directly, so the lookup is tested without running the
        // walk.
        algo.m_topoSymPointsInd = algo.m_symPointsInd;
        algo.buildTopologyCache();
        EXPECT_EQ(c.expected, algo.getSymFaceCorner(0));
        EXPECT_EQ(c.expected < 0 ? -1 : 1, algo.getSymFace(0));
    }
}

TEST(KSymmetryAlgoTest, SecondBuildKeepsTheFirstResult) {
    KSymmetryAlgo algo;
    fill(algo, 10, s_strip, {-1, -1, 6, 7, 4, 5, 2, 3, -1, -1});
    algo.buildTopoSymmetry();
    // With the geometric pairs wiped, a second walk could not find these results again, so equal
    // output shows that the first was kept. Only clear() drops it, and the edge count then goes
    // back to -1, not 0.
    algo.m_symPointsInd.reinit(10, -1);
    algo.buildTopoSymmetry();
    EXPECT_EQ(std::vector<int>({8, 9, 6, 7, 4, 5, 2, 3, 0, 1}), vec(algo.m_topoSymPointsInd));
    algo.clear();
    EXPECT_TRUE(algo.m_topoSymPointsInd.empty());
    EXPECT_EQ(-1, algo.m_numEdges);
}

TEST(KSymmetryAlgoTest, InputsThatDoNotFitTheVerticesAreRefused) {
    struct Case {
        const char* name;
        std::vector<int> faces, pairs;
    };
    // Each case breaks one rule for a mesh of four vertices. The index -3 is refused although -1
    // is accepted as the mark of a triangle's unused fourth slot.
    const Case cases[] = {
        {"polygon index beyond the vertices", {0, 1, 9, -1}, {1, 0, 2, 3}},
        {"negative polygon index", {0, -3, 2, -1}, {1, 0, 2, 3}},
        {"polygon repeating a vertex", {0, 1, 1, 2}, {1, 0, 2, 3}},
        {"pair beyond the vertices", {0, 1, 2, 3}, {1, 0, 2, 11}},
        {"fewer pairs than vertices", {0, 1, 2, 3}, {1, 0, 2}},
        {"polygon list not in fours", {0, 1, 2}, {1, 0, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KSymmetryAlgo algo;
        fill(algo, 4, c.faces, c.pairs);
        EXPECT_FALSE(algo.buildTopoSymmetry());
        EXPECT_TRUE(algo.m_topoSymPointsInd.empty());
    }
}
