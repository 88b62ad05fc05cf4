/*
 * Exercises a multi-source shortest-path search over a mesh: each vertex or triangle gets the
 * index of its nearest seed, its distance, and the edge it was reached through. Small grids whose
 * distances can be worked out by hand check the map itself. Further tests walk the predecessor
 * edges back to a seed, or join the regions of two seeds into links and paths, which need a built
 * map first. A plain queue-based search written here serves as the reference on larger, irregular
 * inputs. The remaining tests pin down what bad inputs and hand-made maps return.
 */
#include "algo/RVDistmapFromSeedsAlgo.h"

#include "RVMesh3D.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVTestArrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

namespace {

using RVTestArrays::vec;

// Copies the predecessor edges out of the map, because the static path walkers take a bare edge
// array instead of the algorithm object.
RVArray<int> predecessors(const RVDistmapFromSeedsAlgo& algo) {
    RVArray<int> pred;
    for (const RVDistMapItem& item : algo.m_distanceMap)
        pred.push_back(item.m_predEdge);
    return pred;
}

// Finds an edge by its end vertices, so that expected paths can be written without relying on how
// the mesh numbers its edges.
int edgeOf(const RVMesh3D& mesh, int a, int b) {
    return mesh.getTopoCache(true).findCommonEdgeFrom2Points(a, b);
}

} // namespace

// On the grid the diagonals run from (i, j) to (i + 1, j + 1), so from the corner (0, 0) vertex (i, j) is
// max(i, j) edges away, and |i - j| + sqrt(2) min(i, j) away in length.
TEST(RVDistmapFromSeedsAlgo, GridDistancesFromOneCornerSeed) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 3, 3);
    const RVArray<int> seeds{0};
    const RVArray<float> unit(mesh.getTopoCache(true).getNumEdges(), 1.f);
    for (bool weighted : {true, false}) {
        SCOPED_TRACE(weighted);
        RVDistmapFromSeedsAlgo algo;
        // Null weights make the search measure by edge length, so the two passes of the loop
        // expect different distances on the same mesh.
        algo.setMesh(&mesh).setSeeds(&seeds).setEdgeWeights(weighted ? &unit : nullptr);
        ASSERT_TRUE(algo.buildDistanceMap());
        ASSERT_EQ(16, algo.m_distanceMap.size());
        for (int j = 0; j <= 3; j++) {
            for (int i = 0; i <= 3; i++) {
                SCOPED_TRACE(::testing::Message() << i << ", " << j);
                const RVDistMapItem& item = algo.m_distanceMap[i + 4 * j];
                // Vertex (3, 1), for example, expects 3 with unit weights, and 2 + sqrt(2), about
                // 3.41, by length: one diagonal and two straight edges.
                const float expected =
                    weighted ? float(std::max(i, j)) : float(std::abs(i - j) + std::sqrt(2.0) * std::min(i, j));
                EXPECT_FLOAT_EQ(expected, item.m_distance);
                EXPECT_EQ(0, item.m_seed);
                // The seed was reached through no edge, so -1 marks the end of a chain and there
                // is no predecessor to test.
                if (i + j == 0) {
                    EXPECT_EQ(-1, item.m_predEdge);
                    continue;
                }
                // The predecessor leads to a vertex one edge weight closer.
                const int u = mesh.m_topoCache.getOtherVertex(item.m_predEdge, i + 4 * j);
                // Stops here if the edge does not touch this vertex, since u indexes the map just
                // below.
                ASSERT_GE(u, 0);
                const float w = weighted ? 1.f : mesh.getEdgeLengths()[item.m_predEdge];
                EXPECT_FLOAT_EQ(item.m_distance, algo.m_distanceMap[u].m_distance + w);
            }
        }
        // The farthest vertex is the opposite corner (3, 3), three diagonals from the seed.
        EXPECT_FLOAT_EQ(weighted ? 3.f : float(3 * std::sqrt(2.0)), algo.m_maxDistance);
    }
}

TEST(RVDistmapFromSeedsAlgo, PathsWalkBackToTheSeed) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 3, 3);
    const RVArray<int> seeds{0};
    RVDistmapFromSeedsAlgo algo;
    algo.setMesh(&mesh).setSeeds(&seeds);
    ASSERT_TRUE(algo.buildDistanceMap());
    // Edges are listed in walking order, from vertex 15 towards the seed. Vertices 0, 5, 10 and 15
    // are the grid's diagonal, as index i + 4j grows by 5 at each step.
    const std::vector<int> diagonal = {edgeOf(mesh, 10, 15), edgeOf(mesh, 5, 10), edgeOf(mesh, 0, 5)};

    RVArray<int> path;
    EXPECT_TRUE(algo.generatePathToSeed(path, 15));
    EXPECT_EQ(std::vector<int>({15, 10, 5, 0}), vec(path));

    const RVArray<int> pred = predecessors(algo);
    EXPECT_TRUE(RVDistmapFromSeedsAlgo::generateVtxPathToSeed(path, mesh, pred, 15));
    EXPECT_EQ(std::vector<int>({15, 10, 5, 0}), vec(path));
    EXPECT_TRUE(RVDistmapFromSeedsAlgo::generateEdgePathToSeed(path, mesh, pred, 15));
    EXPECT_EQ(diagonal, vec(path));
    // Starts at a value that no walk could give, so the 0 expected below must have been written by
    // the call.
    int seed = -7;
    EXPECT_TRUE(RVDistmapFromSeedsAlgo::generateEdgePathToSeed(path, seed, mesh, pred, 15));
    EXPECT_EQ(diagonal, vec(path));
    EXPECT_EQ(0, seed);

    // From the seed itself.
    EXPECT_TRUE(RVDistmapFromSeedsAlgo::generateVtxPathToSeed(path, mesh, pred, 0));
    EXPECT_EQ(std::vector<int>({0}), vec(path));
    // The seed's own edge path is empty and still a success. The path array holds a vertex from
    // the call before, so this also shows that old content is dropped.
    EXPECT_TRUE(RVDistmapFromSeedsAlgo::generateEdgePathToSeed(path, seed, mesh, pred, 0));
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(0, seed);
    EXPECT_TRUE(algo.generatePathToSeed(path, 0));
    EXPECT_EQ(std::vector<int>({0}), vec(path));

    // The UV walkers on a UV layer that repeats the triangles.
    mesh.m_UVs.coordsUV.assign(16, RVVector2f());
    // With identical index lists, UV k belongs to vertex k, so the vertex predecessors fit the UV
    // walk and the expected numbers stay the same.
    mesh.m_UVs.indicesUV = mesh.m_triangles;
    EXPECT_TRUE(RVDistmapFromSeedsAlgo::generateUVPathToSeed_UV(path, mesh, pred, 15));
    EXPECT_EQ(std::vector<int>({15, 10, 5, 0}), vec(path));
    EXPECT_TRUE(RVDistmapFromSeedsAlgo::generateEdgePathToSeed_UV(path, seed, mesh, pred, 15));
    EXPECT_EQ(diagonal, vec(path));
    EXPECT_EQ(0, seed);
}

// Damaged predecessor arrays must make a walk return false instead of looping or reading outside
// the mesh. The 1 x 1 grid has 4 vertices and 5 edges, which sets the ranges used in the cases.
TEST(RVDistmapFromSeedsAlgo, BrokenPredecessorsStopTheWalk) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 1, 1);
    mesh.buildTopoCache();
    const int e01 = edgeOf(mesh, 0, 1), e13 = edgeOf(mesh, 1, 3);
    struct Case {
        const char* name;
        std::vector<int> pred;
        int start;
    };
    // Only -1 ends a chain properly, so -5 counts as damage and not as a seed. Start 4 is one past
    // the last vertex.
    const Case cases[] = {
        {"two vertices pointing at each other", {e01, e01, -1, -1}, 0},
        {"edge not at the vertex", {e13, -1, -1, -1}, 0},
        {"edge out of range", {99, -1, -1, -1}, 0},
        {"negative edge", {-5, -1, -1, -1}, 0},
        {"start out of range", {-1, -1, -1, -1}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVArray<int> pred;
        pred.assign(c.pred.begin(), c.pred.end());
        RVArray<int> out;
        // Set to a valid seed on purpose: the -1 expected afterwards shows that a failed walk
        // overwrites it.
        int seed = 0;
        EXPECT_FALSE(RVDistmapFromSeedsAlgo::generateEdgePathToSeed(out, seed, mesh, pred, c.start));
        EXPECT_EQ(-1, seed);
        EXPECT_FALSE(RVDistmapFromSeedsAlgo::generateVtxPathToSeed(out, mesh, pred, c.start));
        // A failed walk may leave part of a path behind, but never more entries than the mesh has
        // vertices, which bounds the walk even on a cycle.
        EXPECT_LE(out.size(), 4);
    }

    // The object's walk stops on coming back to its start.
    RVDistmapFromSeedsAlgo algo;
    algo.setMesh(&mesh);
    // The map is filled by hand, without a search: vertices 0 and 1 name the same edge e01, so
    // each one's predecessor is the other.
    algo.m_distanceMap = RVArray<RVDistMapItem>{{0, e01, 1.f}, {0, e01, 1.f}, {-1, -1, 0.f}, {-1, -1, 0.f}};
    RVArray<int> path;
    EXPECT_FALSE(algo.generatePathToSeed(path, 0));
    // The repeated start stays in the path as its last entry, and the false result is what tells
    // the caller that no seed was reached.
    EXPECT_EQ(std::vector<int>({0, 1, 0}), vec(path));
}

TEST(RVDistmapFromSeedsAlgo, TwoSeedsOnAStripMakeOneLink) {
    // Bottom row 0..4 at y = 0, top row 5..9 at y = 1; seeds at (0, 0) and (4, 1). By length, the region
    // of seed 0 is {0, 1, 2, 5, 6}.
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 4, 1);
    const RVArray<int> seeds{0, 9};
    RVDistmapFromSeedsAlgo algo;
    algo.setMesh(&mesh).setSeeds(&seeds);
    ASSERT_TRUE(algo.buildDistanceMap());
    std::vector<int> regions;
    for (const RVDistMapItem& item : algo.m_distanceMap)
        regions.push_back(item.m_seed);
    // These are positions in the seed list, not vertices: 1 stands for the seed at vertex 9.
    // Vertex 2 is 2 from seed 0 but 1 + sqrt(2) from the other, so it falls to seed 0; vertex 7 is
    // the mirrored case.
    EXPECT_EQ(std::vector<int>({0, 0, 0, 1, 1, 0, 0, 1, 1, 1}), regions);

    ASSERT_TRUE(algo.extractSeedsConnexion());
    // Links are stored flat, two seed indices per link, so these two entries are a single link.
    EXPECT_EQ(std::vector<int>({0, 1}), vec(algo.m_seedLinks));
    std::vector<int> crossing = {edgeOf(mesh, 2, 3), edgeOf(mesh, 6, 7), edgeOf(mesh, 1, 7), edgeOf(mesh, 2, 7),
                                 edgeOf(mesh, 2, 8)};
    // The link's edges are expected in ascending edge number, which the list above does not
    // follow.
    std::sort(crossing.begin(), crossing.end());
    ASSERT_EQ(1, algo.m_linkEdges.size());
    EXPECT_EQ(crossing, vec(algo.m_linkEdges[0]));
    ASSERT_EQ(2, algo.m_seedLinkCache.size());
    // The result is a position in that seed's own list of links, with -1 when the two seeds share
    // none. A seed is not linked to itself.
    EXPECT_EQ(0, RVDistmapFromSeedsAlgo::findLinkCacheItemWithOtherSeed(algo.m_seedLinkCache[0], 1));
    EXPECT_EQ(-1, RVDistmapFromSeedsAlgo::findLinkCacheItemWithOtherSeed(algo.m_seedLinkCache[0], 0));
    // The link is recorded at both of its ends, each naming the opposite seed and the same link
    // index.
    EXPECT_EQ(0, algo.m_seedLinkCache[1][0].m_otherSeed);
    EXPECT_EQ(0, algo.m_seedLinkCache[1][0].m_link);

    // A field low only at 6 and 7 makes their edge the cheapest crossing: 6 came from 0 by the diagonal,
    // 7 from 9 through 8.
    RVArray<float> field(10, 10.f);
    field[6] = field[7] = 0.f;
    ASSERT_TRUE(algo.extractSeedsConnexionPaths(&field));
    ASSERT_EQ(1, algo.m_linkPaths.size());
    // The path runs from one seed's vertex to the other's: the walk back from 6 is reversed, then
    // the walk from 7 follows, with the crossing edge between them.
    EXPECT_EQ(std::vector<int>({0, 6, 7, 8, 9}), vec(algo.m_linkPaths[0]));
    EXPECT_EQ(std::vector<int>({edgeOf(mesh, 6, 7)}), vec(algo.m_linkPathEdges));

    // Clearing empties the map, links and paths but leaves m_maxDistance readable, and the last
    // check relies on that.
    algo.clearOutputs();
    EXPECT_TRUE(algo.m_distanceMap.empty());
    EXPECT_TRUE(algo.m_seedLinks.empty());
    EXPECT_TRUE(algo.m_linkPaths.empty());
    // The largest distance in the map (vertices 2 and 7), not the 1 + sqrt(2) that seed 1 first offered
    // vertex 2.
    EXPECT_FLOAT_EQ(2.f, algo.m_maxDistance);
}

// The label-correcting search: every improvement re-queued first in, first out. Returns its pops.
long long fifoDistances(std::vector<RVDistMapItem>& map, const RVMesh3D& mesh, const RVArray<int>& seeds,
                        const RVArray<float>& weights) {
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    // A seed of -1 marks a vertex as unreached. The distance cannot tell, since it is 0 both here
    // and at a seed.
    map.assign(size_t(mesh.getNumVertices()), RVDistMapItem{-1, -1, 0.f});
    std::deque<int> queue;
    // Keeps a vertex from standing in the queue twice. One that improves while waiting is updated
    // in place and popped once, with its newest value.
    std::vector<char> queued(map.size(), 0);
    for (int i = 0; i < seeds.size(); i++) {
        map[size_t(seeds[i])] = RVDistMapItem{i, -1, 0.f};
        queue.push_back(seeds[i]);
        queued[size_t(seeds[i])] = 1;
    }
    long long pops = 0;
    for (; !queue.empty(); pops++) {
        const int v = queue.front();
        queue.pop_front();
        // Cleared before the neighbours are visited, so that a later improvement of v can queue it
        // again.
        queued[size_t(v)] = 0;
        for (int k = 0; k < topo.m_vertexEdges.getNumIndices(v); k++) {
            const int e = topo.m_vertexEdges.getDataInBloc(v, k);
            const int u = topo.getOtherVertex(e, v);
            const float candidate = map[size_t(v)].m_distance + weights[e];
            // The comparison is strict, so an equal distance found later changes neither seed nor
            // edge. The first test is needed because an unreached vertex holds 0, which no
            // candidate could beat.
            if (map[size_t(u)].m_seed == -1 || map[size_t(u)].m_distance > candidate) {
                map[size_t(u)] = RVDistMapItem{map[size_t(v)].m_seed, e, candidate};
                if (!queued[size_t(u)]) {
                    queued[size_t(u)] = 1;
                    queue.push_back(u);
                }
            }
        }
    }
    return pops;
}

// One comparison on a square grid of side x side quads, with seeds given as vertex numbers. Side
// 30 gives 31 x 31 = 961 vertices, so seeds must stay below 961.
struct FifoCase {
    const char* name;
    int side;
    RVArray<int> seeds;
    // 0: unit weights; otherwise 10^(4 x) or 2^(11 x) for x uniform in [0, 1).
    int weights;
};

// Makes one positive weight per edge from a fixed starting state, so each run and each case of the
// same size draws the same sequence.
RVArray<float> caseWeights(int numEdges, int kind) {
    RVArray<float> weights(numEdges, 1.f);
    uint32_t state = 12345u;
    for (float& w : weights) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so x stays below 1. At x = 0.5 kind 1 gives 100
        // and kind 2 gives 2^6 = 64; the exponent of kind 2 is a whole number from 0 to 11, which
        // keeps those weights exact.
        const float x = float(state >> 8) / float(1 << 24);
        if (kind == 1)
            w = std::pow(10.f, 4.f * x);
        else if (kind == 2)
            w = float(1 << int(12.f * x));
    }
    return weights;
}

TEST(RVDistmapFromSeedsAlgo, AgreesWithTheFirstInFirstOutSearch) {
    // Irregular weights make the search revisit vertices many times; powers of two make many paths tie
    // exactly, and ties keep the first value the search finds; unit weights make it breadth-first.
    const FifoCase cases[] = {
        {"irregular", 30, {3, 400, 17}, 1},
        {"irregular, one seed", 30, {400}, 1},
        {"unit", 30, {3, 400, 17}, 0},
        {"powers of two, four seeds", 40, {0, 40, 1640, 860}, 2},
    };
    for (const FifoCase& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, c.side, c.side);
        const RVArray<float> weights = caseWeights(mesh.getTopoCache(true).getNumEdges(), c.weights);
        std::vector<RVDistMapItem> expected;
        const long long pops = fifoDistances(expected, mesh, c.seeds, weights);
        // Confirms that the weighted cases are hard enough to mean something: on 961 vertices the
        // reference must pop more than 3844 times. Unit weights are exempt, as there each vertex
        // is popped just once.
        if (c.weights != 0) {
            EXPECT_GT(pops, 4LL * mesh.getNumVertices());
        }
        RVDistmapFromSeedsAlgo algo;
        algo.setMesh(&mesh).setSeeds(&c.seeds).setEdgeWeights(&weights);
        ASSERT_TRUE(algo.buildDistanceMap());
        ASSERT_EQ(int(expected.size()), algo.m_distanceMap.size());
        float maxDistance = 0.f;
        int otherSeeds = 0, otherEdges = 0;
        for (size_t v = 0; v < expected.size(); v++) {
            SCOPED_TRACE(v);
            // Exact equality, not a tolerance: both searches must add the same floats along the
            // same path.
            EXPECT_EQ(expected[v].m_distance, algo.m_distanceMap[int(v)].m_distance);
            // Mismatched seeds and edges are counted and tested once after the loop, which shows
            // the extent of a tie-breaking difference in one number.
            otherSeeds += expected[v].m_seed != algo.m_distanceMap[int(v)].m_seed;
            otherEdges += expected[v].m_predEdge != algo.m_distanceMap[int(v)].m_predEdge;
            maxDistance = std::max(maxDistance, expected[v].m_distance);
        }
        EXPECT_EQ(0, otherSeeds);
        EXPECT_EQ(0, otherEdges);
        EXPECT_EQ(maxDistance, algo.m_maxDistance);
    }
}

TEST(RVDistmapFromSeedsAlgo, TriangleDomainNeedsWeights) {
    // 2 x 1 grid: t0 (0, 1, 4), t1 (0, 4, 3), t2 (1, 2, 5), t3 (1, 5, 4); t0 touches t1 and t3, t3 touches t2.
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 2, 1);
    const RVArray<int> seeds{0, 2};
    RVDistmapFromSeedsAlgo algo;
    algo.setMesh(&mesh).setSeeds(&seeds).setDistMapType(1);
    // Type 1 makes triangles the nodes, and seeds are then triangle numbers. Edge lengths do not
    // stand in for missing weights here, so the build refuses and leaves the map empty.
    EXPECT_FALSE(algo.buildDistanceMap());
    EXPECT_TRUE(algo.m_distanceMap.empty());

    const RVArray<float> unit(mesh.getTopoCache(true).getNumEdges(), 1.f);
    algo.setEdgeWeights(&unit);
    ASSERT_TRUE(algo.buildDistanceMap());
    // t3 is one crossing from both seeds; the first value found (from t0) is kept.
    const int seedOf[4] = {0, 0, 1, 0};
    const float distance[4] = {0.f, 1.f, 0.f, 1.f};
    for (int t = 0; t < 4; t++) {
        EXPECT_EQ(seedOf[t], algo.m_distanceMap[t].m_seed) << t;
        EXPECT_EQ(distance[t], algo.m_distanceMap[t].m_distance) << t;
    }
    // The one border edge (1, 5): its first use is in t2 (seed 1), its second in t3 (seed 0).
    ASSERT_TRUE(algo.extractSeedsConnexion());
    EXPECT_EQ(std::vector<int>({1, 0}), vec(algo.m_seedLinks));
    ASSERT_EQ(1, algo.m_linkEdges.size());
    EXPECT_EQ(std::vector<int>({edgeOf(mesh, 1, 5)}), vec(algo.m_linkEdges[0]));
    // Paths are for the vertex domain only.
    EXPECT_TRUE(algo.extractSeedsConnexionPaths(nullptr));
    EXPECT_TRUE(algo.m_linkPaths.empty());
}

TEST(RVDistmapFromSeedsAlgo, DistanceBetweenTwoSeeds) {
    RVMesh3D mesh;
    RVMeshFixtures::twoPieces(mesh);
    const RVArray<int> seeds{3};
    RVDistmapFromSeedsAlgo algo;
    algo.setMesh(&mesh).setSeeds(&seeds);
    float d = 5.f;
    EXPECT_TRUE(algo.findDistanceBetween2Seeds(d, 0, 2));
    EXPECT_FLOAT_EQ(float(std::sqrt(2.0)), d);
    // The query runs with seeds of its own, so the object's seed list must be back in place
    // afterwards.
    EXPECT_EQ(&seeds, algo.m_seeds);
    // A vertex is at distance 0 from itself and that is a success, which is why failure needs the
    // separate value -1.
    EXPECT_TRUE(algo.findDistanceBetween2Seeds(d, 1, 1));
    EXPECT_EQ(0.f, d);
    // Another piece is not at distance 0.
    EXPECT_FALSE(algo.findDistanceBetween2Seeds(d, 0, 5));
    EXPECT_EQ(-1.f, d);
    EXPECT_FALSE(algo.findDistanceBetween2Seeds(d, 0, 8));
    EXPECT_FALSE(algo.findDistanceBetween2Seeds(d, -1, 2));
    EXPECT_EQ(-1.f, d);
}

TEST(RVDistmapFromSeedsAlgo, InputsThatGiveNoMap) {
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    const int numEdges = mesh.getTopoCache(true).getNumEdges();
    const RVArray<float> negative(numEdges, -1.f);
    // NaN compares false with everything, so a test for weights below zero would not catch it; it
    // needs its own case.
    const RVArray<float> nan(numEdges, std::nanf(""));
    const RVArray<float> short_(numEdges - 1, 1.f);
    // The quad has vertices 0 to 3, so 4 is the first invalid seed.
    const RVArray<int> good{0}, outOfRange{4}, empty;
    struct Case {
        const char* name;
        const RVArray<float>* weights;
        const RVArray<int>* seeds;
        bool built;
    };
    const Case cases[] = {
        {"negative weights", &negative, &good, false}, {"NaN weights", &nan, &good, false},
        {"too few weights", &short_, &good, false},    {"seed out of range", nullptr, &outOfRange, false},
        {"no seeds", nullptr, &empty, true},           {"no seed list", nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVDistmapFromSeedsAlgo algo;
        algo.setMesh(&mesh).setEdgeWeights(c.weights).setSeeds(c.seeds);
        EXPECT_EQ(c.built, algo.buildDistanceMap());
        // Rejected input leaves no map at all, while a missing or empty seed list still gives one
        // entry per vertex, each marked unreached.
        EXPECT_EQ(c.built ? 4 : 0, algo.m_distanceMap.size());
        for (const RVDistMapItem& item : algo.m_distanceMap) {
            EXPECT_EQ(-1, item.m_seed);
            EXPECT_EQ(-1, item.m_predEdge);
            EXPECT_EQ(0.f, item.m_distance);
        }
        EXPECT_EQ(0.f, algo.m_maxDistance);
    }
    // With no mesh set, each step must fail by its return value. The path starts with an entry to
    // show that the failed call empties it.
    RVDistmapFromSeedsAlgo algo;
    EXPECT_FALSE(algo.buildDistanceMap());
    EXPECT_FALSE(algo.extractSeedsConnexion());
    RVArray<int> path{7};
    EXPECT_FALSE(algo.generatePathToSeed(path, 0));
    EXPECT_TRUE(path.empty());
}

TEST(RVDistmapFromSeedsAlgo, EdgeWeightsAndExternalMaps) {
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    RVDistmapFromSeedsAlgo algo;
    algo.setMesh(&mesh);
    // The stale 9 must be gone afterwards, as the result is compared whole with the mesh's edge
    // lengths.
    RVArray<float> out{9.f};
    algo.buildEdgeWeightsByDistance(out, 1);
    EXPECT_EQ(std::vector<float>(mesh.getEdgeLengths().begin(), mesh.getEdgeLengths().end()),
              std::vector<float>(out.begin(), out.end()));
    algo.setDistMapType(1);
    RVArray<float> kept{9.f};
    // In the triangle domain, this call with 0 leaves the array at its single entry instead of
    // filling one weight per edge.
    algo.buildEdgeWeightsByDistance(kept, 0);
    EXPECT_EQ(1, kept.size());

    RVArray<RVDistMapItem> map{{0, -1, 0.f}, {0, 2, 1.f}};
    algo.setExternalDistanceMap(map);
    EXPECT_EQ(2, algo.m_distanceMap.size());
    RVArray<RVDistMapItem> other{{-1, -1, 0.f}};
    // A true exchange: the object takes the one-entry map and the caller receives the two-entry
    // one, recognised by its predecessor edge 2.
    algo.swapExternalDistanceMap(other);
    EXPECT_EQ(1, algo.m_distanceMap.size());
    EXPECT_EQ(2, other.size());
    EXPECT_EQ(2, other[1].m_predEdge);

    algo.clearInputs();
    EXPECT_EQ(nullptr, algo.m_mesh);
    // Clearing the inputs also returns the domain from triangles to 0, the vertex domain, so a
    // reused object does not keep the earlier choice.
    EXPECT_EQ(0, algo.m_distMapType);
}
