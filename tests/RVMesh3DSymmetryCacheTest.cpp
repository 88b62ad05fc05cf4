/*
 * Pins down how a mesh's mirror plane is found and how vertices, edges and triangles are matched
 * across it. Small fixture meshes and short point lists have their expected pair arrays written
 * out, while random clouds are compared with a slow reference pairing kept in the anonymous
 * namespace. Data runs from geometry to a plane and vertex pairs, then from those pairs to the
 * edge and face maps, so tests that install their own pairs drop both maps before reading them. An
 * entry of -1 means no mirror; an entry equal to its own index means the element mirrors onto
 * itself.
 */
#include "RVMesh3DSymmetryCache.h"

#include "RVIndexedSort.h"
#include "RVMesh3D.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVTestArrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

using RVTestArrays::vec;

// Widens the flags to ints so a whole region array can be compared with a literal list and printed
// by gtest when it differs.
std::vector<int> bits(const RVBoolArray& b) {
    std::vector<int> out;
    for (int i = 0; i < b.size(); i++)
        out.push_back(b.get(i) ? 1 : 0);
    return out;
}

// The pairing walked literally down the sorted order, window top and all: the reference the fast
// pairing must reproduce exactly.
void literalPairing(std::vector<int>& pairs, std::vector<int>& up, int& count, const std::vector<RVVector3f>& pts,
                    const RVVector3f& axis, int axisType, float c, float t) {
    const int n = int(pts.size());
    // Position along the plane's normal, in the same measure as c. The dot product form needs a
    // unit axis; with a longer one, both this value and the reflection below would be scaled
    // wrongly.
    auto coord = [&](const RVVector3f& p) { return axisType >= 0 ? p[axisType] : p.dot(axis); };
    // Reflects a point through the plane. On a main axis one component changes, so with c = 1 a
    // coordinate of 3 becomes 2 * 1 - 3 = -1 and the other two stay bit for bit the same.
    auto image = [&](const RVVector3f& g) {
        if (axisType >= 0) {
            RVVector3f r = g;
            r[axisType] = 2.f * c - g[axisType];
            return r;
        }
        return g - axis * (2.f * (g.dot(axis) - c));
    };
    RVArray<float> keys(n, 0.f);
    for (int i = 0; i < n; i++)
        keys[i] = coord(pts[i]);
    RVArray<int> order;
    indexedSort(order, keys);
    pairs.assign(n, -1);
    up.assign(n, 0);
    count = 0;
    // Both limits are squared because they are compared with length2(). A distance under t / 200
    // is accepted at once, and one under t is kept as a fallback. With t = 0 both are zero and the
    // strict comparisons reject even a perfect image, so nothing is paired.
    const float acc = (t / 200.f) * (t / 200.f), fb = t * t;
    // As b climbs the sorted order its mirror coordinate falls, so hi, the top of the search
    // window, can move down and need not be reset to n - 1 for each vertex.
    int hi = n - 1, firstUp = -1;
    auto pairUp = [&](int b, int g) {
        // count is a number of vertices, not of pairs: a vertex that is its own mirror adds one, a
        // matched couple adds two.
        if (g == b) {
            pairs[b] = b;
            count += 1;
        } else {
            pairs[b] = g;
            pairs[g] = b;
            count += 2;
        }
    };
    for (int i = 0; i < n; i++) {
        const int b = order[i];
        const float v = keys[b];
        // Past the plane, partners have already been handed out from below. What is left is either
        // close enough to be its own mirror or has no mirror. firstUp is recorded before the
        // paired check, so the up region starts at the first vertex above c even if that one is
        // already taken.
        if (v > c) {
            if (firstUp < 0)
                firstUp = i;
            if (pairs[b] != -1)
                continue;
            // The keys ascend, so the remaining vertices are at least as far away. They keep the
            // -1 from the initial fill, or the partner they were given from below.
            if (v > c + t)
                break;
            pairs[b] = b;
            count += 1;
            continue;
        }
        if (pairs[b] != -1)
            continue;
        // Candidates must have a key within t of this mirrored coordinate. For c = 0, v = -1 and t
        // = 0.001 that is the range 0.999 to 1.001.
        const float m = 2.f * c - v;
        int newTop = -1, best = -1;
        float bestD = fb;
        bool done = false;
        for (int j = hi; j >= 0 && !done; j--) {
            const int g = order[j];
            // Too high or already taken means skip, not stop, because lower entries may still fit;
            // a key below m - t ends the search, since the ones after it are lower still.
            if (pairs[g] != -1 || keys[g] > m + t)
                continue;
            if (keys[g] < m - t)
                break;
            // The first free candidate becomes the next window top. Entries above it are paired or
            // too high, and later vertices have a mirror coordinate no greater than this one, so
            // they could not use them either.
            if (newTop < 0)
                newTop = j;
            const float d = (pts[b] - image(pts[g])).length2();
            // The first image inside the tight limit ends the search, even if a closer one might
            // follow. Otherwise the nearest is remembered, and the strict comparison lets the
            // earlier of two equal distances win, which decides the outcome among duplicates.
            if (d < acc) {
                pairUp(b, g);
                done = true;
            } else if (d < bestD) {
                bestD = d;
                best = g;
            }
        }
        if (!done && best >= 0)
            pairUp(b, best);
        if (newTop >= 0)
            hi = newTop;
    }
    // Marks the sorted tail, so up means strictly above c with no tolerance applied. Vertices left
    // unpaired by the break above are marked too.
    if (firstUp >= 0)
        for (int i = firstUp; i < n; i++)
            up[order[i]] = 1;
}

// One fixture with its expected plane: axisType is 0, 1 or 2 for x, y or z, and -1 for no
// symmetry. In ratios, 0 stands for an axis that found no match and -1 for one that was not
// scored. The cube is symmetric in y and z too, yet expects -1 there because x already matched.
struct Detection {
    const char* name;
    std::function<void(RVMesh3D&)> build;
    int axisType;
    std::vector<float> ratios;
};

} // namespace

TEST(RVMesh3DSymmetryCacheTest, BestPlaneOfFixtures) {
    const Detection cases[] = {
        {"strip mirrored in x", [](RVMesh3D& m) { RVMeshFixtures::mirroredQuadStrip(m, 4, 0); }, 0, {1.f, -1.f, -1.f}},
        {"strip mirrored in y only",
         [](RVMesh3D& m) { RVMeshFixtures::mirroredQuadStrip(m, 4, 1); },
         1,
         {0.f, 1.f, -1.f}},
        {"strip mirrored in z only",
         [](RVMesh3D& m) { RVMeshFixtures::mirroredQuadStrip(m, 4, 2); },
         2,
         {0.f, 0.f, 1.f}},
        {"cube", [](RVMesh3D& m) { RVMeshFixtures::cube(m); }, 0, {1.f, -1.f, -1.f}},
        {"asymmetric tetrahedron", [](RVMesh3D& m) { RVMeshFixtures::asymmetricTetrahedron(m); }, -1, {0.f, 0.f, 0.f}},
    };
    for (const Detection& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.build(mesh);
        const RVMesh3DSymmetryCache& sym = mesh.getSymmetryCache(true);
        // Valid means the search has run, not that it found a plane: the tetrahedron must pass
        // this check as well and then report no symmetry.
        ASSERT_TRUE(sym.isValid());
        EXPECT_EQ(c.axisType, sym.getSymmetryPlaneType());
        EXPECT_EQ(c.axisType >= 0, sym.hasSymmetry());
        EXPECT_EQ(c.axisType >= 0, sym.hasSymmetryPlane());
        EXPECT_EQ(c.ratios, std::vector<float>(sym.m_axisRatios, sym.m_axisRatios + 3));
        if (c.axisType < 0) {
            EXPECT_TRUE(sym.getSymPointsInd().empty());
            EXPECT_EQ(RVVector3f(0.f, 0.f, 0.f), sym.getSymmetryPlaneCenter());
        }
    }
}

// The strip has five columns of two vertices, so 0 and 1 mirror onto 8 and 9, 2 and 3 onto 6 and
// 7, and the middle column 4 and 5 onto itself. That pairs 10 of 10 vertices and gives the ratio
// of exactly 1.
TEST(RVMesh3DSymmetryCacheTest, StripPairsAcrossThePlaneWithTheMiddleColumnOnIt) {
    RVMesh3D mesh;
    RVMeshFixtures::mirroredQuadStrip(mesh, 4, 0);
    const RVMesh3DSymmetryCache& sym = mesh.getSymmetryCache(true);
    EXPECT_EQ(std::vector<int>({8, 9, 6, 7, 4, 5, 2, 3, 0, 1}), vec(sym.getSymPointsInd()));
    EXPECT_EQ(std::vector<int>({0, 0, 0, 0, 0, 0, 1, 1, 1, 1}), bits(sym.getPointInUpRegion()));
    EXPECT_EQ(1.f, sym.m_symmetryRatio);
    EXPECT_EQ(RVVector3f(0.f, 0.5f, 0.25f), sym.getSymmetryPlaneCenter());
    // Point types are 0 below the plane, 1 above and 2 for a vertex that is its own mirror. The
    // middle column is type 2 here although its up flag is 0, so the two arrays cannot be derived
    // from each other by the flag alone.
    const int types[] = {0, 0, 0, 0, 2, 2, 1, 1, 1, 1};
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(types[i], sym.getPointType(i)) << i;
    EXPECT_EQ(1.f, sym.getSymmetryPlane().normal.x);
    EXPECT_EQ(RVVector3f(-1.f, 1.f, 0.5f), sym.getSymMat() * RVVector3f(1.f, 1.f, 0.5f));
    EXPECT_EQ(RVVector3f(0.f, 1.f, 0.5f), sym.getProjMat() * RVVector3f(1.f, 1.f, 0.5f));
}

TEST(RVMesh3DSymmetryCacheTest, EdgeMapOfTheStrip) {
    RVMesh3D mesh;
    RVMeshFixtures::mirroredQuadStrip(mesh, 4, 0);
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    // The map is indexed by the edge numbers of the topology cache, so both have to come from the
    // same mesh with the same triangles.
    const RVArray<int>& map = mesh.getSymmetryCache(true).getSymEdgesInd();
    ASSERT_EQ(topo.getNumEdges(), map.size());
    auto edge = [&topo](int a, int b) { return topo.findCommonEdgeFrom2Points(a, b); };
    struct Case {
        int a, b, ma, mb;
    };
    // Quad diagonals run the other way on the mirror side, so they have no mirror.
    const Case cases[] = {{0, 1, 8, 9}, {0, 2, 8, 6}, {1, 3, 9, 7}, {4, 5, 4, 5}, {2, 4, 6, 4}, {0, 3, -1, -1}};
    // An edge maps by sending both ends through the vertex pairs and looking up the edge between
    // the results. For (0, 2) the ends become 8 and 6, which share an edge. For (0, 3) they become
    // 8 and 7, which do not, hence -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "-" << c.b);
        const int e = edge(c.a, c.b);
        // A failed lookup must stop the test here, since -1 would otherwise index the map.
        ASSERT_GE(e, 0);
        EXPECT_EQ(c.ma < 0 ? -1 : edge(c.ma, c.mb), map[e]);
    }
}

TEST(RVMesh3DSymmetryCacheTest, FaceMapOfAMirroredFan) {
    // Triangles (0, 1, 4) and (2, 4, 1), (0, 4, 3) and (2, 5, 4) are mirrors through x = 0.
    RVMesh3D mesh;
    RVMeshFixtures::buildFromPolygons(mesh,
                                      {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {-1, 1, 0.5f}, {0, 1, 0.5f}, {1, 1, 0.5f}},
                                      {{0, 1, 4, -1}, {0, 4, 3, -1}, {2, 5, 4, -1}, {2, 4, 1, -1}});
    const RVMesh3DSymmetryCache& sym = mesh.getSymmetryCache(true);
    EXPECT_EQ(std::vector<int>({2, 1, 0, 5, 4, 3}), vec(sym.getSymPointsInd()));
    // Triangle 0 is (0, 1, 4) and its corners map to 2, 1, 4. Triangle 3 lists the same corners as
    // (2, 4, 1), in the opposite winding, as a reflection requires. Face matching therefore has to
    // ignore corner order.
    EXPECT_EQ(std::vector<int>({3, 2, 1, 0}), vec(sym.getSymFacesInd()));
    // Edge (1, 4) lies in the plane and is its own mirror.
    const int e = mesh.getTopoCache(true).findCommonEdgeFrom2Points(1, 4);
    EXPECT_EQ(e, sym.getSymEdgesInd()[e]);
}

TEST(RVMesh3DSymmetryCacheTest, MapsStayMutualWhenTwoElementsMirrorOntoOne) {
    RVMesh3D mesh;
    RVMeshFixtures::buildFromPolygons(mesh,
                                      {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {-1, 1, 0.5f}, {0, 1, 0.5f}, {1, 1, 0.5f}},
                                      {{0, 1, 4, -1}, {0, 4, 3, -1}, {2, 5, 4, -1}, {2, 4, 1, -1}});
    RVMesh3DSymmetryCache& sym = mesh.m_symmetryCache;
    mesh.getSymmetryCache(true);
    // The cache is built first, which ties it to the mesh, and is then switched to the mode in
    // which pairs are supplied from outside.
    sym.setUserMode(RVMesh3DSymmetryCache::SymmetryModeUserPoints);
    struct Case {
        const char* name;
        std::vector<int> pairs, edges, faces;
    };
    // Edges are (0,1) (1,4) (0,4) (3,4) (0,3) (2,5) (4,5) (2,4) (1,2) in that order; a partner that
    // already has its pair is left alone.
    const Case cases[] = {
        {"edges (0,1) and (0,4) both onto (1,2)",
         {2, 1, 0, 5, 1, 3},
         {8, -1, -1, -1, 5, 4, -1, -1, 0},
         {-1, -1, -1, -1}},
        {"triangles 0 and 1 both onto 3", {2, 4, 0, 4, 1, 3}, {7, 1, 8, -1, 5, 4, -1, 0, 2}, {3, -1, -1, 0}},
    };
    // In the first case (0, 1) becomes (2, 1), edge 8, and takes it; (0, 4) becomes the same edge
    // and gets -1. In the second, edge 4 is (0, 3) and maps to (2, 4), already held by edge 0, yet
    // it ends up with 5 because edge 5, (2, 5), later maps onto it while it is still free. Pairs
    // are written in both directions, so an element can gain a mirror from its partner's turn.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh array is needed each round, because the call below exchanges contents with the
        // cache and leaves the previous pairs in it.
        RVArray<int> pairs{RVArray<int>::Base(c.pairs)};
        RVBoolArray up(6, false);
        sym.setUserSymPointsDef(pairs, up);
        // The maps are built on first request and then kept, so without this the second case would
        // be checked against the maps of the first.
        sym.clearEdgeAndFaceSubCaches();
        EXPECT_EQ(c.edges, vec(sym.getSymEdgesInd()));
        EXPECT_EQ(c.faces, vec(sym.getSymFacesInd()));
    }
}

TEST(RVMesh3DSymmetryCacheTest, MapsWithoutSymmetryOrWithShortPairsReadNothingOutside) {
    RVMesh3D mesh;
    RVMeshFixtures::asymmetricTetrahedron(mesh);
    const RVMesh3DSymmetryCache& sym = mesh.getSymmetryCache(true);
    ASSERT_FALSE(sym.hasSymmetry());
    // With no pairs at all, the maps still have one entry for each of the six edges and four
    // triangles, so callers can index them without checking for symmetry first.
    EXPECT_EQ(std::vector<int>(6, -1), vec(sym.getSymEdgesInd()));
    EXPECT_EQ(std::vector<int>(4, -1), vec(sym.getSymFacesInd()));
    // The pair array is empty here, and a vertex index outside it is reported as type 0.
    EXPECT_EQ(0, sym.getPointType(3));

    // Given pairs for the first two vertices only, and one naming a vertex the mesh lacks.
    RVArray<int> pairs{1, 7};
    RVBoolArray up(2, false);
    mesh.m_symmetryCache.setUserMode(RVMesh3DSymmetryCache::SymmetryModeUserPoints);
    mesh.m_symmetryCache.setUserSymPointsDef(pairs, up);
    mesh.m_symmetryCache.clearEdgeAndFaceSubCaches();
    EXPECT_EQ(std::vector<int>(6, -1), vec(sym.getSymEdgesInd()));
    EXPECT_EQ(std::vector<int>(4, -1), vec(sym.getSymFacesInd()));
}

TEST(RVMesh3DSymmetryCacheTest, UserPairsSurviveClearButNotBuild) {
    RVMesh3D mesh;
    RVMeshFixtures::mirroredQuadStrip(mesh, 2, 0);
    RVMesh3DSymmetryCache& sym = mesh.m_symmetryCache;
    mesh.getSymmetryCache(true);
    sym.setUserMode(RVMesh3DSymmetryCache::SymmetryModeUserPoints);
    RVArray<int> pairs{-1, -1, 2, 3, -1, -1};
    RVBoolArray up(6, false);
    sym.setUserSymPointsDef(pairs, up);
    // The setter swaps instead of copying: the caller's array now holds the pairs that the first
    // build computed.
    EXPECT_EQ(std::vector<int>({4, 5, 2, 3, 0, 1}), vec(pairs));
    // In the user points mode a clear resets the valid flag but leaves the supplied pairs in
    // place. An explicit build replaces them with pairs computed from the geometry, so it must not
    // be called while supplied pairs are still wanted.
    sym.clear();
    EXPECT_FALSE(sym.isValid());
    EXPECT_EQ(std::vector<int>({-1, -1, 2, 3, -1, -1}), vec(sym.m_symPointsInd));
    sym.build(mesh);
    EXPECT_EQ(std::vector<int>({4, 5, 2, 3, 0, 1}), vec(sym.getSymPointsInd()));
}

TEST(RVMesh3DSymmetryCacheTest, ClearingSubCachesRebuildsTheEdgeMapFromKeptPairs) {
    RVMesh3D mesh;
    RVMeshFixtures::mirroredQuadStrip(mesh, 2, 0);
    const RVMesh3DSymmetryCache& sym = mesh.getSymmetryCache(true);
    // Taken as a copy, since the getter returns the cache's own array, which is emptied by the
    // next call.
    const std::vector<int> before = vec(sym.getSymEdgesInd());
    mesh.clearAllCaches_TrianglesModifOnly();
    EXPECT_TRUE(sym.isValid());
    EXPECT_FALSE(sym.m_edgesCacheValid);
    EXPECT_EQ(before, vec(sym.getSymEdgesInd()));
}

TEST(RVMesh3DSymmetryCacheTest, CopyAndSwapMoveWhatTheyShould) {
    RVMesh3D mesh;
    RVMeshFixtures::mirroredQuadStrip(mesh, 2, 0);
    RVMesh3DSymmetryCache& built = mesh.m_symmetryCache;
    mesh.getSymmetryCache(true);
    // Requests the edge map so that its valid flag is set and there is something to observe in the
    // copy and the swap.
    built.getSymEdgesInd();
    RVMesh3DSymmetryCache copied(built);
    EXPECT_EQ(&mesh, copied.m_mesh);
    EXPECT_EQ(vec(built.m_symPointsInd), vec(copied.m_symPointsInd));
    EXPECT_TRUE(copied.m_edgesCacheValid);
    EXPECT_TRUE(copied.getSymMat().equals(built.getSymMat()));

    RVMesh3DSymmetryCache other;
    other.setUserMode(RVMesh3DSymmetryCache::SymmetryModeUserPlane);
    // The vertex pairs change places, but with false passed the edge map flags stay where they
    // were, and so do the user mode and the mesh pointer. The receiver thus ends with pairs and no
    // edge map, to be built against its own mesh.
    other.swap(copied, false);
    EXPECT_EQ(nullptr, other.m_mesh);
    EXPECT_EQ(vec(built.m_symPointsInd), vec(other.m_symPointsInd));
    EXPECT_FALSE(other.m_edgesCacheValid);
    EXPECT_TRUE(copied.m_edgesCacheValid);
    EXPECT_EQ(RVMesh3DSymmetryCache::SymmetryModeUserPlane, other.m_userMode);
    EXPECT_EQ(RVMesh3DSymmetryCache::SymmetryModeAuto, copied.m_userMode);
}

TEST(RVMesh3DSymmetryCacheTest, PlaneTypesAndMatrices) {
    EXPECT_EQ(0, RVMesh3DSymmetryCache::computePlaneType(RVVector3f(1, 0, 0)));
    EXPECT_EQ(1, RVMesh3DSymmetryCache::computePlaneType(RVVector3f(0, 1, 0)));
    EXPECT_EQ(2, RVMesh3DSymmetryCache::computePlaneType(RVVector3f(0, 0, 1)));
    // A negative axis describes the same plane as the positive one but still counts as general,
    // because the sides of the plane would be exchanged.
    EXPECT_EQ(-1, RVMesh3DSymmetryCache::computePlaneType(RVVector3f(-1, 0, 0)));
    EXPECT_EQ(-1, RVMesh3DSymmetryCache::computePlaneType(RVVector3f(0.6f, 0.8f, 0)));

    RVMatrix4f proj, sym;
    // For the plane y = 2, a point at y = 3 is reflected to 2 * 2 - 3 = 1 and projected to 2, with
    // x and z untouched.
    ASSERT_TRUE(RVMesh3DSymmetryCache::computeMatrices(proj, sym, 1, RVVector3f(0, 2, 0)));
    EXPECT_EQ(RVVector3f(3, 1, 5), sym * RVVector3f(3, 3, 5));
    EXPECT_EQ(RVVector3f(3, 2, 5), proj * RVVector3f(3, 3, 5));

    const RVVector3f n(0.6f, 0.8f, 0.f), centre(1, 1, 0);
    ASSERT_TRUE(RVMesh3DSymmetryCache::computeMatrices(proj, sym, n, centre));
    const RVVector3f p(2, 3, 1);
    // Signed distance to the plane: p - centre is (1, 2, 1), so s = 0.6 + 1.6 = 2.2. Projection
    // moves back by s along the normal and reflection by twice that, 4.4.
    const float s = (p - centre).dot(n);
    EXPECT_TRUE((sym * p).isEqualEps(p - n * (2.f * s), 1e-5f));
    EXPECT_TRUE((proj * p).isEqualEps(p - n * s, 1e-5f));
}

TEST(RVMesh3DSymmetryCacheTest, ToleranceFollowsTheBoxWithAFloor) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 3, 4);
    RVMesh3DSymmetryCache sym;
    sym.setToleranceFromBBox(mesh, 0.001f);
    // The 3 by 4 grid has a box diagonal of 5, and 0.001 of it is 0.005. A zero factor falls back
    // to the tiny floor, so the tolerance set this way stays above zero.
    EXPECT_FLOAT_EQ(0.005f, sym.getTolerance());
    sym.setToleranceFromBBox(mesh, 0.f);
    EXPECT_EQ(1e-19f, sym.getTolerance());
}

TEST(RVMesh3DSymmetryCacheTest, PointsNearThePlane) {
    // Plane x = 0, tolerance 0.001.
    struct Case {
        const char* name;
        std::vector<RVVector3f> points;
        std::vector<int> pairs, up;
        int count;
    };
    const Case cases[] = {
        {"just above the plane on it, farther above ends the pass",
         {{-1, 0, 0}, {1, 0, 0}, {0.0005f, 5, 0}, {0.5f, 7, 0}, {0.0008f, 9, 0}},
         {1, 0, 2, -1, 4},
         {0, 1, 1, 1, 1},
         4},
        {"exactly on the centre: its own mirror, not up", {{0, 3, 0}, {-2, 0, 0}, {2, 0, 0}}, {0, 2, 1}, {0, 0, 1}, 3},
        {"mirror image beyond the tolerance", {{-1, 0, 0}, {1, 0.0011f, 0}}, {-1, -1}, {0, 1}, 0},
        {"mirror image within the tolerance", {{-1, 0, 0}, {1, 0.0009f, 0}}, {1, 0}, {0, 1}, 2},
        {"the nearest image wins over an earlier one",
         {{-1, 0, 0}, {1, 0.0004f, 0}, {1, 0.0002f, 0}},
         {2, -1, 0},
         {0, 1, 1},
         2},
    };
    // Acceptance at once needs a distance under 0.001 / 200 = 0.000005. In the last case offsets
    // of 0.0004 and 0.0002 both miss that but lie inside the tolerance, so the second, nearer one
    // is chosen and vertex 1 is left with -1. In the first case vertices 2 and 4 are their own
    // mirrors and 0 and 1 form a couple, giving a count of 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVArray<RVVector3f> points{RVArray<RVVector3f>::Base(c.points)};
        RVArray<int> pairs;
        RVBoolArray up;
        int count = -1;
        ASSERT_TRUE(
            RVMesh3DSymmetryCache::computeCacheForOneAxis(pairs, up, count, points, 0, RVVector3f(0, 0, 0), 0.001f));
        EXPECT_EQ(c.pairs, vec(pairs));
        EXPECT_EQ(c.up, bits(up));
        EXPECT_EQ(c.count, count);
    }
}

TEST(RVMesh3DSymmetryCacheTest, PairingRefusesWhatDefinesNoPairing) {
    RVArray<RVVector3f> none, one(1, RVVector3f(1, 2, 3));
    // Starting values that a pairing of these inputs would not produce. They must still be there
    // at the end, because a refused call leaves the pairs and the count as they were.
    RVArray<int> pairs{7};
    RVBoolArray up;
    int count = 5;
    EXPECT_FALSE(RVMesh3DSymmetryCache::computeCacheForOneAxis(pairs, up, count, none, 0, RVVector3f(), 0.1f));
    EXPECT_FALSE(RVMesh3DSymmetryCache::computeCacheForOneAxis(pairs, up, count, one, 0, RVVector3f(), NAN));
    EXPECT_FALSE(RVMesh3DSymmetryCache::computeCacheForOneAxis(pairs, up, count, one, 0, RVVector3f(), -1.f));
    EXPECT_FALSE(
        RVMesh3DSymmetryCache::computeCacheForOneAxis_Vec(pairs, up, count, one, RVVector3f(), RVVector3f(), 0.1f));
    EXPECT_EQ(std::vector<int>({7}), vec(pairs));
    EXPECT_EQ(5, count);
}

TEST(RVMesh3DSymmetryCacheTest, FastPairingAgreesWithTheLiteralWalk) {
    // The fixed seed repeats the same generator sequence on each run, so a failing round can be
    // reproduced by name and number.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    std::uniform_int_distribution<int> coin(0, 9);
    struct Case {
        const char* name;
        int axisType;
        RVVector3f axis;
        float tol;
        int kind; // 0 jittered mirror cloud, 1 flat sheet on the plane, 2 coarse lattice with duplicates
    };
    const Case cases[] = {
        {"jittered cloud, x", 0, RVVector3f(1, 0, 0), 0.05f, 0},
        {"jittered cloud, z, wide tolerance", 2, RVVector3f(0, 0, 1), 0.4f, 0},
        {"flat sheet on the plane", 2, RVVector3f(0, 0, 1), 0.01f, 1},
        {"lattice with duplicates, y", 1, RVVector3f(0, 1, 0), 0.3f, 2},
        {"lattice, zero tolerance", 0, RVVector3f(1, 0, 0), 0.f, 2},
        {"jittered cloud, general axis", -1, RVVector3f(0.6f, 0.f, 0.8f), 0.05f, 0},
        {"lattice, general axis", -1, RVVector3f(0.f, 0.8f, 0.6f), 0.3f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 20; round++) {
            std::vector<RVVector3f> pts;
            const int n = 30 + 10 * round;
            for (int i = 0; i < n; i++) {
                RVVector3f p(unit(rng), unit(rng), unit(rng));
                // Flattening the sheet puts the whole cloud at coordinate 0, so the window of each
                // vertex covers all the others and the coordinate alone cannot narrow the search.
                if (c.kind == 1)
                    p[c.axisType] = 0.f;
                // Snapping to steps of 0.5 leaves at most 5 * 5 * 5 = 125 positions. From round 10
                // on there are at least 130 points, so duplicates and equal distances are certain
                // and the choice among ties is exercised.
                if (c.kind == 2)
                    p = RVVector3f(std::round(2 * p.x), std::round(2 * p.y), std::round(2 * p.z)) * 0.5f;
                pts.push_back(p);
                if (c.kind == 0 && coin(rng) < 6) {
                    // A mirror partner, sometimes exact, sometimes moved a little.
                    RVVector3f q = c.axisType >= 0 ? p : p - c.axis * (2.f * p.dot(c.axis));
                    if (c.axisType >= 0)
                        q[c.axisType] = -p[c.axisType];
                    // Each component moves by up to 0.03, so the total shift can reach about
                    // 0.052. With a tolerance of 0.05 that puts partners on both sides of the
                    // limit.
                    if (coin(rng) < 5)
                        q += RVVector3f(unit(rng), unit(rng), unit(rng)) * 0.03f;
                    pts.push_back(q);
                }
            }
            std::vector<int> refPairs, refUp;
            int refCount = 0;
            literalPairing(refPairs, refUp, refCount, pts, c.axis, c.axisType, 0.f, c.tol);
            const RVArray<RVVector3f> points{RVArray<RVVector3f>::Base(pts)};
            RVArray<int> pairs;
            RVBoolArray up;
            int count = -1;
            if (c.axisType >= 0)
                ASSERT_TRUE(RVMesh3DSymmetryCache::computeCacheForOneAxis(pairs, up, count, points, c.axisType,
                                                                          RVVector3f(), c.tol));
            else
                ASSERT_TRUE(RVMesh3DSymmetryCache::computeCacheForOneAxis_Vec(pairs, up, count, points, c.axis,
                                                                              RVVector3f(), c.tol));
            // Exact equality is required, not just an equally good pairing, so a faster search
            // must also keep the reference's visiting order and its choice among ties.
            ASSERT_EQ(refPairs, vec(pairs)) << "round " << round;
            ASSERT_EQ(refUp, bits(up)) << "round " << round;
            ASSERT_EQ(refCount, count) << "round " << round;
        }
    }
}

TEST(RVMesh3DSymmetryCacheTest, TopologyCompletesPairsTheGeometryMissed) {
    // The first column is moved off its mirror beyond the tolerance, within the box.
    RVMesh3D mesh;
    RVMeshFixtures::mirroredQuadStrip(mesh, 4, 0);
    mesh.m_vertices[0].z = 0.2f;
    mesh.m_vertices[1].z = 0.3f;
    const RVMesh3DSymmetryCache& sym = mesh.getSymmetryCache(true);
    EXPECT_EQ(0, sym.getSymmetryPlaneType());
    // Six of the ten vertices match by position, giving 0.6. The ratio reflects that geometric
    // result, even though the pair array below is complete after the walk over the polygons fills
    // in 0, 1, 8 and 9.
    EXPECT_FLOAT_EQ(0.6f, sym.m_symmetryRatio);
    EXPECT_EQ(std::vector<int>({8, 9, 6, 7, 4, 5, 2, 3, 0, 1}), vec(sym.getSymPointsInd()));

    mesh.m_symmetryCache.setTopologicalSymmetryMode(false);
    mesh.buildSymmetryCache();
    EXPECT_EQ(std::vector<int>({-1, -1, 6, 7, 4, 5, 2, 3, -1, -1}), vec(sym.getSymPointsInd()));
}

TEST(RVMesh3DSymmetryCacheTest, GivenPlaneRecomputesPairsOnRequest) {
    RVMesh3D mesh;
    RVMeshFixtures::mirroredQuadStrip(mesh, 2, 2);
    RVMesh3DSymmetryCache sym;
    sym.setTolerance(0.01f);
    ASSERT_TRUE(sym.buildWithPlane_Vec(RVVector3f(0, 0, 1), RVVector3f(0, 0, 0), mesh));
    EXPECT_EQ(std::vector<int>({4, 5, 2, 3, 0, 1}), vec(sym.getSymPointsInd()));
    // Dropping both the flag and the data makes the getter compute the pairs again from the stored
    // plane and mesh.
    sym.m_pointsCacheValid = false;
    sym.m_symPointsInd.clear();
    EXPECT_EQ(std::vector<int>({4, 5, 2, 3, 0, 1}), vec(sym.getSymPointsInd()));
    // A zero normal defines no plane. The build fails and also discards the plane that was set
    // before, so a caller cannot go on using the old one.
    EXPECT_FALSE(sym.buildWithPlane_Vec(RVVector3f(0, 0, 0), RVVector3f(0, 0, 0), mesh));
    EXPECT_FALSE(sym.hasSymmetryPlane());
}

TEST(RVMesh3DSymmetryCacheTest, NonFinitePointsAreNeverPaired) {
    const RVArray<RVVector3f> points{{-1, 0, 0}, {1, 0, 0}, {NAN, 0, 0}, {0.5f, NAN, 0}, {-INFINITY, 0, 0}};
    RVArray<int> pairs;
    RVBoolArray up;
    int count = -1;
    ASSERT_TRUE(RVMesh3DSymmetryCache::computeCacheForOneAxis(pairs, up, count, points, 0, RVVector3f(), 0.001f));
    // Vertex 3 has a usable x of 0.5, so it is marked up, but its NaN height makes each distance
    // NaN and no comparison with the limit succeeds. The vertex with a NaN x fails the test for
    // being above the plane and stays 0.
    EXPECT_EQ(std::vector<int>({1, 0, -1, -1, -1}), vec(pairs));
    EXPECT_EQ(std::vector<int>({0, 1, 0, 1, 0}), bits(up));
    EXPECT_EQ(2, count);

    // In a mesh, a NaN vertex gets no geometric partner; the polygon walk may still give it one.
    RVMesh3D mesh;
    RVMeshFixtures::cube(mesh);
    mesh.m_vertices[6] = RVVector3f(NAN, NAN, NAN);
    mesh.m_symmetryCache.setTopologicalSymmetryMode(false);
    EXPECT_EQ(std::vector<int>({1, 0, 3, 2, 5, 4, -1, -1}), vec(mesh.getSymmetryCache(true).getSymPointsInd()));
    mesh.m_symmetryCache.setTopologicalSymmetryMode(true);
    mesh.buildSymmetryCache();
    EXPECT_EQ(std::vector<int>({1, 0, 3, 2, 5, 4, 7, 6}), vec(mesh.getSymmetryCache(true).getSymPointsInd()));
}

TEST(RVMesh3DSymmetryCacheTest, PointClassification) {
    const RVArray<RVVector3f> points{{0, 0, 0}, {0, 1.0005f, 0}, {0, 0.9995f, 0}, {0, 2, 0}, {0, 0.5f, 0}};
    const RVVector3f centre(3, 1, 7);
    RVArray<int> types;
    RVBoolArray region;
    RVMesh3DSymmetryCache::computePointsType(types, points, 1, centre, 0.001f);
    // With the plane at y = 1 and a tolerance of 0.001, heights 1.0005 and 0.9995 both count as on
    // the plane. The region check below has no tolerance and separates them into 1 and 0.
    EXPECT_EQ(std::vector<int>({0, 2, 2, 1, 0}), vec(types));
    RVMesh3DSymmetryCache::computePointsType_Vec(types, points, RVVector3f(0, 1, 0), centre, 0.001f);
    EXPECT_EQ(std::vector<int>({0, 2, 2, 1, 0}), vec(types));
    RVMesh3DSymmetryCache::computeRegion_Vec(region, points, RVVector3f(0, 1, 0), centre);
    EXPECT_EQ(std::vector<int>({0, 1, 0, 1, 0}), bits(region));
    RVMesh3DSymmetryCache::computeRegion(region, points, 1, centre);
    EXPECT_EQ(std::vector<int>({0, 1, 0, 1, 0}), bits(region));

    // The comparator reads the coordinate of the last axis-aligned classification.
    EXPECT_EQ(1, CmpVecByAxisType(RVVector3f(5, 2, 0), RVVector3f(-1, 1, 0)));
    EXPECT_EQ(0, CmpVecByAxisType(RVVector3f(5, 1, 0), RVVector3f(-1, 1, 9)));
    EXPECT_EQ(-1, CmpVecByAxisType(RVVector3f(5, NAN, 0), RVVector3f(-1, 1, 0)));

    RVMesh3DSymmetryCache sym;
    sym.setTolerance(0.001f);
    sym.setUserPlaneDef(centre, 1);
    EXPECT_EQ(RVVector3f(0, 1, 0), sym.getSymmetryPlaneAxis());
    // 5 is not an axis, so the call must leave the earlier plane in force.
    sym.setUserPlaneDef(centre, 5);
    EXPECT_EQ(RVVector3f(0, 1, 0), sym.getSymmetryPlaneAxis());
    sym.getPointsType(types, points);
    EXPECT_EQ(std::vector<int>({0, 2, 2, 1, 0}), vec(types));
    EXPECT_EQ(1, sym.getPointType(RVVector3f(0, 2, 0)));
    // A point lying exactly on the plane counts as up in this query, whereas the pairing routine
    // leaves a vertex exactly on the centre out of the up region.
    EXPECT_TRUE(sym.getPointRegion(RVVector3f(0, 1, 0)));
    EXPECT_FALSE(sym.getPointRegion(RVVector3f(0, 0.5f, 0)));
    sym.getPointsRegion(region, points);
    EXPECT_EQ(std::vector<int>({0, 1, 0, 1, 0}), bits(region));

    // Being its own mirror is decided before the up flag, so vertex 0 is type 2 although its flag
    // is set. Index 7 lies outside the arrays and gives 0.
    const RVArray<int> pairs{0, 2, 1};
    const RVBoolArray up(3, true);
    EXPECT_EQ(2, RVMesh3DSymmetryCache::getPointType(0, pairs, up));
    EXPECT_EQ(1, RVMesh3DSymmetryCache::getPointType(1, pairs, up));
    EXPECT_EQ(0, RVMesh3DSymmetryCache::getPointType(7, pairs, up));
}
