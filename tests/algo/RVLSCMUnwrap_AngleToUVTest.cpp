/*
 * Checks the angle-based unwrap on meshes whose answer is known in closed form. Single triangles
 * are pinned by hand and solved one chart at a time, so the free corner and the system kept in
 * m_systemMatrix and m_rhs can be compared with exact values. Grids go through angleToUVs, which
 * picks the pins itself, and are judged relative to those pins. The solved coordinates replace the
 * starting layout in mesh.m_UVs.coordsUV.
 */
#include "algo/RVLSCMUnwrap.h"

#include "RVMesh3D.h"
#include "fixtures/RVChartFixtures.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVQuietSolvers.h"

#include <gtest/gtest.h>

#include <cmath>

using RVQuietSolvers::quiet;

namespace {

const double kPi = 3.14159265358979323846;

// One triangle whose UVs 0 and 1 are hard pins at (0, 0) and (a, 0).
void pinFirstEdge(RVLSCMUnwrap& lscm, float a) {
    // Conformal equations fix a shape only up to shift, rotation and scale. Two pins remove that
    // freedom and their distance a sets the scale, so corner 2 has one possible place.
    lscm.setAutoPinningMethod(RVLSCMUnwrap::AUTO_PINNING_USER_DEFINED);
    lscm.m_pinnedUVsByChart.resize(1);
    lscm.m_pinnedUVPositionsByChart.resize(1);
    lscm.m_pinnedUVsByChart[0] = {0, 1};
    lscm.m_pinnedUVPositionsByChart[0] = {RVVector2f(0, 0), RVVector2f(a, 0)};
}

} // namespace

TEST(RVLSCMUnwrap_AngleToUVTest, EquilateralAnglesPlaceTheThirdCorner) {
    RVMesh3D mesh;
    RVMeshFixtures::singleTriangle(mesh);
    RVMeshFixtures::uvsFromPositions(mesh);
    mesh.clearAllCaches();
    RVLSCMUnwrap lscm;
    quiet(lscm);
    lscm.setMesh(&mesh).setInputAngles(RVArray<double>(3, kPi / 3));
    pinFirstEdge(lscm, 1.f);
    ASSERT_TRUE(lscm.angleToUVsForOneChart(0));
    EXPECT_NEAR(0.5, mesh.m_UVs.coordsUV[2].x, 1e-5);
    EXPECT_NEAR(std::sqrt(3.0) / 2, mesh.m_UVs.coordsUV[2].y, 1e-5);
    // The corner rows hold exactly at the solution.
    RVVectorN<float> x(lscm.m_systemMatrix.m_numColumns), residual;
    x[0] = mesh.m_UVs.coordsUV[2].x;
    x[1] = mesh.m_UVs.coordsUV[2].y;
    lscm.m_systemMatrix.multVec(residual, x);
    // Two rows for each of the three corners. x has just two entries because pinned UVs are not
    // unknowns: their known values go into m_rhs.
    ASSERT_EQ(6, residual.size());
    for (int r = 0; r < 6; r++)
        EXPECT_NEAR(lscm.m_rhs[r], residual[r], 1e-5) << "row " << r;
}

TEST(RVLSCMUnwrap_AngleToUVTest, EdgeLengthsThreeFourFiveGiveARightAngle) {
    RVMesh3D mesh;
    RVMeshFixtures::singleTriangle(mesh);
    RVMeshFixtures::uvsFromPositions(mesh);
    mesh.clearAllCaches();
    // Corner 0's edge (to corner 1) is 3 long, corner 1's 5 and corner 2's 4: the right angle is at corner 0.
    const RVMesh3DTopoCache& topo = mesh.m_UVs.getTopoCache(true);
    RVArray<float> lengths(topo.getNumEdges(), 0.f);
    // Lengths are indexed by edge, not by corner, hence the lookup through m_cornerEdges.
    lengths[topo.m_cornerEdges[0]] = 3.f;
    lengths[topo.m_cornerEdges[1]] = 5.f;
    lengths[topo.m_cornerEdges[2]] = 4.f;
    RVLSCMUnwrap lscm;
    quiet(lscm);
    lscm.setMesh(&mesh);
    // The pin distance equals the length of corner 0's edge, so the result keeps its true size.
    // Pins 1 apart would put corner 2 at (0, 4/3).
    pinFirstEdge(lscm, 3.f);
    ASSERT_TRUE(lscm.edgeLengthToUVsForOneChart(0, lengths));
    EXPECT_NEAR(0.0, mesh.m_UVs.coordsUV[2].x, 1e-5);
    EXPECT_NEAR(4.0, mesh.m_UVs.coordsUV[2].y, 1e-5);
}

TEST(RVLSCMUnwrap_AngleToUVTest, InconsistentShapesAreRejected) {
    struct Case {
        const char* name;
        RVArray<double> angles;
        RVArray<float> lengths;
    };
    // An empty lengths array selects the angle route. The first case sums to pi, so its zero angle
    // alone is wrong; 1 + 1 < 5 fails however the edges are numbered; two angles are too few for
    // three corners.
    const Case cases[] = {
        {"zero angle in a sine ratio", {kPi / 2, kPi / 2, 0.0}, {}},
        {"lengths beyond the triangle inequality", {}, {1.f, 1.f, 5.f}},
        {"wrong angle count", {1.0, 1.0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        RVMeshFixtures::singleTriangle(mesh);
        RVMeshFixtures::uvsFromPositions(mesh);
        mesh.clearAllCaches();
        // A marker that shows whether a refused solve still wrote to the free corner.
        mesh.m_UVs.coordsUV[2] = RVVector2f(7, 7);
        RVLSCMUnwrap lscm;
        quiet(lscm);
        lscm.setMesh(&mesh);
        pinFirstEdge(lscm, 1.f);
        bool ok;
        if (c.lengths.empty()) {
            lscm.setInputAngles(c.angles);
            ok = lscm.angleToUVsForOneChart(0);
        } else {
            ok = lscm.edgeLengthToUVsForOneChart(0, c.lengths);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(7.f, mesh.m_UVs.coordsUV[2].x);
        EXPECT_TRUE(std::isfinite(mesh.m_UVs.coordsUV[2].y));
    }
}

TEST(RVLSCMUnwrap_AngleToUVTest, AnglesOfAPlanarLayoutReproduceItWithFarPins) {
    RVMesh3D mesh;
    RVChartFixtures::jitteredPlanarGrid(mesh, 4, 3, 0.25f);
    // Held by value because the solve overwrites coordsUV.
    const RVArray<RVVector2f> layout = mesh.m_UVs.coordsUV;
    RVLSCMUnwrap lscm;
    quiet(lscm);
    lscm.setMesh(&mesh).setAutoPinningTryWithSymmetryFirst(false);
    lscm.angleToUVs(2);
    const RVArray<int>& pins = lscm.m_pinnedUVsByChart[0];
    ASSERT_EQ(2, pins.size());
    const RVArray<RVVector2f>& uv = mesh.m_UVs.coordsUV;
    EXPECT_EQ(0.f, uv[pins[0]].x);
    EXPECT_EQ(0.f, uv[pins[0]].y);
    EXPECT_EQ(0.f, uv[pins[1]].x);
    EXPECT_EQ(1.f, uv[pins[1]].y);
    // The similarity that takes the pins of the layout to (0, 0) and (0, 1), as complex numbers.
    const double ax = layout[pins[1]].x - layout[pins[0]].x, ay = layout[pins[1]].y - layout[pins[0]].y;
    const double d = ax * ax + ay * ay;
    for (int u = 0; u < uv.size(); u++) {
        const double px = layout[u].x - layout[pins[0]].x, py = layout[u].y - layout[pins[0]].y;
        // (p / a) * i
        const double qx = (px * ax + py * ay) / d, qy = (py * ax - px * ay) / d;
        // With q = p / a, multiplying by i gives (-qy, qx). For the second pin p = a, so q = (1,
        // 0) and the result is (0, 1).
        EXPECT_NEAR(-qy, uv[u].x, 1e-4) << "UV " << u;
        EXPECT_NEAR(qx, uv[u].y, 1e-4) << "UV " << u;
    }
}

TEST(RVLSCMUnwrap_AngleToUVTest, EquationsByTriangleSetTheRowCount) {
    RVMesh3D mesh;
    RVChartFixtures::jitteredPlanarGrid(mesh, 2, 2, 0.1f);
    for (int E : {1, 2, 3}) {
        SCOPED_TRACE(E);
        RVLSCMUnwrap lscm;
        quiet(lscm);
        lscm.setMesh(&mesh).setAutoPinningTryWithSymmetryFirst(false);
        lscm.m_numEquationsByTriangle = E;
        lscm.angleToUVs(0);
        EXPECT_EQ(2 * 8 * E, lscm.m_systemMatrix.m_numRows);
        // The x row of triangle k's corner j is 2 (k E + j) and holds 1 on u of the corner after next.
        const RVMesh3DUVsChartsCache& charts = mesh.m_UVs.getChartsCache(true);
        const RVArray<int>& pins = lscm.m_pinnedUVsByChart[0];
        // Unknowns are numbered in chart order with the pins skipped, and the u of free UV f sits
        // in column 2 f. A pinned UV stays at -1, as it has no column.
        RVArray<int> freeIndex(mesh.m_UVs.coordsUV.size(), -1);
        int f = 0;
        for (int u : charts.m_chartUVs[0])
            if (pins.find(u) == -1)
                freeIndex[u] = f++;
        for (int k = 0; k < 8; k++)
            for (int j = 0; j < E; j++) {
                const int t = charts.m_chartTriangles.m_data[k];
                const int uc = mesh.m_UVs.indicesUV[3 * t + (j + 2) % 3];
                if (freeIndex[uc] != -1) {
                    // getValue takes the column first, then the row. For E = 2, k = 1, j = 1 the
                    // row is 6 and the corner is (1 + 2) % 3 = 0.
                    EXPECT_EQ(1.f, lscm.m_systemMatrix.getValue(2 * freeIndex[uc], 2 * (k * E + j)));
                }
            }
    }
    RVLSCMUnwrap bad;
    quiet(bad);
    bad.setMesh(&mesh);
    bad.m_numEquationsByTriangle = 4;
    bad.computeInputAngles(0);
    EXPECT_FALSE(bad.angleToUVsForOneChart(0));
}

TEST(RVLSCMUnwrap_AngleToUVTest, RescaledAnglesSumToTwoPiAroundInnerUVsOnly) {
    // A 2 x 2 dome: one inner vertex (4) whose 3D angles sum to less than 2 pi.
    RVMesh3D mesh;
    RVChartFixtures::bumpGrid(mesh, 2, 2, 1.f);
    RVLSCMUnwrap raw, rescaled;
    quiet(raw);
    quiet(rescaled);
    raw.setMesh(&mesh).computeInputAngles(0);
    rescaled.setMesh(&mesh).computeInputAngles(1);
    const RVMesh3DTopoCache& topo = mesh.m_UVs.getTopoCache(true);
    for (int u = 0; u < 9; u++) {
        SCOPED_TRACE(u);
        int a, b;
        // The corners around u occupy m_data from a up to, not including, b. m_inputAngles is
        // indexed by corner.
        topo.m_vertexCorners.getStartEndInd(a, b, u);
        double sumRaw = 0, sumRescaled = 0;
        for (int i = a; i < b; i++) {
            sumRaw += raw.m_inputAngles[topo.m_vertexCorners.m_data[i]];
            sumRescaled += rescaled.m_inputAngles[topo.m_vertexCorners.m_data[i]];
        }
        if (u == 4) {
            EXPECT_LT(sumRaw, 2 * kPi - 0.1);
            EXPECT_NEAR(2 * kPi, sumRescaled, 1e-9);
        } else {
            // Exact equality, since border angles must be left alone, not multiplied by a factor
            // near 1.
            EXPECT_EQ(sumRaw, sumRescaled);
        }
    }
}
