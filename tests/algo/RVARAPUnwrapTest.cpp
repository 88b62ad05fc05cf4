#include "algo/RVARAPUnwrap.h"

#include "RVLinearSolver.h"
#include "RVMesh3D.h"
#include "algo/RVBarycentricMapping.h"
#include "fixtures/RVChartFixtures.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVQuietSolvers.h"
#include "fixtures/UVQuality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using RVChartFixtures::gridChart;
using RVChartFixtures::unitGrid;
using RVQuietSolvers::quiet;

namespace {

const double kPi = 3.14159265358979323846;

RVMatrix2d diag(double a, double b) {
    return RVMatrix2d(a, 0., 0., b);
}

RVMatrix2d product(const RVMatrix2d& U, double s1, double s2, const RVMatrix2d& V) {
    return U * diag(s1, s2) * V.getTranspose();
}

void expectMatrixNear(const RVMatrix2d& expected, const RVMatrix2d& actual, double tol) {
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(expected[i], actual[i], tol) << "element " << i;
}

std::function<RVVector2f(const RVVector3f&)> affineUVs(double angle, double su, double sv, RVVector2f offset) {
    return [=](const RVVector3f& p) {
        const double x = su * p.x, y = sv * p.y;
        return RVVector2f(float(std::cos(angle) * x - std::sin(angle) * y) + offset.x,
                          float(std::sin(angle) * x + std::cos(angle) * y) + offset.y);
    };
}

// Largest |UV edge length - 3D edge length| over every triangle edge.
double maxEdgeLengthError(const RVMesh3D& mesh) {
    double worst = 0.;
    for (int c = 0; c < mesh.m_triangles.size(); c++) {
        const int n = 3 * (c / 3) + (c % 3 + 1) % 3;
        const RVVector3f d3 = mesh.m_vertices[mesh.m_triangles[n]] - mesh.m_vertices[mesh.m_triangles[c]];
        const RVVector2f d2 =
            mesh.m_UVs.coordsUV[mesh.m_UVs.indicesUV[n]] - mesh.m_UVs.coordsUV[mesh.m_UVs.indicesUV[c]];
        worst = std::max(worst, std::fabs(double(d2.length()) - double(d3.length())));
    }
    return worst;
}

} // namespace

// ---- signed SVD

TEST(RVARAPUnwrapTest, SignedSVDTable) {
    struct Case {
        const char* name;
        RVMatrix2d J;
        double s1, s2;
        RVMatrix2d target; // U V^T
    };
    const Case cases[] = {
        {"2 I, nearly conformal", diag(2, 2), 2, 2, RVMatrix2d::m_identity},
        {"diag(3, 1)", diag(3, 1), 3, 1, RVMatrix2d::m_identity},
        {"diag(-2, 1): the closest rotation is -I", diag(-2, 1), 2, -1, diag(-1, -1)},
        {"diag(1, -2): the same with the other eigenvector sign", diag(1, -2), 2, -1, diag(-1, -1)},
        {"diag(-3, -1): a half turn", diag(-3, -1), 3, 1, diag(-1, -1)},
        {"pure reflection keeps the reflection", diag(-1, 1), 1, 1, diag(-1, 1)},
        {"zero map", diag(0, 0), 0, 0, RVMatrix2d::m_identity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMatrix2d U, V;
        double s1, s2;
        RVARAPUnwrap::computeSignedSVD(U, V, s1, s2, c.J);
        EXPECT_NEAR(c.s1, s1, 1e-12);
        EXPECT_NEAR(c.s2, s2, 1e-12);
        expectMatrixNear(c.target, U * V.getTranspose(), 1e-12);
        expectMatrixNear(c.J, product(U, s1, s2, V), 1e-12);
    }
    EXPECT_TRUE(RVARAPUnwrap::doSignedSVDTests());
}

TEST(RVARAPUnwrapTest, SignedSVDGivesTheClosestRotationOfAnyMap) {
    // The rotation closest to J turns by atan2(J10 - J01, J00 + J11): it maximises trace(R^T J).
    for (double a : {0., 0.3, kPi / 4, 2.0, -2.7}) {
        for (double b : {0., -0.6, kPi / 8, 1.9}) {
            for (const RVMatrix2d& S : {diag(-2, 1), diag(1, -2), diag(3, 0.5), diag(-0.5, -4), diag(2, 1.5)}) {
                const RVMatrix2d J = RVMatrix2d::rotation(a) * S * RVMatrix2d::rotation(b);
                RVMatrix2d U, V;
                double s1, s2;
                RVARAPUnwrap::computeSignedSVD(U, V, s1, s2, J);
                const RVMatrix2d closest = RVMatrix2d::rotation(std::atan2(J.m10 - J.m01, J.m00 + J.m11));
                SCOPED_TRACE(testing::Message() << "a " << a << " b " << b << " S " << S.m00 << " " << S.m11);
                expectMatrixNear(closest, U * V.getTranspose(), 1e-9);
                expectMatrixNear(J, product(U, s1, s2, V), 1e-9);
                EXPECT_GT(s1, 0.);
                EXPECT_EQ(J.getDeterminant() < 0., s2 < 0.);
            }
        }
    }
}

// ---- local phase

TEST(RVARAPUnwrapTest, LocalPhaseTargets) {
    // Right triangle with frame (0, 0), (1, 0), (0, 1) at ratio 1; UVs stretch u by 4.
    RVMesh3D mesh;
    gridChart(mesh, 1, 1, unitGrid, affineUVs(0., 4., 1., RVVector2f(0, 0)));
    RVARAPUnwrap arap;
    quiet(arap);
    arap.setMesh(&mesh).setUV3DAreaRatio(1.f);
    arap.m_debugTriangle = 0;
    arap.computeLocalUVs();
    arap.computeCotangents();
    arap.computeUVToIndexInChart();
    EXPECT_EQ(RVVector2f(1.f, 0.f), arap.m_localUVs[1]);
    EXPECT_EQ(RVVector2f(1.f, 1.f), arap.m_localUVs[2]);

    ASSERT_TRUE(arap.doLocalPhase(0));
    expectMatrixNear(RVMatrix2d::m_identity, arap.m_targetMaps[0], 1e-12);
    EXPECT_EQ(0, arap.m_debugHitTriangle);
    EXPECT_NEAR(4., arap.m_debugS1, 1e-12);
    EXPECT_NEAR(1., arap.m_debugS2, 1e-12);
    expectMatrixNear(diag(4, 1), arap.m_debugJacobian, 1e-12);

    // Scales clamped to [0.5, 2], then their ratio 2 capped at 1.5 with the product kept.
    arap.setAllowedLocalMaximumScale(2.f).setAllowedLocalMinimumScale(0.5f).setAllowedLocalNonUniformRatio(1.5f);
    arap.doLocalPhase(0);
    expectMatrixNear(diag(float(std::sqrt(3.)), float(std::sqrt(4. / 3.))), arap.m_targetMaps[0], 1e-12);
}

TEST(RVARAPUnwrapTest, DegenerateFramesGetTheIdentityTarget) {
    struct Case {
        const char* name;
        RVVector3f p[3];
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"two equal points", {RVVector3f(0, 0, 0), RVVector3f(0, 0, 0), RVVector3f(0, 1, 0)}},
        {"collinear", {RVVector3f(0, 0, 0), RVVector3f(1, 0, 0), RVVector3f(2, 0, 0)}},
        {"NaN position", {RVVector3f(0, 0, 0), RVVector3f(nan, 0, 0), RVVector3f(0, 1, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        RVMeshFixtures::buildFromPolygons(mesh, {c.p[0], c.p[1], c.p[2]}, {{0, 1, 2, -1}}, false);
        mesh.m_UVs.coordsUV = {RVVector2f(0, 0), RVVector2f(3, 1), RVVector2f(0, 1)};
        mesh.m_UVs.indicesUV = mesh.m_triangles;
        RVARAPUnwrap arap;
        quiet(arap);
        arap.setMesh(&mesh).setUV3DAreaRatio(1.f);
        arap.m_debugTriangle = 0;
        arap.computeLocalUVs();
        for (const RVVector2f& f : arap.m_localUVs)
            EXPECT_TRUE(std::isfinite(f.x) && std::isfinite(f.y));
        arap.computeCotangents();
        for (float cot : arap.m_cotangents)
            EXPECT_TRUE(std::isfinite(cot));
        arap.computeUVToIndexInChart();
        arap.m_targetMaps.reinit(1, diag(5, 5));
        arap.doLocalPhase(0);
        EXPECT_EQ(RVMatrix2d::m_identity, arap.m_targetMaps[0]);
        EXPECT_EQ(1., arap.m_debugS1);
        EXPECT_EQ(RVMatrix2d::m_identity, arap.m_debugU);
    }
}

TEST(RVARAPUnwrapTest, CotangentsOfFlatAndNearlyFlatTriangles) {
    struct Case {
        const char* name;
        RVVector3f p[3];
        // Expected range of the cotangent at each corner.
        float lo[3], hi[3];
    };
    const float h = float(std::tan(1e-3));
    const Case cases[] = {
        // 90 degrees at corner 0, 45 at the others.
        {"right isosceles",
         {RVVector3f(0, 0, 0), RVVector3f(1, 0, 0), RVVector3f(0, 1, 0)},
         {-1e-6f, 0.99999f, 0.99999f},
         {1e-6f, 1.00001f, 1.00001f}},
        // A T-junction filler: the last vertex halves the edge; no weight at all.
        {"zero area", {RVVector3f(0, 0, 0), RVVector3f(0, 0, 2), RVVector3f(0, 0, 1)}, {0, 0, 0}, {0, 0, 0}},
        // pi - 2e-3 at corner 2: cot = -cot(2e-3) = -500, float angles near pi being coarse.
        {"angle 2e-3 below pi",
         {RVVector3f(-1, 0, 0), RVVector3f(1, 0, 0), RVVector3f(0, h, 0)},
         {900, 900, -600},
         {1100, 1100, -400}},
        // pi - 2e-6 at corner 2, which float rounds to pi: large and negative, never a positive weight.
        {"angle 2e-6 below pi",
         {RVVector3f(-1, 0, 0), RVVector3f(1, 0, 0), RVVector3f(0, 1e-6f, 0)},
         {1e5f, 1e5f, -1.01e5f},
         {1.1e6f, 1.1e6f, -1e4f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        for (const RVVector3f& p : c.p)
            mesh.m_vertices.push_back(p);
        mesh.m_triangles.push_back(0, 1, 2);
        RVARAPUnwrap arap;
        arap.setMesh(&mesh);
        arap.computeCotangents();
        ASSERT_EQ(3, arap.m_cotangents.size());
        for (int k = 0; k < 3; k++) {
            EXPECT_GE(arap.m_cotangents[k], c.lo[k]) << "corner " << k;
            EXPECT_LE(arap.m_cotangents[k], c.hi[k]) << "corner " << k;
        }
    }
}

TEST(RVARAPUnwrapTest, LocalPhaseNeedsOnlyTheFrames) {
    RVMesh3D mesh;
    gridChart(mesh, 1, 1, unitGrid, affineUVs(0.5, 1., 1., RVVector2f(3, 1)));
    RVARAPUnwrap arap;
    quiet(arap);
    arap.setMesh(&mesh).setUV3DAreaRatio(1.f);
    arap.computeLocalUVs();
    ASSERT_TRUE(arap.doLocalPhase(0));
    ASSERT_EQ(2, arap.m_targetMaps.size());
    // UVs turned by 0.5 radians. The frame of (a, b, c) runs along the x axis, that of (a, c, d) along the
    // diagonal: their targets turn by 0.5 and by 0.5 + pi / 4.
    expectMatrixNear(RVMatrix2d::rotation(0.5), arap.m_targetMaps[0], 1e-6);
    expectMatrixNear(RVMatrix2d::rotation(0.5 + kPi / 4), arap.m_targetMaps[1], 1e-6);
}

TEST(RVARAPUnwrapTest, GlobalPhaseKeepsTheUVsOfASolutionFarBeyondTheChart) {
    // A 2 by 2 grid of unit cells at scale 1: eight triangles whose longest frame edge is sqrt(2), so a
    // sound solution spans about 2 and never more than a few times 8 sqrt(2).
    struct Case {
        const char* name;
        double targetScale;
        bool sound;
    };
    const Case cases[] = {
        {"twice the size", 2., true},
        {"a thousand times the size", 1e3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        gridChart(mesh, 2, 2, unitGrid, affineUVs(0., 1., 1., RVVector2f(0, 0)));
        const RVArray<RVVector2f> start = mesh.m_UVs.coordsUV;
        RVARAPUnwrap arap;
        quiet(arap);
        arap.setMesh(&mesh).setUV3DAreaRatio(1.f);
        arap.computeLocalUVs();
        arap.computeCotangents();
        arap.computeUVToIndexInChart();
        // Targets that make the grid its own copy scaled about the held UV: each frame's x axis runs along
        // the triangle's first edge, along x for (a, b, c) and along the diagonal for (a, c, d).
        arap.m_targetMaps.reinit(mesh.getNumTriangles(), RVMatrix2d::m_identity);
        for (int t = 0; t < mesh.getNumTriangles(); t++) {
            const RVMatrix2d R = RVMatrix2d::rotation(t % 2 ? kPi / 4 : 0.);
            arap.m_targetMaps[t] = R * diag(c.targetScale, c.targetScale);
        }
        EXPECT_EQ(c.sound, arap.doGlobalPhase(0));
        float lo = 1e30f, hi = -1e30f;
        for (const RVVector2f& uv : mesh.m_UVs.coordsUV) {
            lo = std::min(lo, uv.x);
            hi = std::max(hi, uv.x);
        }
        if (c.sound)
            EXPECT_NEAR(2. * c.targetScale, hi - lo, 1e-3);
        else
            EXPECT_EQ(start, mesh.m_UVs.coordsUV);
    }
}

// ---- whole runs

TEST(RVARAPUnwrapTest, PlanarChartBecomesAndStaysRigid) {
    struct Case {
        const char* name;
        double angle, su, sv;
        int iterations;
    };
    const Case cases[] = {
        {"rigid start is kept", 0.4, 1., 1., 5},
        {"affine start is made rigid in one iteration", -0.3, 1.6, 0.7, 1},
        {"affine start after five iterations", 1.1, 0.5, 1.3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        gridChart(
            mesh, 6, 5, [](int i, int j) { return RVVector3f(float(i) + 0.2f * float(j), float(j) * 0.9f, 0.f); },
            affineUVs(c.angle, c.su, c.sv, RVVector2f(3.f, -2.f)));
        const RVMesh3D start(mesh);
        RVARAPUnwrap arap;
        quiet(arap);
        arap.setMesh(&mesh).setUV3DAreaRatio(1.f).setNumIteration(c.iterations);
        ASSERT_TRUE(arap.unwrap());
        EXPECT_TRUE(arap.m_failedCharts.empty());
        EXPECT_LT(maxEdgeLengthError(mesh), 2e-5);
        // The chart's first UV is held, so the chart stays where it was.
        EXPECT_NEAR(start.m_UVs.coordsUV[0].x, mesh.m_UVs.coordsUV[0].x, 1e-5);
        EXPECT_NEAR(start.m_UVs.coordsUV[0].y, mesh.m_UVs.coordsUV[0].y, 1e-5);
        if (c.su == 1. && c.sv == 1.) {
            for (int i = 0; i < mesh.m_UVs.coordsUV.size(); i++) {
                EXPECT_NEAR(start.m_UVs.coordsUV[i].x, mesh.m_UVs.coordsUV[i].x, 2e-5);
                EXPECT_NEAR(start.m_UVs.coordsUV[i].y, mesh.m_UVs.coordsUV[i].y, 2e-5);
            }
        }
    }
}

TEST(RVARAPUnwrapTest, LargeRigidChartKeepsItsTrianglesAroundTheHeldUV) {
    // 100 by 100 cells in the unit square. Single-precision rounding makes the rows and right-hand sides
    // sum to slightly more or less than 0; left alone, that imbalance would bear on the held UV only and
    // crush the triangles around it (edges off by several percent at this size).
    const int n = 100;
    RVMesh3D mesh;
    gridChart(
        mesh, n, n, [](int i, int j) { return RVVector3f(float(i) / n, float(j) / n, 0.f); },
        affineUVs(0.4, 1., 1., RVVector2f(0, 0)));
    RVARAPUnwrap arap;
    quiet(arap);
    arap.setMesh(&mesh);
    ASSERT_TRUE(arap.unwrap());
    double worst = 0.;
    for (int c = 0; c < mesh.m_triangles.size(); c++) {
        const int d = 3 * (c / 3) + (c % 3 + 1) % 3;
        const double l3 = (mesh.m_vertices[mesh.m_triangles[d]] - mesh.m_vertices[mesh.m_triangles[c]]).length();
        const double l2 =
            (mesh.m_UVs.coordsUV[mesh.m_UVs.indicesUV[d]] - mesh.m_UVs.coordsUV[mesh.m_UVs.indicesUV[c]]).length();
        worst = std::max(worst, std::fabs(l2 / l3 - 1.));
    }
    EXPECT_LT(worst, 1e-3);
}

TEST(RVARAPUnwrapTest, MeasuredRatioKeepsTheChartSize) {
    // With the ratio measured from the UVs, a uniformly scaled rigid layout is already the target.
    RVMesh3D mesh;
    gridChart(mesh, 5, 4, unitGrid, affineUVs(0.7, 0.25, 0.25, RVVector2f(0, 0)));
    const RVMesh3D start(mesh);
    RVARAPUnwrap arap;
    quiet(arap);
    arap.setMesh(&mesh);
    ASSERT_TRUE(arap.unwrap());
    for (int i = 0; i < mesh.m_UVs.coordsUV.size(); i++) {
        EXPECT_NEAR(start.m_UVs.coordsUV[i].x, mesh.m_UVs.coordsUV[i].x, 2e-5);
        EXPECT_NEAR(start.m_UVs.coordsUV[i].y, mesh.m_UVs.coordsUV[i].y, 2e-5);
    }
}

TEST(RVARAPUnwrapTest, SymmetricPhasePutsThePlaneUVsOnOneVerticalLine) {
    // Symmetric about x = 0 only (rows spaced unevenly), with mirrored diagonals; the UVs are turned so
    // that the plane's column starts slanted.
    RVMesh3D mesh;
    gridChart(
        mesh, 6, 5, [](int i, int j) { return RVVector3f(float(i - 3), float(j) + 0.15f * float(j * j), 0.f); },
        affineUVs(0.35, 1.2, 0.9, RVVector2f(0.5f, 0.5f)), nullptr, 0, true);
    ASSERT_TRUE(mesh.getSymmetryCache(true).hasSymmetry());
    UVsOnSymPlaneInfo info(1);
    for (int j = 0; j <= 5; j++)
        info[0].push_back(3 + 7 * j);
    for (int single : {0, 1}) {
        SCOPED_TRACE(single ? "one plane UV: plain phase" : "plane column");
        RVMesh3D m(mesh);
        UVsOnSymPlaneInfo lists = info;
        if (single)
            lists[0].resize(1);
        RVARAPUnwrap arap;
        quiet(arap);
        // Turning the whole chart upright takes ARAP more than the pipeline's five iterations. Nearly
        // conformal maps are their own targets (up to scale), so shears below that band are not undone.
        arap.setMesh(&m).setUV3DAreaRatio(1.f).setUVsOnSymPlaneInfo(&lists).setNumIteration(20);
        ASSERT_TRUE(arap.unwrap());
        EXPECT_EQ(single ? 1 : 6, arap.m_numSymPlaneUVs);
        EXPECT_LT(maxEdgeLengthError(m), 1e-2);
        double lo = 1e30, hi = -1e30;
        for (int uv : info[0]) {
            lo = std::min(lo, double(m.m_UVs.coordsUV[uv].x));
            hi = std::max(hi, double(m.m_UVs.coordsUV[uv].x));
        }
        if (single) {
            // Without the symmetric phase the planar chart is simply made rigid: the column stays slanted.
            EXPECT_GT(hi - lo, 0.5);
        } else {
            EXPECT_LT(hi - lo, 1e-5);
            // The master, the list's first UV in chart order, keeps its u.
            EXPECT_NEAR(mesh.m_UVs.coordsUV[3].x, m.m_UVs.coordsUV[3].x, 1e-5);
        }
    }
}

TEST(RVARAPUnwrapTest, AfterBarycentricMappingTheHemispheresPlaneStaysOneVerticalLine) {
    // The pipeline's order: barycentric mapping traces the symmetry line, ARAP keeps it straight.
    RVMesh3D mesh;
    RVChartFixtures::hemisphereX(mesh, 6, 16);
    RVBarycentricMapping bm;
    bm.setMesh(&mesh)
        .setBoundaryShapeType(RVBarycentricMapping::BOUNDARY_SHAPE_CIRCLE)
        .setInteriorMappingType(RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE)
        .setUseSymmetryForBoundaryMapping(true);
    bm.m_log = false;
    bm.doUnwrap(-1);
    const RVArray<int> line = bm.m_uvsOnSymPlaneByChart[0];
    ASSERT_GT(line.size(), 1);
    // A shear makes the start asymmetric, so that only the symmetric phase brings the line upright.
    for (RVVector2f& uv : mesh.m_UVs.coordsUV)
        uv.x += 0.3f * (uv.y - 0.5f);
    float area3D = 0.f;
    for (int t = 0; t < mesh.getNumTriangles(); t++) {
        const RVVector3f& p0 = mesh.m_vertices[mesh.m_triangles[3 * t]];
        area3D += (mesh.m_vertices[mesh.m_triangles[3 * t + 1]] - p0)
                      .cross(mesh.m_vertices[mesh.m_triangles[3 * t + 2]] - p0)
                      .length();
    }
    for (bool useSymPlane : {true, false}) {
        SCOPED_TRACE(useSymPlane);
        RVMesh3D m(mesh);
        RVARAPUnwrap arap;
        quiet(arap);
        arap.setMesh(&m).setUV3DAreaRatio(1.f / area3D).setUVsOnSymPlaneInfo(&bm.m_uvsOnSymPlaneByChart);
        arap.m_useSymPlane = useSymPlane;
        ASSERT_TRUE(arap.unwrap());
        EXPECT_TRUE(allUVsFinite(m));
        double lo = 1e30, hi = -1e30;
        for (int uv : line) {
            lo = std::min(lo, double(m.m_UVs.coordsUV[uv].x));
            hi = std::max(hi, double(m.m_UVs.coordsUV[uv].x));
        }
        if (useSymPlane)
            EXPECT_LT(hi - lo, 1e-5);
        else
            EXPECT_GT(hi - lo, 1e-2);
        EXPECT_EQ(0, measureUVOrientation(m).numUnsound());
    }
}

TEST(RVARAPUnwrapTest, FailedChartDoesNotStopTheLoop) {
    // Chart 1 is a triangle with a NaN vertex: its corners weigh nothing, its system is singular.
    RVMesh3D mesh, part;
    gridChart(mesh, 3, 3, unitGrid, affineUVs(0.2, 1.5, 1., RVVector2f(0, 0)));
    const float nan = std::nanf("");
    RVMeshFixtures::buildFromPolygons(part, {RVVector3f(0, 0, 5), RVVector3f(nan, 0, 5), RVVector3f(0, 1, 5)},
                                      {{0, 1, 2, -1}}, false);
    part.m_UVs.coordsUV = {RVVector2f(10, 10), RVVector2f(11, 10), RVVector2f(10, 11)};
    part.m_UVs.indicesUV = part.m_triangles;
    RVChartFixtures::append(mesh, part);
    RVMesh3D third;
    gridChart(third, 3, 2, unitGrid, affineUVs(-0.4, 0.6, 1.4, RVVector2f(20, 0)));
    RVChartFixtures::append(mesh, third);
    const RVMesh3D start(mesh);

    for (float ratio : {1.f, -1.f}) {
        SCOPED_TRACE(ratio);
        RVMesh3D m(start);
        RVARAPUnwrap arap;
        quiet(arap);
        arap.setMesh(&m).setUV3DAreaRatio(ratio);
        EXPECT_FALSE(arap.unwrap());
        EXPECT_EQ(RVArray<int>({1}), arap.m_failedCharts);
        EXPECT_TRUE(allUVsFinite(m));
        // The NaN ratio of the failed chart moves nothing.
        for (int uv = 16; uv < 19; uv++)
            EXPECT_EQ(start.m_UVs.coordsUV[uv], m.m_UVs.coordsUV[uv]);
        // The chart after the failed one was flattened: rigid (the NaN makes the measured ratio unusable,
        // so the frames keep unit scale).
        double worst = 0.;
        for (int t = 18 + 1; t < m.getNumTriangles(); t++)
            for (int k = 0; k < 3; k++) {
                const int c = 3 * t + k, n = 3 * t + (k + 1) % 3;
                const double l3 = (m.m_vertices[m.m_triangles[n]] - m.m_vertices[m.m_triangles[c]]).length();
                const double l2 =
                    (m.m_UVs.coordsUV[m.m_UVs.indicesUV[n]] - m.m_UVs.coordsUV[m.m_UVs.indicesUV[c]]).length();
                worst = std::max(worst, std::fabs(l2 - l3));
            }
        EXPECT_LT(worst, 2e-5);
    }
}

TEST(RVARAPUnwrapTest, ChartWithDegenerateTrianglesGivesNoNaN) {
    // A grid whose vertex 5 is duplicated at the same point (triangle with two equal points) and whose
    // last row is squashed onto a line (zero-area triangles).
    RVMesh3D mesh;
    gridChart(
        mesh, 4, 3, [](int i, int j) { return RVVector3f(float(i), j == 3 ? 2.f : float(j), 0.f); },
        affineUVs(0.3, 1.3, 1., RVVector2f(0, 0)));
    mesh.m_vertices.push_back(mesh.m_vertices[5]);
    mesh.m_UVs.coordsUV.push_back(RVVector2f(1.2f, 1.1f));
    mesh.m_triangles.push_back(5, 6, 20);
    mesh.m_UVs.indicesUV.push_back(5, 6, 20);
    for (float ratio : {1.f, -1.f}) {
        SCOPED_TRACE(ratio);
        RVMesh3D m(mesh);
        RVARAPUnwrap arap;
        quiet(arap);
        arap.setMesh(&m).setUV3DAreaRatio(ratio);
        arap.unwrap();
        EXPECT_TRUE(allUVsFinite(m));
        for (const RVMatrix2d& T : arap.m_targetMaps)
            EXPECT_TRUE(std::isfinite(T.m00) && std::isfinite(T.m10) && std::isfinite(T.m01) && std::isfinite(T.m11));
    }
}

TEST(RVARAPUnwrapTest, RescaleMovesOnlyForAUsableRatio) {
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::function<void(RVMesh3D&)> spoil;
        bool moves;
    };
    const Case cases[] = {
        {"usable ratio", [](RVMesh3D&) {}, true},
        {"NaN position", [nan](RVMesh3D& m) { m.m_vertices[4].y = nan; }, false},
        {"no 3D area: infinite ratio",
         [](RVMesh3D& m) { m.m_vertices.reinit(m.m_vertices.size(), RVVector3f(1, 1, 1)); }, false},
        {"all UVs equal: ratio 0",
         [](RVMesh3D& m) { m.m_UVs.coordsUV.reinit(m.m_UVs.coordsUV.size(), RVVector2f(2, 3)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        gridChart(mesh, 3, 2, unitGrid, affineUVs(0.5, 3., 1.5, RVVector2f(4, 4)));
        c.spoil(mesh);
        const RVMesh3D start(mesh);
        RVARAPUnwrap arap;
        quiet(arap);
        arap.setMesh(&mesh).setUV3DAreaRatio(0.25f);
        arap.doChartRescaleFittingUV3DRatio(0);
        EXPECT_TRUE(allUVsFinite(mesh));
        if (!c.moves) {
            EXPECT_EQ(start.m_UVs.coordsUV, mesh.m_UVs.coordsUV);
            continue;
        }
        // UV area 4.5 times the 3D area before, 0.25 after; the box centre stays.
        BBox2D before, after;
        for (int i = 0; i < mesh.m_UVs.coordsUV.size(); i++) {
            before.add(start.m_UVs.coordsUV[i]);
            after.add(mesh.m_UVs.coordsUV[i]);
        }
        EXPECT_NEAR(before.getCenter().x, after.getCenter().x, 1e-5);
        EXPECT_NEAR(before.getCenter().y, after.getCenter().y, 1e-5);
        const RVVector2f d0 = start.m_UVs.coordsUV[1] - start.m_UVs.coordsUV[0];
        const RVVector2f d1 = mesh.m_UVs.coordsUV[1] - mesh.m_UVs.coordsUV[0];
        EXPECT_NEAR(std::sqrt(0.25 / 4.5), d1.length() / d0.length(), 1e-5);
    }
}

TEST(RVARAPUnwrapTest, ManyChartsGiveTheResultOfEachChartAlone) {
    // 16 charts of a 12 by 12 grid, each with UVs of its own under its own affine start.
    const int nx = 12, ny = 12, cx = 4, cy = 4;
    RVMesh3D whole;
    std::vector<RVMesh3D> charts(cx * cy);
    for (int cj = 0; cj < cy; cj++) {
        for (int ci = 0; ci < cx; ci++) {
            const int k = ci + cx * cj;
            const int w = nx / cx, h = ny / cy;
            gridChart(
                charts[k], w, h,
                [=](int i, int j) { return RVVector3f(float(ci * w + i), float(cj * h + j), 0.1f * float(i * j)); },
                affineUVs(0.1 * k, 1. + 0.05 * k, 1. - 0.03 * k, RVVector2f(float(2 * k), 0.f)));
            RVChartFixtures::append(whole, charts[k]);
        }
    }
    ASSERT_EQ(cx * cy, whole.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs());
    RVARAPUnwrap arap;
    // Every log line of a run, to walk their formats.
    arap.m_logVerbose = true;
    arap.m_logTimings = true;
    arap.setMesh(&whole).setUV3DAreaRatio(1.f);
    ASSERT_TRUE(arap.unwrap());
    int uv0 = 0;
    for (RVMesh3D& chart : charts) {
        RVARAPUnwrap alone;
        quiet(alone);
        alone.setMesh(&chart).setUV3DAreaRatio(1.f);
        ASSERT_TRUE(alone.unwrap());
        for (int i = 0; i < chart.m_UVs.coordsUV.size(); i++) {
            EXPECT_NEAR(chart.m_UVs.coordsUV[i].x, whole.m_UVs.coordsUV[uv0 + i].x, 1e-5);
            EXPECT_NEAR(chart.m_UVs.coordsUV[i].y, whole.m_UVs.coordsUV[uv0 + i].y, 1e-5);
        }
        uv0 += chart.m_UVs.coordsUV.size();
    }
}

TEST(RVARAPUnwrapTest, ChartsTouchingAtOneUVKeepToTheirOwnTriangles) {
    // Triangles (0, 1, 2) and (2, 3, 4) share only vertex 2, and there UV 2: two charts that both list it,
    // the first one after its own UVs 0 and 1.
    RVMesh3D mesh;
    RVMeshFixtures::buildFromPolygons(
        mesh, {RVVector3f(0, 0, 0), RVVector3f(1, 0, 0), RVVector3f(1, 1, 0), RVVector3f(2, 1, 0), RVVector3f(2, 2, 0)},
        {{0, 1, 2, -1}, {2, 3, 4, -1}}, false);
    RVMeshFixtures::uvsFromPositions(mesh);
    for (RVVector2f& uv : mesh.m_UVs.coordsUV)
        uv = RVVector2f(1.4f * uv.x + 0.2f * uv.y, 0.7f * uv.y);
    ASSERT_EQ(2, mesh.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs());
    ASSERT_EQ(1, mesh.m_UVs.getChartsCache(true).m_numSharedUVs);
    RVARAPUnwrap arap;
    quiet(arap);
    arap.setMesh(&mesh).setUV3DAreaRatio(1.f);
    ASSERT_TRUE(arap.unwrap());
    EXPECT_LT(maxEdgeLengthError(mesh), 1e-5);
}

TEST(RVARAPUnwrapTest, RightHandSideTermsAddWhatTheWalkAdds) {
    // Two 2 by 2 blocks of a 4 by 4 grid touching at UV (2, 2) only: the edges of that UV lead into both
    // charts, and each chart's row there must take its own triangles only.
    RVMesh3D mesh;
    gridChart(
        mesh, 4, 4, [](int i, int j) { return RVVector3f(float(i), float(j), 0.3f * float((i * j) % 3)); },
        affineUVs(0.3, 1.2, 0.8, RVVector2f(0.5f, 0.f)), [](int i, int j) { return (i < 2) == (j < 2); });
    const RVMesh3DUVsChartsCache& charts = mesh.m_UVs.getChartsCache(true);
    ASSERT_EQ(2, charts.m_chartTriangles.getNumBlocs());
    ASSERT_EQ(1, charts.m_numSharedUVs);
    RVARAPUnwrap arap;
    quiet(arap);
    arap.setMesh(&mesh).setUV3DAreaRatio(1.f);
    arap.computeLocalUVs();
    arap.computeCotangents();
    // Every triangle its own target, reflections among them.
    RVArray<RVMatrix2d> targets(mesh.getNumTriangles());
    for (int t = 0; t < targets.size(); t++)
        targets[t] = RVMatrix2d::rotation(0.7 * t) * RVMatrix2d(1. + 0.1 * t, 0.05 * t, -0.2, t % 3 == 0 ? -1. : 0.9);
    const RVMesh3DTopoCache& topo = mesh.m_UVs.getTopoCache(true);
    const RVArray<int>& ind = mesh.m_UVs.indicesUV;
    const RVArray<RVVector2f>& f = arap.m_localUVs;
    // One list for both charts, as in a run, in both orders.
    RVARAPRightHandSideTerms terms;
    for (int chart : {0, 1, 0}) {
        SCOPED_TRACE(chart);
        terms.build(mesh, chart);
        EXPECT_EQ(chart, terms.getChart());
        RVArray<float> bu, bv;
        terms.assemble(bu, bv, mesh, f, arap.m_cotangents, targets);
        const RVArray<int>& L = charts.m_chartUVs[chart];
        ASSERT_EQ(L.size(), bu.size());
        ASSERT_EQ(L.size(), bv.size());
        // The walk over each UV's edges and their uses, products summed in that order.
        for (int i = 0; i < L.size(); i++) {
            float eu = 0.f, ev = 0.f;
            int numTerms = 0;
            for (int k = topo.m_vertexEdges.m_offsets[L[i]]; k < topo.m_vertexEdges.m_offsets[L[i] + 1]; k++) {
                const int e = topo.m_vertexEdges.m_data[k];
                for (int j = topo.m_edgeCorners.m_offsets[e]; j < topo.m_edgeCorners.m_offsets[e + 1]; j++) {
                    const int b = topo.m_edgeCorners.m_data[j], t = b / 3;
                    if (charts.m_triangleCharts[t] != chart)
                        continue;
                    const int bn = 3 * t + (b + 1) % 3, bp = 3 * t + (b + 2) % 3;
                    const RVVector2f d = ind[b] == L[i] ? f[b] - f[bn] : f[bn] - f[b];
                    const RVVector2f r = targets[t].multByVec(d);
                    eu += arap.m_cotangents[bp] * r.x;
                    ev += arap.m_cotangents[bp] * r.y;
                    numTerms++;
                }
            }
            // Each UV is a corner of one of the chart's triangles at least, whose two edges there add a term each.
            EXPECT_GE(numTerms, 2) << i;
            EXPECT_EQ(eu, bu[i]) << i;
            EXPECT_EQ(ev, bv[i]) << i;
        }
    }
    RVARAPRightHandSideTerms none;
    EXPECT_EQ(-1, none.getChart());
    EXPECT_EQ(0, none.getNumRows());
}

TEST(RVARAPUnwrapTest, RunsWithoutWork) {
    RVMesh3D mesh;
    gridChart(mesh, 3, 3, unitGrid, affineUVs(0.2, 1.5, 1., RVVector2f(0, 0)));
    const RVMesh3D start(mesh);
    RVARAPUnwrap arap;
    quiet(arap);
    arap.setMesh(&mesh).setNumIteration(0);
    EXPECT_TRUE(arap.unwrap());
    EXPECT_EQ(start.m_UVs.coordsUV, mesh.m_UVs.coordsUV);
    EXPECT_EQ(3 * mesh.getNumTriangles(), arap.m_localUVs.size());

    RVMesh3D empty;
    arap.clear();
    quiet(arap);
    arap.setMesh(&empty);
    EXPECT_TRUE(arap.unwrap());

    RVMesh3D noUVs;
    RVMeshFixtures::splitQuad(noUVs);
    arap.setMesh(&noUVs);
    EXPECT_TRUE(arap.unwrap());
}

TEST(RVARAPUnwrapTest, CallsOutOfOrderAreRefused) {
    RVMesh3D mesh;
    gridChart(mesh, 2, 2, unitGrid, affineUVs(0.2, 1.5, 1., RVVector2f(0, 0)));
    const RVMesh3D start(mesh);
    RVARAPUnwrap arap;
    quiet(arap);
    EXPECT_FALSE(arap.unwrap());
    arap.setMesh(&mesh);
    // No frames yet, or no such chart: nothing is solved, nothing moves.
    EXPECT_FALSE(arap.doGlobalPhase(0));
    EXPECT_FALSE(arap.doLocalPhase(0));
    EXPECT_FALSE(arap.unwrapOneChart(3));
    arap.doChartRescaleFittingUV3DRatio(-1);
    arap.relaxInteriorOverlap(5);
    EXPECT_EQ(start.m_UVs.coordsUV, mesh.m_UVs.coordsUV);
    // A global phase without a local phase takes the identity targets.
    arap.computeLocalUVs();
    arap.computeCotangents();
    arap.computeUVToIndexInChart();
    EXPECT_TRUE(arap.doGlobalPhase(0));
    EXPECT_TRUE(allUVsFinite(mesh));

    RVMesh3D partial(start);
    partial.m_UVs.indicesUV.resize(3);
    arap.setMesh(&partial);
    EXPECT_FALSE(arap.unwrap());
}

TEST(RVARAPUnwrapTest, OneChartCallsKeepTheirFrames) {
    RVMesh3D mesh;
    gridChart(mesh, 3, 3, unitGrid, affineUVs(0.2, 1.5, 1., RVVector2f(0, 0)));
    RVARAPUnwrap arap;
    quiet(arap);
    arap.setMesh(&mesh).setUV3DAreaRatio(1.f);
    ASSERT_TRUE(arap.unwrapOneChart(0));
    const RVArray<RVVector2f> frames = arap.m_localUVs;
    EXPECT_EQ(0, arap.m_factorizedChart);
    arap.setUV3DAreaRatio(4.f);
    ASSERT_TRUE(arap.unwrapOneChart(0));
    EXPECT_EQ(frames, arap.m_localUVs);
    EXPECT_LT(maxEdgeLengthError(mesh), 2e-5);
    arap.clearOutputs();
    EXPECT_EQ(-1, arap.m_factorizedChart);
    ASSERT_TRUE(arap.unwrapOneChart(0));
    EXPECT_NEAR(2.f * frames[1].x, arap.m_localUVs[1].x, 1e-6);
    EXPECT_FALSE(arap.unwrapOneChart(1));
}

TEST(RVARAPUnwrapTest, RelaxationUnfoldsFlippedTrianglesOnly) {
    RVMesh3D mesh;
    gridChart(mesh, 4, 4, unitGrid, affineUVs(0., 1., 1., RVVector2f(0, 0)));
    RVARAPUnwrap arap;
    quiet(arap);
    arap.setMesh(&mesh);
    const RVMesh3D start(mesh);
    arap.relaxInteriorOverlap(0);
    EXPECT_EQ(start.m_UVs.coordsUV, mesh.m_UVs.coordsUV);

    // Interior vertex 12 (2, 2) thrown past its neighbours flips some of its triangles.
    mesh.m_UVs.coordsUV[12] = RVVector2f(3.6f, 2.3f);
    arap.relaxInteriorOverlap(0);
    for (int t = 0; t < mesh.getNumTriangles(); t++) {
        const RVArray<RVVector2f>& uv = mesh.m_UVs.coordsUV;
        const RVArray<int>& ind = mesh.m_UVs.indicesUV;
        EXPECT_GT((uv[ind[3 * t + 1]] - uv[ind[3 * t]]).cross(uv[ind[3 * t + 2]] - uv[ind[3 * t]]), 0.f) << t;
    }
    // Only the UVs of the flipped triangles moved; the border kept its place.
    EXPECT_EQ(start.m_UVs.coordsUV[0], mesh.m_UVs.coordsUV[0]);
    EXPECT_EQ(start.m_UVs.coordsUV[24], mesh.m_UVs.coordsUV[24]);
    EXPECT_LT(mesh.m_UVs.coordsUV[12].x, 3.f);
}

// With nested dissection reached on a small chart, the barycentric step orders the chart's UV graph once
// and both its interior system and the ARAP system take that order; the layouts are those of the
// default orderings up to rounding.
TEST(RVARAPUnwrapTest, ChartOrderSharedByBarycentricAndARAPSystems) {
    RVMesh3D start;
    gridChart(
        start, 24, 24,
        [](int i, int j) { return RVVector3f(float(i), float(j), float(2 * std::sin(0.3 * i) * std::cos(0.2 * j))); },
        affineUVs(0., 1., 1., RVVector2f(0, 0)));
    float area3D = 0.f;
    for (int t = 0; t < start.getNumTriangles(); t++) {
        const RVVector3f& p0 = start.m_vertices[start.m_triangles[3 * t]];
        area3D += (start.m_vertices[start.m_triangles[3 * t + 1]] - p0)
                      .cross(start.m_vertices[start.m_triangles[3 * t + 2]] - p0)
                      .length();
    }
    const int defaultRows = RVLinearSolver::getNestedDissectionRows();
    RVMesh3D meshes[2] = {start, start};
    for (int shared = 0; shared < 2; shared++) {
        SCOPED_TRACE(shared);
        RVMesh3D& mesh = meshes[shared];
        RVLinearSolver::releaseOrderingCache();
        RVLinearSolver::setNestedDissectionRows(shared ? 100 : defaultRows);
        const long computed = RVLinearSolver::getNumOrderingsComputed();
        const long restricted = RVLinearSolver::getNumOrderingsRestricted();
        RVBarycentricMapping bm;
        bm.setMesh(&mesh)
            .setBoundaryShapeType(RVBarycentricMapping::BOUNDARY_SHAPE_CIRCLE)
            .setInteriorMappingType(RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE)
            .setUseSymmetryForBoundaryMapping(false);
        bm.m_log = false;
        bm.doUnwrap(-1);
        RVARAPUnwrap arap;
        quiet(arap);
        arap.setMesh(&mesh).setUV3DAreaRatio(1.f / area3D);
        const bool ok = arap.unwrap();
        RVLinearSolver::setNestedDissectionRows(defaultRows);
        ASSERT_TRUE(ok);
        EXPECT_EQ(0, measureUVOrientation(mesh).numUnsound());
        // Shared: one nested dissection serves both systems. Otherwise each orders its own.
        EXPECT_EQ(shared ? computed + 1 : computed + 2, RVLinearSolver::getNumOrderingsComputed());
        EXPECT_EQ(shared ? restricted + 2 : restricted, RVLinearSolver::getNumOrderingsRestricted());
    }
    RVLinearSolver::releaseOrderingCache();
    ASSERT_EQ(meshes[0].m_UVs.coordsUV.size(), meshes[1].m_UVs.coordsUV.size());
    for (int uv = 0; uv < meshes[0].m_UVs.coordsUV.size(); uv++) {
        EXPECT_NEAR(meshes[0].m_UVs.coordsUV[uv].x, meshes[1].m_UVs.coordsUV[uv].x, 1e-4) << uv;
        EXPECT_NEAR(meshes[0].m_UVs.coordsUV[uv].y, meshes[1].m_UVs.coordsUV[uv].y, 1e-4) << uv;
    }
}
