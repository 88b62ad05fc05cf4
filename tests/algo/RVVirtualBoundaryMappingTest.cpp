#include "algo/RVVirtualBoundaryMapping.h"

#include "fixtures/RVChartFixtures.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVQuietSolvers.h"
#include "fixtures/UVQuality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace RVChartFixtures;

using RVQuietSolvers::quiet;

namespace {

void runVBM(RVMesh3D& mesh, const UVsOnSymPlaneInfo* sym = nullptr) {
    RVVirtualBoundaryMapping vbm;
    vbm.setMesh(&mesh).setUVsOnSymPlaneInfo(sym);
    quiet(vbm);
    vbm.doVBM();
}

bool sameBits(const RVVector2f& a, const RVVector2f& b) {
    return std::memcmp(&a, &b, sizeof(RVVector2f)) == 0;
}

float signedArea(const RVArray<RVVector2f>& uv, int a, int b, int c) {
    return (uv[b].x - uv[a].x) * (uv[c].y - uv[a].y) - (uv[b].y - uv[a].y) * (uv[c].x - uv[a].x);
}

const RVArrayByBlocs<int>& loopsOf(const RVMesh3D& mesh, int chart) {
    return mesh.m_UVs.getChartsCache(true).m_boundaryLoops[chart];
}

// The arrowhead (0, 0), (2, 1), (4, 0), (2, 3): a reflex corner at (2, 1) under a triangle pocket.
void arrowhead(RVMesh3D& mesh) {
    mesh.clear();
    for (const RVVector2f& p : {RVVector2f(0, 0), RVVector2f(2, 1), RVVector2f(4, 0), RVVector2f(2, 3)}) {
        mesh.m_vertices.push_back(RVVector3f(p.x, p.y, 0));
        mesh.m_UVs.coordsUV.push_back(p);
    }
    mesh.m_triangles.push_back(0, 1, 3);
    mesh.m_triangles.push_back(1, 2, 3);
    mesh.m_UVs.indicesUV = mesh.m_triangles;
}

// A polar disc whose UV vertex 1 (ring 1, sector 0) is pushed over the centre: folded inside.
void foldedDisc(RVMesh3D& mesh) {
    polarDisc(mesh, 3, 10, 3.f, 0.05f);
    mesh.m_UVs.coordsUV[1] = RVVector2f(-0.6f, 0.1f);
}

} // namespace

// A strictly convex chart is its own hull: no pocket, and mean-value weights taken on a valid layout
// reproduce it, so the border stays put and the interior barely moves.
TEST(RVVirtualBoundaryMappingTest, ConvexValidChartKeepsItsEmbedding) {
    RVMesh3D mesh;
    polarDisc(mesh, 3, 12, 3.f, 0.1f);
    RVArray<RVVector2f>& uv = mesh.m_UVs.coordsUV;
    for (int u = 0; u < 13; u++)
        uv[u] = uv[u] + RVVector2f(0.07f * std::sin(float(3 * u)), 0.07f * std::cos(float(5 * u)));
    const RVArray<RVVector2f> before = uv;
    ASSERT_EQ(0, measureUVOrientation(mesh).numUnsound());

    RVVirtualBoundaryMapping vbm;
    vbm.setMesh(&mesh);
    quiet(vbm);
    ASSERT_TRUE(vbm.computeConvexHull(0));
    const int Q = loopsOf(mesh, 0).getNumIndices(0);
    EXPECT_EQ(Q, vbm.m_convexHull.size());
    vbm.buildExtendedMeshUVs_Triangulation(0);
    EXPECT_EQ(mesh.m_UVs.indicesUV.size(), vbm.m_extendedMesh.m_UVs.indicesUV.size());
    EXPECT_EQ(uv.size(), vbm.m_extendedMesh.m_UVs.coordsUV.size());

    vbm.clearOutputs();
    vbm.doVBM();
    EXPECT_EQ(0, measureUVOrientation(mesh).numUnsound());
    for (int u = 0; u < uv.size(); u++) {
        SCOPED_TRACE(u);
        const bool border = u >= 1 + 2 * 12;
        EXPECT_TRUE(!border || sameBits(before[u], uv[u]));
        EXPECT_NEAR(before[u].x, uv[u].x, 1e-4f);
        EXPECT_NEAR(before[u].y, uv[u].y, 1e-4f);
    }
}

// The L's notch is one pocket; the folded interior vertex is solved again inside the hull with positive
// weights, so no triangle stays flipped and the hull points keep their UVs.
TEST(RVVirtualBoundaryMappingTest, FoldedLChartLosesEveryFlippedTriangle) {
    RVMesh3D mesh;
    lChart(mesh, true);
    ASSERT_GT(measureUVOrientation(mesh).numFlipped, 0);
    RVVirtualBoundaryMapping vbm;
    vbm.setMesh(&mesh);
    quiet(vbm);
    ASSERT_TRUE(vbm.computeConvexHull(0));
    RVArray<int> hullUVs;
    for (int p : vbm.m_convexHull)
        hullUVs.push_back(loopsOf(mesh, 0).getDataInBloc(0, p));
    const RVArray<RVVector2f> before = mesh.m_UVs.coordsUV;
    vbm.doVBM();
    EXPECT_EQ(0, measureUVOrientation(mesh).numUnsound());
    for (int u : hullUVs)
        EXPECT_TRUE(sameBits(before[u], mesh.m_UVs.coordsUV[u])) << u;
    // The notch corner was a border UV and is now interior: it moved.
    bool notchMoved = false;
    for (int u = 0; u < before.size(); u++)
        notchMoved |= before[u].x > 2.5f && before[u].y > 2.5f && !sameBits(before[u], mesh.m_UVs.coordsUV[u]);
    EXPECT_TRUE(notchMoved);
}

// A pocket without crossings is the plain case: h - 2 triangles as the tessellator returns them, running
// like the pocket polygon (counter-clockwise), no made point and no added UV. The L is listed from every
// cell in turn, so that for some starts the notch chain passes position 0 of the outer loop, where the
// polygon runs loop[g] down to loop[0], then loop[Q - 1] down to loop[f].
TEST(RVVirtualBoundaryMappingTest, PocketsWrapAroundTheLoopStartAndTakeTheSimpleCase) {
    struct Case {
        const char* name;
        int numCells;
        int expectedPocketSize;
    };
    const Case cases[] = {{"arrowhead, triangle pocket", 1, 3}, {"L notch", 27, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool sawWrap = false;
        for (int first = 0; first < c.numCells; first++) {
            SCOPED_TRACE(first);
            RVMesh3D mesh;
            if (c.numCells == 1)
                arrowhead(mesh);
            else
                lChart(mesh, false, first);
            RVVirtualBoundaryMapping vbm;
            vbm.setMesh(&mesh);
            quiet(vbm);
            ASSERT_TRUE(vbm.computeConvexHull(0));
            const RVArrayByBlocs<int>& loops = loopsOf(mesh, 0);
            const int Q = loops.getNumIndices(0);
            // The one pocket: the hull edge whose chain has more than two positions.
            RVArray<int> expected;
            const int H = vbm.m_convexHull.size();
            for (int j = 0; j < H; j++) {
                const int f = vbm.m_convexHull[j], g = vbm.m_convexHull[(j + 1) % H];
                const int n = g >= f ? g - f + 1 : Q + g - f + 1;
                if (n <= 2)
                    continue;
                ASSERT_TRUE(expected.empty());
                sawWrap |= g < f && g > 0;
                for (int k = g; k != f; k = (k + Q - 1) % Q)
                    expected.push_back(loops.getDataInBloc(0, k));
                expected.push_back(loops.getDataInBloc(0, f));
            }
            ASSERT_EQ(c.expectedPocketSize, expected.size());
            vbm.buildExtendedMeshUVs_Triangulation(0);
            const RVMesh3DUVs& ext = vbm.m_extendedMesh.m_UVs;
            const int numOwn = mesh.m_UVs.indicesUV.size();
            ASSERT_EQ(numOwn + 3 * (c.expectedPocketSize - 2), ext.indicesUV.size());
            EXPECT_EQ(mesh.m_UVs.coordsUV.size(), ext.coordsUV.size());
            RVArray<int> used;
            for (int k = numOwn; k < ext.indicesUV.size(); k++)
                used.pushIfNotFound(vbm.m_fromExtended[ext.indicesUV[k]]);
            for (int k = numOwn; k < ext.indicesUV.size(); k += 3)
                EXPECT_GT(signedArea(ext.coordsUV, ext.indicesUV[k], ext.indicesUV[k + 1], ext.indicesUV[k + 2]), 0.f);
            used.sort();
            RVArray<int> sortedExpected = expected;
            sortedExpected.sort();
            EXPECT_EQ(sortedExpected, used);
        }
        EXPECT_TRUE(c.numCells == 1 || sawWrap);
    }
}

// The L with its notch-side UV (4, 3) thrown over the other notch side: the pocket polygon crosses
// itself, the tessellator makes a point, the triangles on it are dropped and never reach the extended
// mesh, and what stays open is closed as a hole around one new centre UV.
static void crossingNotchChart(RVMesh3D& mesh) {
    lChart(mesh, false, 0);
    for (int u = 0; u < mesh.m_UVs.coordsUV.size(); u++)
        if (mesh.m_vertices[u].x == 4.f && mesh.m_vertices[u].y == 3.f)
            mesh.m_UVs.coordsUV[u] = RVVector2f(2.f, 4.5f);
}

TEST(RVVirtualBoundaryMappingTest, CrossingPocketDropsMadePointsAndClosesTheRestAsAHole) {
    RVMesh3D mesh;
    crossingNotchChart(mesh);
    ASSERT_GT(measureUVOrientation(mesh).numFlipped, 0);
    RVVirtualBoundaryMapping vbm;
    vbm.setMesh(&mesh);
    quiet(vbm);
    ASSERT_TRUE(vbm.computeConvexHull(0));
    vbm.buildExtendedMeshUVs_Triangulation(0);
    const RVMesh3DUVs& ext = vbm.m_extendedMesh.m_UVs;
    const int numUVs = mesh.m_UVs.coordsUV.size();
    ASSERT_EQ(numUVs + 1, ext.coordsUV.size());
    for (int u : ext.indicesUV)
        ASSERT_LT(u, ext.coordsUV.size());
    EXPECT_TRUE(vbm.checkExtendedMeshIsManifold(0, false));
    // Every added triangle but the hole fan's is on chart UVs only; the fan's all meet the centre.
    int fanTriangles = 0;
    for (int k = mesh.m_UVs.indicesUV.size(); k < ext.indicesUV.size(); k += 3)
        fanTriangles += ext.indicesUV[k] == numUVs;
    EXPECT_GE(fanTriangles, 3);
    vbm.clearOutputs();
    vbm.doVBM();
    EXPECT_EQ(0, measureUVOrientation(mesh).numUnsound());
}

// A straight border run between two hull points makes a flat pocket the tessellator leaves empty; the
// closing post-process closes its hull edge with zero-area triangles, and the chart keeps its layout.
TEST(RVVirtualBoundaryMappingTest, FlatPocketsAreClosedByZeroAreaTriangles) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 3, 2, false);
    RVMeshFixtures::uvsFromPositions(mesh);
    const RVArray<RVVector2f> before = mesh.m_UVs.coordsUV;
    RVVirtualBoundaryMapping vbm;
    vbm.setMesh(&mesh);
    quiet(vbm);
    ASSERT_TRUE(vbm.computeConvexHull(0));
    ASSERT_EQ(4, vbm.m_convexHull.size());
    vbm.buildExtendedMeshUVs_Triangulation(0);
    const RVMesh3DUVs& ext = vbm.m_extendedMesh.m_UVs;
    EXPECT_EQ(before.size(), ext.coordsUV.size());
    // Two sides of 4 positions (a quad each) and two of 3 (one triangle each).
    const int numOwn = mesh.m_UVs.indicesUV.size();
    ASSERT_EQ(numOwn + 3 * 6, ext.indicesUV.size());
    for (int k = numOwn; k < ext.indicesUV.size(); k += 3)
        EXPECT_EQ(0.f, signedArea(ext.coordsUV, ext.indicesUV[k], ext.indicesUV[k + 1], ext.indicesUV[k + 2]));
    vbm.clearOutputs();
    vbm.doVBM();
    for (int u = 0; u < before.size(); u++) {
        EXPECT_NEAR(before[u].x, mesh.m_UVs.coordsUV[u].x, 1e-5f);
        EXPECT_NEAR(before[u].y, mesh.m_UVs.coordsUV[u].y, 1e-5f);
    }
}

// The extended mesh starts with the chart's own UVs and UV triangles, in the mesh's order.
TEST(RVVirtualBoundaryMappingTest, ExtendedMeshStartsWithTheChartInMeshOrder) {
    RVMesh3D mesh, piece;
    arrowhead(piece);
    append(mesh, piece);
    lChart(piece, true, 9);
    append(mesh, piece);
    RVVirtualBoundaryMapping vbm;
    vbm.setMesh(&mesh);
    quiet(vbm);
    ASSERT_TRUE(vbm.computeConvexHull(1));
    vbm.buildExtendedMeshUVs_Triangulation(1);
    const RVMesh3DUVs& ext = vbm.m_extendedMesh.m_UVs;
    const RVArray<int>& chartUVs = mesh.m_UVs.getChartsCache(true).m_chartUVs[1];
    ASSERT_EQ(chartUVs, vbm.m_fromExtended);
    for (int k = 0; k < chartUVs.size(); k++)
        EXPECT_TRUE(sameBits(mesh.m_UVs.coordsUV[chartUVs[k]], ext.coordsUV[k]));
    const int first = 2, numTris = mesh.m_UVs.indicesUV.size() / 3 - first;
    for (int t = 0; t < numTris; t++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(mesh.m_UVs.indicesUV[3 * (first + t) + k], vbm.m_fromExtended[ext.indicesUV[3 * t + k]]);
}

// Charts the hull cannot wrap keep their UVs bit for bit, and the next chart is still processed.
TEST(RVVirtualBoundaryMappingTest, ChartsWithoutAHullKeepTheirUVs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        int kind;
    };
    const Case cases[] = {{"closed chart", 0}, {"vertical", 1},        {"horizontal", 2},
                          {"slanted line", 3}, {"NaN interior UV", 4}, {"infinite border UV", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh, piece;
        if (c.kind == 0) {
            RVMeshFixtures::cube(piece);
            RVMeshFixtures::uvsFromPositions(piece);
        } else {
            RVMeshFixtures::grid(piece, 3, 3, false);
            RVMeshFixtures::uvsFromPositions(piece);
            for (RVVector2f& p : piece.m_UVs.coordsUV) {
                if (c.kind == 1)
                    p.x = 0.5f;
                if (c.kind == 2)
                    p.y = 0.5f;
                if (c.kind == 3)
                    p.y = p.x;
            }
            if (c.kind == 4)
                piece.m_UVs.coordsUV[5] = RVVector2f(nan, 1.f);
            if (c.kind == 5)
                piece.m_UVs.coordsUV[1].x = std::numeric_limits<float>::infinity();
        }
        append(mesh, piece);
        const int numBad = mesh.m_UVs.coordsUV.size();
        foldedDisc(piece);
        append(mesh, piece, RVVector2f(10, 0));
        ASSERT_GT(measureUVOrientation(mesh).numFlipped, 0);
        const RVArray<RVVector2f> before = mesh.m_UVs.coordsUV;
        RVVirtualBoundaryMapping vbm;
        vbm.setMesh(&mesh);
        quiet(vbm);
        EXPECT_FALSE(vbm.computeConvexHull(0));
        EXPECT_TRUE(vbm.m_convexHull.empty());
        vbm.doVBM();
        for (int u = 0; u < numBad; u++)
            EXPECT_TRUE(sameBits(before[u], mesh.m_UVs.coordsUV[u])) << u;
        RVMesh3D disc;
        foldedDisc(disc);
        for (int u = 0; u < disc.m_UVs.coordsUV.size(); u++)
            disc.m_UVs.coordsUV[u] = mesh.m_UVs.coordsUV[numBad + u];
        EXPECT_EQ(0, measureUVOrientation(disc).numUnsound());
    }
}

// The hull runs counter-clockwise from the smallest (u, v) and leaves out collinear border points; equal
// UVs are ordered by loop position, so the first hull point is the lowest position at that UV.
TEST(RVVirtualBoundaryMappingTest, HullSkipsCollinearPointsAndBreaksTiesByPosition) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 2, 2, false);
    RVMeshFixtures::uvsFromPositions(mesh);
    RVVirtualBoundaryMapping vbm;
    vbm.setMesh(&mesh);
    quiet(vbm);
    ASSERT_TRUE(vbm.computeConvexHull(0));
    const RVArrayByBlocs<int>& loops = loopsOf(mesh, 0);
    std::vector<std::array<float, 2>> corners;
    for (int p : vbm.m_convexHull) {
        const RVVector2f q = mesh.m_UVs.coordsUV[loops.getDataInBloc(0, p)];
        corners.push_back({q.x, q.y});
    }
    const std::vector<std::array<float, 2>> expected = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    EXPECT_EQ(expected, corners);

    // Border vertex (1, 0) moved onto (0, 0): two loop positions hold the hull's first UV.
    mesh.m_UVs.coordsUV[1] = RVVector2f(0, 0);
    RVArray<int> atOrigin;
    for (int p = 0; p < loops.getNumIndices(0); p++)
        if (loops.getDataInBloc(0, p) == 0 || loops.getDataInBloc(0, p) == 1)
            atOrigin.push_back(p);
    ASSERT_EQ(2, atOrigin.size());
    ASSERT_TRUE(vbm.computeConvexHull(0));
    EXPECT_EQ(atOrigin[0], vbm.m_convexHull[0]);
    EXPECT_EQ(4, vbm.m_convexHull.size());
}

// A pocket holding a symmetry-plane UV inside its chain is split at the midpoint of its hull edge, and
// the midpoint joins the plane's UVs; the three passes leave a valid chart.
TEST(RVVirtualBoundaryMappingTest, SymmetryPlaneSplitsItsPocketAtTheHullMidpoint) {
    RVMesh3D mesh;
    polarDisc(mesh, 2, 8, 2.f, 0.f);
    ASSERT_TRUE(mesh.getSymmetryCache(true).hasSymmetry());
    const int tip = 1 + 8; // ring 2, sector 0: (2, 0), on the plane y = 0
    mesh.m_UVs.coordsUV[tip] = RVVector2f(1.4f, 0.f);
    mesh.m_UVs.coordsUV[1] = RVVector2f(-0.5f, 0.2f); // a fold inside
    ASSERT_GT(measureUVOrientation(mesh).numFlipped, 0);
    UVsOnSymPlaneInfo sym(1);
    for (int u : {1 + 8 + 4, 1 + 4, 0, 1, tip})
        sym[0].push_back(u);
    RVVirtualBoundaryMapping vbm;
    vbm.setMesh(&mesh).setUVsOnSymPlaneInfo(&sym);
    quiet(vbm);
    ASSERT_TRUE(vbm.computeConvexHull(0));
    vbm.buildExtendedMeshUVs_Triangulation(0);
    const RVMesh3DUVs& ext = vbm.m_extendedMesh.m_UVs;
    ASSERT_EQ(mesh.m_UVs.coordsUV.size() + 1, ext.coordsUV.size());
    const int M = ext.coordsUV.size() - 1;
    const RVVector2f a = mesh.m_UVs.coordsUV[1 + 8 + 1], b = mesh.m_UVs.coordsUV[1 + 8 + 7];
    EXPECT_FLOAT_EQ(0.5f * (a.x + b.x), ext.coordsUV[M].x);
    EXPECT_FLOAT_EQ(0.5f * (a.y + b.y), ext.coordsUV[M].y);
    ASSERT_EQ(sym[0].size() + 1, vbm.m_symPlaneUVs.size());
    EXPECT_EQ(M, vbm.m_symPlaneUVs.back());
    // Two triangles, (b, tip, M) and (M, tip, a), one per half.
    const int numOwn = mesh.m_UVs.indicesUV.size();
    ASSERT_EQ(numOwn + 6, ext.indicesUV.size());
    for (int k = numOwn; k < numOwn + 6; k += 3) {
        EXPECT_GT(signedArea(ext.coordsUV, ext.indicesUV[k], ext.indicesUV[k + 1], ext.indicesUV[k + 2]), 0.f);
        EXPECT_NE(ext.indicesUV.data() + k + 3, std::find(ext.indicesUV.data() + k, ext.indicesUV.data() + k + 3, M));
    }
    vbm.clearOutputs();
    vbm.doVBM();
    EXPECT_EQ(0, measureUVOrientation(mesh).numUnsound());
}

namespace {

// The literal procedure: per chart and pass, the whole layer copied into the extended mesh, its topology
// and charts cache rebuilt over every chart, the chart solved under its own number and every UV copied
// back. It drives the object's hull and pocket steps through an identity numbering.
void literalExtendedMesh(RVVirtualBoundaryMapping& vbm, RVMesh3D& mesh, int chart) {
    vbm.startExtendedMesh(chart);
    RVMesh3DUVs& ext = vbm.m_extendedMesh.m_UVs;
    const int numUVs = mesh.m_UVs.coordsUV.size();
    vbm.m_toExtended.assignArithmeticalSuite(numUVs, 0, 1);
    vbm.m_fromExtended.assignArithmeticalSuite(numUVs, 0, 1);
    ext.coordsUV = mesh.m_UVs.coordsUV;
    ext.indicesUV = mesh.m_UVs.indicesUV;
    ext.clearAllCaches();
    RVArray<int> pockets;
    vbm.triangulatePockets(pockets, chart);
    ext.indicesUV.push_back(pockets);
    ext.clearAllCaches();
    vbm.closeExtendedHoles(chart, loopsOf(mesh, chart).getDataInBloc(0, vbm.m_convexHull[0]));
}

void literalMapping(RVVirtualBoundaryMapping& vbm, RVMesh3D& mesh, int chart, bool useSymmetry) {
    vbm.syncExtendedGeometry();
    RVBarycentricMapping bary;
    bary.m_logErrors = false;
    bary.setMesh(&vbm.m_extendedMesh)
        .setBoundaryShapeType(RVBarycentricMapping::BOUNDARY_SHAPE_USE_EXISTING_UVS)
        .setInteriorMappingType(RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE);
    bary.m_enableVirtualHoleClosure = false;
    if (useSymmetry && vbm.m_symPlaneUVs.size() > 1)
        bary.doInteriorMapping_UsingUVGeometry_Symmetry(chart, vbm.m_symPlaneUVs, nullptr);
    else
        bary.doInteriorMapping_UsingUVGeometry(chart, nullptr);
    for (int u = 0; u < mesh.m_UVs.coordsUV.size(); u++)
        mesh.m_UVs.coordsUV[u] = vbm.m_extendedMesh.m_UVs.coordsUV[u];
}

void literalVBM(RVMesh3D& mesh, const UVsOnSymPlaneInfo* sym) {
    RVVirtualBoundaryMapping vbm;
    vbm.setMesh(&mesh).setUVsOnSymPlaneInfo(sym);
    quiet(vbm);
    const int numCharts = mesh.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();
    for (int i = 0; i < numCharts; i++) {
        if (!vbm.computeConvexHull(i))
            continue;
        literalExtendedMesh(vbm, mesh, i);
        if (vbm.m_symPlaneUVs.size() >= 2) {
            literalMapping(vbm, mesh, i, true);
            literalExtendedMesh(vbm, mesh, i);
            literalMapping(vbm, mesh, i, true);
            literalExtendedMesh(vbm, mesh, i);
        }
        literalMapping(vbm, mesh, i, false);
    }
}

// Several overlapping charts: folds inside and across the border, a hole, a notch, loops starting at
// various places, and a symmetric disc with its plane UVs.
void overlappingCharts(RVMesh3D& mesh, UVsOnSymPlaneInfo& sym) {
    RVMesh3D piece;
    lChart(piece, true, 5);
    append(mesh, piece);
    foldedDisc(piece);
    append(mesh, piece, RVVector2f(2, 2));
    lChart(piece, false, 11);
    for (int u = 0; u < piece.m_UVs.coordsUV.size(); u++)
        if (piece.m_vertices[u].x == 6.f)
            piece.m_UVs.coordsUV[u].x = 4.4f;
    append(mesh, piece, RVVector2f(1, 0));
    RVMeshFixtures::annulus(piece, 10);
    piece.m_UVs.coordsUV[3] = RVVector2f(0.2f, -0.3f);
    piece.m_UVs.coordsUV[14] = RVVector2f(1.1f, 0.4f);
    append(mesh, piece, RVVector2f(3, 1));
    arrowhead(piece);
    append(mesh, piece, RVVector2f(0.5f, 0.5f));
    crossingNotchChart(piece);
    append(mesh, piece, RVVector2f(-1, 0.5f));
    const int discStart = mesh.m_UVs.coordsUV.size();
    polarDisc(piece, 2, 8, 2.f, 0.f);
    piece.m_UVs.coordsUV[1 + 8] = RVVector2f(1.4f, 0.f);
    piece.m_UVs.coordsUV[1] = RVVector2f(-0.5f, 0.2f);
    append(mesh, piece, RVVector2f(1, 1));
    const int numCharts = mesh.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();
    sym.resize(size_t(numCharts));
    for (int u : {1 + 8 + 4, 1 + 4, 0, 1, 1 + 8})
        sym[numCharts - 1].push_back(discStart + u);
}

} // namespace

TEST(RVVirtualBoundaryMappingTest, LocalExtendedMeshGivesTheLiteralResults) {
    for (bool withSymmetry : {false, true}) {
        SCOPED_TRACE(withSymmetry);
        RVMesh3D mesh;
        UVsOnSymPlaneInfo sym;
        overlappingCharts(mesh, sym);
        const UVsOnSymPlaneInfo* info = withSymmetry ? &sym : nullptr;
        ASSERT_TRUE(!withSymmetry || mesh.getSymmetryCache(true).hasSymmetry());
        const int numCharts = mesh.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();
        ASSERT_EQ(7, numCharts);
        ASSERT_GT(measureUVOrientation(mesh).numFlipped, 0);
        RVMesh3D literal(mesh);

        // Chart by chart, the first extended mesh: same triangles, same added UVs, same outer loop.
        for (int i = 0; i < numCharts; i++) {
            SCOPED_TRACE(i);
            RVVirtualBoundaryMapping local, lit;
            local.setMesh(&mesh).setUVsOnSymPlaneInfo(info);
            lit.setMesh(&literal).setUVsOnSymPlaneInfo(info);
            quiet(local);
            quiet(lit);
            ASSERT_TRUE(local.computeConvexHull(i));
            ASSERT_TRUE(lit.computeConvexHull(i));
            local.buildExtendedMeshUVs_Triangulation(i);
            literalExtendedMesh(lit, literal, i);
            const RVMesh3DUVs& a = local.m_extendedMesh.m_UVs;
            const RVMesh3DUVs& b = lit.m_extendedMesh.m_UVs;
            const int numOwn = local.m_fromExtended.size(), numUVs = mesh.m_UVs.coordsUV.size();
            auto toGlobal = [&](int x) { return x < numOwn ? local.m_fromExtended[x] : numUVs + x - numOwn; };
            const int ownTris = mesh.m_UVs.getChartsCache(true).m_chartTriangles.getNumIndices(i);
            const int numMeshIdx = mesh.m_UVs.indicesUV.size();
            ASSERT_EQ(b.indicesUV.size() - numMeshIdx, a.indicesUV.size() - 3 * ownTris);
            for (int k = 3 * ownTris; k < a.indicesUV.size(); k++)
                EXPECT_EQ(b.indicesUV[numMeshIdx + k - 3 * ownTris], toGlobal(a.indicesUV[k]));
            ASSERT_EQ(b.coordsUV.size() - numUVs, a.coordsUV.size() - numOwn);
            for (int k = numOwn; k < a.coordsUV.size(); k++)
                EXPECT_TRUE(sameBits(b.coordsUV[numUVs + k - numOwn], a.coordsUV[k]));
            ASSERT_EQ(lit.m_symPlaneUVs.size(), local.m_symPlaneUVs.size());
            for (int k = 0; k < local.m_symPlaneUVs.size(); k++)
                EXPECT_EQ(lit.m_symPlaneUVs[k], toGlobal(local.m_symPlaneUVs[k]));
            local.syncExtendedGeometry();
            lit.syncExtendedGeometry();
            const RVArrayByBlocs<int>& la = a.getChartsCache(true).m_boundaryLoops[0];
            const RVArrayByBlocs<int>& lb = b.getChartsCache(true).m_boundaryLoops[i];
            ASSERT_EQ(lb.m_offsets, la.m_offsets);
            for (int k = 0; k < la.m_data.size(); k++)
                EXPECT_EQ(lb.m_data[k], toGlobal(la.m_data[k]));
        }

        // The whole run: the same UVs.
        runVBM(mesh, info);
        literalVBM(literal, info);
        EXPECT_EQ(measureUVOrientation(literal).numUnsound(), measureUVOrientation(mesh).numUnsound());
        for (int u = 0; u < mesh.m_UVs.coordsUV.size(); u++) {
            SCOPED_TRACE(u);
            EXPECT_NEAR(literal.m_UVs.coordsUV[u].x, mesh.m_UVs.coordsUV[u].x, 1e-6f);
            EXPECT_NEAR(literal.m_UVs.coordsUV[u].y, mesh.m_UVs.coordsUV[u].y, 1e-6f);
        }
    }
}

TEST(RVVirtualBoundaryMappingTest, MissingInputsAreRefusedCleanly) {
    RVVirtualBoundaryMapping vbm;
    quiet(vbm);
    vbm.doVBM();
    EXPECT_FALSE(vbm.computeConvexHull(0));
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 2, 2, false);
    RVMeshFixtures::uvsFromPositions(mesh);
    mesh.m_UVs.indicesUV[4] = 99;
    const RVArray<RVVector2f> before = mesh.m_UVs.coordsUV;
    vbm.setMesh(&mesh);
    vbm.doVBM();
    EXPECT_EQ(before, mesh.m_UVs.coordsUV);
    EXPECT_FALSE(vbm.computeConvexHull(7));
}

// The steps may be driven one by one: a hull or an extended mesh left from another chart or mesh is
// refused, never read past its loop or copied onto other UVs.
TEST(RVVirtualBoundaryMappingTest, StepsOfAnotherChartOrMeshAreRefused) {
    RVMesh3D big, small;
    polarDisc(big, 3, 16, 3.f, 0.f);
    polarDisc(small, 1, 5, 1.f, 0.f);
    append(small, big, RVVector2f(10.f, 0.f));
    RVVirtualBoundaryMapping vbm;
    quiet(vbm);
    vbm.setMesh(&big);
    ASSERT_TRUE(vbm.computeConvexHull(0));
    ASSERT_EQ(16, vbm.m_convexHull.size());
    const RVArray<RVVector2f> before = small.m_UVs.coordsUV;
    // Chart 0 of the small mesh has a loop of 5: the 16 hull positions lie past it.
    vbm.setMesh(&small);
    vbm.buildExtendedMeshUVs_Triangulation(0);
    vbm.buildExtendedMeshUVs_Triangulation_OLD(0);
    RVArray<int> pockets;
    vbm.triangulatePockets(pockets, 0);
    EXPECT_TRUE(pockets.empty());
    vbm.doInteriorMapping(0, false);
    EXPECT_EQ(before, small.m_UVs.coordsUV);
    vbm.startExtendedMesh(7);

    // An extended mesh built for chart 0 of the big disc is not copied back onto the small mesh's UVs,
    // nor onto another chart.
    vbm.setMesh(&big);
    ASSERT_TRUE(vbm.computeConvexHull(0));
    vbm.buildExtendedMeshUVs_Triangulation(0);
    vbm.setMesh(&small);
    vbm.doInteriorMapping(0, false);
    EXPECT_EQ(before, small.m_UVs.coordsUV);
    vbm.setMesh(&big);
    const RVArray<RVVector2f> bigBefore = big.m_UVs.coordsUV;
    vbm.doInteriorMapping(1, false);
    EXPECT_EQ(bigBefore, big.m_UVs.coordsUV);

    RVVirtualBoundaryMapping none;
    quiet(none);
    none.doInteriorMapping(0, false);
    none.startExtendedMesh(0);
}

// The older triangulation keeps the tessellator's points (appended to the extended UVs) and sends the
// triangles that run against their pocket to the inner mapping's extra triangles.
TEST(RVVirtualBoundaryMappingTest, OlderTriangulationKeepsMadePoints) {
    struct Case {
        const char* name;
        bool crossing;
    };
    const Case cases[] = {{"convex notch", false}, {"crossing notch", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        if (c.crossing)
            crossingNotchChart(mesh);
        else
            lChart(mesh, false);
        RVVirtualBoundaryMapping vbm;
        vbm.setMesh(&mesh);
        quiet(vbm);
        ASSERT_TRUE(vbm.computeConvexHull(0));
        vbm.buildExtendedMeshUVs_Triangulation_OLD(0);
        const RVMesh3DUVs& ext = vbm.m_extendedMesh.m_UVs;
        const int numUVs = mesh.m_UVs.coordsUV.size(), numOwn = mesh.m_UVs.indicesUV.size();
        for (int u : ext.indicesUV)
            ASSERT_LT(u, ext.coordsUV.size());
        for (int u : vbm.m_innerExtraTriangles)
            ASSERT_LT(u, ext.coordsUV.size());
        if (!c.crossing) {
            EXPECT_EQ(numUVs, ext.coordsUV.size());
            EXPECT_EQ(numOwn + 3 * 5, ext.indicesUV.size());
            EXPECT_TRUE(vbm.m_innerExtraTriangles.empty());
        } else {
            EXPECT_GT(ext.coordsUV.size(), numUVs);
            bool usesMade = false;
            for (int k = numOwn; k < ext.indicesUV.size(); k++)
                usesMade |= ext.indicesUV[k] >= numUVs;
            for (int u : vbm.m_innerExtraTriangles)
                usesMade |= u >= numUVs;
            EXPECT_TRUE(usesMade);
        }
    }
}

// A symmetry-plane UV lying on its hull edge makes both halves of the split pocket flat: the tessellator
// returns nothing and the closing post-process closes each half with one zero-area triangle, never
// with a quad whose second triangle would repeat the plane UV.
TEST(RVVirtualBoundaryMappingTest, FlatSplitHalvesGetSingleTriangles) {
    RVMesh3D mesh;
    polarDisc(mesh, 2, 8, 2.f, 0.f);
    ASSERT_TRUE(mesh.getSymmetryCache(true).hasSymmetry());
    const int tip = 1 + 8;
    mesh.m_UVs.coordsUV[1 + 8 + 1] = RVVector2f(1.5f, 1.5f);
    mesh.m_UVs.coordsUV[1 + 8 + 7] = RVVector2f(1.5f, -1.5f);
    mesh.m_UVs.coordsUV[tip] = RVVector2f(1.5f, 0.5f);
    UVsOnSymPlaneInfo sym(1);
    for (int u : {1 + 8 + 4, 1 + 4, 0, 1, tip})
        sym[0].push_back(u);
    RVVirtualBoundaryMapping vbm;
    vbm.setMesh(&mesh).setUVsOnSymPlaneInfo(&sym);
    quiet(vbm);
    // The tip is collinear with its hull neighbours and is no hull point, so it sits inside the chain.
    ASSERT_TRUE(vbm.computeConvexHull(0));
    ASSERT_EQ(7, vbm.m_convexHull.size());
    vbm.buildExtendedMeshUVs_Triangulation(0);
    const RVMesh3DUVs& ext = vbm.m_extendedMesh.m_UVs;
    const int numOwn = mesh.m_UVs.indicesUV.size();
    ASSERT_EQ(numOwn + 6, ext.indicesUV.size());
    for (int k = 0; k < ext.indicesUV.size(); k += 3) {
        const int* t = ext.indicesUV.data() + k;
        EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) << k / 3;
    }
    for (int k = numOwn; k < ext.indicesUV.size(); k += 3)
        EXPECT_EQ(0.f, signedArea(ext.coordsUV, ext.indicesUV[k], ext.indicesUV[k + 1], ext.indicesUV[k + 2]));
}

// Random border UVs thrown across their chart, so that pockets cross themselves: the local build gives
// the literal procedure's UVs, every UV stays finite, and the overlap removal does what it is for: no
// chart is left flipped, flat, mirrored or lying over itself. The literal procedure calls the same pocket
// triangulation, so only these last checks judge that triangulation.
TEST(RVVirtualBoundaryMappingTest, RandomFoldsMatchTheLiteralProcedure) {
    unsigned state = 12345u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    for (int round = 0; round < 30; round++) {
        SCOPED_TRACE(round);
        RVMesh3D mesh, piece;
        lChart(piece, round % 2 == 0, round);
        append(mesh, piece);
        polarDisc(piece, 3, 9, 3.f, 0.2f);
        append(mesh, piece, RVVector2f(1, 1));
        RVMeshFixtures::annulus(piece, 9);
        append(mesh, piece, RVVector2f(-1, 2));
        RVArray<RVVector2f>& uv = mesh.m_UVs.coordsUV;
        RVArray<int> border;
        for (int c = 0; c < 3; c++)
            loopsOf(mesh, c).getOneBlocDatas(border, 0);
        for (int k = 0; k < 8; k++) {
            const int u = border[int(next() * float(border.size())) % border.size()];
            uv[u] = uv[u] + RVVector2f(4.f * next() - 2.f, 4.f * next() - 2.f);
        }
        RVMesh3D literal(mesh);
        runVBM(mesh);
        literalVBM(literal, nullptr);
        for (int u = 0; u < uv.size(); u++) {
            ASSERT_TRUE(std::isfinite(uv[u].x) && std::isfinite(uv[u].y)) << u;
            EXPECT_NEAR(literal.m_UVs.coordsUV[u].x, uv[u].x, 1e-6f) << u;
            EXPECT_NEAR(literal.m_UVs.coordsUV[u].y, uv[u].y, 1e-6f) << u;
        }
        const UVOrientation o = measureUVOrientation(mesh);
        EXPECT_EQ(3, o.numCharts);
        EXPECT_EQ(0, o.numUnsound()) << o.numFlipped << " flipped, " << o.numZeroUVArea << " flat, "
                                     << o.numReversedCharts << " reversed charts";
        const std::vector<double> overlaps = uvChartSelfOverlaps(mesh);
        for (size_t c = 0; c < overlaps.size(); c++)
            EXPECT_EQ(0.0, overlaps[c]) << "chart " << c;
    }
}

namespace {

// The 3 by 3 unit grid with the UV of one vertex replaced.
void gridWithMovedUV(RVMesh3D& mesh, const RVVector3f& vertex, const RVVector2f& uv) {
    gridChart(mesh, 3, 3, unitGrid,
              [&](const RVVector3f& p) { return p.x == vertex.x && p.y == vertex.y ? uv : RVVector2f(p.x, p.y); });
}

// Corner (3, 0) is an ear, the only corner of triangle (2, 0), (3, 0), (3, 1); its UV thrown inside over
// that triangle's chord, which becomes a hull edge: the pocket under it is the ear itself.
void earFoldedOverItsHullEdge(RVMesh3D& mesh) {
    gridWithMovedUV(mesh, RVVector3f(3, 0, 0), RVVector2f(2.3f, 0.8f));
}

// Bottom-side UV (1, 0) thrown beyond the right side: a hull point met out of loop order, so the pockets
// between consecutive hull points would span some border edges twice.
void borderUVThrownPastAnotherSide(RVMesh3D& mesh) {
    gridWithMovedUV(mesh, RVVector3f(1, 0, 0), RVVector2f(4.f, 1.5f));
}

// The L with every u negated: the whole chart clockwise, its hull met in decreasing loop order.
void mirroredLChart(RVMesh3D& mesh) {
    lChart(mesh, false, 3);
    for (RVVector2f& uv : mesh.m_UVs.coordsUV)
        uv.x = -uv.x;
}

// A disc whose centre and first ring share one UV: the centre's mean-value row is all zeros and the
// remapping cannot be solved.
void discWithCollapsedCentre(RVMesh3D& mesh) {
    polarDisc(mesh, 3, 8, 3.f);
    for (int u = 0; u <= 8; u++)
        mesh.m_UVs.coordsUV[u] = RVVector2f(0.3f, 0.2f);
}

struct UnsoundChartCase {
    const char* name;
    void (*build)(RVMesh3D&);
};

const UnsoundChartCase s_unsoundCharts[] = {
    {"ear folded over its hull edge", earFoldedOverItsHullEdge},
    {"border UV thrown past another side", borderUVThrownPastAnotherSide},
    {"chart mirrored as a whole", mirroredLChart},
    {"remapping without a solution", discWithCollapsedCentre},
};

} // namespace

// Charts the overlap removal used to hand back folded, mirrored or unchanged: the extended mesh glues into
// one manifold surface, and each chart comes back with every triangle counter-clockwise and nowhere lying
// over itself, judged by the independent oracle.
TEST(RVVirtualBoundaryMappingTest, UnsoundChartsComeBackSound) {
    for (const UnsoundChartCase& c : s_unsoundCharts) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.build(mesh);
        ASSERT_GT(measureUVOrientation(mesh).numUnsound(), 0);
        RVVirtualBoundaryMapping vbm;
        vbm.setMesh(&mesh);
        quiet(vbm);
        ASSERT_TRUE(vbm.computeConvexHull(0));
        vbm.buildExtendedMeshUVs_Triangulation(0);
        EXPECT_TRUE(vbm.checkExtendedMeshIsManifold(0, false));
        vbm.clearOutputs();
        vbm.doVBM();
        ASSERT_TRUE(allUVsFinite(mesh));
        const UVOrientation o = measureUVOrientation(mesh);
        EXPECT_EQ(1, o.numCharts);
        EXPECT_EQ(0, o.numUnsound()) << o.numFlipped << " flipped, " << o.numZeroUVArea << " flat, "
                                     << o.numReversedCharts << " reversed charts";
        EXPECT_EQ(0.0, uvChartSelfOverlaps(mesh)[0]);
    }
}
