/*
 * Checks a UV layer: its coordinates, its indices with one UV per triangle corner, and the data
 * derived from them. The map from UVs to mesh vertices, the 3D positions, the topology and the
 * charts are cached, so code that edits the indices has to clear the caches before asking again.
 * Other tests cover resizing and compacting the coordinates, validity, lookups of triangles and
 * connecting primitives, and what copy, swap and clear do with the mesh pointer, the colour
 * pointers and the caches.
 */
#include "RVMesh3DUVs.h"

#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVTestArrays.h"

#include <gtest/gtest.h>

#include <vector>

using RVTestArrays::vec;

TEST(RVMesh3DUVsTest, HasUVsNeedsCoordinatesAndIndices) {
    RVMesh3DUVs uvs;
    // A layer that stands alone belongs to no mesh, which later tests rely on.
    EXPECT_EQ(nullptr, uvs.m_mesh);
    EXPECT_TRUE(uvs.m_UVsToVerticesMappable);
    EXPECT_FALSE(uvs.hasUVs());
    uvs.coordsUV.push_back(RVVector2f(0, 0));
    EXPECT_FALSE(uvs.hasUVs());
    // Three indices of value 0, enough to count as indices even though the triangle is degenerate.
    uvs.indicesUV.assign(3, 0);
    EXPECT_TRUE(uvs.hasUVs());
    uvs.coordsUV.clear();
    EXPECT_FALSE(uvs.hasUVs());
}

TEST(RVMesh3DUVsTest, UVToVertexMapIsBuiltOnceUntilCachesAreCleared) {
    RVMesh3D mesh;
    RVMeshFixtures::cutCylinder(mesh, 3);
    RVMesh3DUVs& uvs = mesh.m_UVs;
    // With false the getter only returns what is already there; true lets it build.
    EXPECT_TRUE(uvs.getUVsToVerticesCache(false).empty());
    // UVs 6 and 7 map to vertices 0 and 3 again, as UVs 0 and 3 do: the cut gives both vertices a
    // second UV. Several UVs per vertex are fine, several vertices per UV are not.
    EXPECT_EQ((std::vector<int>{0, 1, 4, 3, 2, 5, 0, 3}), vec(uvs.getUVsToVerticesCache(true)));
    EXPECT_TRUE(uvs.m_UVsToVerticesMappable);

    // UV 0 at corners of vertices 0 and 2: the build fails and is not retried.
    uvs.clearAllCaches();
    uvs.indicesUV[12] = 0;
    EXPECT_TRUE(uvs.getUVsToVerticesCache(true).empty());
    // The flag records the failure, so that later calls return at once with an empty map.
    EXPECT_FALSE(uvs.m_UVsToVerticesMappable);
    // Restoring the index is not enough, because the flag still blocks a new attempt until the
    // caches are cleared.
    uvs.indicesUV[12] = 4;
    EXPECT_TRUE(uvs.getUVsToVerticesCache(true).empty());
    // The 3D positions are looked up through the map and stay empty without it.
    EXPECT_TRUE(uvs.getCoords3DCache(true).empty());
    uvs.clearAllCaches();
    EXPECT_TRUE(uvs.m_UVsToVerticesMappable);
    EXPECT_EQ(8, uvs.getUVsToVerticesCache(true).size());

    // Takes only the two arrays, so m_mesh stays null and there are no vertices to map to. That is
    // not recorded as a failed mapping: the flag stays true.
    RVMesh3DUVs alone;
    alone.coordsUV = uvs.coordsUV;
    alone.indicesUV = uvs.indicesUV;
    EXPECT_TRUE(alone.getUVsToVerticesCache(true).empty());
    EXPECT_TRUE(alone.m_UVsToVerticesMappable);
}

TEST(RVMesh3DUVsTest, Coords3DFollowTheMap) {
    RVMesh3D mesh;
    RVMeshFixtures::twoChartsWithSeam(mesh);
    RVMesh3DUVs& uvs = mesh.m_UVs;
    // UV 8 is used by no triangle, so it has no vertex; its position is expected to be zero.
    uvs.coordsUV.push_back(RVVector2f(9, 9));
    EXPECT_TRUE(uvs.getCoords3DCache(false).empty());
    const RVArray<RVVector3f>& p = uvs.getCoords3DCache(true);
    // Seam vertices occur twice: vertex 1 under UVs 1 and 4, vertex 4 under UVs 2 and 7.
    const int vertexOf[] = {0, 1, 4, 3, 1, 2, 5, 4};
    ASSERT_EQ(9, p.size());
    for (int u = 0; u < 8; u++)
        EXPECT_EQ(mesh.m_vertices[vertexOf[u]], p[u]);
    EXPECT_EQ(RVVector3f(0, 0, 0), p[8]);
}

TEST(RVMesh3DUVsTest, AllocatingCoordinatesFromIndices) {
    struct Case {
        const char* name;
        std::vector<int> indices;
        bool reset;
        int size;
        // Whether the old coordinates survive the call.
        bool kept;
    };
    // The new size is the largest index plus one: 5 gives 6, 11 gives 12, and no indices give 0.
    const Case cases[] = {
        {"cut to the largest index", {0, 5, 2}, false, 6, true},
        {"reset", {0, 5, 2}, true, 6, false},
        {"grown", {0, 11, 2}, false, 12, true},
        {"no indices", {}, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3DUVs uvs;
        // The x values run from 1 to 10, so a surviving entry can be told from a zeroed one.
        for (int k = 0; k < 10; k++)
            uvs.coordsUV.push_back(RVVector2f(float(k + 1), 0));
        uvs.indicesUV = RVArray<int>(c.indices);
        uvs.allocatesCoordsUVFromIndicesUV(c.reset);
        ASSERT_EQ(c.size, uvs.coordsUV.size());
        // Entries beyond the ten old ones are expected to be zero. In the grown case x is 1 to 10
        // and then 0 for the two added entries.
        for (int k = 0; k < c.size; k++)
            EXPECT_EQ(c.kept && k < 10 ? float(k + 1) : 0.f, uvs.coordsUV[k].x);
    }
}

TEST(RVMesh3DUVsTest, RemovingUnusedUVs) {
    RVMesh3DUVs uvs;
    uvs.coordsUV = RVArray<RVVector2f>{RVVector2f(0, 0), RVVector2f(1, 0), RVVector2f(2, 0)};
    // UV 1 is unused. The -1 marks a corner without a UV and has to pass through unchanged.
    uvs.indicesUV = RVArray<int>{0, 2, 2, -1};
    uvs.getTopoCache(false);
    RVArray<int> map;
    ASSERT_TRUE(uvs.removeUnusedUVs(&map));
    // The map goes from old to new index, with -1 for a removed UV. Old UV 2 moves to slot 1,
    // which the x value of 2 confirms below.
    EXPECT_EQ((std::vector<int>{0, -1, 1}), vec(map));
    EXPECT_EQ((std::vector<int>{0, 1, 1, -1}), vec(uvs.indicesUV));
    ASSERT_EQ(2, uvs.coordsUV.size());
    EXPECT_EQ(2.f, uvs.coordsUV[1].x);

    // An index beyond the coordinates changes nothing.
    uvs.indicesUV = RVArray<int>{0, 5, 1};
    // A refusal leaves both arrays as they were, so the range has to be checked before the first
    // write.
    EXPECT_FALSE(uvs.removeUnusedUVs(&map));
    EXPECT_EQ((std::vector<int>{0, 5, 1}), vec(uvs.indicesUV));
    EXPECT_EQ(2, uvs.coordsUV.size());

    uvs.indicesUV = RVArray<int>{4, 1, 4};
    int numUsed = -1;
    // Here the number of UVs is passed in, 6, and has nothing to do with the two stored
    // coordinates, which stay untouched.
    ASSERT_TRUE(uvs.removeUnusedUVs_OnlyIndices(6, numUsed, &map));
    EXPECT_EQ(2, numUsed);
    // New numbers follow the old index order and not first appearance: 1 becomes 0 and 4 becomes
    // 1, although 4 comes first in the indices.
    EXPECT_EQ((std::vector<int>{-1, 0, -1, -1, 1, -1}), vec(map));
    EXPECT_EQ((std::vector<int>{1, 0, 1}), vec(uvs.indicesUV));
    EXPECT_EQ(2, uvs.coordsUV.size());
    // The indices are now {1, 0, 1}, and with a count of 1 only index 0 is in range.
    EXPECT_FALSE(uvs.removeUnusedUVs_OnlyIndices(1, numUsed, nullptr));
}

TEST(RVMesh3DUVsTest, ValidityCheck) {
    struct Case {
        const char* name;
        std::vector<int> indices;
        // The two differ: a repeated index is invalid although its topology can be built, and an
        // empty layer is valid without having one.
        bool valid, topologyBuilt;
    };
    const Case cases[] = {
        {"valid", {0, 1, 2, 0, 2, 3}, true, true},
        {"repeated index", {0, 1, 1, 0, 2, 3}, false, true},
        {"index past the coordinates", {0, 1, 4, 0, 2, 3}, false, false},
        {"negative index", {0, -1, 2}, false, false},
        {"not a multiple of three", {0, 1, 2, 3}, false, false},
        {"empty", {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3DUVs uvs;
        // Four coordinates make 0 to 3 the valid indices.
        uvs.coordsUV.assign(4, RVVector2f(0, 0));
        uvs.indicesUV = RVArray<int>(c.indices);
        // The check builds the topology as it goes, so it has to run before the next line looks at
        // the cache.
        EXPECT_EQ(c.valid, uvs.checkGeomAndTopoValidity());
        EXPECT_EQ(c.topologyBuilt, uvs.m_topoCache.isValid());
    }
}

TEST(RVMesh3DUVsTest, TriangleQueries) {
    RVMesh3D mesh;
    RVMeshFixtures::cutCylinder(mesh, 3);
    const RVMesh3DUVs& uvs = mesh.m_UVs;
    struct Case {
        int a, b, c, triangle;
    };
    // Rotated corners find the same triangle, as (1, 2, 0) does for triangle 0. UVs 0 and 1 share
    // an edge, but 7 completes no triangle with them. UVs 0 and 6 lie on one vertex at the two
    // sides of the cut and share no UV edge. Negative and too large indices give -1.
    const Case cases[] = {
        {0, 1, 2, 0},  {2, 1, 5, 3},   {1, 2, 0, 0},   {0, 1, 7, -1},
        {0, 6, 7, -1}, {-1, 1, 2, -1}, {0, 1, -2, -1}, {50, 1, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
        EXPECT_EQ(c.triangle, uvs.findTriangleFromIndices(c.a, c.b, c.c));
    }
    RVVector2f centre;
    uvs.computeTriangleCenter(centre, 4);
    // Mean of the three corners: u is 2/3, 1 and 1, and only one corner has v at 1.
    EXPECT_FLOAT_EQ((2.f / 3 + 1 + 1) / 3, centre.x);
    EXPECT_FLOAT_EQ(1.f / 3, centre.y);

    RVArrayByBlocs<int> groups;
    RVArray<int> groupOfTriangle;
    // UV edges (1, 2) and (4, 5) join the quads; the cut already keeps the first and last apart.
    RVBoolArray blocked(uvs.getTopoCache(true).getNumEdges(), false);
    blocked.set(uvs.getTopoCache(true).findCommonEdgeFrom2Points(1, 2));
    blocked.set(uvs.getTopoCache(true).findCommonEdgeFrom2Points(4, 5));
    // Blocked edges are not crossed. That leaves only the diagonal inside each quad, and the six
    // triangles fall into three pairs.
    uvs.groupConnectedTriangles(groups, groupOfTriangle, &blocked);
    EXPECT_EQ((std::vector<int>{0, 0, 1, 1, 2, 2}), vec(groupOfTriangle));
}

TEST(RVMesh3DUVsTest, PrimitivesConnectingUVElements) {
    // UV edges 0 (0, 1), 1 (1, 2), 2 (0, 2), 3 (2, 3), 4 (0, 3), 5 (4, 5) ...; triangles (0, 1, 2),
    // (0, 2, 3), (4, 5, 6), (4, 6, 7). UVs 2 and 4 lie on one 3D edge but on two sides of the seam.
    RVMesh3D mesh;
    RVMeshFixtures::twoChartsWithSeam(mesh);
    const RVPrimitive none;
    // The first argument is the type, 1 for a vertex, 2 for an edge and 3 for a face; the second
    // is the index.
    const RVPrimitive v1(1, 1), e2(2, 2), f0(3, 0), f1(3, 1);
    struct Case {
        const char* name;
        RVPrimitive a, b, expected;
    };
    // The answer is the primitive that holds both arguments: an edge for two vertices, a face for
    // two of its edges, or the larger one if it contains the other. Edge 2 is (0, 2), so vertex 1
    // lies opposite in face 0 and vertex 3 in face 1. Out-of-range indices and unknown types give
    // none.
    const Case cases[] = {
        {"same vertex", v1, v1, v1},
        {"vertices on an edge", v1, RVPrimitive(1, 2), RVPrimitive(2, 1)},
        {"vertices across the seam", RVPrimitive(1, 2), RVPrimitive(1, 4), none},
        {"vertex out of range", v1, RVPrimitive(1, 99), none},
        {"edge end", e2, RVPrimitive(1, 0), e2},
        {"vertex opposite an edge", e2, v1, f0},
        {"either order", v1, e2, f0},
        {"opposite in the second use", e2, RVPrimitive(1, 3), f1},
        {"vertex off the edge", e2, RVPrimitive(1, 5), none},
        {"same edge", RVPrimitive(2, 4), RVPrimitive(2, 4), RVPrimitive(2, 4)},
        {"edges of one face", RVPrimitive(2, 0), RVPrimitive(2, 1), f0},
        {"edges of no common face", RVPrimitive(2, 0), RVPrimitive(2, 3), none},
        {"edge out of range", RVPrimitive(2, 99), RVPrimitive(2, 0), none},
        {"face and its vertex", f0, RVPrimitive(1, 2), f0},
        {"face and another vertex", RVPrimitive(1, 3), f0, none},
        {"face and its edge", RVPrimitive(2, 3), f1, f1},
        {"face and another edge", f1, RVPrimitive(2, 0), none},
        {"same face", RVPrimitive(3, 2), RVPrimitive(3, 2), RVPrimitive(3, 2)},
        {"two faces", f0, f1, none},
        {"face out of range", RVPrimitive(3, 9), RVPrimitive(1, 0), none},
        {"none", none, v1, none},
        {"unknown type", RVPrimitive(4, 0), v1, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVPrimitive p = mesh.m_UVs.getPrimitiveConnecting(c.a, c.b);
        EXPECT_EQ(c.expected.type, p.type);
        // Compared for the failing pairs too, so they have to return the index of a default
        // RVPrimitive.
        EXPECT_EQ(c.expected.index, p.index);
    }
}

TEST(RVMesh3DUVsTest, ClearCopyAndSwap) {
    RVMesh3D mesh;
    RVMeshFixtures::twoChartsWithSeam(mesh);
    RVMesh3DUVs& uvs = mesh.m_UVs;
    RVArray<RVVector3f> colours;
    // The layer keeps the address and not the colours, and each setter returns the layer for
    // chaining.
    uvs.setUVColorsPtr(&colours).setTriangleUVColorsPtr(&colours);
    uvs.getChartsCache(true);
    uvs.getUVsToVerticesCache(true);

    RVMesh3DUVs copied;
    // Copies arrays, colour pointers and the chart and topology caches, but not the mesh pointer,
    // so the copy belongs to no mesh.
    copied.copy(uvs);
    EXPECT_EQ(nullptr, copied.m_mesh);
    EXPECT_EQ(uvs.indicesUV, copied.indicesUV);
    EXPECT_EQ(&colours, copied.m_UVColorsPtr);
    EXPECT_EQ(2, copied.m_chartsCache.m_chartTriangles.getNumBlocs());
    EXPECT_TRUE(copied.m_topoCache.isValid());
    // The map described the other layer's indices only through its mesh.
    EXPECT_TRUE(copied.m_UVsToVertices.empty());

    RVMesh3DUVs other;
    // Contents change sides while each layer keeps its own mesh pointer. Unlike copy(), the swap
    // carries the UV to vertex map along.
    other.swap(uvs);
    EXPECT_EQ(&mesh, uvs.m_mesh);
    EXPECT_EQ(nullptr, other.m_mesh);
    EXPECT_FALSE(uvs.hasUVs());
    EXPECT_EQ(8, other.m_UVsToVertices.size());
    EXPECT_EQ(&colours, other.m_triangleUVColorsPtr);

    // Besides the arrays and caches, the colour pointers are reset, so the layer no longer refers
    // to the caller's array.
    other.clear();
    EXPECT_FALSE(other.hasUVs());
    EXPECT_EQ(nullptr, other.m_UVColorsPtr);
    EXPECT_EQ(nullptr, other.m_triangleUVColorsPtr);
    EXPECT_FALSE(other.m_chartsCache.isValid());
    EXPECT_FALSE(other.m_topoCache.isValid());
    EXPECT_TRUE(other.m_UVsToVertices.empty());
}
