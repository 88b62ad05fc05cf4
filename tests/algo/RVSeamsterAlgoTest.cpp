/*
 * Tests the seam search of RVSeamsterAlgo on small meshes whose results can be worked out by hand.
 * A run seeds regions from nodes, Steiner points, protected areas and borders, spreads distances
 * along edges, keeps the cheapest crossing of each pair of touching regions and joins the regions
 * by a spanning tree, whose meta edges expand to the edge paths that form the seams. setUp clears
 * and configures the tool; optional inputs follow it and must be in place before the compute call.
 * Weights, loops and protection go in by address, so the tests hold them in locals that outlive
 * the call. Seams are judged separately, by a union-find for cycles and connection and by the
 * mirror maps for symmetry.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <random>
#include <set>

#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"
#include "RVMesh3DUVsChartsCache.h"
#include "algo/RVDistmapFromSeedsAlgo.h"
#include "algo/RVProtectedAreasData.h"
#include "algo/RVRCutUnwrap.h"
#include "algo/RVSeamsterAlgo.h"
#include "fixtures/RVMeshFixtures.h"

namespace {

// Collects the vertices of the border edges into one block, in ascending vertex order without
// repeats. The order along the border is lost and separate borders would be merged. Requesting the
// topology here also builds it for the helpers that read the cache directly.
RVArrayByBlocs<int> borderAsOneLoop(const RVMesh3D& mesh) {
    std::set<int> vertices;
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    for (int e : topo.getBorderEdgesCache()) {
        vertices.insert(topo.m_edges[2 * e]);
        vertices.insert(topo.m_edges[2 * e + 1]);
    }
    RVArray<RVArray<int>> loops(1);
    loops[0].assign(vertices.begin(), vertices.end());
    RVArrayByBlocs<int> blocs;
    blocs.setFromArrays(loops);
    return blocs;
}

// Tells whether an edge was made by triangulating a polygon, from the flags of its corners. It
// reads the topology cache as it stands, so that cache must have been built before.
bool isDiagonal(const RVMesh3D& mesh, int e) {
    return RVMesh3DOriginalMeshData::isTriangulationEdge(e, mesh.m_topoCache.m_edgeCorners,
                                                         mesh.m_originalMeshData->m_triangulationFlags, 1);
}

// Union-find over the mesh vertices of the seam edges: the number of cycles and the component of a vertex.
struct SeamGraph {
    std::vector<int> parent;
    int cycles = 0;
    // Follows the parents to the representative and, on the way back, points each visited vertex
    // straight at it, which keeps later lookups short.
    int root(int v) { return parent[v] == v ? v : parent[v] = root(parent[v]); }
    // Starts with each vertex alone and joins the two ends of each seam edge. Vertices that no
    // seam touches remain their own component.
    SeamGraph(const RVMesh3D& mesh, const RVArray<int>& seams) : parent(size_t(mesh.getNumVertices())) {
        for (size_t i = 0; i < parent.size(); i++)
            parent[i] = int(i);
        for (int e : seams) {
            const int a = root(mesh.m_topoCache.m_edges[2 * e]), b = root(mesh.m_topoCache.m_edges[2 * e + 1]);
            // Both ends are already connected, so this edge closes a loop. A triangle of seams
            // 0-1, 1-2, 2-0 counts one cycle, at its third edge.
            if (a == b)
                cycles++;
            else
                parent[a] = b;
        }
    }
};

// Clearing first makes the helper usable on a tool that has already run, as the reuse tests need.
void setUp(RVSeamsterAlgo& seamster, RVMesh3D& mesh, const RVArray<float>& weights, const RVArray<int>& nodes) {
    seamster.clear();
    seamster.setMesh(&mesh).setEdgeWeights(&weights).setUserExtrema(nodes);
}

} // namespace

// Runs three shapes and checks the properties a valid seam set must have: sorted unique edges,
// flags that agree with the list, no triangulation diagonals, no cycles and all nodes connected.
TEST(RVSeamsterAlgo, SeamsThroughNodesFormATreeWithoutDiagonals) {
    struct Case {
        const char* name;
        void (*build)(RVMesh3D&);
        std::vector<int> nodes;
        bool loops;
        int metaEdges;
    };
    // Joining n regions takes n - 1 meta edges. Three cube corners need two and four sphere
    // vertices need three; the border loop of the grid counts as one region beside its two nodes.
    const Case cases[] = {
        // Two nodes and the border loop: three regions, two tree edges.
        {"grid with its border loop", [](RVMesh3D& m) { RVMeshFixtures::grid(m, 6, 6); }, {16, 32}, true, 2},
        {"cube through three corners", [](RVMesh3D& m) { RVMeshFixtures::cube(m); }, {0, 6, 5}, false, 2},
        {"sphere through four vertices",
         [](RVMesh3D& m) { RVMeshFixtures::sphere(m, 10, 8); },
         {0, 13, 37, 55},
         false,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.build(mesh);
        const RVArray<float> weights = mesh.getEdgeLengths();
        // For the closed shapes the block is empty, and it is not handed to the tool.
        const RVArrayByBlocs<int> loops = borderAsOneLoop(mesh);
        RVSeamsterAlgo seamster;
        setUp(seamster, mesh, weights, RVArray<int>(std::vector<int>(c.nodes)));
        if (c.loops)
            seamster.setBoundaryLoopsInfo_3D(&loops);
        ASSERT_TRUE(seamster.computeSeamsFromPoints_SMT());
        // Meta edges are stored flat, two meta vertices per edge.
        EXPECT_EQ(c.metaEdges, seamster.m_metaEdges.size() / 2);
        const RVArray<int>& seams = seamster.m_seamEdges;
        ASSERT_FALSE(seams.empty());
        // Strict ascent also rules out an edge listed twice, which could happen where two paths
        // share a stretch.
        for (int i = 1; i < seams.size(); i++)
            EXPECT_LT(seams[i - 1], seams[i]);
        // The flags end at the highest seam edge, not at the mesh's edge count. If the last seam
        // is edge 40, there are 41 flags.
        EXPECT_EQ(seams.back() + 1, seamster.m_seamEdgeFlags.size());
        EXPECT_EQ(seams.size(), seamster.m_seamEdgeFlags.getNumberOfBitSet());
        for (int e : seams)
            EXPECT_FALSE(isDiagonal(mesh, e)) << "edge " << e;
        // No cycle here and one component in the checks that follow together make the seams a tree
        // through the nodes.
        SeamGraph graph(mesh, seams);
        EXPECT_EQ(0, graph.cycles);
        if (c.loops) {
            // Each node reaches the border through the seams.
            for (int node : c.nodes) {
                bool touchesBorder = false;
                // The seams need not run along the border, so its vertices can lie in different
                // components. It is enough that one of them shares the node's component.
                for (int v : loops.m_data)
                    touchesBorder |= graph.root(v) == graph.root(node);
                EXPECT_TRUE(touchesBorder);
            }
        } else {
            for (int node : c.nodes)
                EXPECT_EQ(graph.root(c.nodes[0]), graph.root(node));
        }
        // Every meta edge path runs from its lower region's seed.
        for (int i = 0; i < seamster.m_metaEdgePaths.size(); i++)
            EXPECT_FALSE(seamster.m_metaEdgePaths[i].empty());
    }
}

// With one node and one loop there are two regions and a single meta edge, so the order of its
// path and the types of its ends can be checked directly.
TEST(RVSeamsterAlgo, SeamPathOfANodeAndALoopStartsAtTheNode) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 4, 4);
    const RVArray<float> weights = mesh.getEdgeLengths();
    const RVArrayByBlocs<int> loops = borderAsOneLoop(mesh);
    RVSeamsterAlgo seamster;
    setUp(seamster, mesh, weights, RVArray<int>{12});
    seamster.setBoundaryLoopsInfo_3D(&loops);
    ASSERT_TRUE(seamster.computeSeamsFromPoints_SMT());
    ASSERT_EQ(1, seamster.m_metaEdgePaths.size());
    const RVArray<int>& path = seamster.m_metaEdgePaths[0];
    // The centre (2, 2) is two unit steps from the border.
    ASSERT_EQ(2, path.size());
    // The path is ordered from the node outwards, and an edge's two ends may be stored in either
    // order, so vertex 12 is looked for at both.
    const int first = path[0];
    EXPECT_TRUE(mesh.m_topoCache.m_edges[2 * first] == 12 || mesh.m_topoCache.m_edges[2 * first + 1] == 12);
    ASSERT_EQ(2, seamster.m_metaVertices.size());
    // Meta vertex 0 is the node's own vertex. The other end is typed as a loop end, as it belongs
    // to a border region rather than to a point seed.
    EXPECT_EQ(12, seamster.m_metaVertices[0]);
    EXPECT_EQ(META_SEED, seamster.m_metaVertexTypes[0]);
    EXPECT_EQ(META_LOOP_END, seamster.m_metaVertexTypes[1]);
}

// A vertex at equal distance from two seeds belongs to the region seeded first. Running both seed
// orders shows that the order decides and not the vertex number: vertex 1 goes to seed 0 in the
// first run and to seed 2 in the second.
TEST(RVSeamsterAlgo, EqualDistancesKeepTheFirstRegion) {
    // Row 0, 1, 2 of a 2 by 1 grid: vertex 1 is one unit from both nodes.
    const int orders[2][2] = {{0, 2}, {2, 0}};
    for (const auto& order : orders) {
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, 2, 1);
        const RVArray<float> weights = mesh.getEdgeLengths();
        const RVArrayByBlocs<int> noLoops;
        RVSeamsterAlgo seamster;
        setUp(seamster, mesh, weights, RVArray<int>{order[0], order[1]});
        // An empty loop list is different from none at all. With no list set, each border vertex
        // would become a region of its own, and vertex 1 lies on the border.
        seamster.setBoundaryLoopsInfo_3D(&noLoops);
        ASSERT_TRUE(seamster.computeSeamsFromPoints_SMT());
        EXPECT_EQ(order[0], seamster.m_regionSeed[1]);
        EXPECT_EQ(0, seamster.m_region[1]);
        EXPECT_EQ(1.f, seamster.m_distance[1]);
    }
}

// Seeds come from the nodes first and the given Steiner points after them. Vertices that are
// already seeds are skipped, as are fully protected nodes.
TEST(RVSeamsterAlgo, SeedsFromNodesSteinerPointsAndProtection) {
    RVMesh3D mesh;
    RVMeshFixtures::cube(mesh);
    const RVArray<float> weights = mesh.getEdgeLengths();
    RVArray<float> protection(8, 0.f);
    protection[6] = 1.f;
    // Just below full protection, so this node still seeds. Vertex 6 at exactly 1 does not.
    protection[5] = 0.999f;
    RVSeamsterAlgo seamster;
    // A repeated node seeds once; a fully protected one not at all.
    setUp(seamster, mesh, weights, RVArray<int>{0, 0, 6, 5});
    seamster.setVertexProtection(&protection);
    // Vertex 3 is new and becomes a seed. Vertex 0 is a seed already, so its second mention adds
    // nothing and it keeps the type it got as a node.
    seamster.setInputSteinerPoints(RVArray<RVSteinerPoint>{{3, STEINER_ON_CORNER}, {0, STEINER_ON_PLANE}});
    ASSERT_TRUE(seamster.computeSeamsFromPoints_SMT());
    // Regions are numbered in seeding order: node 0, node 5, then the Steiner point 3.
    EXPECT_EQ((RVArray<int>{0, 5, 3}), seamster.m_metaVertices);
    EXPECT_EQ((RVArray<int>{META_SEED, META_SEED, STEINER_ON_CORNER}), seamster.m_metaVertexTypes);
    SeamGraph graph(mesh, seamster.m_seamEdges);
    EXPECT_EQ(graph.root(0), graph.root(3));
    EXPECT_EQ(graph.root(0), graph.root(5));
    // The search returns the position in the list, not the vertex. Vertex 3 is at position 0, and
    // a vertex without a point gives -1.
    EXPECT_EQ(0, RVSteinerPoint::findSteinerPointFromIndex(seamster.m_steinerPoints, 3));
    EXPECT_EQ(-1, RVSteinerPoint::findSteinerPointFromIndex(seamster.m_steinerPoints, 7));
}

// All three cases end without seams, but the return value depends on how many nodes were asked
// for. One node has nothing to be joined to and succeeds; two nodes that stay unjoined are a
// failure, whether their shells do not touch or protection removed both seeds.
TEST(RVSeamsterAlgo, EmptyResultWithSeveralNodesIsReported) {
    struct Case {
        const char* name;
        bool twoShells;
        std::vector<int> nodes;
        bool expected;
    };
    const Case cases[] = {
        {"one node on a closed mesh gives no seam, which is no failure", false, {2}, true},
        {"two nodes on two closed shells never meet", true, {0, 8}, false},
        {"both nodes fully protected", false, {1, 7}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        if (c.twoShells)
            RVMeshFixtures::twoCubes(mesh);
        else
            RVMeshFixtures::cube(mesh);
        const RVArray<float> weights = mesh.getEdgeLengths();
        RVArray<float> protection(mesh.getNumVertices(), 0.f);
        // The same two vertices are protected in each case, but just the last case uses them as
        // nodes.
        protection[1] = protection[7] = 1.f;
        RVSeamsterAlgo seamster;
        setUp(seamster, mesh, weights, RVArray<int>(std::vector<int>(c.nodes)));
        seamster.setVertexProtection(&protection);
        EXPECT_EQ(c.expected, seamster.computeSeamsFromPoints_SMT());
        EXPECT_TRUE(seamster.m_seamEdges.empty());
    }
}

// Each case spoils a single input and leaves the rest valid. The run must return false and leave
// no seams and no meta edges behind.
TEST(RVSeamsterAlgo, BadInputsFailWithEmptyOutputs) {
    RVMesh3D mesh;
    RVMeshFixtures::cube(mesh);
    const RVArray<float> weights = mesh.getEdgeLengths();
    RVArray<float> shortWeights = weights;
    // One entry fewer than the mesh has edges, so the last edge would have no weight.
    shortWeights.pop_back();
    RVArray<float> nanWeights = weights;
    nanWeights[3] = std::nanf("");
    RVArray<float> negativeWeights = weights;
    negativeWeights[0] = -1.f;
    struct Case {
        const char* name;
        const RVArray<float>* weights;
        RVArray<int> nodes;
    };
    // The cube has vertices 0 to 7, so node 8 is the first one past the end. Each list also holds
    // a valid node, and one bad node is enough to fail the whole run.
    const Case cases[] = {
        {"weights missing", nullptr, {0, 6}},    {"one weight short", &shortWeights, {0, 6}},
        {"NaN weight", &nanWeights, {0, 6}},     {"negative weight", &negativeWeights, {0, 6}},
        {"node out of range", &weights, {0, 8}}, {"negative node", &weights, {-1, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVSeamsterAlgo seamster;
        seamster.setMesh(&mesh).setEdgeWeights(c.weights).setUserExtrema(c.nodes);
        EXPECT_FALSE(seamster.computeSeamsFromPoints_SMT());
        EXPECT_TRUE(seamster.m_seamEdges.empty());
        EXPECT_TRUE(seamster.m_metaEdges.empty());
    }
    // A tool without a mesh returns false from the same call.
    RVSeamsterAlgo noMesh;
    EXPECT_FALSE(noMesh.computeSeamsFromPoints_SMT());
}

// No loop list is set here, so each border vertex is a seed. A 3 by 3 grid has 16 vertices: 12 on
// the border and four inside, of which vertex 5 is the node.
TEST(RVSeamsterAlgo, WithoutLoopsEveryBorderVertexIsARegion) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 3, 3);
    const RVArray<float> weights = mesh.getEdgeLengths();
    RVSeamsterAlgo seamster;
    setUp(seamster, mesh, weights, RVArray<int>{5});
    ASSERT_TRUE(seamster.computeSeamsFromPoints_SMT());
    // 12 border vertices plus the node.
    std::set<int> regions(seamster.m_region.begin(), seamster.m_region.end());
    EXPECT_EQ(13u, regions.size());
    // The spanning tree of 13 regions has 12 edges, most of them border edges at their own weight.
    EXPECT_EQ(12, seamster.m_metaEdges.size() / 2);
    int borderSeams = 0;
    const RVArray<int>& border = mesh.m_topoCache.getBorderEdgesCache();
    for (int e : seamster.m_seamEdges)
        borderSeams += border.find(e) != -1;
    // The border is a ring of 12 edges, and the node takes at least one of the 12 tree edges, so
    // at most 11 can lie on the border. Node 5 is one unit from both border vertices 1 and 4, and
    // such equal costs leave the exact number open.
    EXPECT_GE(borderSeams, 10);
}

// With blocking on, the ring vertices can be reached but not passed through, so the node's region
// stays inside the ring and the border belongs entirely to the loop.
TEST(RVSeamsterAlgo, ProtectionBlocksStopPathsThroughProtectedVertices) {
    // Node 12 at the centre of a 4 by 4 grid, the ring around it fully protected.
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 4, 4);
    const RVArray<float> weights = mesh.getEdgeLengths();
    RVArray<float> protection(25, 0.f);
    // These eight vertices and the node make up the whole interior of the grid, so no unprotected
    // way leads out to the border.
    for (int v : {6, 7, 8, 11, 13, 16, 17, 18})
        protection[v] = 1.f;
    const RVArrayByBlocs<int> loops = borderAsOneLoop(mesh);
    RVSeamsterAlgo seamster;
    setUp(seamster, mesh, weights, RVArray<int>{12});
    seamster.setBoundaryLoopsInfo_3D(&loops).setVertexProtection(&protection);
    seamster.m_protectionBlocks = true;
    ASSERT_TRUE(seamster.computeSeamsFromPoints_SMT());
    for (int v = 0; v < 25; v++) {
        if (loops.m_data.find(v) != -1) {
            // Region 0 is the node's and region 1 the loop's, as point seeds are numbered before
            // loops.
            EXPECT_EQ(1, seamster.m_region[v]) << v;
        }
    }
    // Still one crossing: a ring vertex reached from the node meets a border vertex.
    EXPECT_EQ(1, seamster.m_metaEdges.size() / 2);
}

// The candidate lookup and the label merges use a hash map and a union-find; the literal scans must give
// the same candidates and the same tree.
TEST(RVSeamsterAlgo, FastCandidatesAndLabelsAgreeWithTheLiteralScans) {
    // A fixed seed makes the sequence of the generator the same in each run of the test.
    std::mt19937 random(7);
    for (int trial = 0; trial < 6; trial++) {
        SCOPED_TRACE(trial);
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, 7, 6, trial % 2 == 0);
        const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
        RVArray<float> weights = mesh.getEdgeLengths();
        std::uniform_real_distribution<float> scale(0.5f, 2.f);
        // Scaled lengths break most of the ties that a regular grid would give and still stay
        // positive.
        for (float& w : weights)
            w *= scale(random);
        std::uniform_int_distribution<int> pick(0, mesh.getNumVertices() - 1);
        RVArray<int> nodes;
        // The same vertex may be drawn twice. Repeated nodes seed once, so there can be fewer than
        // five node regions.
        for (int i = 0; i < 5; i++)
            nodes.push_back(pick(random));
        RVSeamsterAlgo seamster;
        setUp(seamster, mesh, weights, nodes);
        ASSERT_TRUE(seamster.computeSeamsFromPoints_SMT());

        // Literal candidates over the regions the sweep left.
        RVArray<int> pairs, crossings;
        RVArray<float> costs;
        for (int e = 0; e < topo.getNumEdges(); e++) {
            // Diagonals carry no seams, so they cannot serve as a crossing.
            if (isDiagonal(mesh, e))
                continue;
            const int a = topo.m_edges[2 * e], b = topo.m_edges[2 * e + 1];
            const int ra = seamster.m_region[a], rb = seamster.m_region[b];
            if (ra == -1 || rb == -1 || ra == rb)
                continue;
            // The costs are compared exactly, so the grouping of this float sum matters: adding
            // the three numbers in another order may round differently.
            const float cost = weights[e] + (seamster.m_distance[a] + seamster.m_distance[b]);
            const int k = RVSeamsterAlgo::findEdge(pairs, ra, rb);
            if (k == -1) {
                RVSeamsterAlgo::pushEdge(pairs, ra, rb);
                crossings.push_back(e);
                // A later crossing replaces an earlier one just when it is strictly cheaper, so
                // among equal costs the lowest edge number stays.
                costs.push_back(cost);
            } else if (costs[k] > cost) {
                crossings[k] = e;
                costs[k] = cost;
            }
        }
        EXPECT_EQ(pairs, seamster.m_candidatePairs);
        EXPECT_EQ(crossings, seamster.m_candidateEdges);
        EXPECT_EQ(costs, seamster.m_candidateCosts);

        // Literal Kruskal: every label equal to the larger becomes the smaller.
        int numRegions = 0;
        // Region numbers start at 0, so the count is the largest number plus one; vertices without
        // a region, at -1, do not raise it.
        for (int r : seamster.m_region)
            numRegions = std::max(numRegions, r + 1);
        std::vector<int> labels(static_cast<size_t>(numRegions), 0);
        for (int r = 0; r < numRegions; r++)
            labels[size_t(r)] = r;
        RVArray<int> order;
        for (int k = 0; k < costs.size(); k++)
            order.push_back(k);
        // The sort is stable, so candidates of equal cost keep the order in which their pairs were
        // found. Another order of ties could give a different tree of the same total cost.
        std::stable_sort(order.begin(), order.end(), [&](int i, int j) { return costs[i] < costs[j]; });
        RVArray<int> treeCrossings;
        for (int k : order) {
            const int la = labels[size_t(pairs[2 * k])], lb = labels[size_t(pairs[2 * k + 1])];
            if (la == lb)
                continue;
            // The two labels were copied before the loop, so relabelling does not disturb the
            // comparison. Joining labels 1 and 4 turns each 4 into 1.
            for (int& l : labels)
                if (l == std::max(la, lb))
                    l = std::min(la, lb);
            treeCrossings.push_back(crossings[k]);
        }
        EXPECT_EQ(treeCrossings, seamster.m_metaEdgeCrossings);
    }
}

// Pairs are stored with the smaller number first, so 4, 1 is kept as 1, 4, and a lookup finds it
// in either order.
TEST(RVSeamsterAlgo, PairHelpers) {
    RVArray<int> pairs;
    RVSeamsterAlgo::pushEdge(pairs, 4, 1);
    RVSeamsterAlgo::pushEdge(pairs, 2, 3);
    RVSeamsterAlgo::pushEdge(pairs, 3, 3);
    EXPECT_EQ((RVArray<int>{1, 4, 2, 3, 3, 3}), pairs);
    EXPECT_EQ(0, RVSeamsterAlgo::findEdge(pairs, 1, 4));
    EXPECT_EQ(0, RVSeamsterAlgo::findEdge(pairs, 4, 1));
    // The result is the number of the pair, not an offset: 2, 3 starts at offset 2 of the flat
    // array and is pair 1.
    EXPECT_EQ(1, RVSeamsterAlgo::findEdge(pairs, 3, 2));
    EXPECT_EQ(2, RVSeamsterAlgo::findEdge(pairs, 3, 3));
    // 4 and 2 are neighbours in the flat array but not a pair.
    EXPECT_EQ(-1, RVSeamsterAlgo::findEdge(pairs, 4, 2));

    // Edge e joins entries 2e and 2e + 1: edges 0, 1 and 2 form the chain 0-1-2-3, and edge 3
    // joins 5 and 6 apart from it.
    const RVArray<int> edgeVertices{0, 1, 1, 2, 2, 3, 5, 6};
    const int path[] = {0, 1, 2};
    int start, end;
    // The path is given as a begin and an end pointer, the end being one past the last edge. The
    // chain's free ends are 0 and 3.
    RVSeamsterAlgo::findEdgePathExtremities(start, end, path, path + 3, edgeVertices);
    EXPECT_EQ(0, start);
    EXPECT_EQ(3, end);
    // Equal pointers mean an empty path, which has no ends, so both results are -1.
    RVSeamsterAlgo::findEdgePathExtremities(start, end, path + 3, path + 3, edgeVertices);
    EXPECT_EQ(-1, start);
    EXPECT_EQ(-1, end);
    const int single[] = {3};
    // A single edge has no neighbour to orient it, so its vertices come back in stored order.
    RVSeamsterAlgo::findEdgePathExtremities(start, end, single, single + 1, edgeVertices);
    EXPECT_EQ(5, start);
    EXPECT_EQ(6, end);
}

// The first run uses other nodes than the second, so values it left in the per-vertex arrays would
// show up as a difference from the fresh tool.
TEST(RVSeamsterAlgo, ReusedToolGivesTheSameSeamsAsAFreshOne) {
    // The per-vertex arrays are reset only where the previous run touched them.
    RVMesh3D mesh;
    RVMeshFixtures::sphere(mesh, 12, 8);
    const RVArray<float> weights = mesh.getEdgeLengths();
    RVSeamsterAlgo reused;
    setUp(reused, mesh, weights, RVArray<int>{3, 40, 77});
    ASSERT_TRUE(reused.computeSeamsFromPoints_SMT());
    // setUp clears the tool between the runs but leaves it the same object, with whatever storage
    // it holds.
    setUp(reused, mesh, weights, RVArray<int>{10, 50});
    ASSERT_TRUE(reused.computeSeamsFromPoints_SMT());
    RVSeamsterAlgo fresh;
    setUp(fresh, mesh, weights, RVArray<int>{10, 50});
    ASSERT_TRUE(fresh.computeSeamsFromPoints_SMT());
    // Seams alone could agree by luck, so the working arrays for distance, region and meta vertex
    // are compared too.
    EXPECT_EQ(fresh.m_seamEdges, reused.m_seamEdges);
    EXPECT_EQ(fresh.m_distance, reused.m_distance);
    EXPECT_EQ(fresh.m_region, reused.m_region);
    EXPECT_EQ(fresh.m_vertexToMetaVertex, reused.m_vertexToMetaVertex);
}

// Starts from a cut of one edge and its two nodes and lets it grow to a tree of at most maxNodes
// vertices. On the cube the growth ends at eight nodes with or without a bound, as there are no
// more vertices; on the large sphere the bound stops it.
TEST(RVSeamsterAlgo, SingleEdgeCutGrowsIntoABoundedTree) {
    struct Case {
        const char* name;
        void (*build)(RVMesh3D&);
        int maxNodes;
        int expectedNodes;
    };
    const Case cases[] = {
        {"cube: the net of the cube", [](RVMesh3D& m) { RVMeshFixtures::cube(m); }, 8, 8},
        {"cube without a bound: the same net", [](RVMesh3D& m) { RVMeshFixtures::cube(m); }, 1 << 30, 8},
        {"large sphere stays small", [](RVMesh3D& m) { RVMeshFixtures::sphere(m, 40, 30); }, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.build(mesh);
        const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
        const int e = topo.findCommonEdgeFrom2Points(mesh.m_triangles[0], mesh.m_triangles[1]);
        // The two nodes are the ends of the edge, here in the reverse of the stored order.
        RVArray<int> edges{e}, nodes{topo.m_edges[2 * e + 1], topo.m_edges[2 * e]};
        // The return value counts the added nodes, and the cut started with two: eight nodes at
        // the end mean six were added.
        EXPECT_EQ(c.expectedNodes - 2, RVSeamsterAlgo::growSingleEdgeCut(edges, nodes, mesh, c.maxNodes));
        EXPECT_EQ(c.expectedNodes, nodes.size());
        // A tree has one edge fewer than it has nodes, so eight nodes go with seven edges.
        EXPECT_EQ(c.expectedNodes - 1, edges.size());
        SeamGraph graph(mesh, edges);
        EXPECT_EQ(0, graph.cycles);
        for (int f : edges)
            EXPECT_FALSE(isDiagonal(mesh, f));
        for (int v : nodes)
            EXPECT_EQ(graph.root(nodes[0]), graph.root(v));
    }
    // Any other cut is left alone.
    RVMesh3D mesh;
    RVMeshFixtures::cube(mesh);
    // A cut of two edges is not a starting point for growth, so the call returns 0 and adds
    // nothing.
    RVArray<int> edges{0, 1}, nodes{0, 1};
    EXPECT_EQ(0, RVSeamsterAlgo::growSingleEdgeCut(edges, nodes, mesh));
    EXPECT_EQ(2, edges.size());
}

namespace {

// Per vertex the nearest vertex lying on the symmetry plane (its own mirror), -1 when none.
RVArray<int> nearestPlaneVertices(const RVMesh3D& mesh) {
    // A vertex that is its own mirror lies on the symmetry plane; one without a mirror holds -1
    // and is passed over.
    const RVArray<int>& mirror = mesh.getSymmetryCache(true).getSymPointsInd();
    RVArray<int> nearest(mesh.getNumVertices(), -1);
    for (int v = 0; v < mesh.getNumVertices(); v++) {
        float best = FLT_MAX;
        for (int p = 0; p < mirror.size(); p++) {
            if (mirror[p] != p)
                continue;
            const RVVector3f d = mesh.m_vertices[v] - mesh.m_vertices[p];
            const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
            // Squared distances are enough to find the nearest. The strict comparison keeps the
            // lowest vertex number among equally near ones, so the result is the same in each run.
            if (d2 < best) {
                best = d2;
                nearest[v] = p;
            }
        }
    }
    return nearest;
}

// A seam set is mirrored when the mirror image of each of its edges is in the set too. An edge
// lying on the plane is its own mirror and passes, while one without a mirror edge makes the whole
// set fail.
bool seamsAreMirrored(const RVMesh3D& mesh, const RVArray<int>& seams) {
    const RVArray<int>& mirrorEdge = mesh.getSymmetryCache(true).getSymEdgesInd();
    std::set<int> set(seams.begin(), seams.end());
    for (int e : seams)
        if (mirrorEdge[e] == -1 || !set.count(mirrorEdge[e]))
            return false;
    return true;
}

} // namespace

// Under symmetry, each mirrored pair of nodes is joined by way of a Steiner point on the plane, so
// that both halves of the connection are images of each other. The same nodes are then run without
// symmetry for comparison.
TEST(RVSeamsterAlgo, MirroredNodesGiveMirroredSeamsThroughAPlaneSteinerPoint) {
    // A sphere of 8 meridians: meridians 2 and 6 and the poles lie on the plane x = 0.
    RVMesh3D mesh;
    RVMeshFixtures::sphere(mesh, 8, 6);
    const RVMesh3DSymmetryCache& symmetry = mesh.getSymmetryCache(true);
    ASSERT_EQ(0, symmetry.getSymmetryPlaneType());
    const RVArray<int>& mirror = symmetry.getSymPointsInd();
    const RVArray<float> weights = mesh.getEdgeLengths();
    const RVArray<int> nearest = nearestPlaneVertices(mesh);
    // Vertex 1 + 8 (j - 1) + i sits on band j, meridian i.
    const int a = 1 + 8 * 2 + 1, b = 1 + 8 * 3 + 1;
    struct Case {
        const char* name;
        RVArray<int> nodes;
        int planePoints;
    };
    const Case cases[] = {
        {"one mirrored pair", {a, mirror[a]}, 1},
        {"two mirrored pairs", {a, b, mirror[a], mirror[b]}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first node must not be its own mirror, or the list would not describe pairs across
        // the plane.
        ASSERT_NE(c.nodes[0], c.nodes.back());
        RVSeamsterAlgo seamster;
        setUp(seamster, mesh, weights, c.nodes);
        // The nearest plane vertex of each mesh vertex tells the tool where a point can go, so
        // this table has to accompany the symmetry switch.
        seamster.enableSymmetry(true).setSymmetryInfo(nullptr, &nearest);
        ASSERT_TRUE(seamster.computeSeamsFromPoints_SMT());
        EXPECT_TRUE(seamsAreMirrored(mesh, seamster.m_seamEdges));
        ASSERT_EQ(c.planePoints, seamster.m_generatedSteinerPoints.size());
        EXPECT_EQ(seamster.m_generatedSteinerPoints, seamster.m_steinerPoints);
        // The first point sits at the plane vertex nearest to the first node.
        EXPECT_EQ(nearest[c.nodes[0]], seamster.m_steinerPoints[0].vertex);
        SeamGraph graph(mesh, seamster.m_seamEdges);
        for (const RVSteinerPoint& p : seamster.m_steinerPoints) {
            EXPECT_EQ(STEINER_ON_PLANE, p.type);
            EXPECT_EQ(p.vertex, mirror[p.vertex]);
            EXPECT_EQ(graph.root(c.nodes[0]), graph.root(p.vertex));
        }
        for (int v : c.nodes)
            EXPECT_EQ(graph.root(c.nodes[0]), graph.root(v));

        // Without symmetry no point is placed.
        RVSeamsterAlgo plain;
        setUp(plain, mesh, weights, c.nodes);
        ASSERT_TRUE(plain.computeSeamsFromPoints_SMT());
        EXPECT_TRUE(plain.m_steinerPoints.empty());
        // Plain runs have one region per node and no extra points, so the tree has one meta edge
        // fewer than there are nodes.
        EXPECT_EQ(c.nodes.size() - 1, plain.m_metaEdges.size() / 2);
    }
}

// Sets the meta graph by hand, without a seam run, and asks whether a meta edge can be exchanged
// for another without breaking the connection.
TEST(RVSeamsterAlgo, ReplacingAMetaEdgeKeepsItsEndsConnected) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 3, 1);
    RVSeamsterAlgo seamster;
    seamster.setMesh(&mesh);
    // The meta path 0 - 1 - 2 - 3 on mesh vertices 0..3.
    seamster.m_metaVertices = {0, 1, 2, 3};
    seamster.m_metaVertexTypes = {META_SEED, META_SEED, META_SEED, META_SEED};
    seamster.m_metaEdges = {0, 1, 1, 2, 2, 3};
    seamster.buildMetaAdjacencies(false);
    // The inverse table covers the eight mesh vertices of the 3 by 1 grid; the upper row carries
    // no meta vertex and stays at -1.
    EXPECT_EQ((RVArray<int>{0, 1, 2, 3, -1, -1, -1, -1}), seamster.m_vertexToMetaVertex);
    // Taking out meta edge 1, between 1 and 2, leaves the halves 0-1 and 2-3. A link from 0 to 3
    // joins them again, in either direction.
    EXPECT_TRUE(seamster.replacingMetaEdgeKeepSameMetaTopology(1, 0, 3));
    EXPECT_TRUE(seamster.replacingMetaEdgeKeepSameMetaTopology(1, 3, 0));
    // Without meta edge 0, vertex 0 stands alone, and a link between 2 and 3 does not reach it.
    EXPECT_FALSE(seamster.replacingMetaEdgeKeepSameMetaTopology(0, 2, 3));
    EXPECT_FALSE(seamster.replacingMetaEdgeKeepSameMetaTopology(1, -1, 3));

    RVMesh3DSymmetryCache noSymmetry;
    // An empty symmetry cache has no mirror to offer, so the lookup gives -1.
    EXPECT_EQ(-1, RVSeamsterAlgo::getSymMetaVtx(0, noSymmetry, seamster.m_metaVertices));
}

TEST(RVSeamsterAlgo, OpenedFacesOfAPathTreeAndNoCornerPointOnAStraightPath) {
    // Nodes along row 1 of an 8 by 3 grid, no boundary seeds: the tree is the path 0 - 1 - 2 - 3.
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 8, 3);
    const RVArray<float> weights = mesh.getEdgeLengths();
    const RVArrayByBlocs<int> noLoops;
    RVSeamsterAlgo seamster;
    // Rows have nine vertices, so these are (1, 1), (3, 1), (5, 1) and (7, 1): neighbours are two
    // units apart, and the path has six edges in all.
    setUp(seamster, mesh, weights, RVArray<int>{10, 12, 14, 16});
    seamster.setBoundaryLoopsInfo_3D(&noLoops);
    seamster.m_useOpenedFaces = true;
    seamster.m_logErrors = true;
    ASSERT_TRUE(seamster.computeSeamsFromPoints_SMT());
    EXPECT_EQ((RVArray<int>{0, 1, 1, 2, 2, 3}), seamster.m_metaEdges);
    // Two faces of three meta vertices each, 0, 1, 2 and 3, 2, 1. The middle entry of each is one
    // of the path's inner vertices, seen from the nearer end.
    EXPECT_EQ((RVArray<int>{0, 3, 6}), seamster.m_openedFaceMetaVertices.m_offsets);
    EXPECT_EQ((RVArray<int>{0, 1, 2, 3, 2, 1}), seamster.m_openedFaceMetaVertices.m_data);
    // The nodes lie on a straight line, so at both inner vertices the best meeting point is the
    // vertex itself and no Steiner point is added.
    EXPECT_TRUE(seamster.m_generatedSteinerPoints.empty());
    EXPECT_EQ(6, seamster.m_seamEdges.size());

    // One distance map per meta vertex: along the row the weighted and the 3D lengths agree.
    ASSERT_EQ(4, seamster.m_metaLengthMaps.size());
    // A map is indexed by mesh vertex and measures from its own meta vertex: 0 at vertex 10 and
    // six unit edges on to vertex 16.
    EXPECT_EQ(0.f, seamster.m_metaLengthMaps[0][10]);
    EXPECT_FLOAT_EQ(6.f, seamster.m_metaLengthMaps[0][16]);
    EXPECT_FLOAT_EQ(6.f, seamster.m_metaWeightMaps[0][16]);
    RVArray<int> path;
    // Walks back from vertex 10 along the predecessor edges stored for meta vertex 3, which is
    // mesh vertex 16, and so collects the six edges between them.
    RVDistmapFromSeedsAlgo::generateEdgePathToSeed(path, mesh, seamster.m_metaPredEdgeMaps[3], 10);
    EXPECT_EQ(6, path.size());
}

TEST(RVSeamsterAlgo, PlaneFirstCandidatesAlongAClosedPlaneCurve) {
    // Three seeds on the great circle x = 0 of the sphere: three plane candidates, the dearest dropped.
    RVMesh3D mesh;
    RVMeshFixtures::sphere(mesh, 8, 6);
    const RVArray<float> weights = mesh.getEdgeLengths();
    const RVArray<int> nearest = nearestPlaneVertices(mesh);
    const RVArray<int>& mirror = mesh.getSymmetryCache(true).getSymPointsInd();
    // Vertices 3, 35 and 23: bands 1 and 5 on meridian 2 and band 3 on meridian 6, so the three
    // seeds are spread around the closed circle.
    const RVArray<int> nodes{1 + 2, 1 + 8 * 4 + 2, 1 + 8 * 2 + 6};
    for (int v : nodes)
        ASSERT_EQ(v, mirror[v]);
    RVSeamsterAlgo seamster;
    setUp(seamster, mesh, weights, nodes);
    seamster.enableSymmetry(true).setSymmetryInfo(nullptr, &nearest);
    // Candidates running along the plane are gathered before the ordinary ones. Three seeds on a
    // closed curve have three neighbouring pairs, and keeping all three would close a cycle, so
    // two remain.
    seamster.m_planeFirst = true;
    ASSERT_TRUE(seamster.computeSeamsFromPoints_SMT());
    EXPECT_EQ(2, seamster.m_numPlaneCandidates);
    EXPECT_EQ(2, seamster.m_metaEdges.size() / 2);
    // The tree runs along the plane.
    for (int e : seamster.m_seamEdges) {
        // Both ends of each seam edge must be their own mirror, which places the whole edge on the
        // plane.
        EXPECT_EQ(mesh.m_topoCache.m_edges[2 * e], mirror[mesh.m_topoCache.m_edges[2 * e]]);
        EXPECT_EQ(mesh.m_topoCache.m_edges[2 * e + 1], mirror[mesh.m_topoCache.m_edges[2 * e + 1]]);
    }
}

// Two sub-meshes use one vertex array but different triangles, and a single tool alternates
// between them. Data left from the other sub-mesh must not leak into a run.
TEST(RVSeamsterAlgo, SubMeshesSharingTheVertexArrayGiveTheSameSeamsReusedOrFresh) {
    // Each sub-mesh holds one cube's triangles over the vertices of both.
    RVMesh3D whole;
    RVMeshFixtures::twoCubes(whole);
    RVMesh3D subMeshes[2];
    RVArray<float> weights[2];
    for (int s = 0; s < 2; s++) {
        subMeshes[s].m_vertices = whole.m_vertices;
        // Each cube has 12 triangles, so 36 corners: the first sub-mesh takes corners 0 to 35 and
        // the second 36 to 71.
        subMeshes[s].m_triangles.assign(whole.m_triangles.begin() + 36 * s, whole.m_triangles.begin() + 36 * (s + 1));
        // Weights are indexed by the sub-mesh's own edges, so each sub-mesh needs its own array.
        weights[s] = subMeshes[s].getEdgeLengths();
    }
    const RVArray<int> nodes[2] = {{0, 6, 3}, {8, 14}};
    RVSeamsterAlgo reused;
    // The second round returns to a sub-mesh after the tool has worked on the other one, which the
    // first round tests in one direction only.
    for (int round = 0; round < 2; round++)
        for (int s = 0; s < 2; s++) {
            SCOPED_TRACE(s);
            setUp(reused, subMeshes[s], weights[s], nodes[s]);
            ASSERT_TRUE(reused.computeSeamsFromPoints_SMT());
            RVSeamsterAlgo fresh;
            setUp(fresh, subMeshes[s], weights[s], nodes[s]);
            ASSERT_TRUE(fresh.computeSeamsFromPoints_SMT());
            EXPECT_EQ(fresh.m_seamEdges, reused.m_seamEdges);
            EXPECT_EQ(fresh.m_metaEdges, reused.m_metaEdges);
            EXPECT_EQ(fresh.m_region, reused.m_region);
            EXPECT_EQ(fresh.m_distance, reused.m_distance);
            EXPECT_EQ(fresh.m_vertexToMetaVertex, reused.m_vertexToMetaVertex);
            // The range is the other cube's vertices: 8 to 15 for the first sub-mesh and 0 to 7
            // for the second. No edge of the current sub-mesh reaches them, so they must have no
            // region.
            for (int v = 8 * (1 - s); v < 8 * (2 - s); v++)
                EXPECT_EQ(-1, reused.m_region[v]);
        }
}

// Both settings of m_keepSteinerPoints start from the same conflict. Keeping the points accepts a
// cycle for the sake of a mirrored layout; otherwise a plane point is given up and the result is a
// tree.
TEST(RVSeamsterAlgo, CycleRuleKeepsTheMirroredPairOrRemovesAPlanePoint) {
    // Two mirrored pairs near the pole of a 12-meridian sphere: both pairs get a plane Steiner point, and a
    // later candidate closes a cycle whose mirror image is already in the tree.
    RVMesh3D mesh;
    RVMeshFixtures::sphere(mesh, 12, 8);
    ASSERT_EQ(0, mesh.getSymmetryCache(true).getSymmetryPlaneType());
    const RVArray<int>& mirror = mesh.getSymmetryCache(true).getSymPointsInd();
    const RVArray<float> weights = mesh.getEdgeLengths();
    const RVArray<int> nearest = nearestPlaneVertices(mesh);
    // All four lie on the first band. Meridian 0 mirrors 6 and meridian 2 mirrors 4, so vertex 1
    // pairs with 7 and vertex 3 with 5.
    const RVArray<int> nodes{1, 3, 7, 5};
    ASSERT_EQ(7, mirror[1]);
    ASSERT_EQ(5, mirror[3]);
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        RVSeamsterAlgo seamster;
        setUp(seamster, mesh, weights, nodes);
        seamster.enableSymmetry(true).setSymmetryInfo(nullptr, &nearest);
        seamster.m_keepSteinerPoints = keep;
        seamster.m_logVerbose = true;
        ASSERT_TRUE(seamster.computeSeamsFromPoints_SMT());
        // The generated list records both points in either mode. What differs afterwards is
        // m_steinerPoints, the list that was finally used.
        EXPECT_EQ(2, seamster.m_generatedSteinerPoints.size());
        const int numMetaEdges = seamster.m_metaEdges.size() / 2;
        const int numMetaVertices = seamster.m_metaVertices.size();
        SeamGraph graph(mesh, seamster.m_seamEdges);
        if (keep) {
            // The added candidate closes one cycle of the seam tree, and the layout stays mirrored.
            EXPECT_EQ(2, seamster.m_steinerPoints.size());
            // A tree would have one meta edge fewer than meta vertices, so equal counts mean
            // exactly one extra meta edge.
            EXPECT_EQ(numMetaVertices, numMetaEdges);
            EXPECT_GE(graph.cycles, 1);
            EXPECT_TRUE(seamsAreMirrored(mesh, seamster.m_seamEdges));
        } else {
            // One plane point is taken out and the tree is computed again without a cycle.
            EXPECT_EQ(1, seamster.m_steinerPoints.size());
            EXPECT_EQ(numMetaVertices - 1, numMetaEdges);
            EXPECT_EQ(0, graph.cycles);
        }
    }
}

// A protected area gets an extra seed at its interior vertex with the highest score. The score
// starts from the distortion, is lowered by a low pixel density and is raised for vertices on the
// symmetry plane. With symmetry on, the mirror of the chosen vertex can be seeded too.
TEST(RVSeamsterAlgo, ProtectedAreaSeedsAtTheWorstInteriorVertex) {
    // A 4 by 4 grid centred on x = 0, one UV per vertex, the border as one loop and a cut node at 18.
    // Interior vertices are 6..8, 11..13, 16..18; column 2 lies on the plane, 6 and 8 are mirrors.
    struct Case {
        const char* name;
        std::vector<int> areaVertices;
        std::vector<std::pair<int, double>> disto; // others 0
        std::vector<std::pair<int, float>> density;
        bool symmetry;
        int mirrorArea;       // the area of vertex 8 when not -1
        bool mirrorProtected; // vertex 8 fully protected
        bool emptyDisto;
        bool noDriver;
        std::vector<int> expectedSeeds; // seeds after the cut node, in seeding order
    };
    // Scores decide these cases. With density 0.5 vertex 6 scores 2.0 * 0.25 = 0.5 and loses to
    // 1.5 at vertex 7. On the plane, vertex 7 scores 1.0 * 2 = 2.0 and beats 1.5. For equal scores
    // the order of the area's list decides, so 8 wins over 6. When the winner is already a seed,
    // as 18 is, no second best takes its place.
    const Case cases[] = {
        {"worst vertex", {6, 7, 11}, {{6, 1.0}, {7, 3.0}, {11, 2.0}}, {}, false, -1, false, false, false, {7}},
        {"border vertex skipped", {1, 6}, {{1, 5.0}, {6, 1.0}}, {}, false, -1, false, false, false, {6}},
        {"low density squared", {6, 7}, {{6, 2.0}, {7, 1.5}}, {{6, 0.5f}}, false, -1, false, false, false, {7}},
        {"high density ignored", {6, 7}, {{6, 2.0}, {7, 1.5}}, {{6, 3.0f}}, false, -1, false, false, false, {6}},
        {"first of equal scores", {8, 6}, {{6, 1.0}, {8, 1.0}}, {}, false, -1, false, false, false, {8}},
        {"chosen vertex already a seed", {18, 6}, {{18, 9.0}, {6, 1.0}}, {}, false, -1, false, false, false, {}},
        {"no distortion", {6, 7}, {}, {}, false, -1, false, true, false, {}},
        {"no driver", {6, 7}, {{6, 1.0}}, {}, false, -1, false, false, true, {}},
        {"plane vertex doubled", {6, 7}, {{6, 1.5}, {7, 1.0}}, {}, true, -1, false, false, false, {7}},
        // The mirrored pair then meets across the plane, so a plane Steiner point at 7 is seeded first.
        {"mirror in the same area", {6}, {{6, 2.0}}, {}, true, 0, false, false, false, {7, 6, 8}},
        {"mirror fully protected", {6}, {{6, 2.0}}, {}, true, -1, true, false, false, {7, 6, 8}},
        {"mirror elsewhere", {6}, {{6, 2.0}}, {}, true, 1, false, false, false, {6}},
        {"no mirror seed without symmetry", {6}, {{6, 2.0}}, {}, false, 0, false, false, false, {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, 4, 4);
        // Moves the middle column to x = 0, so the grid is symmetric about that plane.
        for (RVVector3f& p : mesh.m_vertices)
            p.x -= 2.f;
        RVMeshFixtures::uvsFromPositions(mesh);
        const RVArray<float> weights = mesh.getEdgeLengths();
        const RVArrayByBlocs<int> loops = borderAsOneLoop(mesh);
        RVProtectedAreasData areas;
        areas.m_vertexToArea.reinit(25, -1);
        for (int v : c.areaVertices)
            areas.m_vertexToArea[v] = 0;
        // Vertex 8 is the mirror of vertex 6. Area 0 puts it in the same area as vertex 6, area 1
        // in a different one; it is not added to the area's vertex list.
        if (c.mirrorArea != -1)
            areas.m_vertexToArea[8] = c.mirrorArea;
        areas.m_areaVertices.resize(1);
        areas.m_areaVertices[0] = RVArray<int>(std::vector<int>(c.areaVertices));
        // The driver's maps: smoothed distortion per UV vertex, pixel density per vertex.
        RVRCutUnwrap driver;
        // With one UV per vertex, the distortion map can be filled by vertex number. The empty map
        // stands for a driver that has not computed distortion.
        driver.m_smoothedUVDisto.reinit(c.emptyDisto ? 0 : 25, 0.0);
        for (const auto& d : c.disto)
            driver.m_smoothedUVDisto[d.first] = d.second;
        driver.m_vertexPixelDensity.reinit(25, 1.f);
        for (const auto& d : c.density)
            driver.m_vertexPixelDensity[d.first] = d.second;
        RVArray<float> protection(25, 0.f);
        if (c.mirrorProtected)
            protection[8] = 1.f;
        const RVArray<int> nearest = nearestPlaneVertices(mesh);

        RVSeamsterAlgo seamster;
        setUp(seamster, mesh, weights, RVArray<int>{18});
        seamster.setBoundaryLoopsInfo_3D(&loops).setProtectedAreasData(&areas).setVertexProtection(&protection);
        // The seamster reads distortion and density through the driver, so without one it has no
        // scores and places no area seed.
        seamster.setRCutUnwrap(c.noDriver ? nullptr : &driver);
        if (c.symmetry) {
            ASSERT_EQ(8, mesh.getSymmetryCache(true).getSymPointsInd()[6]);
            seamster.enableSymmetry(true).setSymmetryInfo(nullptr, &nearest);
        }
        ASSERT_TRUE(seamster.computeSeamsFromPoints_SMT());
        // Point seeds own the regions below the loop's; the cut node is region 0.
        const int loopRegion = seamster.m_region[0];
        std::vector<int> seeds(size_t(loopRegion), -1);
        for (int v = 0; v < 25; v++)
            if (seamster.m_regionSeed[v] == v && seamster.m_region[v] < loopRegion)
                seeds[size_t(seamster.m_region[v])] = v;
        ASSERT_FALSE(seeds.empty());
        EXPECT_EQ(18, seeds[0]);
        EXPECT_EQ(c.expectedSeeds, std::vector<int>(seeds.begin() + 1, seeds.end()));
    }
}

// An ordinary crossing replaces a plane candidate just when five times its cost is still below the
// candidate's cost.
TEST(RVSeamsterAlgo, PlaneCandidateGivesWayOnlyToAFiveTimesCheaperCrossing) {
    // Plane seeds 2, 12 and 22 on the column x = 0 of a centred 4 by 4 grid. The plane pass joins 2 and 12
    // over edge 7-12 at cost 10 and drops the dearer 12-22 candidate; the ordinary sweep then meets the
    // two regions over 8-13, whose ends both lie at distance 0, at the cost of that edge alone.
    struct Case {
        float crossingWeight;
        bool replaced;
    };
    // The plane candidate costs 10. Five times 1.9 is 9.5, which is below 10, so the crossing
    // takes over; five times 2.0 is exactly 10 and the candidate stays.
    for (const Case& c : {Case{1.9f, true}, Case{2.0f, false}}) {
        SCOPED_TRACE(c.crossingWeight);
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, 4, 4);
        for (RVVector3f& p : mesh.m_vertices)
            p.x -= 2.f;
        const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
        // Edges that are not listed below cost 100, far more than the listed ones, so paths keep
        // to the chosen edges.
        RVArray<float> weights(topo.getNumEdges(), 100.f);
        auto edge = [&](int a, int b) { return topo.findCommonEdgeFrom2Points(a, b); };
        const std::pair<std::pair<int, int>, float> set[] = {
            {{2, 7}, 0.f}, {{7, 12}, 10.f}, {{12, 17}, 0.f}, {{17, 22}, 20.f},
            {{2, 3}, 0.f}, {{3, 8}, 0.f},   {{12, 13}, 0.f}, {{8, 13}, c.crossingWeight},
        };
        for (const auto& s : set) {
            // Confirms that the edge exists before its number is used as an index.
            ASSERT_NE(-1, edge(s.first.first, s.first.second));
            weights[edge(s.first.first, s.first.second)] = s.second;
        }
        const RVArray<int> nearest = nearestPlaneVertices(mesh);
        const RVArrayByBlocs<int> noLoops;
        RVSeamsterAlgo seamster;
        setUp(seamster, mesh, weights, RVArray<int>{2, 12, 22});
        seamster.setBoundaryLoopsInfo_3D(&noLoops).enableSymmetry(true).setSymmetryInfo(nullptr, &nearest);
        seamster.m_planeFirst = true;
        ASSERT_TRUE(seamster.computeSeamsFromPoints_SMT());
        ASSERT_EQ(1, seamster.m_numPlaneCandidates);
        EXPECT_EQ(0, seamster.m_candidatePairs[0]);
        EXPECT_EQ(1, seamster.m_candidatePairs[1]);
        // The replacement keeps the pair of regions 0 and 1 and changes its edge and its cost
        // together.
        EXPECT_EQ(c.replaced ? edge(8, 13) : edge(7, 12), seamster.m_candidateEdges[0]);
        EXPECT_EQ(c.replaced ? c.crossingWeight : 10.f, seamster.m_candidateCosts[0]);
    }
}

// Opened faces make the tool look at the corner where two meta edges meet and put a Steiner point
// where a detour can be shared. After that the tree is computed again with the new point.
TEST(RVSeamsterAlgo, CornerOffTheMedianGetsItsFermatPoint) {
    // Unit weights on a quad grid without its diagonals measure city-block distances. Nodes A (2, 2),
    // B (12, 2), C (6, 12), D (6, 20) give the path B - A - C - D. At A the three nodes' best meeting point
    // is the median (6, 2), which saves 4 of the 24 units through A; at C the median is C itself.
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 20, 22);
    const RVArray<float> weights = mesh.getEdgeLengths();
    const RVArrayByBlocs<int> noLoops;
    // Vertex number of column i in row j; a grid 20 cells wide has 21 vertices per row.
    auto at = [](int i, int j) { return i + 21 * j; };
    const RVArray<int> nodes{at(2, 2), at(12, 2), at(6, 12), at(6, 20)};
    RVSeamsterAlgo seamster;
    setUp(seamster, mesh, weights, nodes);
    seamster.setBoundaryLoopsInfo_3D(&noLoops);
    seamster.m_useOpenedFaces = true;
    ASSERT_TRUE(seamster.computeSeamsFromPoints_SMT());
    // From the median (6, 2) the three nodes are 4, 6 and 10 units away, 20 in all, against 10 +
    // 14 = 24 by way of A.
    EXPECT_EQ((RVArray<RVSteinerPoint>{{at(6, 2), STEINER_ON_CORNER}}), seamster.m_generatedSteinerPoints);
    // The second tree: the point joined to A, B and C, and C to D.
    EXPECT_EQ(4, seamster.m_metaEdges.size() / 2);
    SeamGraph graph(mesh, seamster.m_seamEdges);
    EXPECT_EQ(0, graph.cycles);
    for (int v : nodes)
        EXPECT_EQ(graph.root(at(6, 2)), graph.root(v));
    int pointDegree = 0;
    // Meta edges are a flat list of ends, so counting the point's entries gives its number of meta
    // edges.
    for (int m : seamster.m_metaEdges)
        pointDegree += seamster.m_metaVertices[m] == at(6, 2);
    EXPECT_EQ(3, pointDegree);
}

TEST(RVSeamsterAlgo, SelfSymmetricMetaEdgeGetsAPlanePointInTheSecondPass) {
    // Without plane points from candidates, symmetry runs the two-pass refinement: the first tree's meta
    // edge between a node and its mirror gets a point at the nearest plane vertex of its first end.
    RVMesh3D mesh;
    RVMeshFixtures::sphere(mesh, 8, 6);
    const RVArray<int>& mirror = mesh.getSymmetryCache(true).getSymPointsInd();
    const RVArray<float> weights = mesh.getEdgeLengths();
    const RVArray<int> nearest = nearestPlaneVertices(mesh);
    // Vertex 18, on band 3 and meridian 1, beside the plane.
    const int a = 1 + 8 * 2 + 1;
    ASSERT_NE(a, mirror[a]);
    RVSeamsterAlgo seamster;
    setUp(seamster, mesh, weights, RVArray<int>{a, mirror[a]});
    seamster.enableSymmetry(true).setSymmetryInfo(nullptr, &nearest);
    // Turns off the points that would be placed while candidates are gathered, which leaves the
    // refinement after the first tree to place one.
    seamster.m_symSteinerFromCandidates = false;
    ASSERT_TRUE(seamster.computeSeamsFromPoints_SMT());
    EXPECT_EQ((RVArray<RVSteinerPoint>{{nearest[a], STEINER_ON_PLANE}}), seamster.m_generatedSteinerPoints);
    EXPECT_EQ(seamster.m_generatedSteinerPoints, seamster.m_steinerPoints);
    // The direct meta edge is replaced by two, from the node to the plane point and from there to
    // the mirrored node. They are images of each other, so the seams come out mirrored.
    EXPECT_EQ(2, seamster.m_metaEdges.size() / 2);
    EXPECT_TRUE(seamsAreMirrored(mesh, seamster.m_seamEdges));
}

// Checks helpers that take no part in the results tested above: the paths of candidates, the
// mirror lookup on UVs and the chart range. The run goes through the other entry point,
// computeSeamsFromPoints_MSpT.
TEST(RVSeamsterAlgo, DebugHelpersOnCandidatesChartsAndUVs) {
    RVMesh3D mesh;
    RVMeshFixtures::sphere(mesh, 8, 6);
    const RVArray<int>& mirror = mesh.getSymmetryCache(true).getSymPointsInd();
    const RVArray<float> weights = mesh.getEdgeLengths();
    RVSeamsterAlgo seamster;
    setUp(seamster, mesh, weights, RVArray<int>{0, 20});
    ASSERT_TRUE(seamster.computeSeamsFromPoints_MSpT());
    // One candidate, which became the only meta edge: its debug path is the seam path.
    ASSERT_EQ(1, seamster.m_candidateEdges.size());
    // The adjacencies have to be rebuilt before the debug paths are requested.
    seamster.buildMetaAdjacencies(true);
    seamster.updatePossibleMetaEdges_ConnectingEdgePath_DEBUG();
    ASSERT_EQ(1, seamster.m_candidatePaths.size());
    EXPECT_EQ(seamster.m_metaEdgePaths[0], seamster.m_candidatePaths[0]);

    // UV twin of getSymMetaVtx: UV u of vertex u / 2, meta UVs of a vertex, nothing, and its mirror.
    const int a = 1 + 8 * 2 + 1;
    RVArray<int> uvToVertex;
    for (int v = 0; v < mesh.getNumVertices(); v++)
        for (int k = 0; k < 2; k++)
            uvToVertex.push_back(v);
    // The lookup goes from UV to vertex, to the mirrored vertex and back to a meta UV of that
    // vertex. Entry 0 is the second UV of a and entry 2 the first UV of its mirror, so they are
    // found from each other although their places among the vertex's UVs differ. The empty entry 1
    // gives -1.
    const RVArray<int> metaUVs{2 * a + 1, -1, 2 * mirror[a]};
    const RVMesh3DSymmetryCache& symmetry = mesh.getSymmetryCache(true);
    EXPECT_EQ(2, RVSeamsterAlgo::getSymMetaVtx_WorkOnUVs(0, symmetry, uvToVertex, metaUVs));
    EXPECT_EQ(0, RVSeamsterAlgo::getSymMetaVtx_WorkOnUVs(2, symmetry, uvToVertex, metaUVs));
    EXPECT_EQ(-1, RVSeamsterAlgo::getSymMetaVtx_WorkOnUVs(1, symmetry, uvToVertex, metaUVs));

    RVMesh3D twoCharts;
    RVMeshFixtures::twoChartsWithSeam(twoCharts);
    const RVMesh3DUVsChartsCache& charts = twoCharts.m_UVs.getChartsCache(true);
    ASSERT_EQ(2, charts.m_chartTriangles.getNumBlocs());
    int start, end;
    // Same convention as in the driver's function of this name: -1 covers all charts, here 0 to 2,
    // and a chart number gives the half-open range of that chart alone.
    RVSeamsterAlgo::_getChartStartEnd(start, end, -1, charts);
    EXPECT_EQ(0, start);
    EXPECT_EQ(2, end);
    RVSeamsterAlgo::_getChartStartEnd(start, end, 1, charts);
    EXPECT_EQ(1, start);
    EXPECT_EQ(2, end);
}
