/*
 * Checks that a sub-mesh whose vertices are scattered over a large shared numbering is handled
 * like one whose vertices sit together. Four fixture shapes are copied into pieces and merged by
 * assemble, either interleaved or one after the other, under five polygroup numbers that become
 * five sub-meshes. The earlier tests compare two static helpers, one building topology and one
 * renumbering UVs, with a plain reference on small tables and on the split mesh. The last test
 * steps two drivers over the two layouts, comparing working data after the sub-mesh phase and the
 * UV layers at the end. A vertex permutation translates between the layouts, while UV and edge
 * numbers are compared untranslated.
 */
#include "algo/RVRCutUnwrap.h"

#include "RVMesh3DTopoCache.h"
#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

// A fixture shape taken out of its mesh, with triangle corners numbered from 0 within the piece.
// assemble turns these local numbers into mesh vertices through its place table.
struct Piece {
    std::vector<RVVector3f> vertices;
    std::vector<RVMeshFixtures::Polygon> triangles;
    std::vector<int> groups; // per triangle
};

// Builds the shape in a temporary mesh and copies out its positions and triangles, so nothing in
// the returned piece refers to that mesh.
Piece pieceOf(const std::function<void(RVMesh3D&)>& build, bool splitInTwoGroups) {
    RVMesh3D mesh;
    build(mesh);
    Piece p;
    p.vertices.assign(mesh.m_vertices.begin(), mesh.m_vertices.end());
    const int nt = mesh.m_triangles.size() / 3;
    for (int t = 0; t < nt; t++) {
        // The fourth entry of a polygon is -1 for a triangle.
        p.triangles.push_back({mesh.m_triangles[3 * t], mesh.m_triangles[3 * t + 1], mesh.m_triangles[3 * t + 2], -1});
        // The second half of the triangles goes to group 1. The 4 by 3 grid has 24 triangles, so t
        // = 0..11 get 0 and t = 12..23 get 1.
        p.groups.push_back(splitInTwoGroups && 2 * t >= nt ? 1 : 0);
    }
    return p;
}

// A closed cube, a torus (one handle), a sphere and a grid of two polygroups.
std::vector<Piece> pieces() {
    return {pieceOf([](RVMesh3D& m) { RVMeshFixtures::cube(m); }, false),
            pieceOf([](RVMesh3D& m) { RVMeshFixtures::torus(m, 8, 5); }, false),
            pieceOf([](RVMesh3D& m) { RVMeshFixtures::sphere(m, 8, 6); }, false),
            pieceOf([](RVMesh3D& m) { RVMeshFixtures::grid(m, 4, 3); }, true)};
}

// All pieces in one mesh, their triangles in piece order. With `interleaved` their vertices are dealt out in
// turn, so that every sub-mesh's vertices are scattered over the whole numbering in their own order;
// otherwise each piece's vertices follow the previous piece's. `place` gets, per piece, the mesh index of
// each of its vertices.
void assemble(RVMesh3D& mesh, RVArray<int>& groups, const std::vector<Piece>& all, bool interleaved,
              std::vector<std::vector<int>>& place) {
    // One empty list per piece. The lists are filled in the piece's own vertex order, so
    // place[p][k] is the mesh index of local vertex k.
    place.assign(all.size(), {});
    std::vector<RVVector3f> vertices;
    if (interleaved) {
        // Round k takes vertex k of each piece that still has one. The count of exhausted pieces
        // restarts in each round, and the loop ends after a round in which it reaches the number
        // of pieces. With four pieces, the cube's vertices 0, 1, 2 land on mesh indices 0, 4, 8.
        for (size_t k = 0, done = 0; done < all.size(); k++) {
            done = 0;
            for (size_t p = 0; p < all.size(); p++) {
                if (k >= all[p].vertices.size()) {
                    done++;
                    continue;
                }
                // The index is recorded before the push, while the size is still the position the
                // vertex will get.
                place[p].push_back(int(vertices.size()));
                vertices.push_back(all[p].vertices[k]);
            }
        }
    } else {
        for (size_t p = 0; p < all.size(); p++)
            for (const RVVector3f& v : all[p].vertices) {
                place[p].push_back(int(vertices.size()));
                vertices.push_back(v);
            }
    }
    std::vector<RVMeshFixtures::Polygon> triangles;
    groups.clear();
    for (size_t p = 0; p < all.size(); p++)
        for (size_t t = 0; t < all[p].triangles.size(); t++) {
            const RVMeshFixtures::Polygon& tri = all[p].triangles[t];
            triangles.push_back({place[p][tri[0]], place[p][tri[1]], place[p][tri[2]], -1});
            // Two group numbers are reserved per piece, so groups of different pieces cannot
            // collide. The four pieces use 0, 2, 4 and, for the split grid, 6 and 7: five groups
            // in all.
            groups.push_back(2 * int(p) + all[p].groups[t]);
        }
    RVMeshFixtures::buildFromPolygons(mesh, vertices, triangles, false);
}

// Shortcut for callers that need the scattered layout but not the index table.
void interleave(RVMesh3D& mesh, RVArray<int>& groups, const std::vector<Piece>& all) {
    std::vector<std::vector<int>> place;
    assemble(mesh, groups, all, true, place);
}

// Steps the driver through its sub-mesh phase.
void runSubMeshPhase(RVRCutUnwrap& d, RVMesh3D& mesh, const RVArray<int>& groups,
                     const RVArray<float>* protection = nullptr) {
    // The groups and the protection array are handed over by address, so the caller keeps them
    // alive while it goes on stepping the driver.
    d.setMesh(&mesh).configForMapweave();
    // Symmetry is switched off, so no mirror handling takes part in the comparison of the two
    // layouts.
    d.m_symmetryEnabled = false;
    d.setUserCharts(&groups);
    d.setVertexProtection(protection);
    d.startStepping();
    bool mustStop = false, error = false;
    // The driver advances one small step per call, and the loop leaves it as soon as m_step
    // reaches 2, with the sub-mesh results still in place. The cap of 10000 calls turns a driver
    // that makes no progress into a failed assertion instead of a hang.
    for (int calls = 0; calls < 10000 && !mustStop && d.m_step < 2; calls++)
        d.goToNextRCutStep(mustStop, error);
    ASSERT_FALSE(error);
    // A fatal assertion in a helper returns from the helper alone; the calling test goes on to its
    // own checks.
    ASSERT_EQ(2, d.m_step);
}

// Offsets and data are both compared, so the order of entries within a vertex's or edge's block
// has to agree too, not just the set of entries.
void expectSameTopology(const RVMesh3DTopoCache& a, const RVMesh3DTopoCache& b) {
    EXPECT_EQ(a.m_edges, b.m_edges);
    EXPECT_EQ(a.m_cornerEdges, b.m_cornerEdges);
    EXPECT_EQ(a.m_edgeCorners.m_offsets, b.m_edgeCorners.m_offsets);
    EXPECT_EQ(a.m_edgeCorners.m_data, b.m_edgeCorners.m_data);
    EXPECT_EQ(a.m_vertexCorners.m_offsets, b.m_vertexCorners.m_offsets);
    EXPECT_EQ(a.m_vertexCorners.m_data, b.m_vertexCorners.m_data);
    EXPECT_EQ(a.m_vertexEdges.m_offsets, b.m_vertexEdges.m_offsets);
    EXPECT_EQ(a.m_vertexEdges.m_data, b.m_vertexEdges.m_data);
}

} // namespace

// Builds each topology twice, over the whole numbering and through the used vertices, and asks for
// identical arrays. The offsets therefore still cover unused vertices, with empty blocks.
TEST(RVRCutUnwrap_SubMeshTopoTest, TopologyOverUsedVerticesIsTheWholeBuild) {
    struct Case {
        const char* name;
        RVArray<int> triangles;
        int numVertices;
    };
    // The index lists cover irregular topology as well as plain fans: edge 4-8 is used by three
    // triangles, the bow tie's two triangles share vertex 5 and no edge, and the triangle 2, 2, 6
    // repeats a corner.
    const Case cases[] = {
        {"scattered fan", {9, 2, 5, 9, 5, 7, 9, 7, 2}, 12},
        {"first and last vertex used", {0, 3, 11, 11, 3, 6}, 12},
        {"edge of three uses", {4, 8, 1, 8, 4, 10, 4, 8, 6}, 11},
        {"bow tie", {5, 1, 3, 5, 7, 9}, 10},
        {"repeated index", {2, 2, 6, 6, 2, 8}, 9},
        // Far fewer corners than vertices: a small piece of a large numbering.
        {"few vertices of a large numbering", {900, 17, 455, 455, 17, 3}, 1000},
        {"single triangle at the end", {998, 999, 0}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3DTopoCache literal, compact;
        ASSERT_TRUE(literal.buildFromIndices(c.triangles, c.numVertices));
        ASSERT_TRUE(RVRCutUnwrap::buildTopologyOverUsedVertices(compact, c.triangles, c.numVertices));
        expectSameTopology(literal, compact);
        EXPECT_EQ(literal.getBorderEdgesCache(), compact.getBorderEdgesCache());
    }
    // Every sub-mesh of the interleaved fixture.
    RVMesh3D mesh;
    RVArray<int> groups;
    interleave(mesh, groups, pieces());
    RVRCutUnwrap d;
    // No unwrap is run here: doPreprocess alone makes the split, and the sub-meshes are read
    // straight after it.
    d.setMesh(&mesh).setUserCharts(&groups);
    ASSERT_TRUE(d.doPreprocess());
    // One sub-mesh each for cube, torus and sphere, and two for the grid with its two groups.
    ASSERT_EQ(5, d.m_subMeshes.size());
    for (int s = 0; s < d.m_subMeshes.size(); s++) {
        RVMesh3DTopoCache literal, compact;
        // The count passed is that of the whole mesh, since a sub-mesh's triangles keep the whole
        // mesh's vertex numbers.
        ASSERT_TRUE(literal.buildFromIndices(d.m_subMeshes[s].m_triangles, mesh.getNumVertices()));
        ASSERT_TRUE(
            RVRCutUnwrap::buildTopologyOverUsedVertices(compact, d.m_subMeshes[s].m_triangles, mesh.getNumVertices()));
        expectSameTopology(literal, compact);
    }
    // An index out of range fails as the whole build does, with an empty cache.
    RVMesh3DTopoCache bad;
    // Indices 0 and 1 fit, so the failure comes from the last corner: 7 is not below the count of
    // 5.
    EXPECT_FALSE(RVRCutUnwrap::buildTopologyOverUsedVertices(bad, RVArray<int>{0, 1, 7}, 5));
    EXPECT_FALSE(bad.isValid());
}

// Each case is a list of UV indices with the UV count of its layer. For 7, 3, 9, 3, 9, 12 the used
// UVs 3, 7, 9, 12 become 0, 1, 2, 3, which gives 1, 0, 2, 0, 2, 3 and four used UVs. Both routines
// must return the same list and the same count.
TEST(RVRCutUnwrap_SubMeshTopoTest, SortedRenumberingOfUsedUVsIsTheLayersRemoval) {
    const std::vector<std::pair<RVArray<int>, int>> cases = {
        {{7, 3, 9, 3, 9, 12}, 20}, {{0, 1, 2}, 3}, {{5, -1, 5, 2}, 6}, {{}, 4}, {{19, 0, 19}, 20}};
    for (const auto& c : cases) {
        RVMesh3DUVs layer;
        layer.indicesUV = c.first;
        int expectedUsed = -1, used = -1;
        ASSERT_TRUE(layer.removeUnusedUVs_OnlyIndices(c.second, expectedUsed, nullptr));
        RVArray<int> indices(c.first);
        ASSERT_TRUE(RVRCutUnwrap::renumberUsedUVsAscending(indices, used, c.second));
        EXPECT_EQ(layer.indicesUV, indices);
        EXPECT_EQ(expectedUsed, used);
    }
    // With a count of 4 the index 4 is one past the end. It follows a valid 0, so the unchanged
    // list shows that a refusal leaves no partial renumbering behind.
    RVArray<int> bad{0, 4, 1};
    int used = -1;
    EXPECT_FALSE(RVRCutUnwrap::renumberUsedUVsAscending(bad, used, 4));
    EXPECT_EQ((RVArray<int>{0, 4, 1}), bad);
}

// Against a renumbering written from a sorted set: dense numberings and sparse ones (few indices of a large
// numbering), gaps, repeats and -1 entries.
TEST(RVRCutUnwrap_SubMeshTopoTest, UsedUVsRenumberedAscendingLikeASortedSet) {
    struct Case {
        const char* name;
        RVArray<int> indices;
        int numUVs;
    };
    const Case cases[] = {
        {"gaps and repeats", {4, 9, 4, 0, 7, 9}, 10},
        {"every UV once", {2, 0, 1}, 3},
        {"-1 entries", {-1, 5, -1, 3, 5, -1}, 6},
        {"only -1", {-1, -1, -1}, 2},
        {"last UV only", {11, 11, 11}, 12},
        {"sparse: three of a thousand", {999, -1, 250, 0, 250, 999}, 1000},
        {"sparse: one of a million", {123456, 123456, 123456}, 1000000},
        {"no index", {}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<int> used;
        for (int u : c.indices)
            if (u != -1)
                used.insert(u);
        // The set is walked in ascending order and the map's size is read before the insertion, so
        // the ranks come out as 0, 1, 2 and so on.
        std::map<int, int> rank;
        for (int u : used)
            rank.emplace(u, int(rank.size()));
        RVArray<int> expected;
        // An entry of -1 stays -1 and takes no rank. The thousand-UV case 999, -1, 250, 0, 250,
        // 999 becomes 2, -1, 1, 0, 1, 2 with three used UVs.
        for (int u : c.indices)
            expected.push_back(u == -1 ? -1 : rank[u]);
        RVArray<int> indices(c.indices);
        int numUsed = -1;
        ASSERT_TRUE(RVRCutUnwrap::renumberUsedUVsAscending(indices, numUsed, c.numUVs));
        EXPECT_EQ(expected, indices);
        EXPECT_EQ(int(used.size()), numUsed);
    }
    // An index below -1 or not below the count is refused, the indices untouched.
    for (const RVArray<int>& bad : {RVArray<int>{0, -2, 1}, RVArray<int>{3, 0, 1000}}) {
        // Works on a copy, so the original list is left to compare with. The two lists cover both
        // limits: -2 lies below the permitted -1, and 1000 equals the count.
        RVArray<int> indices(bad);
        int numUsed = -1;
        EXPECT_FALSE(RVRCutUnwrap::renumberUsedUVsAscending(indices, numUsed, 1000));
        EXPECT_EQ(bad, indices);
    }
}

// The whole unwrap of the interleaved fixture, without and with protected vertices, every sub-mesh's working
// data checked after its phase, and the final layer, against the same pieces numbered one after the other:
// the same box, areas and triangle order, and each piece's vertices in the same relative order, so nothing but
// where a sub-mesh's vertices sit in the numbering differs. Vertices added by the cuts come after all of
// them in both.
TEST(RVRCutUnwrap_SubMeshTopoTest, ScatteredSubMeshesUnwrapAsContiguousOnes) {
    for (bool protect : {false, true}) {
        SCOPED_TRACE(protect ? "protected" : "unprotected");
        RVMesh3D scattered, contiguous;
        RVArray<int> groups, sameGroups;
        std::vector<std::vector<int>> scatteredPlace, contiguousPlace;
        assemble(scattered, groups, pieces(), true, scatteredPlace);
        assemble(contiguous, sameGroups, pieces(), false, contiguousPlace);
        ASSERT_EQ(groups, sameGroups);
        const int nv = scattered.getNumVertices();
        ASSERT_EQ(nv, contiguous.getNumVertices());
        // Mesh index in the scattered layout to mesh index in the contiguous one. Piece and local
        // vertex are the common key: the cube's vertex 2 is 8 in the first layout and 2 in the
        // second, so entry 8 holds 2.
        std::vector<int> toContiguous(size_t(nv), -1);
        for (size_t p = 0; p < scatteredPlace.size(); p++)
            for (size_t k = 0; k < scatteredPlace[p].size(); k++)
                toContiguous[size_t(scatteredPlace[p][k])] = contiguousPlace[p][k];
        // Translates a vertex list to the contiguous numbering. Entries of -1 and vertices from nv
        // on, which the cuts added, are passed through unchanged.
        auto mapped = [&](const RVArray<int>& vertices) {
            RVArray<int> out(vertices);
            for (int& v : out)
                if (v >= 0 && v < nv)
                    v = toContiguous[size_t(v)];
            return out;
        };
        RVArray<float> protection, sameProtection(nv, 0.f);
        for (int v = 0; v < nv; v++) {
            // Protection is chosen by position and then carried over through the permutation, so
            // the same points are protected in both layouts.
            protection.push_back(scattered.m_vertices[v].y >= 0.5f ? 1.f : 0.f);
            sameProtection[toContiguous[size_t(v)]] = protection[v];
        }
        RVRCutUnwrap a, b;
        runSubMeshPhase(a, scattered, groups, protect ? &protection : nullptr);
        // The groups of the scattered mesh serve here too: they are stored per triangle, and the
        // triangle order of the two meshes is the same.
        runSubMeshPhase(b, contiguous, groups, protect ? &sameProtection : nullptr);
        ASSERT_EQ(5, a.m_subMeshes.size());
        ASSERT_EQ(b.m_subMeshes.size(), a.m_subMeshes.size());
        int handles = 0;
        for (int s = 0; s < a.m_subMeshes.size(); s++) {
            SCOPED_TRACE(s);
            const RVMesh3DUVs& got = a.m_subMeshes[s].m_UVs;
            const RVMesh3DUVs& expected = b.m_subMeshes[s].m_UVs;
            // UV indices are compared without translation. Each piece keeps its vertices in the
            // same relative order, so a numbering by rank does not depend on where they sit.
            EXPECT_EQ(expected.indicesUV, got.indicesUV);
            ASSERT_EQ(expected.coordsUV.size(), got.coordsUV.size());
            for (int u = 0; u < got.coordsUV.size(); u++) {
                EXPECT_NEAR(expected.coordsUV[u].x, got.coordsUV[u].x, 1e-6f);
                EXPECT_NEAR(expected.coordsUV[u].y, got.coordsUV[u].y, 1e-6f);
            }
            EXPECT_EQ(b.m_subMeshes[s].m_triangles, mapped(a.m_subMeshes[s].m_triangles));
            const RVRCutUnwrap::BySubMeshData &x = a.m_bySubMeshData[s], &y = b.m_bySubMeshData[s];
            EXPECT_EQ(y.m_numHandles, x.m_numHandles);
            EXPECT_EQ(y.m_numGRCutsDone, x.m_numGRCutsDone);
            EXPECT_EQ(y.m_grCutEdges, x.m_grCutEdges);
            // Cutting nodes are vertices and need the translation; the cut edges around them are
            // compared by number as they are.
            EXPECT_EQ(y.m_cuttingNodes, mapped(x.m_cuttingNodes));
            EXPECT_EQ(y.m_cuttingEdges, x.m_cuttingEdges);
            // Handles are summed by absolute value, so the sign in which a sub-mesh stores them
            // does not matter. The torus accounts for the single one expected below.
            handles += std::abs(x.m_numHandles);
        }
        EXPECT_EQ(1, handles);
        EXPECT_EQ(b.m_sharedVertices.size(), a.m_sharedVertices.size());
        // The vertex-to-area map handed from sub-mesh to sub-mesh comes back clean.
        EXPECT_EQ(protect, !a.m_spareVertexToArea.empty());
        EXPECT_EQ(a.m_spareVertexToArea.size(),
                  int(std::count(a.m_spareVertexToArea.begin(), a.m_spareVertexToArea.end(), -1)));

        // Both drivers continue from where the sub-mesh phase stopped. Here mustStop has to become
        // true within 100 calls, as the final layers are read from the meshes afterwards.
        for (RVRCutUnwrap* d : {&a, &b}) {
            bool mustStop = false, error = false;
            for (int calls = 0; calls < 100 && !mustStop; calls++)
                d->goToNextRCutStep(mustStop, error);
            ASSERT_TRUE(mustStop);
            ASSERT_FALSE(error);
        }
        EXPECT_EQ(contiguous.m_UVs.indicesUV, scattered.m_UVs.indicesUV);
        ASSERT_EQ(contiguous.m_UVs.coordsUV.size(), scattered.m_UVs.coordsUV.size());
        for (int u = 0; u < scattered.m_UVs.coordsUV.size(); u++) {
            EXPECT_NEAR(contiguous.m_UVs.coordsUV[u].x, scattered.m_UVs.coordsUV[u].x, 1e-6f);
            EXPECT_NEAR(contiguous.m_UVs.coordsUV[u].y, scattered.m_UVs.coordsUV[u].y, 1e-6f);
        }
    }
}
