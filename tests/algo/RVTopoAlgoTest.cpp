/*
 * Exercises mesh topology operations on small meshes: turning quad diagonals, finding and
 * splitting non-manifold vertices, cutting along seams, and grouping triangles or edges. Most
 * tests walk a table of cases: a fixture fills a mesh, the operation writes its output arrays, and
 * these are compared with index lists worked out by hand. Those lists depend on numbering: added
 * vertices take the next free numbers, and a sources array records, in the same order, which
 * vertex each was copied from. For seam cuts on larger meshes a second implementation in this file
 * supplies the expected lists.
 */
#include "algo/RVTopoAlgo.h"

#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"
#include "algo/RVUABGroupingCycles.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVTestArrays.h"

#include <gtest/gtest.h>

#include <vector>

using RVMeshFixtures::Polygon;

using RVTestArrays::blocs;
using RVTestArrays::vec;

namespace {

RVArray<int> arr(const std::vector<int>& v) {
    RVArray<int> a;
    a.assign(v.begin(), v.end());
    return a;
}

// Quads whose diagonal (0, 2) is shared with more polygons.
void quadsOnOneDiagonal(RVMesh3D& mesh, const std::vector<Polygon>& polygons) {
    // Vertices 0 to 3 are the corners of the unit square, 4 lies above 2 and 5 above 0. A polygon
    // with -1 as its fourth number is a triangle, so {0, 2, 4, -1} stands upright on the square's
    // diagonal.
    RVMeshFixtures::buildFromPolygons(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 1, 1}, {0, 0, 1}},
                                      polygons);
}

} // namespace

// A quad {0, 1, 2, 3} enters as triangles (0, 1, 2) and (0, 2, 3). When more than two triangles
// use the diagonal 0-2, the pair becomes (1, 2, 3) and (1, 3, 0), which moves the diagonal to 1-3.
// The undo call must then restore the original indices from the returned list alone.
TEST(RVTopoAlgoTest, DiagonalRotationAndUndo) {
    struct Case {
        const char* name;
        std::vector<Polygon> polygons;
        // One group number per triangle; empty means that no groups are passed. Uses of the
        // diagonal count within a group: {0, 0, 1} leaves two uses in group 0 and nothing turns,
        // while {5, 5, 5} keeps all three together and the quad is turned.
        std::vector<int> groups;
        // Expected first triangle of each turned quad: two quads occupy triangles 0, 1 and 2, 3,
        // hence {0, 2}.
        std::vector<int> rotated;
        std::vector<int> triangles;
    };
    const std::vector<Polygon> quadAndTriangle = {{0, 1, 2, 3}, {0, 2, 4, -1}};
    const Case cases[] = {
        {"diagonal with three uses", quadAndTriangle, {}, {0}, {1, 2, 3, 1, 3, 0, 0, 2, 4}},
        {"two uses in the second half's group", quadAndTriangle, {0, 0, 1}, {}, {0, 1, 2, 0, 2, 3, 0, 2, 4}},
        {"two uses in the group of the quad's second half",
         quadAndTriangle,
         {0, 1, 1},
         {},
         {0, 1, 2, 0, 2, 3, 0, 2, 4}},
        {"three uses in one group", quadAndTriangle, {5, 5, 5}, {0}, {1, 2, 3, 1, 3, 0, 0, 2, 4}},
        {"two quads on one diagonal are both rotated",
         {{0, 1, 2, 3}, {0, 4, 2, 5}},
         {},
         {0, 2},
         {1, 2, 3, 1, 3, 0, 4, 2, 5, 4, 5, 0}},
        {"manifold diagonal stays", {{0, 1, 2, 3}}, {}, {}, {0, 1, 2, 0, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        quadsOnOneDiagonal(mesh, c.polygons);
        const std::vector<int> original = vec(mesh.m_triangles);
        const int n = mesh.m_triangles.size();
        mesh.m_UVs.coordsUV.assign(size_t(n), RVVector2f(0, 0));
        // Every corner gets a UV index of its own, 0 to n - 1, so that the check below can tell
        // which corner an index came from. The coordinates behind them play no part.
        mesh.m_UVs.indicesUV.assignArithmeticalSuite(n, 0, 1);
        const RVArray<int> groups = arr(c.groups);
        // Stale content: cases that turn nothing expect an empty list, so the call has to clear
        // it.
        RVArray<int> rotated(3, 9);
        RVTopoAlgo::fixNonManifoldGeneratedByTriangulation(mesh, rotated, c.groups.empty() ? nullptr : &groups);
        EXPECT_EQ(c.rotated, vec(rotated));
        EXPECT_EQ(c.triangles, vec(mesh.m_triangles));
        if (!c.rotated.empty()) {
            // Turning a diagonal replaces one edge by another, so topology cached before the call
            // no longer fits the triangles.
            EXPECT_FALSE(mesh.m_topoCache.isValid());
            // Corners 0 to 5 carry vertices 0, 1, 2, 0, 2, 3. The turned pair takes vertex 3 from
            // corner 5 and vertices 0, 1 and 2 from the first half, which gives 1, 2, 5 and 1, 5,
            // 0. The UV indices have to move together with the vertex indices.
            EXPECT_EQ(std::vector<int>({1, 2, 5, 1, 5, 0}),
                      std::vector<int>(mesh.m_UVs.indicesUV.begin(), mesh.m_UVs.indicesUV.begin() + 6));
        }
        RVTopoAlgo::undoFixNonManifoldGeneratedByTriangulation(mesh, rotated);
        EXPECT_EQ(original, vec(mesh.m_triangles));
    }
}

TEST(RVTopoAlgoTest, DiagonalRotationWithoutQuadsOrPastTheLastTriangle) {
    RVMesh3D plain;
    RVMeshFixtures::threeTrianglesOnEdge(plain);
    RVArray<int> rotated(1, 7);
    RVTopoAlgo::fixNonManifoldGeneratedByTriangulation(plain, rotated);
    EXPECT_EQ(std::vector<int>({7}), vec(rotated)); // no quad data: the list is left alone
    EXPECT_EQ(std::vector<int>({0, 1, 2, 1, 0, 3, 0, 1, 4}), vec(plain.m_triangles));

    // A flag on the last triangle names a partner that does not exist.
    RVMesh3D broken;
    RVMeshFixtures::threeTrianglesOnEdge(broken);
    // One flag per corner of the three triangles. Flag 8 belongs to triangle 2, and a partner
    // triangle 3 would start at index 9, past the end of the array.
    broken.m_originalMeshData->m_triangulationFlags.assign(9, false);
    broken.m_originalMeshData->m_triangulationFlags.set(8);
    RVTopoAlgo::fixNonManifoldGeneratedByTriangulation(broken, rotated);
    // Unlike the mesh without quad data above, this one has flags, so the 7 left in the list is
    // cleared even though nothing is turned.
    EXPECT_TRUE(rotated.empty());
    EXPECT_EQ(std::vector<int>({0, 1, 2, 1, 0, 3, 0, 1, 4}), vec(broken.m_triangles));
}

TEST(RVTopoAlgoTest, DetectsNonManifoldVerticesAndFans) {
    struct Case {
        const char* name;
        void (*make)(RVMesh3D&);
        // strict decides whether an edge with three uses joins any fans at all; withQuads passes
        // the original quad data, which can hold two halves together where the shared edge is
        // gone.
        bool strict, withQuads;
        std::vector<int> vertices;
        // One id per corner, equal for corners in the same fan; the id is the number of one of the
        // fan's corners. In {0, 1, 2, 1, 0, 5, 6, 7, 8} corners 1 and 3 form one fan, corners 0
        // and 4 another, and the third triangle stays apart.
        std::vector<int> fanIds;
    };
    const auto lostDiagonal = [](RVMesh3D& m) {
        RVMeshFixtures::splitQuad(m);
        m.m_vertices.push_back(RVVector3f(1, 1, 0));
        m.m_triangles[4] = 4; // the second half no longer shares vertex 2
    };
    const Case cases[] = {
        {"bow-tie", RVMeshFixtures::bowTie, true, false, {0}, {0, 1, 2, 3, 4, 5}},
        {"closed cube", RVMeshFixtures::cube, true, true, {}, {}},
        {"three triangles on an edge, strict",
         RVMeshFixtures::threeTrianglesOnEdge,
         true,
         false,
         {0, 1},
         {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"three triangles on an edge, first two uses join",
         RVMeshFixtures::threeTrianglesOnEdge,
         false,
         false,
         {0, 1},
         {0, 1, 2, 1, 0, 5, 6, 7, 8}},
        {"split quad held by its diagonal partners", lostDiagonal, true, true, {}, {3, 1, 2, 3, 4, 5}},
        {"split quad without partners", lostDiagonal, true, false, {0}, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.make(mesh);
        RVArray<int> vertices, fanIds;
        RVUABGroupingCycles fans;
        RVTopoAlgo::detectNonManifoldVertices(vertices, fans, fanIds, mesh.m_triangles, mesh.getTopoCache(true),
                                              c.strict, c.withQuads ? mesh.m_originalMeshData : nullptr);
        EXPECT_EQ(c.vertices, vec(vertices));
        // An empty expected list means that the ids are not compared, as for the cube, where only
        // the absence of non-manifold vertices matters.
        if (!c.fanIds.empty()) {
            EXPECT_EQ(c.fanIds, vec(fanIds));
        }
    }
}

// The first fan at a vertex keeps the vertex number and each further fan gets a copy. For three
// triangles on edge 0-1 with five vertices, sources {0, 0, 1, 1} means that 5 and 6 copy vertex 0
// while 7 and 8 copy vertex 1, so (1, 0, 3) becomes (7, 5, 3) and (0, 1, 4) becomes (6, 8, 4).
TEST(RVTopoAlgoTest, MakeManifoldGivesExtraFansNewVertices) {
    struct Case {
        const char* name;
        void (*make)(RVMesh3D&);
        std::vector<int> triangles, sources;
    };
    const Case cases[] = {
        {"bow-tie", RVMeshFixtures::bowTie, {0, 1, 2, 5, 3, 4}, {0}},
        {"three triangles on an edge", RVMeshFixtures::threeTrianglesOnEdge, {0, 1, 2, 7, 5, 3, 6, 8, 4}, {0, 0, 1, 1}},
        {"closed torus", [](RVMesh3D& m) { RVMeshFixtures::torus(m, 4, 3); }, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On these meshes the edge pass must make no difference: both settings share one expected
        // result.
        for (bool edgePass : {false, true}) {
            SCOPED_TRACE(edgePass ? "with edge pass" : "without edge pass");
            RVMesh3D mesh;
            c.make(mesh);
            const std::vector<int> before = vec(mesh.m_triangles);
            const int nv = mesh.m_vertices.size();
            mesh.getEdges();
            RVArray<int> sources;
            RVTopoAlgo::makeManifold(mesh, sources, edgePass);
            EXPECT_EQ(c.sources, vec(sources));
            // An empty list in the table stands for unchanged triangles, so the torus is compared
            // with its own indices from before the call.
            EXPECT_EQ(c.triangles.empty() ? before : c.triangles, vec(mesh.m_triangles));
            ASSERT_EQ(nv + sources.size(), mesh.m_vertices.size());
            for (int k = 0; k < sources.size(); k++)
                EXPECT_EQ(mesh.m_vertices[sources[k]].x, mesh.m_vertices[nv + k].x);
            // This holds for the torus too, which gains no vertices: the cache is expected to be
            // invalid after the call whether or not anything was split.
            EXPECT_FALSE(mesh.m_topoCache.isValid());
        }
    }
}

TEST(RVTopoAlgoTest, SplitsVerticesAlongSeams) {
    struct Case {
        const char* name;
        int nx, ny;
        // Edge numbers, not vertex pairs. In the 2 by 1 grid edge 1 joins vertices 1 and 4;
        // cutting it gives the right-hand triangles the copies 6 and 7, numbered from the vertex
        // count 6, with sources {1, 4}. Listing the edge 300 times must give the same cut as
        // listing it once.
        std::vector<int> seams;
        std::vector<int> triangles, sources;
    };
    const Case cases[] = {
        {"border to border", 2, 1, {1}, {0, 1, 4, 0, 4, 3, 6, 2, 5, 6, 5, 7}, {1, 4}},
        {"listed many times", 2, 1, std::vector<int>(300, 1), {0, 1, 4, 0, 4, 3, 6, 2, 5, 6, 5, 7}, {1, 4}},
        // Edge 1 runs from border vertex 1 to the centre 4: the centre is met once and stays whole.
        {"ends inside the surface",
         2,
         2,
         {1},
         {0, 1, 4, 0, 4, 3, 9, 2, 5, 9, 5, 4, 3, 4, 7, 3, 7, 6, 4, 5, 8, 4, 8, 7},
         {1}},
        {"no seam", 2, 1, {}, {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, c.nx, c.ny);
        RVArray<int> out, sources(2, 5);
        RVTopoAlgo::generateNewTopoFromSeams(out, sources, mesh.m_triangles, mesh.getTopoCache(true),
                                             mesh.m_vertices.size(), arr(c.seams));
        EXPECT_EQ(c.triangles, vec(out));
        EXPECT_EQ(c.sources, vec(sources));
    }
}

// Seam ends that meet an interior vertex twice while its fan holds no flagged seam: the closed fan
// must come out whole.
TEST(RVTopoAlgoTest, UncutClosedFanStaysWhole) {
    RVMesh3D mesh;
    RVMeshFixtures::cube(mesh);
    // The edge array holds two entries per edge, so half its size is the number of edges. No edge
    // is flagged here, although edge 0 is listed twice below and both its ends are therefore met
    // twice.
    const RVBoolArray noFlags(mesh.getEdges().size() / 2, false);
    RVArray<int> out, sources;
    RVTopoAlgo::generateNewTopoFromSeams(out, sources, mesh.m_triangles, mesh.getTopoCache(true), 8, arr({0, 0}),
                                         &noFlags);
    EXPECT_EQ(vec(mesh.m_triangles), vec(out));
    EXPECT_TRUE(sources.empty());
}

// Checks the grouping variants in both directions: the triangles of each group and the group of
// each triangle. The output arrays are reused from call to call, so the empty mesh at the end also
// shows that old groups are dropped.
TEST(RVTopoAlgoTest, GroupsConnectedTriangles) {
    RVMesh3D two;
    RVMeshFixtures::twoPieces(two);
    RVArrayByBlocs<int> groups;
    RVArray<int> ofTriangle;
    RVTopoAlgo::groupConnectedTriangles(groups, ofTriangle, two.getTopoCache(true));
    EXPECT_EQ(std::vector<std::vector<int>>({{0, 1}, {2, 3}}), blocs(groups));
    EXPECT_EQ(std::vector<int>({0, 0, 1, 1}), vec(ofTriangle));

    RVMesh3D grid;
    RVMeshFixtures::grid(grid, 2, 1);
    RVBoolArray blocked(grid.getEdges().size() / 2, false);
    // Edge 1 is the inner edge between the grid's two cells. Blocked, it parts triangles 0, 1 from
    // 2, 3; without blocked edges all four form one group.
    blocked.set(1);
    RVTopoAlgo::groupConnectedTriangles_Manifold(groups, ofTriangle, grid.getTopoCache(true), &blocked);
    EXPECT_EQ(std::vector<std::vector<int>>({{0, 1}, {2, 3}}), blocs(groups));
    RVTopoAlgo::groupConnectedTriangles_Manifold_AF(groups, ofTriangle, grid.getTopoCache(true));
    EXPECT_EQ(std::vector<std::vector<int>>({{0, 1, 2, 3}}), blocs(groups));

    RVMesh3D fan;
    RVMeshFixtures::threeTrianglesOnEdge(fan);
    RVTopoAlgo::groupConnectedTriangles_AF(groups, ofTriangle, fan.getTopoCache(true));
    // An edge with three uses still connects all of its triangles in this variant.
    EXPECT_EQ(std::vector<int>({0, 0, 0}), vec(ofTriangle));

    RVMesh3D empty;
    RVTopoAlgo::groupConnectedTriangles(groups, ofTriangle, empty.getTopoCache(true));
    EXPECT_EQ(0, groups.getNumBlocs());
    EXPECT_TRUE(ofTriangle.empty());
}

TEST(RVTopoAlgoTest, GroupsListedEdgesSharingAVertex) {
    RVMesh3D grid;
    RVMeshFixtures::grid(grid, 2, 1);
    RVArrayByBlocs<int> groups;
    // The last argument selects what the groups hold. Edges 0 and 5 share a vertex and 3 stands
    // alone: false gives the edge numbers {0, 5} and {3}, true gives their positions in the list,
    // {0, 2} and {1}.
    RVTopoAlgo::groupConnectedEdges(groups, arr({0, 3, 5}), grid.getTopoCache(true), false);
    EXPECT_EQ(std::vector<std::vector<int>>({{0, 5}, {3}}), blocs(groups));
    RVArrayByBlocs<int> positions;
    RVTopoAlgo::groupConnectedEdges(positions, arr({0, 3, 5}), grid.getTopoCache(true), true);
    EXPECT_EQ(std::vector<std::vector<int>>({{0, 2}, {1}}), blocs(positions));
}

namespace {

// The seam split done literally: per candidate vertex, circular lists of its corner positions spliced
// through the non-seam edges.
void literalSeamSplit(RVArray<int>& out, RVArray<int>& sources, const RVArray<int>& tris, const RVMesh3DTopoCache& topo,
                      int firstNew, const std::vector<int>& seams) {
    out = tris;
    sources.clear();
    std::vector<bool> isSeam(topo.getNumEdges(), false);
    for (int e : seams)
        isSeam[e] = true;
    // firstNew serves both as the number of existing vertices, which sizes this table, and as the
    // first number for a copy, so the two have to be equal.
    std::vector<int> counts(firstNew, 0), candidates;
    // A vertex becomes a candidate on its second visit, and the test for exactly 2 lists it once
    // however often it is met. A seam ending at an interior vertex visits that end once, so it
    // stays whole. New numbers follow the candidates' order, which is why seams are visited before
    // the border.
    auto visit = [&](int v) {
        if (++counts[v] == 2)
            candidates.push_back(v);
    };
    for (int e : seams) {
        visit(topo.m_edges[2 * e]);
        visit(topo.m_edges[2 * e + 1]);
    }
    for (int e : topo.getBorderEdgesCache()) {
        visit(topo.m_edges[2 * e]);
        visit(topo.m_edges[2 * e + 1]);
    }
    int made = 0;
    for (int v : candidates) {
        int s, e;
        topo.m_vertexCorners.getStartEndInd(s, e, v);
        const int n = e - s;
        // posOf leads from a triangle to its position among v's corners; this relies on a triangle
        // using v at most once.
        std::vector<int> next(n), prev(n), posOf(tris.size() / 3, -1);
        for (int k = 0; k < n; k++) {
            // Each corner starts as a ring of its own.
            next[k] = prev[k] = k;
            posOf[topo.m_vertexCorners.m_data[s + k] / 3] = k;
        }
        int es, ee;
        topo.m_vertexEdges.getStartEndInd(es, ee, v);
        for (int k = es; k < ee; k++) {
            const int edge = topo.m_vertexEdges.m_data[k];
            // A seam edge joins nothing, so the corners on its two sides can end up in different
            // rings.
            if (isSeam[edge])
                continue;
            int us, ue;
            topo.m_edgeCorners.getStartEndInd(us, ue, edge);
            // Later uses of the edge are spliced to its first use. A border edge has one use and
            // is passed over.
            for (int u = us + 1; u < ue; u++) {
                const int a = posOf[topo.m_edgeCorners.m_data[us] / 3], b = posOf[topo.m_edgeCorners.m_data[u] / 3];
                // Both predecessors are read before any link is written. For single rings a and b
                // the exchange gives a to b to a. Two corners already in one ring would be split
                // apart by it, so the fan must be open: a border gap or a seam at the candidate
                // sees to that.
                const int pa = prev[a], pb = prev[b];
                next[pa] = b;
                prev[b] = pa;
                next[pb] = a;
                prev[a] = pb;
            }
        }
        std::vector<bool> seen(n, false);
        int sector = 0;
        for (int k = 0; k < n; k++) {
            if (seen[k])
                continue;
            int x = k;
            do {
                seen[x] = true;
                // The first ring, holding v's first corner, keeps the number v. All corners of a
                // later ring share one new number, because made advances only after the ring is
                // finished.
                if (sector > 0)
                    out[topo.m_vertexCorners.m_data[s + x]] = firstNew + made;
                x = next[x];
            } while (x != k);
            if (sector > 0) {
                // Pushed once per new number, so vertex firstNew + k is a copy of sources[k].
                sources.push_back(v);
                made++;
            }
            sector++;
        }
    }
}

} // namespace

// Compares both implementations index by index, so they must agree on the numbering of the copies
// as well as on where the surface is cut.
TEST(RVTopoAlgoTest, SeamSplitAgreesWithListSplicing) {
    struct Case {
        const char* name;
        void (*make)(RVMesh3D&);
        std::vector<std::pair<int, int>> seamPath; // consecutive vertex pairs
    };
    const Case cases[] = {
        {"grid, border to border through the inside",
         [](RVMesh3D& m) { RVMeshFixtures::grid(m, 4, 3); },
         {{1, 6}, {6, 11}, {11, 12}, {12, 17}}},
        {"grid, seam ending inside", [](RVMesh3D& m) { RVMeshFixtures::grid(m, 4, 3); }, {{2, 7}, {7, 12}}},
        // Listed from the far end: the vertices are met a second time in falling order.
        {"grid, the same seam listed backwards",
         [](RVMesh3D& m) { RVMeshFixtures::grid(m, 4, 3); },
         {{17, 12}, {12, 11}, {11, 6}, {6, 1}}},
        {"torus, loop around the tube",
         [](RVMesh3D& m) { RVMeshFixtures::torus(m, 5, 4); },
         {{0, 5}, {5, 10}, {10, 15}, {15, 0}}},
        {"sphere, pole to pole",
         [](RVMesh3D& m) { RVMeshFixtures::sphere(m, 6, 4); },
         {{0, 1}, {1, 7}, {7, 13}, {13, 19}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.make(mesh);
        const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
        std::vector<int> seams;
        for (const auto& p : c.seamPath) {
            const int e = topo.findCommonEdgeFrom2Points(p.first, p.second);
            // Stops the test if two path vertices share no edge, since -1 would later be used as
            // an index by the reference split.
            ASSERT_NE(-1, e);
            seams.push_back(e);
        }
        RVArray<int> out, sources, expectedOut, expectedSources;
        RVTopoAlgo::generateNewTopoFromSeams(out, sources, mesh.m_triangles, topo, mesh.m_vertices.size(), arr(seams));
        literalSeamSplit(expectedOut, expectedSources, mesh.m_triangles, topo, mesh.m_vertices.size(), seams);
        EXPECT_EQ(vec(expectedOut), vec(out));
        EXPECT_EQ(vec(expectedSources), vec(sources));
        // Each path cuts something, so two results that agree by doing nothing would not pass.
        EXPECT_FALSE(sources.empty());
    }
}

// Mismatched tables and out-of-range numbers leave the indices as they were.
TEST(RVTopoAlgoTest, InconsistentInputsChangeNothing) {
    RVMesh3D mesh;
    RVMeshFixtures::bowTie(mesh);
    const std::vector<int> before = vec(mesh.m_triangles);
    RVMesh3D other;
    RVMeshFixtures::splitQuad(other);
    // A copy, so the extra entry does not alter the other mesh's own cache.
    RVMesh3DTopoCache foreign = other.getTopoCache(true);
    foreign.m_cornerEdges.push_back(0); // seven corners against six

    RVArray<int> tris = mesh.m_triangles, sources(1, 3), out;
    RVTopoAlgo::makeManifold(foreign, tris, sources, false);
    EXPECT_EQ(before, vec(tris));
    EXPECT_TRUE(sources.empty());

    RVTopoAlgo::generateNewTopoFromSeams(out, sources, mesh.m_triangles, mesh.getTopoCache(true), 2, arr({0}));
    EXPECT_EQ(before, vec(out)); // new indices would collide with existing vertices
    EXPECT_TRUE(sources.empty());
    // Listed numbers that are no edge are skipped; the border still parts the bow-tie's two fans.
    RVTopoAlgo::generateNewTopoFromSeams(out, sources, mesh.m_triangles, mesh.getTopoCache(true), 5, arr({-4, 99}));
    EXPECT_EQ(std::vector<int>({0, 1, 2, 5, 3, 4}), vec(out));
    EXPECT_EQ(std::vector<int>({0}), vec(sources));

    RVArray<int> rotated;
    // Neither entry names a usable pair in a mesh of two triangles: -1 is out of range, and
    // triangle 1 is the last, with no triangle after it.
    rotated.push_back(-1);
    rotated.push_back(1);
    RVTopoAlgo::undoFixNonManifoldGeneratedByTriangulation(mesh, rotated);
    EXPECT_EQ(before, vec(mesh.m_triangles));

    // One group number for three triangles. With the groups ignored, the diagonal counts three
    // uses and the quad at triangle 0 is turned; the -1 and 1 left in the list are replaced.
    RVArray<int> groups(1, 0);
    RVMesh3D quads;
    quadsOnOneDiagonal(quads, {{0, 1, 2, 3}, {0, 2, 4, -1}});
    RVTopoAlgo::fixNonManifoldGeneratedByTriangulation(quads, rotated, &groups); // too short: ignored
    EXPECT_EQ(std::vector<int>({0}), vec(rotated));
}
