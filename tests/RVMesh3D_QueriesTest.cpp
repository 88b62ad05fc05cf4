/*
 * Checks mesh lookups, walks around a vertex, triangle grouping, validity, and UV and vertex
 * clean-up on meshes small enough to work out by hand. Tests build a mesh from a fixture or by
 * direct assignment, call the query, and compare indices exactly. Corner c stands for position c %
 * 3 of triangle c / 3, and this numbering links triangles, UV indices and topology throughout.
 * Edge numbers come from the topology cache, so tests look edges up by their end vertices. Output
 * arrays are often filled or reused beforehand, which shows whether a call replaces, extends or
 * leaves them.
 */
#include "RVMesh3D.h"

#include "RVBoolArray.h"
#include "RVMesh3DOriginalMeshData.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVTestArrays.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

using RVTestArrays::blocs;
using RVTestArrays::vec;

namespace {

// Finds an edge number from its two end vertices, so that expectations need not depend on the
// order in which the cache numbers edges.
int edgeOf(const RVMesh3D& m, int a, int b) {
    return m.getTopoCache(true).findCommonEdgeFrom2Points(a, b);
}

// The other end of each listed edge, seen from v.
std::vector<int> edgeEnds(const RVMesh3D& m, const RVArray<int>& edges, int v) {
    // Turning edge numbers into neighbour vertices makes a walk readable: around vertex 4 of the 2
    // x 2 grid, the edge 1-4 becomes 1. The order and repeats of the input are kept, which the
    // closed-fan test relies on.
    std::vector<int> out;
    for (int e : edges)
        out.push_back(m.getTopoCache(true).getOtherVertex(e, v));
    return out;
}

// 2 x 2 grid: vertex i + 3j at (i, j); triangles t0 (0,1,4) t1 (0,4,3) t2 (1,2,5) t3 (1,5,4)
// t4 (3,4,7) t5 (3,7,6) t6 (4,5,8) t7 (4,8,7).
void grid2(RVMesh3D& m) {
    RVMeshFixtures::grid(m, 2, 2);
}

} // namespace

// The three vertices may come in any winding: t1 is stored as (0, 4, 3) and is also found from 4,
// 0, 3, which runs the other way round.
TEST(RVMesh3D_QueriesTest, FindTriangleFromIndices) {
    RVMesh3D m;
    grid2(m);
    struct Case {
        int a, b, c, expected;
    };
    // In 0, 4, 8 the pairs 0-4 and 4-8 are both edges, yet no triangle holds all three vertices,
    // so the answer is -1. The 8 is tried in two positions, and the negative index in all three.
    // Index 99 is past the nine vertices and must also give -1.
    const Case cases[] = {
        {0, 4, 3, 1},   {4, 0, 1, 0},   {4, 0, 3, 1},   {0, 4, 8, -1},  {0, 8, 4, -1},
        {-1, 4, 3, -1}, {0, -4, 3, -1}, {0, 4, -3, -1}, {0, 99, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
        EXPECT_EQ(c.expected, m.findTriangleFromIndices(c.a, c.b, c.c));
    }
}

// The expected result is the element that holds both arguments: two joined vertices give their
// edge, and two edges of one triangle give that face. An element paired with itself gives itself,
// and unrelated or invalid arguments give a default RVPrimitive.
TEST(RVMesh3D_QueriesTest, PrimitiveConnecting) {
    RVMesh3D m;
    grid2(m);
    const int V = RVPrimitive::VERTEX, E = RVPrimitive::EDGE, F = RVPrimitive::FACE;
    // Edge 1-4 is shared by t0 and t3, so it can be asked about from either side. Edge 4-8 belongs
    // to t6 and t7 and touches neither t0 nor edge 0-1.
    const int e01 = edgeOf(m, 0, 1), e14 = edgeOf(m, 1, 4), e48 = edgeOf(m, 4, 8), e04 = edgeOf(m, 0, 4);
    struct Case {
        const char* name;
        RVPrimitive p, q, expected;
    };
    // Edge 1-4 shows that the second triangle on an edge is searched too: with vertex 5 the answer
    // is t3 (1, 5, 4), not t0. The last row pairs face 8 with itself on a mesh whose faces end at
    // 7, so the range test must win over the equality test.
    const Case cases[] = {
        {"same face", {F, 1}, {F, 1}, {F, 1}},
        {"two faces", {F, 1}, {F, 2}, {}},
        {"face and its vertex", {F, 0}, {V, 4}, {F, 0}},
        {"vertex and its face", {V, 4}, {F, 0}, {F, 0}},
        {"face and another vertex", {F, 0}, {V, 8}, {}},
        {"face and its edge", {F, 0}, {E, e14}, {F, 0}},
        {"edge and its face", {E, e14}, {F, 3}, {F, 3}},
        {"face and another edge", {F, 0}, {E, e48}, {}},
        {"same edge", {E, e01}, {E, e01}, {E, e01}},
        {"two edges of a face", {E, e01}, {E, e14}, {F, 0}},
        {"two edges apart", {E, e01}, {E, e48}, {}},
        {"edge and its end", {E, e01}, {V, 0}, {E, e01}},
        {"edge and the opposite vertex", {E, e01}, {V, 4}, {F, 0}},
        {"opposite vertex of the second use", {V, 5}, {E, e14}, {F, 3}},
        {"edge and a far vertex", {E, e01}, {V, 8}, {}},
        {"same vertex", {V, 3}, {V, 3}, {V, 3}},
        {"joined vertices", {V, 0}, {V, 4}, {E, e04}},
        {"joined vertices reversed", {V, 4}, {V, 0}, {E, e04}},
        {"vertices without an edge", {V, 0}, {V, 8}, {}},
        {"none", {}, {V, 0}, {}},
        {"unknown type", {5, 0}, {V, 0}, {}},
        {"vertex out of range", {V, 0}, {V, 90}, {}},
        {"face out of range", {F, 8}, {F, 8}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Type and index are compared separately, so a failure shows which of them differs.
        const RVPrimitive r = m.getPrimitiveConnecting(c.p, c.q);
        EXPECT_EQ(c.expected.type, r.type);
        EXPECT_EQ(c.expected.index, r.index);
    }
}

TEST(RVMesh3D_QueriesTest, UVLookupsThroughTheTopology) {
    RVMesh3D m;
    RVMeshFixtures::splitQuad(m); // (0, 1, 2) (0, 2, 3)
    // Without UV indices there is nothing to look up: the single result is -1, and the list that
    // held a 7 comes back empty.
    EXPECT_EQ(-1, m.getFirstUVFromVertexInd(0));
    RVArray<int> out(1, 7);
    m.getUVsFromVertexInd(out, 0);
    EXPECT_TRUE(out.empty());

    m.m_UVs.coordsUV.resize(5);
    // UV indices run parallel to the triangle corners. Vertex 0 has corners 0 and 3 and so UVs 0
    // and 3, which makes the diagonal a seam at that end. Vertex 2 has corners 2 and 4, both with
    // UV 2.
    m.m_UVs.indicesUV = RVArray<int>({0, 1, 2, 3, 2, 4});
    EXPECT_EQ(0, m.getFirstUVFromVertexInd(0));
    EXPECT_EQ(4, m.getFirstUVFromVertexInd(3));
    m.getUVsFromVertexInd(out, 0);
    EXPECT_EQ(std::vector<int>({0, 3}), vec(out));
    // Both corners of vertex 2 carry UV 2, and the list names it once.
    m.getUVsFromVertexInd(out, 2);
    EXPECT_EQ(std::vector<int>({2}), vec(out));
    // Vertex 0 has two different UVs, so there is no unique one and the answer is -1. The
    // out-of-range vertex 40 gives the same value, so a caller cannot tell the two situations
    // apart.
    EXPECT_EQ(-1, m.getUVFromVertexIndIfUnique(0));
    EXPECT_EQ(2, m.getUVFromVertexIndIfUnique(2));
    EXPECT_EQ(-1, m.getUVFromVertexIndIfUnique(40));

    // UV edges: 0 (0,1), 1 (1,2), 2 (2,0), 3 (3,2), 4 (2,4), 5 (4,3).
    const int diagonal = edgeOf(m, 0, 2);
    EXPECT_EQ(2, m.getFirstEdgeUVFromEdgeInd(diagonal));
    // This call adds to the list instead of replacing it. The 3 already there stays first and is
    // not repeated, and only UV edge 2 is appended; a cleared list would have given 2 before 3.
    out = RVArray<int>({3});
    m.getEdgesUVFromEdgeInd(out, diagonal);
    EXPECT_EQ(std::vector<int>({3, 2}), vec(out));
    EXPECT_EQ(-1, m.getFirstEdgeUVFromEdgeInd(99));
}

// The map goes from a UV index to the one mesh vertex that uses it, which is possible only while
// no UV is shared between vertices.
TEST(RVMesh3D_QueriesTest, UVsToVerticesMap) {
    struct Case {
        const char* name;
        std::vector<int> indices;
        bool ok;
        std::vector<int> map;
    };
    // In the second row UV 1 is used at corner 1 (vertex 1) and at corner 3 (vertex 0), so no map
    // exists and the output is emptied. UV 4 in the first row has no corner and keeps -1. With
    // seven indices for six corners the call also fails, but the map has by then been sized to the
    // five UVs and filled with -1.
    const Case cases[] = {
        {"shared and unused", {0, 1, 2, 0, 2, 3}, true, {0, 1, 2, 3, -1}},
        {"one UV vertex on two vertices", {0, 1, 2, 1, 2, 3}, false, {}},
        {"index out of range", {0, 1, 2, 0, 2, 9}, false, {}},
        {"more UV indices than corners", {0, 1, 2, 0, 2, 3, 4}, false, {-1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D m;
        RVMeshFixtures::splitQuad(m);
        m.m_UVs.coordsUV.resize(5);
        m.m_UVs.indicesUV.assign(c.indices.begin(), c.indices.end());
        // The map starts with two fives so that leftovers from the caller would show in the
        // comparison.
        RVArray<int> map(2, 5);
        EXPECT_EQ(c.ok, m.buildUVsToVertices(map));
        EXPECT_EQ(c.map, vec(map));
    }
}

// Corner i of a walk lies between edges i and i + 1, so the edge list is one longer than the
// corner list. Around an interior vertex the fan closes, and the first edge appears again at the
// end: six corners and seven edges around vertex 4.
TEST(RVMesh3D_QueriesTest, FanAroundAnInteriorVertexIsClosed) {
    RVMesh3D m;
    grid2(m);
    RVArray<int> corners, edges;
    m.getIndicesAndEdgesTurningAroundVertex(corners, edges, 4, true);
    EXPECT_EQ(std::vector<int>({2, 11, 18, 21, 13, 4}), vec(corners));
    EXPECT_EQ(std::vector<int>({0, 1, 5, 8, 7, 3, 0}), edgeEnds(m, edges, 4));
    // The other direction still starts at corner 2, the one in t0, but leaves through the edge to
    // vertex 0 instead of the edge to vertex 1.
    m.getIndicesAndEdgesTurningAroundVertex(corners, edges, 4, false);
    EXPECT_EQ(std::vector<int>({2, 4, 13, 21, 18, 11}), vec(corners));
    EXPECT_EQ(std::vector<int>({1, 0, 3, 7, 8, 5, 1}), edgeEnds(m, edges, 4));
}

// Vertex 1 lies on the border with corners 1, 6 and 9. An open fan has to start at one of its
// border edges, here 1-2 or 1-0 depending on the direction, or part of it would be missed.
TEST(RVMesh3D_QueriesTest, FanAroundABorderVertexStartsAtAnEnd) {
    RVMesh3D m;
    grid2(m);
    RVArray<int> corners, edges;
    m.getIndicesAndEdgesTurningAroundVertex(corners, edges, 1, true);
    EXPECT_EQ(std::vector<int>({6, 9, 1}), vec(corners));
    EXPECT_EQ(std::vector<int>({2, 5, 4, 0}), edgeEnds(m, edges, 1));
    m.getIndicesAndEdgesTurningAroundVertex(corners, edges, 1, false);
    EXPECT_EQ(std::vector<int>({1, 9, 6}), vec(corners));
    EXPECT_EQ(std::vector<int>({0, 4, 5, 2}), edgeEnds(m, edges, 1));
    // Starting from a given corner, the walk goes forward only: from 9 it reaches 1 and does not
    // go back for 6. The edge array, still filled by the previous call, comes back empty.
    m._getIndicesTurningAroundVertexFromIndex(corners, edges, 9, true, false);
    EXPECT_EQ(std::vector<int>({9, 1}), vec(corners));
    EXPECT_TRUE(edges.empty());
}

// Three triangles on one edge and a fan with a reversed triangle: the walk ends instead of circling.
TEST(RVMesh3D_QueriesTest, FanWalkEndsOnBadFans) {
    // Where an edge has three triangles, the next triangle is not uniquely defined. The test
    // therefore fixes no order; it checks that a walk visits no more corners than the vertex has,
    // and that the edge list stays one longer.
    RVMesh3D m;
    RVMeshFixtures::threeTrianglesOnEdge(m);
    RVArray<int> corners, edges;
    for (int v = 0; v < m.getNumVertices(); v++)
        for (int d = 0; d < 2; d++) {
            m.getIndicesAndEdgesTurningAroundVertex(corners, edges, v, d == 1);
            EXPECT_LE(corners.size(), m.getTrianglesAdjacentToVertices().getNumIndices(v));
            EXPECT_EQ(corners.size() + 1, edges.size());
        }
    RVMesh3D reversed;
    grid2(reversed);
    // Swapping two corners turns t3 against its neighbours, so the walk cannot rely on a
    // consistent winding.
    std::swap(reversed.m_triangles[10], reversed.m_triangles[11]); // t3 becomes (1, 4, 5)
    // The triangles were edited directly, so caches built from the old order have to be dropped
    // before the next query.
    reversed.clearAllCaches();
    reversed.getIndicesAndEdgesTurningAroundVertex(corners, edges, 4, true);
    // The number of corners reached is left open here; what must hold is that the walk never
    // leaves vertex 4.
    for (int c : corners)
        EXPECT_EQ(4, reversed.m_triangles[c]);
    // Vertex 77 does not exist. The corners left by the previous walk must be cleared and not
    // returned as its result.
    m.getIndicesAndEdgesTurningAroundVertex(corners, edges, 77, true);
    EXPECT_TRUE(corners.empty());
}

// Triangles are joined through shared edges, and the second output gives the group number of each
// triangle. A null edge mask blocks nothing.
TEST(RVMesh3D_QueriesTest, GroupConnectedTriangles) {
    RVMesh3D m;
    RVMeshFixtures::twoPieces(m);
    RVArrayByBlocs<int> groups;
    RVArray<int> groupOf;
    m.groupConnectedTriangles(groups, groupOf, nullptr);
    EXPECT_EQ(std::vector<std::vector<int>>({{0, 1}, {2, 3}}), blocs(groups));
    EXPECT_EQ(std::vector<int>({0, 0, 1, 1}), vec(groupOf));
    // The mask is indexed by edge number and so needs one entry per edge. Blocking edge 0-2 cuts
    // the first piece into two groups and leaves the second piece whole.
    RVBoolArray blocked(m.getTopoCache(true).getNumEdges(), false);
    blocked.set(edgeOf(m, 0, 2));
    m.groupConnectedTriangles(groups, groupOf, &blocked);
    EXPECT_EQ(std::vector<std::vector<int>>({{0}, {1}, {2, 3}}), blocs(groups));
}

TEST(RVMesh3D_QueriesTest, GroupSelectedTriangles) {
    RVMesh3D m;
    grid2(m);
    struct Case {
        const char* name;
        std::vector<int> selected;
        std::vector<std::vector<int>> blockedPairs;
        std::vector<std::vector<int>> groups;
    };
    // Triangles 0 and 6 meet only at vertex 4, so they stay apart until t3, which shares edge 1-4
    // with one and 4-5 with the other, is selected too. The selections are listed out of order,
    // while groups are expected by their lowest triangle with members ascending.
    const Case cases[] = {
        {"vertex contact only", {0, 6, 7}, {}, {{0}, {6, 7}}},
        {"across an edge", {7, 1, 0}, {}, {{0, 1}, {7}}},
        {"blocked edge", {1, 0, 7}, {{0, 4}}, {{0}, {1}, {7}}},
        {"through a chain", {6, 0, 3}, {}, {{0, 3, 6}}},
        {"nothing", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVBoolArray selected(8, false), blocked(m.getTopoCache(true).getNumEdges(), false);
        for (int t : c.selected)
            selected.set(t);
        for (const std::vector<int>& p : c.blockedPairs)
            blocked.set(edgeOf(m, p[0], p[1]));
        RVArrayByBlocs<int> groups;
        m.groupConnectedTriangles2(groups, selected, &blocked);
        EXPECT_EQ(c.groups, blocs(groups));
    }
    // A selected index past the triangles leaves the groups as they were.
    RVBoolArray selected(10, false);
    selected.set(0);
    selected.set(9);
    RVArrayByBlocs<int> groups;
    groups.m_offsets = RVArray<int>({0, 1});
    groups.m_data = RVArray<int>({5});
    m.groupConnectedTriangles2(groups, selected, nullptr);
    EXPECT_EQ(std::vector<std::vector<int>>({{5}}), blocs(groups));
}

// The label sweep taken literally, repeated until stable, against the one-pass grouping.
TEST(RVMesh3D_QueriesTest, GroupSelectedTrianglesAgreesWithTheLabelSweep) {
    RVMesh3D m;
    RVMeshFixtures::grid(m, 7, 6, false);
    const RVMesh3DTopoCache& topo = m.getTopoCache(true);
    // A constant seed makes the random selections repeatable with a given C library.
    std::srand(7);
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        const int nt = m.getNumTriangles();
        // About two thirds of the triangles get selected and about one fifth of the edges blocked,
        // which gives a mixture of groups.
        RVBoolArray selected(nt, false), blocked(topo.getNumEdges(), false);
        for (int t = 0; t < nt; t++)
            if (std::rand() % 3 != 0)
                selected.set(t);
        for (int e = 0; e < topo.getNumEdges(); e++)
            if (std::rand() % 5 == 0)
                blocked.set(e);
        // Each selected triangle starts with its own label, numbered in ascending order;
        // unselected ones keep -1.
        std::vector<int> label(nt, -1);
        int rank = 0;
        for (int t = 0; t < nt; t++)
            if (selected.get(t))
                label[t] = rank++;
        // A triangle takes any smaller label found across an unblocked edge. Labels only decrease
        // and stay at or above 0, so the loop ends, and each group is left with the label of its
        // lowest triangle.
        for (bool changed = true; changed;) {
            changed = false;
            for (int d = 0; d < nt; d++) {
                if (!selected.get(d))
                    continue;
                for (int k = 0; k < 3; k++) {
                    const int e = topo.m_cornerEdges[3 * d + k];
                    if (blocked.get(e))
                        continue;
                    int s, en;
                    // The range s to en lists the corners that use this edge, so an edge with any
                    // number of triangles is handled. The triangle itself is among them, which is
                    // harmless because its label is not smaller than itself.
                    topo.m_edgeCorners.getStartEndInd(s, en, e);
                    for (int u = s; u < en; u++) {
                        const int f = topo.m_edgeCorners.m_data[u] / 3;
                        if (selected.get(f) && label[f] < label[d]) {
                            label[d] = label[f];
                            changed = true;
                        }
                    }
                }
            }
        }
        std::vector<std::vector<int>> expected;
        for (int t = 0; t < nt; t++) {
            if (!selected.get(t) || label[t] == -1)
                continue;
            // Collecting from the lowest triangle upwards gives the order expected from the mesh.
            // Members already taken are set to -1 so that the outer loop does not open the same
            // group again.
            std::vector<int> g(1, t);
            for (int u = t + 1; u < nt; u++)
                if (selected.get(u) && label[u] == label[t]) {
                    g.push_back(u);
                    label[u] = -1;
                }
            expected.push_back(g);
        }
        RVArrayByBlocs<int> groups;
        m.groupConnectedTriangles2(groups, selected, &blocked);
        EXPECT_EQ(expected, blocs(groups));
    }
}

TEST(RVMesh3D_QueriesTest, GeomAndTopoValidity) {
    struct Case {
        const char* name;
        // The edits are lambdas without captures, which convert to plain function pointers and can
        // sit in the table.
        void (*edit)(RVMesh3D&);
        bool valid;
    };
    // Each edit breaks one rule on a fresh quad with vertices 0 to 3. Copying corner 3 into corner
    // 5 turns (0, 2, 3) into (0, 2, 0), a triangle that uses a vertex twice.
    const Case cases[] = {
        {"grid", [](RVMesh3D&) {}, true},
        {"size not a multiple of 3", [](RVMesh3D& m) { m.m_triangles.push_back(0); }, false},
        {"index out of range", [](RVMesh3D& m) { m.m_triangles[4] = 9; }, false},
        {"negative index", [](RVMesh3D& m) { m.m_triangles[4] = -1; }, false},
        {"repeated vertex", [](RVMesh3D& m) { m.m_triangles[5] = m.m_triangles[3]; }, false},
        // The second half of the quad is gone: its diagonal is used once.
        {"diagonal used once", [](RVMesh3D& m) { m.m_triangles.resize(3); }, false},
        {"no flags",
         [](RVMesh3D& m) {
             // The same cut as in the previous row. With the triangulation flags cleared, nothing
             // marks the diagonal as an inner edge any more, so being used once is acceptable.
             m.m_triangles.resize(3);
             m.m_originalMeshData->m_triangulationFlags.clearArray();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D m;
        RVMeshFixtures::splitQuad(m);
        c.edit(m);
        EXPECT_EQ(c.valid, m.checkGeomAndTopoValidity());
    }
}

// Starts with one UV per corner and no UV indices. Merging compares corners of the same vertex
// only, then builds the indices and compacts the coordinates.
TEST(RVMesh3D_QueriesTest, MergeUVsWithinEachVertex) {
    RVMesh3D m;
    RVMeshFixtures::splitQuad(m); // corners: vertex 0 {0, 3}, 1 {1}, 2 {2, 4}, 3 {5}
    // Corner 3 lies within 1e-5 (squared) of corner 0; corner 4 is 0.01 away from corner 2; corner 5 sits
    // on corner 0's UV but at another vertex.
    m.m_UVs.coordsUV = RVArray<RVVector2f>({RVVector2f(0, 0), RVVector2f(1, 0), RVVector2f(1, 1), RVVector2f(0.001f, 0),
                                            RVVector2f(1, 1.01f), RVVector2f(0, 0)});
    m.mergeUVs();
    // Corner 3 is 0.001 from corner 0, 1e-6 squared, and joins it. Corner 4 is 0.01 from corner 2,
    // 1e-4 squared, and stays separate. With one entry gone, corners 4 and 5 move down to 3 and 4.
    EXPECT_EQ(std::vector<int>({0, 1, 2, 0, 3, 4}), vec(m.m_UVs.indicesUV));
    ASSERT_EQ(5, m.m_UVs.coordsUV.size());
    EXPECT_EQ(1.01f, m.m_UVs.coordsUV[3].y);
    EXPECT_EQ(0.f, m.m_UVs.coordsUV[4].x);
}

TEST(RVMesh3D_QueriesTest, MergeUVsComparesWithTheRepresentative) {
    RVMesh3D m;
    grid2(m); // vertex 1 has corners 1, 6, 9
    const int n = m.m_triangles.size();
    m.m_UVs.coordsUV.resize(n);
    for (int c = 0; c < n; c++)
        m.m_UVs.coordsUV[c] = RVVector2f(float(c), 5);
    // Neighbouring values differ by 0.003, or 9e-6 squared, which is under 1e-5. Corner 9 is 0.006
    // from corner 1, or 3.6e-5, and stays apart: it is compared with the kept UV of corner 1, not
    // with the merged corner 6, so merges cannot creep along a chain.
    m.m_UVs.coordsUV[1] = RVVector2f(0.5f, 0);
    m.m_UVs.coordsUV[6] = RVVector2f(0.503f, 0);
    m.m_UVs.coordsUV[9] = RVVector2f(0.506f, 0);
    // Vertex 4 has corners 2 and 4: equal NaN coordinates are no distance below the bound.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    m.m_UVs.coordsUV[2] = m.m_UVs.coordsUV[4] = RVVector2f(nan, 0);
    m.mergeUVs();
    // Only corner 6 is merged away, so indices after it drop by one: corner 7 gets 6 and corner 9
    // gets 8, while corners 2 and 4 keep their numbers.
    EXPECT_EQ(n - 1, m.m_UVs.coordsUV.size());
    EXPECT_EQ(1, m.m_UVs.indicesUV[1]);
    EXPECT_EQ(1, m.m_UVs.indicesUV[6]);
    EXPECT_EQ(8, m.m_UVs.indicesUV[9]);
    EXPECT_EQ(6, m.m_UVs.indicesUV[7]);
    EXPECT_EQ(2, m.m_UVs.indicesUV[2]);
    EXPECT_EQ(4, m.m_UVs.indicesUV[4]);
}

TEST(RVMesh3D_QueriesTest, MergeUVsLeavesOtherLayouts) {
    struct Case {
        const char* name;
        int numCoords;
        std::vector<int> indices;
        int expectedCoords;
        std::vector<int> expectedIndices;
    };
    // The quad has six corners. Five coordinates, or six with only three indices, do not fit it,
    // and the UVs are dropped entirely. Four coordinates with six indices are already an indexed
    // layout and stay untouched.
    const Case cases[] = {
        {"coordinates not one per corner", 5, {}, 0, {}},
        {"indices already there", 4, {0, 1, 2, 0, 2, 3}, 4, {0, 1, 2, 0, 2, 3}},
        {"indices of another size", 6, {0, 1, 2}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D m;
        RVMeshFixtures::splitQuad(m);
        m.m_UVs.coordsUV.resize(c.numCoords);
        m.m_UVs.indicesUV.assign(c.indices.begin(), c.indices.end());
        m.mergeUVs();
        EXPECT_EQ(c.expectedCoords, m.m_UVs.coordsUV.size());
        EXPECT_EQ(c.expectedIndices, vec(m.m_UVs.indicesUV));
    }
    RVMesh3D bad;
    RVMeshFixtures::splitQuad(bad);
    // Vertex 40 does not exist, so corners cannot be grouped by vertex. The UVs are then kept
    // unmerged, with one index per corner.
    bad.m_triangles[1] = 40;
    bad.m_UVs.coordsUV.resize(6);
    bad.mergeUVs();
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 4, 5}), vec(bad.m_UVs.indicesUV));
}

TEST(RVMesh3D_QueriesTest, RemoveUnusedVertices) {
    RVMesh3D m;
    m.m_vertices =
        RVArray<RVVector3f>({RVVector3f(0, 0, 0), RVVector3f(1, 0, 0), RVVector3f(2, 0, 0), RVVector3f(3, 0, 0)});
    // Vertex 1 is used by no triangle. The -1 corner refers to no vertex; it must neither count as
    // a use nor be renumbered.
    m.m_triangles = RVArray<int>({0, 2, 3, 3, -1, 0});
    RVArray<int> map;
    m.removeUnusedVertices(&map);
    // The map goes from old to new indices: 2 becomes 1, 3 becomes 2, and the removed vertex gets
    // -1.
    EXPECT_EQ(std::vector<int>({0, -1, 1, 2}), vec(map));
    EXPECT_EQ(std::vector<int>({0, 1, 2, 2, -1, 0}), vec(m.m_triangles));
    ASSERT_EQ(3, m.getNumVertices());
    EXPECT_EQ(2.f, m.m_vertices[1].x);
    EXPECT_EQ(3.f, m.m_vertices[2].x);
    // A second call finds nothing to remove, and the map is optional.
    m.removeUnusedVertices(nullptr);
    EXPECT_EQ(3, m.getNumVertices());
}

TEST(RVMesh3D_QueriesTest, MergeEqualVerticesMovesCornersToTheLowestIndex) {
    RVMesh3D m;
    m.m_vertices = RVArray<RVVector3f>(
        {RVVector3f(1, 0, 0), RVVector3f(0, 0, 0), RVVector3f(1, 0, 0), RVVector3f(0, 0, 0), RVVector3f(0, 0, 1e-7f)});
    // Vertices 0 and 2 coincide, as do 1 and 3. Vertex 4 is 1e-7 away from vertex 1 and must not
    // be merged with it.
    m.m_triangles = RVArray<int>({0, 1, 4, 2, 3, 4});
    // Building the cache first gives the final check its meaning: the merge has to invalidate a
    // cache that existed.
    m.buildTopoCache();
    m.mergeEqualVertices();
    EXPECT_EQ(std::vector<int>({0, 1, 4, 0, 1, 4}), vec(m.m_triangles));
    // Only the corners are redirected. Vertices 2 and 3 stay in the array without users, so vertex
    // indices held elsewhere keep their meaning.
    EXPECT_EQ(5, m.getNumVertices());
    EXPECT_FALSE(m.m_topoCache.isValid());
}
