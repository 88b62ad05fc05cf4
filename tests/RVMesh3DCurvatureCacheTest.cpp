#include "RVMesh3D.h"

#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

const float s_pi = 3.14159265f;

// An open prism of n sides of radius 1 around the z axis, rows + 1 rings one unit apart, outward quads.
void prism(RVMesh3D& mesh, int n, int rows) {
    std::vector<RVVector3f> v;
    std::vector<RVMeshFixtures::Polygon> p;
    const double pi = 3.14159265358979323846;
    for (int j = 0; j <= rows; j++)
        for (int i = 0; i < n; i++) {
            // Quarter turns are written exactly so that coplanar triangles get identical normals.
            const double a = 2 * pi * i / n;
            const float c = n == 4 ? float((1 - i) * (i % 2 == 0)) : float(std::cos(a));
            const float s = n == 4 ? float((2 - i) * (i % 2 == 1)) : float(std::sin(a));
            v.push_back(RVVector3f(c, s, float(j)));
        }
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < n; i++)
            p.push_back({i + n * j, (i + 1) % n + n * j, (i + 1) % n + n * (j + 1), i + n * (j + 1)});
    RVMeshFixtures::buildFromPolygons(mesh, v, p);
}

// A 2 by 2 grid whose centre vertex 4 is raised (a peak) or lowered (a bowl) by h.
void tent(RVMesh3D& mesh, float h) {
    RVMeshFixtures::grid(mesh, 2, 2);
    mesh.m_vertices[4].z = h;
}

RVTensor3f dyadSum(const RVMesh3D& mesh, int from, const std::vector<int>& to, float weight) {
    RVTensor3f t;
    for (int f : to) {
        RVVector3f d = mesh.m_vertices[f] - mesh.m_vertices[from];
        const float length = d.normalize();
        t.addDyad(weight * length, d);
    }
    return t;
}

void expectTensorNear(const RVTensor3f& expected, const RVTensor3f& actual, float eps) {
    for (int k = 0; k < 6; k++)
        EXPECT_NEAR(expected[k], actual[k], eps) << "component " << k;
}

// Eigenvalues of the vertex's tensor by increasing magnitude.
void eigenValues(const RVMesh3DCurvatureCache& cache, int v, float out[3]) {
    RVEigenPair3f pairs[3];
    cache.m_tensors[v].computeEigenPairsJacobi(pairs, 70, 1e-20);
    for (int k = 0; k < 3; k++)
        out[k] = pairs[k].value;
}

// From the positions alone: the tensor of vertex v's edges, each clipped to length r (0: whole edges) and
// weighted by the angle between the normals of its two triangles, positive where the surface folds away
// from its normals.
RVTensor3f clippedOneRing(const RVMesh3D& mesh, int v, float r) {
    const RVArray<RVVector3f>& P = mesh.m_vertices;
    std::vector<std::pair<int, std::vector<int>>> neighbours;
    for (int t = 0; t < mesh.getNumTriangles(); t++)
        for (int k = 0; k < 3; k++)
            if (mesh.m_triangles[3 * t + k] == v)
                for (int f : {mesh.m_triangles[3 * t + (k + 1) % 3], mesh.m_triangles[3 * t + (k + 2) % 3]}) {
                    size_t i = 0;
                    while (i < neighbours.size() && neighbours[i].first != f)
                        i++;
                    if (i == neighbours.size())
                        neighbours.push_back({f, {}});
                    neighbours[i].second.push_back(t);
                }
    auto normal = [&](int t) {
        const RVVector3d a(P[mesh.m_triangles[3 * t]]), b(P[mesh.m_triangles[3 * t + 1]]);
        const RVVector3d c(P[mesh.m_triangles[3 * t + 2]]);
        RVVector3d n = (b - a).cross(c - a);
        return n / n.length();
    };
    RVTensor3f tensor;
    for (const auto& [f, triangles] : neighbours) {
        if (triangles.size() != 2)
            continue;
        const RVVector3d n0 = normal(triangles[0]), n1 = normal(triangles[1]);
        int apex = -1;
        for (int k = 0; k < 3; k++) {
            const int w = mesh.m_triangles[3 * triangles[1] + k];
            if (w != v && w != f)
                apex = w;
        }
        const double angle = std::acos(std::max(-1.0, std::min(1.0, n0.dot(n1))));
        const bool convex = (RVVector3d(P[apex]) - RVVector3d(P[v])).dot(n0) < 0;
        RVVector3f dir = P[f] - P[v];
        const float length = dir.normalize();
        EXPECT_GT(length, r);
        tensor.addDyad((r > 0 ? r : length) * float(convex ? angle : -angle), dir);
    }
    return tensor;
}

void quietChecks(RVMesh3DCurvatureCache& cache) {
    cache.m_checkSymmetry = false;
    cache.m_checkSensitivity = false;
    cache.m_checkEigenPairs = false;
}

} // namespace

// The ball tensor integrates the curvature over the ball: on a unit sphere a cap of chord radius r has
// area pi r^2, so both tangent eigenvalues approach pi r^2 and the normal one vanishes.
TEST(RVMesh3DCurvatureCacheTest, SphereIsUmbilic) {
    RVMesh3D mesh;
    RVMeshFixtures::sphere(mesh, 96, 48);
    RVMesh3DCurvatureCache& cache = mesh.m_curvatureCache;
    quietChecks(cache);
    cache.m_radiusPercent = 10.f;
    ASSERT_TRUE(mesh.buildCurvatureCache());
    const float r = 0.1f * (mesh.getBBox().max - mesh.getBBox().min).length();
    const float integral = s_pi * r * r;
    for (int band : {10, 20, 24, 30, 37}) {
        const int v = 1 + (band - 1) * 96 + band;
        SCOPED_TRACE(band);
        float values[3];
        eigenValues(cache, v, values);
        EXPECT_NEAR(integral, values[1], 0.05f * integral);
        EXPECT_NEAR(integral, values[2], 0.05f * integral);
        EXPECT_LT(std::fabs(values[0]), 0.07f * integral);
        EXPECT_EQ(3, cache.m_numSignificantEigenValues[v]);
    }
}

// Torus of radii 2 and 0.5: curvatures 2 around the tube, 1/2.5 outside and -1/1.5 inside (a saddle). The
// largest eigenvector lies along the direction of least curvature.
TEST(RVMesh3DCurvatureCacheTest, TorusPrincipalCurvatures) {
    RVMesh3D mesh;
    RVMeshFixtures::torus(mesh, 128, 64);
    RVMesh3DCurvatureCache& cache = mesh.m_curvatureCache;
    quietChecks(cache);
    cache.m_radiusPercent = 3.f;
    ASSERT_TRUE(mesh.buildCurvatureCache());
    const float r = 0.03f * (mesh.getBBox().max - mesh.getBBox().min).length();
    const float area = s_pi * r * r;
    struct Case {
        const char* name;
        int vertex;
        float tube, ring, tolerance;
    };
    const Case cases[] = {
        {"outer equator", 0, 2.f, 0.4f, 0.07f},
        {"top", 16 * 128, 2.f, 0.f, 0.07f},
        {"inner equator", 32 * 128 + 3, 2.f, -1.f / 1.5f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float values[3];
        eigenValues(cache, c.vertex, values);
        EXPECT_NEAR(c.tube, values[2] / area, c.tolerance);
        EXPECT_NEAR(c.ring, values[1] / area, c.tolerance);
        // Around the big circle, orthogonal to the tube's meridian plane.
        const RVVector3f& p = mesh.m_vertices[c.vertex];
        const RVVector3f around = RVVector3f(-p.y, p.x, 0.f) / std::sqrt(p.x * p.x + p.y * p.y);
        EXPECT_NEAR(1.f, std::fabs(cache.m_vertexMajorDirs[c.vertex].dot(around)), 0.02f);
    }
}

// On a square prism the one-ring tensor is exact: only the vertical edges bend, by a quarter turn.
TEST(RVMesh3DCurvatureCacheTest, PrismOneRingIsExact) {
    RVMesh3D mesh;
    prism(mesh, 4, 2);
    RVMesh3DCurvatureCache& cache = mesh.m_curvatureCache;
    quietChecks(cache);
    cache.m_tensorMethod = RVMesh3DCurvatureCache::TensorMethodOneRing;
    ASSERT_TRUE(mesh.buildCurvatureCache());
    for (int v = 0; v < 12; v++) {
        SCOPED_TRACE(v);
        const bool middle = v >= 4 && v < 8;
        expectTensorNear(RVTensor3f(0, 0, 0, 0, 0, middle ? s_pi : s_pi / 2), cache.m_tensors[v], 1e-6f);
        EXPECT_EQ(1, cache.m_numSignificantEigenValues[v]);
        EXPECT_FLOAT_EQ(1.f, std::fabs(cache.m_vertexMajorDirs[v].z));
        EXPECT_NEAR(0.f, cache.m_vertexMajorDirs[v].dot(mesh.getVertexNormals()[v]), 1e-6f);
    }
}

TEST(RVMesh3DCurvatureCacheTest, FlatGridHasNoCurvature) {
    for (int method = 0; method < 3; method++) {
        SCOPED_TRACE(method);
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, 4, 3);
        RVMesh3DCurvatureCache& cache = mesh.m_curvatureCache;
        // The noise check leaves the eigen counts of its last noisy round, which a flat field cannot pin.
        quietChecks(cache);
        cache.m_tensorMethod = method;
        cache.m_radiusPercent = 40.f;
        ASSERT_TRUE(mesh.buildCurvatureCache());
        ASSERT_EQ(20, cache.m_tensors.size());
        for (int v = 0; v < 20; v++) {
            EXPECT_TRUE(cache.m_tensors[v] == RVTensor3f());
            EXPECT_EQ(0, cache.m_numSignificantEigenValues[v]);
        }
        for (int e = 0; e < cache.m_edgeAngles.size(); e++)
            EXPECT_EQ(0.f, cache.m_edgeAngles[e]);
    }
}

// Sizes after a build, and the dihedral sign: the cube's edges are convex quarter turns, its face
// diagonals flat. The other sign rule gives the opposite sign.
TEST(RVMesh3DCurvatureCacheTest, CubeEdgeAnglesAndSizes) {
    RVMesh3D mesh;
    RVMeshFixtures::cube(mesh);
    RVMesh3DCurvatureCache& cache = mesh.m_curvatureCache;
    ASSERT_TRUE(mesh.buildCurvatureCache());
    EXPECT_TRUE(cache.isValid());
    EXPECT_EQ(8, cache.m_tensors.size());
    EXPECT_EQ(8, cache.m_builtTensors.size());
    EXPECT_EQ(8, cache.m_vertexMinorDirs.size());
    EXPECT_EQ(8, cache.m_numSignificantEigenValues.size());
    EXPECT_EQ(36, cache.m_cornerMajorDirs.size());
    EXPECT_EQ(36, cache.m_cornerRotations.size());
    ASSERT_EQ(18, cache.m_edgeAngles.size());
    RVMesh3DCurvatureCache other;
    other.precompute(mesh);
    for (int e = 0; e < 18; e++) {
        SCOPED_TRACE(e);
        const bool diagonal = cache.m_edgeLengths[e] > 1.1f;
        EXPECT_FLOAT_EQ(diagonal ? 0.f : s_pi / 2, cache.m_edgeAngles[e]);
        EXPECT_FLOAT_EQ(diagonal ? 0.f : -s_pi / 2, other.m_edgeAngles[e]);
    }
}

// A ball holding the whole cube: every edge counts once and in full, however often the walk reaches its
// far end; four quarter turns along each axis.
TEST(RVMesh3DCurvatureCacheTest, BallCountsEveryEdgeOnce) {
    RVMesh3D mesh;
    RVMeshFixtures::cube(mesh);
    RVMesh3DCurvatureCache& cache = mesh.m_curvatureCache;
    quietChecks(cache);
    cache.m_radiusPercent = 101.f;
    ASSERT_TRUE(mesh.buildCurvatureCache());
    for (int v = 0; v < 8; v++)
        expectTensorNear(RVTensor3f(2 * s_pi, 0, 0, 2 * s_pi, 0, 2 * s_pi), cache.m_tensors[v], 2e-6f);
}

// With a radius shorter than every edge, only the centre's edges count, each clipped to the radius; a ball
// limited to one ring gives the same.
TEST(RVMesh3DCurvatureCacheTest, SmallBallEqualsOneRingClipped) {
    RVMesh3D mesh;
    RVMeshFixtures::torus(mesh, 32, 16);
    RVMesh3DCurvatureCache& ball = mesh.m_curvatureCache;
    quietChecks(ball);
    ASSERT_TRUE(mesh.buildCurvatureCache());
    RVMesh3DCurvatureCache rings;
    quietChecks(rings);
    rings.m_tensorMethod = RVMesh3DCurvatureCache::TensorMethodRings;
    rings.m_radiusPercent = 100.f;
    ASSERT_TRUE(rings.build(mesh));
    RVMesh3DCurvatureCache clipped;
    quietChecks(clipped);
    clipped.m_tensorMethod = RVMesh3DCurvatureCache::TensorMethodRings;
    ASSERT_TRUE(clipped.build(mesh));

    RVVector3f low = mesh.m_vertices[0], high = mesh.m_vertices[0];
    for (const RVVector3f& p : mesh.m_vertices)
        for (int k = 0; k < 3; k++) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    // The default radius: half a percent of the bounding box's diagonal, shorter than every edge here.
    const float r = 0.005f * (high - low).length();
    int convexVertices = 0, saddleVertices = 0;
    for (int v : {0, 37, 300, 8, 250}) {
        SCOPED_TRACE(v);
        const RVTensor3f expected = clippedOneRing(mesh, v, r);
        expectTensorNear(expected, ball.m_tensors[v], 2e-5f * r);
        EXPECT_TRUE(clipped.m_tensors[v] == ball.m_tensors[v]);
        expectTensorNear(clippedOneRing(mesh, v, 0.f), rings.m_tensors[v], 1e-5f);
        RVEigenPair3f pairs[3];
        expected.computeEigenPairsJacobi(pairs, 70, 1e-20);
        convexVertices += pairs[2].value > 0 && pairs[1].value > 0;
        saddleVertices += pairs[2].value * pairs[1].value < 0;
    }
    // The vertices picked lie on both the outer (convex) and the inner (saddle) side of the torus.
    EXPECT_LT(0, convexVertices);
    EXPECT_LT(0, saddleVertices);
}

// Border edges count as half turns when asked, never otherwise; an edge of three triangles never counts.
TEST(RVMesh3DCurvatureCacheTest, BorderAndNonManifoldEdges) {
    struct Case {
        const char* name;
        void (*fixture)(RVMesh3D&);
        int method;
        // The border edges that vertex 0's ball takes in.
        std::vector<std::pair<int, int>> borderEdges;
    };
    const Case cases[] = {
        {"quad, whole ball", RVMeshFixtures::splitQuad, 0, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}},
        {"quad, one ring", RVMeshFixtures::splitQuad, 1, {{0, 1}, {0, 3}}},
        {"three triangles on an edge", RVMeshFixtures::threeTrianglesOnEdge, 1, {{0, 2}, {0, 3}, {0, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool useBorders : {false, true}) {
            RVMesh3D mesh;
            c.fixture(mesh);
            RVMesh3DCurvatureCache& cache = mesh.m_curvatureCache;
            quietChecks(cache);
            cache.m_tensorMethod = c.method;
            cache.m_radiusPercent = 100.f;
            cache.m_useBorderEdges = useBorders;
            ASSERT_TRUE(mesh.buildCurvatureCache());
            if (!useBorders) {
                for (int v = 0; v < mesh.getNumVertices(); v++)
                    EXPECT_TRUE(cache.m_tensors[v] == RVTensor3f());
                continue;
            }
            RVTensor3f expected;
            for (const std::pair<int, int>& e : c.borderEdges)
                expected += dyadSum(mesh, e.first, {e.second}, s_pi);
            expectTensorNear(expected, cache.m_tensors[0], 1e-5f);
        }
    }
}

// The one-ring tensor takes unsigned angles, so a peak and a bowl agree; the ball tensor keeps the sign.
TEST(RVMesh3DCurvatureCacheTest, OneRingIgnoresTheSign) {
    RVMesh3D peak, bowl;
    tent(peak, 0.5f);
    tent(bowl, -0.5f);
    for (int method : {0, 2}) {
        SCOPED_TRACE(method);
        for (RVMesh3D* mesh : {&peak, &bowl}) {
            mesh->m_curvatureCache.clear();
            quietChecks(mesh->m_curvatureCache);
            mesh->m_curvatureCache.m_tensorMethod = method;
            mesh->m_curvatureCache.m_radiusPercent = 1.f;
            ASSERT_TRUE(mesh->buildCurvatureCache());
        }
        const RVTensor3f& a = peak.m_curvatureCache.m_tensors[4];
        const RVTensor3f& b = bowl.m_curvatureCache.m_tensors[4];
        const float sign = method == 2 ? 1.f : -1.f;
        for (int k = 0; k < 6; k++)
            EXPECT_NEAR(a[k], sign * b[k], 1e-6f) << "component " << k;
        EXPECT_GT(a.xx + a.yy, 0.01f);
    }
}

// A second build keeps the field and recomputes the directions; an unknown solver leaves zero pairs.
TEST(RVMesh3DCurvatureCacheTest, RebuildAndSolverChoice) {
    RVMesh3D mesh;
    RVMeshFixtures::torus(mesh, 24, 12);
    RVMesh3DCurvatureCache& cache = mesh.m_curvatureCache;
    quietChecks(cache);
    cache.m_radiusPercent = 8.f;
    ASSERT_TRUE(mesh.buildCurvatureCache());
    const RVArray<RVTensor3f> tensors = cache.m_tensors;
    const RVArray<RVVector3f> major = cache.m_vertexMajorDirs;
    cache.m_vertexMajorDirs.clear();
    cache.m_radiusPercent = 1.f;
    ASSERT_TRUE(mesh.buildCurvatureCache());
    EXPECT_TRUE(cache.m_tensors == tensors);
    EXPECT_TRUE(cache.m_builtTensors == tensors);
    EXPECT_TRUE(cache.m_vertexMajorDirs == major);

    cache.m_eigenSolver = 2;
    ASSERT_TRUE(mesh.buildCurvatureCache());
    for (int v = 0; v < mesh.getNumVertices(); v++) {
        EXPECT_EQ(0, cache.m_numSignificantEigenValues[v]);
        EXPECT_TRUE(cache.m_vertexMajorDirs[v] == RVVector3f::m_zero);
        EXPECT_TRUE(cache.m_vertexMinorDirs[v] == RVVector3f::m_zero);
    }

    // The power solver finds the same largest direction on this well separated field.
    cache.m_eigenSolver = RVMesh3DCurvatureCache::EigenSolverPower;
    cache.m_powerIterations = 60;
    ASSERT_TRUE(mesh.buildCurvatureCache());
    for (int v = 0; v < mesh.getNumVertices(); v += 7)
        EXPECT_NEAR(1.f, std::fabs(cache.m_vertexMajorDirs[v].dot(major[v])), 5e-3f) << v;
}

TEST(RVMesh3DCurvatureCacheTest, CornerDirectionsAgreeWithinTriangles) {
    RVMesh3D mesh;
    RVMeshFixtures::torus(mesh, 24, 12);
    RVMesh3DCurvatureCache& cache = mesh.m_curvatureCache;
    quietChecks(cache);
    cache.m_radiusPercent = 8.f;
    ASSERT_TRUE(mesh.buildCurvatureCache());
    const RVArray<RVVector3f>& normals = mesh.getTriangleNormals();
    for (int t = 0; t < mesh.getNumTriangles(); t++) {
        for (const RVArray<RVVector3f>* dirs : {&cache.m_cornerMajorDirs, &cache.m_cornerMinorDirs}) {
            const RVVector3f* d = &(*dirs)[3 * t];
            EXPECT_GE(d[1].dot(d[0]), 0.f);
            EXPECT_GE(d[2].dot(d[0]), 0.f);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(0.f, d[k].dot(normals[t]), 1e-5f);
        }
    }
}

// Inputs the cache cannot build from are refused before anything is touched.
TEST(RVMesh3DCurvatureCacheTest, RefusesBadSettingsAndIndices) {
    for (int method : {-1, 3}) {
        RVMesh3D mesh;
        RVMeshFixtures::cube(mesh);
        mesh.m_curvatureCache.m_tensorMethod = method;
        EXPECT_FALSE(mesh.buildCurvatureCache()) << method;
        EXPECT_FALSE(mesh.m_curvatureCache.isValid());
        EXPECT_EQ(0, mesh.m_curvatureCache.m_vertexMajorDirs.size());
    }
    RVMesh3D mesh;
    RVMeshFixtures::cube(mesh);
    mesh.m_triangles[5] = 8;
    EXPECT_FALSE(mesh.buildCurvatureCache());
    EXPECT_FALSE(mesh.m_curvatureCache.isValid());

    // Parts that need a field answer false, or -1, on a cache that has none.
    RVMesh3D other;
    RVMeshFixtures::cube(other);
    RVMesh3DCurvatureCache empty;
    EXPECT_FALSE(empty.extractVertexCurvaturesFromTensorFields(other));
    EXPECT_FALSE(empty.computeFaceCurvatures(other));
    EXPECT_EQ(-1, empty.buildConfidenceCoefs(other));
    empty.checkEigenSensibility(other);
    EXPECT_EQ(0, empty.m_sensitivityAngles.size());
}

// Moving vertices clears the mesh's caches; the next build must use the new edge geometry.
TEST(RVMesh3DCurvatureCacheTest, ClearDropsStaleEdgeGeometry) {
    RVMesh3D mesh;
    tent(mesh, 0.f);
    quietChecks(mesh.m_curvatureCache);
    ASSERT_TRUE(mesh.buildCurvatureCache());
    EXPECT_TRUE(mesh.m_curvatureCache.m_tensors[4] == RVTensor3f());
    mesh.m_vertices[4].z = 0.5f;
    mesh.clearAllCaches();
    EXPECT_FALSE(mesh.m_curvatureCache.isValid());
    mesh.m_curvatureCache.m_radiusPercent = 1.f;
    ASSERT_TRUE(mesh.buildCurvatureCache());
    EXPECT_GT(mesh.m_curvatureCache.m_tensors[4].xx, 0.f);
}

TEST(RVMesh3DCurvatureCacheTest, ConfidenceModes) {
    // Mode 0 on the prism: every corner carries the vertical direction, so agreement is perfect; the
    // isolated vertex 12 has no triangle to average over.
    RVMesh3D mesh;
    prism(mesh, 4, 2);
    mesh.m_vertices.push_back(RVVector3f(5, 5, 5));
    RVMesh3DCurvatureCache& cache = mesh.m_curvatureCache;
    quietChecks(cache);
    cache.m_tensorMethod = RVMesh3DCurvatureCache::TensorMethodOneRing;
    ASSERT_TRUE(mesh.buildCurvatureCache());
    EXPECT_EQ(13, cache.buildConfidenceCoefs(mesh));
    for (int t = 0; t < mesh.getNumTriangles(); t++)
        EXPECT_NEAR(1.f, cache.m_faceConfidence[t], 1e-6f);
    for (int v = 0; v < 12; v++)
        EXPECT_NEAR(1.f, cache.m_vertexConfidence[v], 1e-6f);
    EXPECT_EQ(0.f, cache.m_vertexConfidence[12]);

    // Eigenvalues 0, 0.5 and 1 everywhere: ratio 1 - 1/2, arctangent 1 - (2/pi) atan(3).
    RVMesh3D triangle;
    RVMeshFixtures::singleTriangle(triangle);
    RVMesh3DCurvatureCache fixed;
    fixed.m_tensors.assign(3, RVTensor3f(1.f, 0, 0, 0.5f, 0, 0));
    struct Case {
        int mode;
        int result;
        float confidence;
    };
    const Case cases[] = {{1, 1, 0.5f}, {2, 1, float(1 - 2 / 3.14159265358979 * std::atan(3.0))}, {5, 5, -1.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        fixed.m_confidenceMode = c.mode;
        fixed.m_faceConfidence.clear();
        EXPECT_EQ(c.result, fixed.buildConfidenceCoefs(triangle));
        if (c.confidence < 0) {
            EXPECT_EQ(0, fixed.m_faceConfidence.size());
            continue;
        }
        for (int v = 0; v < 3; v++)
            EXPECT_NEAR(c.confidence, fixed.m_vertexConfidence[v], 1e-6f);
        EXPECT_NEAR(c.confidence, fixed.m_faceConfidence[0], 1e-6f);
    }
}

// Turning onto another plane: a direction already in both planes stays; otherwise it follows the normal.
TEST(RVMesh3DCurvatureCacheTest, ReorientDir) {
    RVMesh3DCurvatureCache cache;
    struct Case {
        const char* name;
        RVVector3f dir, from, to, expected;
    };
    const Case cases[] = {
        {"on the axis", {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
        {"in the turning plane", {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, -1}},
        {"same normal", {0.6f, 0.8f, 0}, {0, 0, 1}, {0, 0, 1}, {0.6f, 0.8f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVVector3f r = cache.reorientDir(c.dir, c.from, c.to);
        EXPECT_NEAR(c.expected.x, r.x, 1e-6f);
        EXPECT_NEAR(c.expected.y, r.y, 1e-6f);
        EXPECT_NEAR(c.expected.z, r.z, 1e-6f);
    }
}

// Weighting by the distance of the edge's near end: within one ring that end is the centre itself, so the
// weights are the constants r and r^2.
TEST(RVMesh3DCurvatureCacheTest, DistanceWeighting) {
    RVMesh3D mesh;
    RVMeshFixtures::torus(mesh, 32, 16);
    RVMesh3DCurvatureCache plain;
    quietChecks(plain);
    plain.m_tensorMethod = RVMesh3DCurvatureCache::TensorMethodRings;
    plain.m_radiusPercent = 20.f;
    ASSERT_TRUE(plain.build(mesh));
    const float r = 0.2f * (plain.m_box.max - plain.m_box.min).length();
    struct Case {
        int mode;
        float factor;
    };
    const Case cases[] = {{RVMesh3DCurvatureCache::DistanceWeightingSqrt, r},
                          {RVMesh3DCurvatureCache::DistanceWeightingLinear, r * r}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        RVMesh3DCurvatureCache weighted = plain;
        weighted.clear();
        weighted.m_distanceWeighting = c.mode;
        ASSERT_TRUE(weighted.build(mesh));
        for (int v = 0; v < mesh.getNumVertices(); v += 11)
            expectTensorNear(plain.m_tensors[v] * c.factor, weighted.m_tensors[v], 1e-5f);
    }
}
