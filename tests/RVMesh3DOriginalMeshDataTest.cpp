/*
 * Checks the record a mesh keeps of the polygons it had before they were split into triangles.
 * Flags and pairs, both indexed by triangle corner, mark the edges that splitting added, and the
 * tests rebuild the polygon list from them, also after damaging them on purpose. Other tests cover
 * the padding of vertex data after a repair added vertices, and the copying, swapping and clearing
 * of records, where each record must stay tied to its own mesh.
 */
#include "RVMesh3DOriginalMeshData.h"

#include "RVMesh3D.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVTestArrays.h"

#include <gtest/gtest.h>

#include <vector>

using RVTestArrays::vec;

TEST(RVMesh3DOriginalMeshDataTest, OneQuadIsFlaggedOnItsDiagonal) {
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    const RVMesh3DOriginalMeshData& orig = *mesh.m_originalMeshData;
    std::vector<int> flagged;
    for (int c = 0; c < 6; c++)
        if (orig.m_triangulationFlags.get(c))
            flagged.push_back(c);
    // The quad is stored as triangles (0, 1, 2) and (0, 2, 3). Corner 2 starts the edge from 2 to
    // 0 and corner 3 the edge from 0 to 2, so these two lie on the diagonal and name each other as
    // partners.
    EXPECT_EQ(std::vector<int>({2, 3}), flagged);
    EXPECT_EQ(std::vector<int>({-1, -1, 3, 2, -1, -1}), vec(orig.m_triangulationPairs));
    const int diagonal = mesh.getTopoCache(true).findCommonEdgeFrom2Points(0, 2);
    for (int mode : {0, 1, 2})
        EXPECT_TRUE(RVMesh3DOriginalMeshData::isTriangulationEdge(diagonal, mesh.getTrianglesAdjacentToEdges(),
                                                                  orig.m_triangulationFlags, mode));
    const int side = mesh.getTopoCache(true).findCommonEdgeFrom2Points(0, 1);
    EXPECT_FALSE(RVMesh3DOriginalMeshData::isTriangulationEdge(side, mesh.getTrianglesAdjacentToEdges(),
                                                               orig.m_triangulationFlags, 1));
}

TEST(RVMesh3DOriginalMeshDataTest, TriangulationEdgeModes) {
    struct Case {
        const char* name;
        std::vector<int> uses, flagged;
        bool mode0, mode1, mode2;
    };
    // The table tells the modes apart: 0 looks at the first use of the edge, 1 accepts a flag on
    // either use, and 2 wants no use left unflagged. That is why mode 2 holds for an edge without
    // uses while the other two do not.
    const Case cases[] = {
        {"first use flagged", {0, 3}, {0}, true, true, false},
        {"second use flagged", {0, 3}, {3}, false, true, false},
        {"both flagged", {0, 3}, {0, 3}, true, true, true},
        {"no use", {}, {}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVArrayByBlocs<int> edgeCorners;
        RVArray<RVArray<int>> lists(1);
        // A single edge with index 0, whose list holds the corners that use it. Corners 0 and 3
        // belong to two different triangles.
        lists[0].assign(c.uses.begin(), c.uses.end());
        edgeCorners.setFromArrays(lists);
        RVBoolArray flags(6, false);
        for (int f : c.flagged)
            flags.set(f);
        EXPECT_EQ(c.mode0, RVMesh3DOriginalMeshData::isTriangulationEdge(0, edgeCorners, flags, 0));
        EXPECT_EQ(c.mode1, RVMesh3DOriginalMeshData::isTriangulationEdge(0, edgeCorners, flags, 1));
        EXPECT_EQ(c.mode2, RVMesh3DOriginalMeshData::isTriangulationEdge(0, edgeCorners, flags, 2));
    }
}

TEST(RVMesh3DOriginalMeshDataTest, RebuildsPolygonsFromTheFlags) {
    struct Case {
        const char* name;
        void (*make)(RVMesh3D&);
        void (*damage)(RVMesh3DOriginalMeshData&);
        // Four entries per polygon, with -1 in the last place for a triangle.
        std::vector<int> polygons;
    };
    const auto none = [](RVMesh3DOriginalMeshData&) {};
    const Case cases[] = {
        {"one quad", RVMeshFixtures::splitQuad, none, {0, 1, 2, 3}},
        {"quads and triangles",
         [](RVMesh3D& m) {
             // All points may coincide, because the rebuild is expected to depend on indices and
             // flags, not on positions.
             RVMeshFixtures::buildFromPolygons(m, std::vector<RVVector3f>(6, RVVector3f(0, 0, 0)),
                                               {{0, 1, 2, -1}, {1, 3, 4, 2}, {2, 4, 5, -1}});
         },
         none,
         {0, 1, 2, -1, 1, 3, 4, 2, 2, 4, 5, -1}},
        {"triangles only",
         [](RVMesh3D& m) {
             RVMeshFixtures::threeTrianglesOnEdge(m);
             // Three triangles have 9 corners, and the flag array must match that count for the
             // rebuild to run at all.
             m.m_originalMeshData->m_triangulationFlags.assign(9, false);
         },
         none,
         {0, 1, 2, -1, 1, 0, 3, -1, 0, 1, 4, -1}},
        // A flag on the last triangle has no partner to read from.
        {"flag on the last triangle",
         [](RVMesh3D& m) {
             RVMeshFixtures::threeTrianglesOnEdge(m);
             m.m_originalMeshData->m_triangulationFlags.assign(9, false);
             m.m_originalMeshData->m_triangulationFlags.set(8);
         },
         none,
         {0, 1, 2, -1, 1, 0, 3, -1, 0, 1, 4, -1}},
        {"pairs that do not join the two halves",
         RVMeshFixtures::splitQuad,
         [](RVMesh3DOriginalMeshData& o) { o.m_triangulationPairs[3] = -1; },
         {0, 1, 2, -1, 0, 2, 3, -1}},
        {"partner corner not flagged",
         RVMeshFixtures::splitQuad,
         [](RVMesh3DOriginalMeshData& o) {
             // With the pairs gone only the flags are left to go by, and corner 2 alone is
             // flagged. Both sides of the diagonal are needed to join the halves.
             o.m_triangulationFlags.clear(3);
             o.m_triangulationPairs.clear();
         },
         {0, 1, 2, -1, 0, 2, 3, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.make(mesh);
        RVMesh3DOriginalMeshData& orig = *mesh.m_originalMeshData;
        c.damage(orig);
        // The rebuild fills only an empty list, so the indices stored by the fixture have to go
        // first, or the test would just read them back.
        orig.m_originalIndices.clear();
        orig.buildOriginalTavIndicesIfEmpty();
        EXPECT_EQ(c.polygons, vec(orig.m_originalIndices));
    }
}

TEST(RVMesh3DOriginalMeshDataTest, RebuildDoesNothingOnInconsistentRecords) {
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    RVMesh3DOriginalMeshData& orig = *mesh.m_originalMeshData;
    orig.buildOriginalTavIndicesIfEmpty();
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3}), vec(orig.m_originalIndices)); // not empty: kept

    orig.m_originalIndices.clear();
    // Nine flags do not fit the 6 corners of two triangles, so nothing may be rebuilt from them.
    orig.m_triangulationFlags.resize(9, false);
    orig.buildOriginalTavIndicesIfEmpty();
    EXPECT_TRUE(orig.m_originalIndices.empty());

    orig.m_triangulationFlags.clearArray();
    orig.buildOriginalTavIndicesIfEmpty();
    EXPECT_TRUE(orig.m_originalIndices.empty());

    // Without a mesh there are no triangles to read, even though the flags look complete.
    RVMesh3DOriginalMeshData detached(nullptr);
    detached.m_triangulationFlags.assign(6, true);
    detached.buildOriginalTavIndicesIfEmpty();
    EXPECT_TRUE(detached.m_originalIndices.empty());
}

TEST(RVMesh3DOriginalMeshDataTest, PadsVertexDataReadBeforeTheRepair) {
    struct Case {
        const char* name;
        int original, afterClean, size, expectedSize;
    };
    // Only data of exactly the original size is extended: 100 entries become 103. Data already at
    // 103 or of an unrelated size such as 50 stays as it is, and -1 in both counts means that no
    // repair took place.
    const Case cases[] = {
        {"read with the original count", 100, 103, 100, 103},
        {"already repaired size", 100, 103, 103, 103},
        {"other size", 100, 103, 50, 50},
        {"no repair", -1, -1, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3DOriginalMeshData orig(nullptr);
        orig.m_numOriginalVertices = c.original;
        orig.m_numVerticesAfterClean = c.afterClean;
        // Filled with 7 so that the old entries can be told from the zeros added behind them.
        RVArray<unsigned long> colours(c.size, 7ul);
        orig.updateVertexDatasBecauseOfClean(colours);
        ASSERT_EQ(c.expectedSize, colours.size());
        EXPECT_EQ(7ul, colours[c.size - 1]);
        for (int i = c.size; i < c.expectedSize; i++)
            EXPECT_EQ(0ul, colours[i]);
    }
}

TEST(RVMesh3DOriginalMeshDataTest, CopySwapAndClearKeepTheMeshReference) {
    RVMesh3D a, b;
    RVMeshFixtures::splitQuad(a);
    a.m_originalMeshData->m_numOriginalVertices = 4;
    a.m_originalMeshData->m_numVerticesAfterClean = 5;
    a.m_originalMeshData->m_originalCornerMap.assignArithmeticalSuite(4, 0, 1);
    b.m_originalMeshData->copy(*a.m_originalMeshData);
    // Copying a record onto itself must leave it intact; the checks below read it afterwards.
    b.m_originalMeshData->copy(*b.m_originalMeshData);
    EXPECT_EQ(&b, b.m_originalMeshData->m_mesh);
    EXPECT_EQ(vec(a.m_originalMeshData->m_originalIndices), vec(b.m_originalMeshData->m_originalIndices));
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3}), vec(b.m_originalMeshData->m_originalCornerMap));
    EXPECT_EQ(5, b.m_originalMeshData->m_numVerticesAfterClean);
    EXPECT_TRUE(b.m_originalMeshData->m_triangulationFlags == a.m_originalMeshData->m_triangulationFlags);

    RVMesh3D c;
    // Only the contents change places. Each record keeps pointing to its own mesh, and b receives
    // the unset state of c, with a count of -1 and no indices.
    c.m_originalMeshData->swap(*b.m_originalMeshData);
    EXPECT_EQ(&c, c.m_originalMeshData->m_mesh);
    EXPECT_EQ(4, c.m_originalMeshData->m_numOriginalVertices);
    EXPECT_EQ(-1, b.m_originalMeshData->m_numOriginalVertices);
    EXPECT_TRUE(b.m_originalMeshData->m_originalIndices.empty());

    c.m_originalMeshData->clear();
    EXPECT_EQ(&c, c.m_originalMeshData->m_mesh);
    EXPECT_EQ(-1, c.m_originalMeshData->m_numVerticesAfterClean);
    EXPECT_EQ(0, c.m_originalMeshData->m_triangulationFlags.size());
    EXPECT_TRUE(c.m_originalMeshData->m_triangulationPairs.empty());
    EXPECT_TRUE(c.m_originalMeshData->m_originalCornerMap.empty());
}
