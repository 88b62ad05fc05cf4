/*
 * Checks the edge tables that RVMesh3DTopoCache derives from a triangle index array, then the
 * queries that read them. A corner is a position k in that array and its edge runs to the next
 * corner of the same triangle; the other tables invert that relation by edge and by vertex. Small
 * meshes are compared with tables written by hand, larger fixtures with a numbering recomputed
 * through a map. The border list is not filled by the build but by the first call of
 * getBorderEdgesCache. The last tests cover refused and empty input, copying and swapping.
 */
#include "RVMesh3DTopoCache.h"

#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVTestArrays.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

using RVTestArrays::blocOf;
using RVTestArrays::blocs;
using RVTestArrays::vec;

namespace {

// One inner list per bloc, so that a bloc array compares directly with nested braces. An element
// without entries keeps an empty list, which leaves the numbers of the later ones unchanged.
typedef std::vector<std::vector<int>> Blocs;

} // namespace

TEST(RVMesh3DTopoCacheTest, NumbersEdgesAndOrdersFansOnSmallMeshes) {
    struct Case {
        const char* name;
        std::vector<int> triangles;
        int numVertices;
        // Edges take two entries each, smaller vertex first, and are numbered in order of first
        // appearance. cornerEdges holds one edge number per corner.
        std::vector<int> edges, cornerEdges;
        // These invert the tables above; the numbers within a bloc ascend.
        Blocs edgeCorners, vertexCorners, vertexEdges;
        std::vector<int> border;
        // False once an edge has more than two corners. The bow-tie stays true although its
        // triangles meet only at vertex 0, because the flag looks at edges and not at the fans
        // around a vertex.
        bool edgeManifold;
    };
    // In the split quad, corner 2 runs from 2 to 0 and creates edge 2 as (0, 2). Corner 3 runs
    // from 0 to 2 and finds it again, so edge 2 lists corners {2, 3} and is left out of the
    // border, while corners 4 and 5 create edges 3 and 4.
    const Case cases[] = {
        {"single triangle",
         {0, 1, 2},
         3,
         {0, 1, 1, 2, 0, 2},
         {0, 1, 2},
         {{0}, {1}, {2}},
         {{0}, {1}, {2}},
         {{0, 2}, {0, 1}, {1, 2}},
         {0, 1, 2},
         true},
        {"split quad",
         {0, 1, 2, 0, 2, 3},
         4,
         {0, 1, 1, 2, 0, 2, 2, 3, 0, 3},
         {0, 1, 2, 2, 3, 4},
         {{0}, {1}, {2, 3}, {4}, {5}},
         {{0, 3}, {1}, {2, 4}, {5}},
         {{0, 2, 4}, {0, 1}, {1, 2, 3}, {3, 4}},
         {0, 1, 3, 4},
         true},
        {"three triangles on one edge",
         {0, 1, 2, 1, 0, 3, 0, 1, 4},
         5,
         {0, 1, 1, 2, 0, 2, 0, 3, 1, 3, 1, 4, 0, 4},
         {0, 1, 2, 0, 3, 4, 0, 5, 6},
         {{0, 3, 6}, {1}, {2}, {4}, {5}, {7}, {8}},
         {{0, 4, 6}, {1, 3, 7}, {2}, {5}, {8}},
         {{0, 2, 3, 6}, {0, 1, 4, 5}, {1, 2}, {3, 4}, {5, 6}},
         {1, 2, 3, 4, 5, 6},
         false},
        {"bow-tie",
         {0, 1, 2, 0, 3, 4},
         5,
         {0, 1, 1, 2, 0, 2, 0, 3, 3, 4, 0, 4},
         {0, 1, 2, 3, 4, 5},
         {{0}, {1}, {2}, {3}, {4}, {5}},
         {{0, 3}, {1}, {2}, {4}, {5}},
         {{0, 2, 3, 5}, {0, 1}, {1, 2}, {3, 4}, {4, 5}},
         {0, 1, 2, 3, 4, 5},
         true},
        {"unused vertex keeps empty blocs",
         {0, 2, 3},
         4,
         {0, 2, 2, 3, 0, 3},
         {0, 1, 2},
         {{0}, {1}, {2}},
         {{0}, {}, {1}, {2}},
         {{0, 2}, {}, {0, 1}, {1, 2}},
         {0, 1, 2},
         true},
        // A corner joining a vertex to itself takes the vertex's first edge, or creates (v, v) twice listed.
        {"repeated vertex",
         {0, 0, 1},
         2,
         {0, 0, 0, 1},
         {0, 1, 1},
         {{0}, {1, 2}},
         {{0, 1}, {2}},
         {{0, 0, 1}, {1}},
         {0},
         true},
        {"repeated vertex after its edges",
         {0, 1, 2, 1, 1, 3},
         4,
         {0, 1, 1, 2, 0, 2, 1, 3},
         {0, 1, 2, 0, 3, 3},
         {{0, 3}, {1}, {2}, {4, 5}},
         {{0}, {1, 3, 4}, {2}, {5}},
         {{0, 2}, {0, 1, 3}, {1, 2}, {3}},
         {1, 2},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVArray<int> tris;
        tris.assign(c.triangles.begin(), c.triangles.end());
        RVMesh3DTopoCache topo;
        // The tables below mean nothing after a failed build, so this one stops the test.
        ASSERT_TRUE(topo.buildFromIndices(tris, c.numVertices));
        EXPECT_TRUE(topo.isValid());
        EXPECT_EQ(c.edges, vec(topo.m_edges));
        EXPECT_EQ(c.cornerEdges, vec(topo.m_cornerEdges));
        EXPECT_EQ(c.edgeCorners, blocs(topo.m_edgeCorners));
        EXPECT_EQ(c.vertexCorners, blocs(topo.m_vertexCorners));
        EXPECT_EQ(c.vertexEdges, blocs(topo.m_vertexEdges));
        // Has to come before the next check, whose call fills the list.
        EXPECT_TRUE(topo.m_borderEdges.empty());
        EXPECT_EQ(c.border, vec(topo.getBorderEdgesCache()));
        EXPECT_EQ(c.edgeManifold, topo.m_edgeManifold);
    }
}

// The numbering by first appearance, computed the obvious way, on fixtures large enough to have
// vertices of high degree.
TEST(RVMesh3DTopoCacheTest, AgreesWithFirstAppearanceNumberingOnFixtures) {
    struct Case {
        const char* name;
        // Fixtures without a size parameter are used directly; the others go through lambdas
        // without captures, which convert to this pointer type.
        void (*make)(RVMesh3D&);
    };
    const Case cases[] = {
        {"grid", [](RVMesh3D& m) { RVMeshFixtures::grid(m, 5, 4); }},
        {"cube", RVMeshFixtures::cube},
        {"moebius", [](RVMesh3D& m) { RVMeshFixtures::moebius(m, 9); }},
        {"torus", [](RVMesh3D& m) { RVMeshFixtures::torus(m, 7, 5); }},
        {"sphere", [](RVMesh3D& m) { RVMeshFixtures::sphere(m, 12, 6); }},
        {"two pieces", RVMeshFixtures::twoPieces},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.make(mesh);
        const RVArray<int>& t = mesh.m_triangles;
        std::map<std::pair<int, int>, int> number;
        std::vector<int> edges, cornerEdges;
        for (int k = 0; k < t.size(); k++) {
            // The last corner of a triangle wraps to its first: corners 3, 4, 5 are followed by 4,
            // 5, 3.
            const int a = t[k], b = t[k % 3 == 2 ? k - 2 : k + 1];
            // Neighbouring triangles usually run along a shared edge in opposite directions;
            // sorting the ends makes both find the same key.
            const std::pair<int, int> key(std::min(a, b), std::max(a, b));
            auto it = number.find(key);
            if (it == number.end()) {
                // The size is read before the insertion, so the new edge gets the count of edges
                // found so far: 0, then 1, and so on.
                it = number.emplace(key, int(number.size())).first;
                edges.push_back(key.first);
                edges.push_back(key.second);
            }
            cornerEdges.push_back(it->second);
        }
        Blocs vertexEdges(mesh.m_vertices.size());
        // Going through the edges by number gives each vertex its edges in ascending order, the
        // order expected of the cache.
        for (int e = 0; e < int(edges.size()) / 2; e++) {
            vertexEdges[edges[2 * e]].push_back(e);
            vertexEdges[edges[2 * e + 1]].push_back(e);
        }
        Blocs edgeCorners(number.size()), vertexCorners(mesh.m_vertices.size());
        for (int k = 0; k < t.size(); k++) {
            edgeCorners[cornerEdges[k]].push_back(k);
            vertexCorners[t[k]].push_back(k);
        }
        const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
        EXPECT_EQ(edges, vec(topo.m_edges));
        EXPECT_EQ(cornerEdges, vec(topo.m_cornerEdges));
        EXPECT_EQ(edgeCorners, blocs(topo.m_edgeCorners));
        EXPECT_EQ(vertexCorners, blocs(topo.m_vertexCorners));
        EXPECT_EQ(vertexEdges, blocs(topo.m_vertexEdges));
    }
}

TEST(RVMesh3DTopoCacheTest, BorderAndManifoldQueries) {
    RVMesh3D closed;
    RVMeshFixtures::cube(closed);
    const RVMesh3DTopoCache& cube = closed.getTopoCache(true);
    // On a closed surface each edge has two triangles, so there is no border to list.
    EXPECT_TRUE(cube.getBorderEdgesCache().empty());
    EXPECT_TRUE(cube.m_edgeManifold);
    EXPECT_TRUE(cube.isManifold());

    RVMesh3D fan;
    RVMeshFixtures::threeTrianglesOnEdge(fan);
    const RVMesh3DTopoCache& topo = fan.getTopoCache(true);
    EXPECT_FALSE(topo.isManifold());
    RVArray<int> nonManifold;
    topo.getNonManifoldEdges(nonManifold);
    EXPECT_EQ(std::vector<int>({0}), vec(nonManifold));
    // With three triangles on edge 0 there is no single other one, hence -1.
    EXPECT_EQ(-1, topo.getOtherTriangle(0, 0));
    // The corner query still answers on an over-used edge. Edge 0 is used by corners 0, 3 and 6:
    // corner 0 yields 3 and corner 6 yields 0.
    EXPECT_EQ(3, topo.getOtherEdgeUseInline(0));
    EXPECT_EQ(0, topo.getOtherEdgeUseInline(6));

    // Flagged uses on the over-used edge tell quad diagonals from other faults.
    RVBoolArray flags(9, false);
    bool plain = false, diagonal = false;
    EXPECT_FALSE(topo.isManifold(plain, diagonal, flags));
    EXPECT_FALSE(plain);
    EXPECT_TRUE(diagonal);
    // Corners 0, 3 and 6 are the three uses of edge 0. With all of them flagged the fault is
    // reported as plain, with none as a diagonal.
    flags.set(0);
    flags.set(3);
    flags.set(6);
    // The call overwrites both results: diagonal was true from the call before and must come back
    // false.
    topo.isManifold(plain, diagonal, flags);
    EXPECT_TRUE(plain);
    EXPECT_FALSE(diagonal);
}

TEST(RVMesh3DTopoCacheTest, PointEdgeAndFaceQueries) {
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    // The edges are 0 (0, 1), 1 (1, 2), 2 (0, 2), 3 (2, 3) and 4 (0, 3), with edge 2 as the
    // diagonal shared by triangles 0 and 1.
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    EXPECT_EQ(2, topo.getOtherVertex(2, 0));
    EXPECT_EQ(0, topo.getOtherVertexInline(2, 2));
    // Vertex 1 is not an end of edge 2, which is answered with -1 and not with one of the ends.
    EXPECT_EQ(-1, topo.getOtherVertex(2, 1));
    // The static form needs only an edge array, no cache object.
    EXPECT_EQ(-1, RVMesh3DTopoCache::getOtherVertex(0, 3, topo.m_edges));
    EXPECT_EQ(0, topo.findCommonPointFrom2Edges(0, 4));
    EXPECT_EQ(2, topo.findCommonPointFrom2Edges(1, 3));
    EXPECT_EQ(2, topo.findCommonEdgeFrom2Points(0, 2));
    EXPECT_EQ(2, topo.findCommonEdgeFrom2Points(2, 0));
    // Vertices 1 and 3 are the quad's corners off the diagonal, so no edge joins them.
    EXPECT_EQ(-1, topo.findCommonEdgeFrom2Points(1, 3));
    // A vertex has no edge to itself.
    EXPECT_EQ(-1, topo.findCommonEdgeFrom2Points(0, 0));
    EXPECT_EQ(2, topo.findCommonEdgeFrom2Faces(0, 1));
    EXPECT_EQ(1, topo.getOtherTriangle(2, 0));
    EXPECT_EQ(0, topo.getOtherTriangle(2, 1));
    EXPECT_EQ(0, topo.getOtherTriangle(2, 7)); // neither triangle: the first use's
    // Edge 0 lies on the border: triangle 0 is its only user.
    EXPECT_EQ(-1, topo.getOtherTriangle(0, 0));
    // The argument is a corner and not an edge. Corners 2 and 3 share the diagonal; corner 0 below
    // lies on a border edge and has no partner.
    EXPECT_EQ(3, topo.getOtherEdgeUseInline(2));
    EXPECT_EQ(-1, topo.getOtherEdgeUseInline(0));

    RVMesh3D two;
    RVMeshFixtures::twoPieces(two);
    EXPECT_EQ(-1, two.getTopoCache(true).findCommonEdgeFrom2Faces(0, 2));
}

TEST(RVMesh3DTopoCacheTest, RejectsIndicesOutsideTheVertexRange) {
    struct Case {
        const char* name;
        std::vector<int> triangles;
        int numVertices;
    };
    // With three vertices the valid indices are 0 to 2, and the array length has to be a multiple
    // of three.
    const Case cases[] = {
        {"index past the last vertex", {0, 1, 3}, 3},
        {"negative index", {0, -1, 2}, 3},
        {"partial triangle", {0, 1, 2, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVArray<int> tris;
        tris.assign(c.triangles.begin(), c.triangles.end());
        RVMesh3DTopoCache topo;
        EXPECT_FALSE(topo.buildFromIndices(tris, c.numVertices));
        // A refused build leaves no partial tables, so a caller that ignores the return value
        // still finds the cache invalid.
        EXPECT_FALSE(topo.isValid());
        EXPECT_TRUE(topo.m_cornerEdges.empty());
        EXPECT_EQ(0, topo.m_vertexCorners.getNumBlocs());
    }
}

TEST(RVMesh3DTopoCacheTest, EmptyArrayStaysInvalid) {
    RVArray<int> none;
    RVMesh3DTopoCache topo;
    // An empty array is no error, yet it gives nothing to query. The return value and isValid()
    // therefore differ here, and success alone does not mean that the tables can be used.
    EXPECT_TRUE(topo.buildFromIndices(none, 0));
    EXPECT_FALSE(topo.isValid());
    EXPECT_EQ(0, topo.m_edgeCorners.getNumBlocs());
    EXPECT_TRUE(topo.getBorderEdgesCache().empty());
}

TEST(RVMesh3DTopoCacheTest, CopyAndSwapCarryEveryTable) {
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    RVMesh3DTopoCache a(mesh.getTopoCache(true));
    // Fills the border list first; otherwise the comparison of m_borderEdges below would only
    // match two empty arrays.
    a.getBorderEdgesCache();
    RVMesh3DTopoCache b;
    b = a;
    // Assigning a cache to itself must not empty it, which the checks that follow would show.
    b = b;
    EXPECT_EQ(vec(a.m_edges), vec(b.m_edges));
    EXPECT_EQ(blocs(a.m_vertexEdges), blocs(b.m_vertexEdges));
    EXPECT_EQ(vec(a.m_borderEdges), vec(b.m_borderEdges));
    EXPECT_TRUE(b.m_edgeManifold);
    RVMesh3DTopoCache c;
    // c was empty, so b is left with no tables and turns invalid.
    c.swap(b);
    EXPECT_FALSE(b.isValid());
    EXPECT_EQ(blocs(a.m_edgeCorners), blocs(c.m_edgeCorners));
    c.releaseMemory();
    EXPECT_FALSE(c.isValid());
    EXPECT_FALSE(c.m_edgeManifold);
    EXPECT_EQ(0, c.m_vertexEdges.getNumBlocs());
}
