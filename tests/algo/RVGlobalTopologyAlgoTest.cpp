/*
 * Checks the walk that compares triangle windings across shared edges, reports the triangles to
 * reverse and lists the edges where no consistent choice exists. The meshes cover closed, open,
 * disconnected, grouped and one-sided surfaces, with both the conflict-list form and the yes/no
 * form of checkOrientability(). Further tests cover the reversal of triangles together with their
 * UV corners, its undoing, and input outside the valid range. The linked cycles of
 * RVUABGroupingCycles are tested here too.
 */
#include "algo/RVGlobalTopologyAlgo.h"

#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"
#include "algo/RVUABGroupingCycles.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVTestArrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using RVTestArrays::vec;

namespace {

// Returns the indices in ascending order, whereas the reversed list comes in walk order, so
// expected lists must be sorted before they are compared with this.
std::vector<int> setBits(const RVBoolArray& b) {
    std::vector<int> out;
    for (int i = 0; i < b.size(); i++)
        if (b.get(i))
            out.push_back(i);
    return out;
}

// Reverses the winding by exchanging the last two corners while the first stays. It writes to the
// triangle array only and drops no cached topology, so call it before the topology is asked for.
void flip(RVMesh3D& mesh, int t) {
    std::swap(mesh.m_triangles[3 * t + 1], mesh.m_triangles[3 * t + 2]);
}

} // namespace

TEST(RVGlobalTopologyAlgoTest, ChecksOrientationPieceByPiece) {
    struct Case {
        const char* name;
        void (*make)(RVMesh3D&);
        std::vector<int> groups;
        std::vector<int> reversed; // in the order reached
    };
    const Case cases[] = {
        {"closed cube", RVMeshFixtures::cube, {}, {}},
        {"closed sphere", [](RVMesh3D& m) { RVMeshFixtures::sphere(m, 6, 4); }, {}, {}},
        {"pieces wound in opposite senses",
         [](RVMesh3D& m) {
             // Both flipped triangles agree with each other, and none is expected in the reversed
             // list: winding is compared within a connected piece, not between pieces.
             RVMeshFixtures::twoPieces(m);
             flip(m, 2);
             flip(m, 3);
         },
         {},
         {}},
        {"one triangle wound the other way",
         [](RVMesh3D& m) {
             RVMeshFixtures::grid(m, 3, 2, false);
             flip(m, 7);
         },
         {},
         {7}},
        {"polygroups of opposite winding",
         [](RVMesh3D& m) {
             // The two groups separate the flipped pair from the other pair. The walk does not
             // compare windings across a group border, so nothing is reported.
             RVMeshFixtures::grid(m, 2, 1, false);
             flip(m, 2);
             flip(m, 3);
         },
         {0, 0, 1, 1},
         {}},
        {"opposite winding in one group",
         [](RVMesh3D& m) {
             // The same mesh and flips as in the case before, but without groups: the walk now
             // passes from one pair to the other and reports both flipped triangles, meeting 3
             // before 2.
             RVMeshFixtures::grid(m, 2, 1, false);
             flip(m, 2);
             flip(m, 3);
         },
         {},
         {3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.make(mesh);
        // The conflict list starts with stale entries, so finding it empty afterwards shows that
        // the call resets its output.
        RVArray<int> groups, conflicts(2, 9), reversedList;
        groups.assign(c.groups.begin(), c.groups.end());
        RVBoolArray reversed;
        RVGlobalTopologyAlgo::checkOrientability(conflicts, reversed, reversedList, mesh,
                                                 c.groups.empty() ? nullptr : &groups, false, -1);
        EXPECT_TRUE(conflicts.empty());
        EXPECT_EQ(c.reversed, vec(reversedList));
        std::vector<int> sorted = c.reversed;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, setBits(reversed));
        EXPECT_EQ(mesh.getNumTriangles(), reversed.size());

        // Starts at the opposite of the expected answer, so a call that failed to write it would
        // be noticed.
        bool orientable = false;
        // This form takes no groups. It still answers true for the meshes with flipped triangles,
        // since reversing some triangles makes them consistent.
        RVGlobalTopologyAlgo::checkOrientability(orientable, reversed, reversedList, mesh, false, -1);
        EXPECT_TRUE(orientable);
    }
}

TEST(RVGlobalTopologyAlgoTest, MoebiusStripHasConflicts) {
    RVMesh3D mesh;
    RVMeshFixtures::moebius(mesh, 8);
    RVArray<int> conflicts, reversedList;
    RVBoolArray reversed;
    RVGlobalTopologyAlgo::checkOrientability(conflicts, reversed, reversedList, mesh, nullptr, false, -1);
    ASSERT_FALSE(conflicts.empty());
    // Every conflict lies on an inner edge of the strip.
    for (int e : conflicts)
        EXPECT_EQ(2, mesh.getTrianglesAdjacentToEdges().getNumIndices(e));

    bool orientable = true;
    RVGlobalTopologyAlgo::checkOrientability(orientable, reversed, reversedList, mesh, false, -1);
    EXPECT_FALSE(orientable);
    // When the answer is no, the yes/no form hands back empty outputs, although the same arrays
    // were passed to the call before.
    EXPECT_EQ(0, reversed.size());
    EXPECT_TRUE(reversedList.empty());
}

// The second half of a split quad lost its shared diagonal vertex; the walk still crosses the
// diagonal through the partner link and reaches the triangle beyond.
TEST(RVGlobalTopologyAlgoTest, WalkCrossesALostDiagonalThroughItsPartner) {
    for (bool withPairs : {true, false}) {
        SCOPED_TRACE(withPairs ? "with pairs" : "without pairs");
        RVMesh3D mesh;
        RVMeshFixtures::buildFromPolygons(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 1, 0}, {1, 2, 0}},
                                          {{0, 1, 2, 3}, {4, 3, 5, -1}});
        // Corner 4 is the middle corner of the second triangle. Moving it from vertex 2 to vertex
        // 4, at the same position, leaves the quad's halves with edges (0, 2) and (0, 4), which no
        // longer match by index.
        mesh.m_triangles[4] = 4;
        RVMesh3DOriginalMeshData& orig = *mesh.m_originalMeshData;
        // Gives both arrays one entry for each of the nine corners, the last triangle having no
        // partner.
        orig.m_triangulationPairs.resize(9, -1);
        orig.m_triangulationFlags.resize(9, false);
        if (!withPairs)
            orig.m_triangulationPairs.clear();
        RVArray<int> conflicts, reversedList;
        RVBoolArray reversed;
        // The last argument starts the walk at triangle 0. With the pairs it gets through the
        // second triangle to triangle 2, which runs along edge (4, 3) in the same direction and so
        // must be reversed. Without them it ends at triangle 0 and reports nothing.
        RVGlobalTopologyAlgo::checkOrientability(conflicts, reversed, reversedList, mesh, nullptr, false, 0);
        EXPECT_TRUE(conflicts.empty());
        EXPECT_EQ(withPairs ? std::vector<int>({2}) : std::vector<int>(), vec(reversedList));
    }
}

TEST(RVGlobalTopologyAlgoTest, EmptyMeshIsOrientable) {
    RVMesh3D mesh;
    RVArray<int> conflicts(1, 1), reversedList(1, 1);
    RVBoolArray reversed(4, true);
    RVGlobalTopologyAlgo::checkOrientability(conflicts, reversed, reversedList, mesh, nullptr, false, -1);
    EXPECT_TRUE(conflicts.empty());
    EXPECT_TRUE(reversedList.empty());
    EXPECT_EQ(0, reversed.size());
    bool orientable = false;
    RVGlobalTopologyAlgo::checkOrientability(orientable, reversed, reversedList, mesh, false, -1);
    EXPECT_TRUE(orientable);
}

TEST(RVGlobalTopologyAlgoTest, ReversalKeepsDiagonalsAndUndoes) {
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    mesh.m_UVs.coordsUV.assign(6, RVVector2f(0, 0));
    // Each corner gets a UV of its own, so the UV indices show exactly which corners changed
    // places.
    mesh.m_UVs.indicesUV.assignArithmeticalSuite(6, 0, 1);
    RVArray<int> both;
    both.push_back(0);
    both.push_back(1);
    // Builds the topology first; otherwise the later check that the cache is invalid would prove
    // nothing.
    mesh.getEdges();
    RVGlobalTopologyAlgo::reverseTriangles(mesh, both);
    // The first triangle exchanges its corners 0 and 2, the second its corners 0 and 1. The pair
    // differs per triangle so that the diagonal stays on the same corner edges, which exchanging a
    // fixed pair would not ensure.
    EXPECT_EQ(std::vector<int>({2, 1, 0, 2, 0, 3}), vec(mesh.m_triangles));
    EXPECT_EQ(std::vector<int>({2, 1, 0, 4, 3, 5}), vec(mesh.m_UVs.indicesUV));
    EXPECT_FALSE(mesh.m_topoCache.isValid());
    // Corners 2 and 3 still run along the diagonal (0, 2).
    const RVArray<int>& cornerEdges = mesh.getTrianglesAsEdges();
    EXPECT_EQ(cornerEdges[2], cornerEdges[3]);
    RVGlobalTopologyAlgo::unreverseTriangles(mesh, both);
    EXPECT_EQ(std::vector<int>({0, 1, 2, 0, 2, 3}), vec(mesh.m_triangles));
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 4, 5}), vec(mesh.m_UVs.indicesUV));
}

TEST(RVGlobalTopologyAlgoTest, ObjectFormSettersAndClearing) {
    RVMesh3D mesh;
    RVGlobalTopologyAlgo algo;
    EXPECT_EQ(nullptr, algo.m_mesh);
    EXPECT_EQ(&mesh, algo.setMesh(&mesh).m_mesh);
    algo.m_outputFlag = true;
    algo.clear();
    EXPECT_EQ(nullptr, algo.m_mesh);
    EXPECT_FALSE(algo.m_outputFlag);
}

TEST(RVUABGroupingCyclesTest, MergesAssignsAndExtracts) {
    RVUABGroupingCycles cycles;
    // Each element points to itself, which makes five cycles of one element.
    cycles.m_next.assignArithmeticalSuite(5, 0, 1);
    RVArray<int> ids;
    ids.assignArithmeticalSuite(5, 0, 1);
    cycles.mergeCycles(0, 3);
    // Merging exchanges the two successors: 0 -> 3 -> 0 becomes 0 -> 4 -> 3 -> 0, which is the
    // order extracted below.
    cycles.mergeCycles(0, 4);
    cycles.assignIdToCycle(4, ids, 9);
    EXPECT_EQ(std::vector<int>({9, 1, 2, 9, 9}), vec(ids));
    RVArray<int> out;
    cycles.extractCycleIndicesAndClear(0, out);
    EXPECT_EQ(std::vector<int>({0, 4, 3}), vec(out));
    // Extracted elements are marked with -1, while the untouched ones still point to themselves.
    EXPECT_EQ(std::vector<int>({-1, 1, 2, -1, -1}), vec(cycles.m_next));
}

TEST(RVGlobalTopologyAlgoTest, OutOfRangeInputsAreIgnored) {
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    RVArray<int> conflicts, reversedList;
    RVBoolArray reversed;
    // The quad has two triangles, so 5 is no valid start and nothing is walked.
    RVGlobalTopologyAlgo::checkOrientability(conflicts, reversed, reversedList, mesh, nullptr, false, 5);
    EXPECT_EQ(0, reversed.size());
    // A partner corner far beyond the mesh's six must be passed over, leaving a normal walk of
    // both triangles.
    mesh.m_originalMeshData->m_triangulationPairs[2] = 40;
    RVGlobalTopologyAlgo::checkOrientability(conflicts, reversed, reversedList, mesh, nullptr, false, -1);
    EXPECT_TRUE(conflicts.empty());
    EXPECT_EQ(2, reversed.size());

    RVArray<int> list;
    list.push_back(7);
    list.push_back(-1);
    RVGlobalTopologyAlgo::reverseTriangles(mesh, list);
    EXPECT_EQ(std::vector<int>({0, 1, 2, 0, 2, 3}), vec(mesh.m_triangles));
}
