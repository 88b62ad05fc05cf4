/*
 * Flattens charts with a least-squares conformal map and checks the pins, the linear system and
 * the resulting UVs. For each chart, pins are chosen first, then the system is built with the
 * remaining UVs as unknowns, then it is solved and written back to the mesh; unwrap() runs these
 * steps, and some tests call them one at a time. Planar charts serve as the exact reference, since
 * a conformal map can reproduce them up to scale, rotation and shift. Other tests cover pins on a
 * circle, soft pins, repulsed pins, ARAP based pins, user pins, and charts that fail beside
 * healthy ones.
 */
#include "algo/RVLSCMUnwrap.h"

#include "RVMesh3D.h"
#include "fixtures/RVChartFixtures.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/UVQuality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// Turns off logging and returns the same object, so the setters can follow in one chain.
RVLSCMUnwrap& quiet(RVLSCMUnwrap& lscm) {
    lscm.m_log = false;
    lscm.m_logTimings = false;
    return lscm;
}

// Every triangle's UVs are the 3D triangle scaled by one common factor, same orientation: angles kept.
void expectSimilarCopy(const RVMesh3D& mesh, float tolerance) {
    const RVArray<RVVector2f>& uv = mesh.m_UVs.coordsUV;
    const RVArray<int>& iu = mesh.m_UVs.indicesUV;
    const RVArray<int>& tri = mesh.m_triangles;
    // A negative value means not set yet. The first edge fixes the scale, and the edges of all
    // charts are then held to it, so charts of different scale fail even if each keeps its angles.
    double scale = -1;
    for (int t = 0; t < mesh.getNumTriangles(); t++) {
        for (int k = 0; k < 3; k++) {
            const int a = 3 * t + k, b = 3 * t + (k + 1) % 3;
            const double l3 = (mesh.m_vertices[tri[b]] - mesh.m_vertices[tri[a]]).length();
            const double l2 = (uv[iu[b]] - uv[iu[a]]).length();
            if (scale < 0)
                scale = l2 / l3;
            // The tolerance is multiplied by the scale, which makes it a relative error whatever
            // size the pins give the chart.
            EXPECT_NEAR(scale, l2 / l3, tolerance * scale) << "triangle " << t << " corner " << k;
        }
    }
    // Equal length ratios also hold for a mirrored triangle, so the orientation needs a check of
    // its own.
    EXPECT_EQ(0, measureUVOrientation(mesh).numUnsound());
}

// Loop 0 of chart 0, as the charts cache lists it.
std::vector<int> outerLoop(const RVMesh3D& mesh, int chart = 0) {
    const RVArrayByBlocs<int>& loops = mesh.m_UVs.getChartsCache(true).m_boundaryLoops[chart];
    int a, b;
    // The blocks of all loops lie in one data array; a and b bound loop 0 as a half-open range.
    loops.getStartEndInd(a, b, 0);
    return std::vector<int>(loops.m_data.begin() + a, loops.m_data.begin() + b);
}

} // namespace

TEST(RVLSCMUnwrapTest, PlanarChartComesBackAsSimilarCopyWithFarPinsOnTheVAxis) {
    RVMesh3D mesh;
    RVChartFixtures::jitteredPlanarGrid(mesh, 5, 4, 0.25f);
    RVLSCMUnwrap lscm;
    // Without the symmetry attempt, the pins come from the boundary loop list, as the checks below
    // assume.
    quiet(lscm).setMesh(&mesh).setAutoPinningTryWithSymmetryFirst(false);
    lscm.unwrap();
    ASSERT_EQ(1, lscm.m_pinnedUVsByChart.size());
    const RVArray<int>& pins = lscm.m_pinnedUVsByChart[0];
    ASSERT_EQ(2, pins.size());
    // The loop list's first entry and the one half-way along it.
    const RVArray<int>& loopList = mesh.m_UVs.getChartsCache(true).m_boundaryLoops[0].m_data;
    EXPECT_EQ(loopList[0], pins[0]);
    EXPECT_EQ(loopList[loopList.size() / 2], pins[1]);
    // Exact comparison is right here: pinned UVs are not unknowns of the solve and keep the
    // positions given to them.
    EXPECT_EQ(0.f, mesh.m_UVs.coordsUV[pins[0]].x);
    EXPECT_EQ(0.f, mesh.m_UVs.coordsUV[pins[0]].y);
    EXPECT_EQ(0.f, mesh.m_UVs.coordsUV[pins[1]].x);
    EXPECT_EQ(1.f, mesh.m_UVs.coordsUV[pins[1]].y);
    expectSimilarCopy(mesh, 1e-4f);
}

TEST(RVLSCMUnwrapTest, SecondAxisValueZeroPutsTheSecondPinOnTheUAxis) {
    RVMesh3D mesh;
    RVChartFixtures::jitteredPlanarGrid(mesh, 3, 3, 0.2f);
    RVLSCMUnwrap lscm;
    // With 0 as the second value, the second pin goes to (1, 0) instead of (0, 1). The shape must
    // come out the same, only turned.
    quiet(lscm).setMesh(&mesh).setAutoPinningTryWithSymmetryFirst(false).setAutoPinningAxis3D(1, 0);
    lscm.unwrap();
    const RVArray<int>& pins = lscm.m_pinnedUVsByChart[0];
    ASSERT_EQ(2, pins.size());
    EXPECT_EQ(1.f, mesh.m_UVs.coordsUV[pins[1]].x);
    EXPECT_EQ(0.f, mesh.m_UVs.coordsUV[pins[1]].y);
    expectSimilarCopy(mesh, 1e-4f);
}

TEST(RVLSCMUnwrapTest, SymmetricStripTakesItsFarPinsOnThePlane) {
    RVMesh3D mesh;
    RVMeshFixtures::mirroredQuadStrip(mesh, 4, 0);
    RVMeshFixtures::uvsFromPositions(mesh);
    // Drops cached data so that the charts are worked out from the UVs just made.
    mesh.clearAllCaches();
    RVLSCMUnwrap lscm;
    // The symmetry attempt is left at its default here, unlike in the tests above that switch it
    // off.
    quiet(lscm).setMesh(&mesh);
    lscm.autoComputePinnedUVs(0);
    ASSERT_EQ(2, lscm.m_pinnedUVsByChart[0].size());
    // The middle column (vertices 4 and 5) is the only one on the plane x = 0.
    for (int p : lscm.m_pinnedUVsByChart[0])
        EXPECT_EQ(0.f, mesh.m_vertices[mesh.m_UVs.getUVsToVerticesCache(true)[p]].x);
}

TEST(RVLSCMUnwrapTest, FarPinFallbackNeverPinsOneUVTwice) {
    // A loop list whose half-way entry repeats its first UV, as a butterfly split can leave it.
    RVMesh3D mesh;
    RVMeshFixtures::pinchedGrid(mesh);
    mesh.clearAllCaches();
    // The loop is altered inside the cache itself, so that the pin choice reads the altered list.
    // Clearing or rebuilding the caches after this point would undo the setup.
    RVMesh3DUVsChartsCache& charts = const_cast<RVMesh3DUVsChartsCache&>(mesh.m_UVs.getChartsCache(true));
    RVArray<int>& loop = charts.m_boundaryLoops[0].m_data;
    const int m = loop.size();
    int first = -1, second = -1;
    // Finds the first UV that occurs twice in the loop, together with both of its places.
    for (int i = 0; i < m && second == -1; i++)
        for (int j = i + 1; j < m; j++)
            if (loop[i] == loop[j]) {
                first = i;
                second = j;
                break;
            }
    ASSERT_NE(-1, second) << "the pinched grid's loop passes twice through its pinch";
    // Rotate so the pinch comes first and move its second visit to position m / 2.
    RVArray<int> rotated;
    for (int k = 0; k < m; k++)
        rotated.push_back(loop[(first + k) % m]);
    // After the rotation the second visit lies at second - first. With m = 10 and visits at 2 and
    // 5, it moves to place 3 and is then exchanged with place 5, so both far pin candidates are
    // the same UV.
    const int at = second - first;
    std::swap(rotated[at], rotated[m / 2]);
    loop = rotated;
    ASSERT_EQ(loop[0], loop[m / 2]);

    RVLSCMUnwrap lscm;
    quiet(lscm).setMesh(&mesh).setAutoPinningTryWithSymmetryFirst(false);
    lscm.m_pinnedUVsByChart.resize(1);
    lscm.m_pinnedUVPositionsByChart.resize(1);
    lscm.autoComputePinnedUVs(0);
    const RVArray<int>& pins = lscm.m_pinnedUVsByChart[0];
    ASSERT_EQ(2, pins.size());
    EXPECT_NE(pins[0], pins[1]);
    EXPECT_EQ(loop[0], pins[0]);
    EXPECT_TRUE(lscm.buildEquationSystem(0));
    // Each free UV contributes two unknowns, one per coordinate, and the two distinct pins
    // contribute none.
    EXPECT_EQ(2 * (mesh.m_UVs.getChartsCache(true).m_chartUVs[0].size() - 2), lscm.m_systemMatrix.m_numColumns);
}

TEST(RVLSCMUnwrapTest, EquidistantPinsSitOnTheUnitCircleInLoopOrder) {
    // A 2 x 2 grid: 8 boundary UVs one unit apart, no singular UV. Four pins, step 2: the walk takes loop
    // entries 0, 1, 3 and 5, each with the cumulated length up to the next entry (1, 2, 4, 6 of 8).
    RVMesh3D mesh;
    RVChartFixtures::jitteredPlanarGrid(mesh, 2, 2, 0.f);
    RVLSCMUnwrap lscm;
    quiet(lscm).setMesh(&mesh).setAutoPinningMethod(RVLSCMUnwrap::AUTO_PINNING_N_ON_CIRCLE).setNumPin(4);
    lscm.unwrap();
    const std::vector<int> loop = outerLoop(mesh);
    ASSERT_EQ(8u, loop.size());
    const RVArray<int>& pins = lscm.m_pinnedUVsByChart[0];
    ASSERT_EQ(4, pins.size());
    const int entries[4] = {0, 1, 3, 5};
    // The fraction of the loop length is the fraction of a full turn, starting at the bottom of
    // the circle: 1/8 gives (0.707, -0.707), 2/8 gives (1, 0), 4/8 gives (0, 1) and 6/8 gives (-1,
    // 0).
    const double h[4] = {1.0 / 8, 2.0 / 8, 4.0 / 8, 6.0 / 8};
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(loop[size_t(entries[k])], pins[k]);
        const RVVector2f& p = mesh.m_UVs.coordsUV[pins[k]];
        EXPECT_NEAR(std::sin(2 * kPi * h[k]), p.x, 1e-6);
        EXPECT_NEAR(-std::cos(2 * kPi * h[k]), p.y, 1e-6);
    }
}

TEST(RVLSCMUnwrapTest, NPinCountBeyondTheLoopFindsOneLessThanTheLoop) {
    RVMesh3D mesh;
    RVChartFixtures::jitteredPlanarGrid(mesh, 2, 2, 0.f);
    // Both a count of zero and one above the loop's length end at 7 pins for the 8 boundary UVs.
    for (int asked : {0, 100}) {
        SCOPED_TRACE(asked);
        RVLSCMUnwrap lscm;
        quiet(lscm).setMesh(&mesh).setAutoPinningMethod(RVLSCMUnwrap::AUTO_PINNING_N_KEEP_UVS).setNumPin(asked);
        lscm.autoComputePinnedUVs(0);
        EXPECT_EQ(7, lscm.m_pinnedUVsByChart[0].size());
        // The limit applies to this chart only; the caller's setting must not be overwritten, as
        // another chart may have a longer loop.
        EXPECT_EQ(asked, lscm.m_numPins);
    }
}

TEST(RVLSCMUnwrapTest, KeepUVsModePinsAtTheUVsBeforeTheReset) {
    RVMesh3D mesh;
    RVChartFixtures::jitteredPlanarGrid(mesh, 3, 2, 0.f);
    // Copied first because unwrap() overwrites these coordinates, and the pins must be compared
    // with the old ones.
    const RVArray<RVVector2f> before = mesh.m_UVs.coordsUV;
    RVLSCMUnwrap lscm;
    quiet(lscm).setMesh(&mesh).setAutoPinningMethod(RVLSCMUnwrap::AUTO_PINNING_N_KEEP_UVS).setNumPin(4);
    lscm.unwrap();
    const RVArray<int>& pins = lscm.m_pinnedUVsByChart[0];
    ASSERT_EQ(4, pins.size());
    for (int p : pins) {
        EXPECT_EQ(before[p].x, mesh.m_UVs.coordsUV[p].x);
        EXPECT_EQ(before[p].y, mesh.m_UVs.coordsUV[p].y);
    }
    // The pins lie on the grid itself, so the whole chart comes back where it was.
    for (int u = 0; u < before.size(); u++) {
        EXPECT_NEAR(before[u].x, mesh.m_UVs.coordsUV[u].x, 1e-4);
        EXPECT_NEAR(before[u].y, mesh.m_UVs.coordsUV[u].y, 1e-4);
    }
}

TEST(RVLSCMUnwrapTest, SoftPinsReplaceHardPinsAndMovePinnedUVsOnlyALittle) {
    RVMesh3D mesh;
    RVChartFixtures::jitteredPlanarGrid(mesh, 3, 3, 0.f);
    RVLSCMUnwrap lscm;
    quiet(lscm).setMesh(&mesh).setAutoPinningMethod(RVLSCMUnwrap::AUTO_PINNING_N_KEEP_UVS).setNumPin(4);
    lscm.m_useSoftPins = true;
    const RVArray<RVVector2f> before = mesh.m_UVs.coordsUV;
    lscm.unwrap();
    // Soft pins are pulled towards their targets by weighted rows and stay unknowns, so the hard
    // list must be empty; a UV in it would be fixed.
    EXPECT_EQ(0, lscm.m_pinnedUVsByChart[0].size());
    const RVArray<int>& soft = lscm.m_softPinnedUVsByChart[0];
    ASSERT_EQ(4, soft.size());
    ASSERT_EQ(4, lscm.m_softPinWeightsByChart[0].size());
    // Comes to 0.1 for each pin on this chart of 16 UVs with four pins.
    EXPECT_FLOAT_EQ(0.05f * 0.5f * 16.f / 4.f, lscm.m_softPinWeightsByChart[0][0]);
    // The targets are the grid's own UVs, which a similarity reaches exactly: the soft rows pull the chart
    // onto them.
    for (int k = 0; k < soft.size(); k++) {
        const RVVector2f& target = lscm.m_softPinnedUVPositionsByChart[0][k];
        // The stored target is a plain copy and must match exactly, while the solved UV below only
        // has to come close to it.
        EXPECT_EQ(before[soft[k]].x, target.x);
        EXPECT_NEAR(target.x, mesh.m_UVs.coordsUV[soft[k]].x, 1e-3);
        EXPECT_NEAR(target.y, mesh.m_UVs.coordsUV[soft[k]].y, 1e-3);
    }
}

TEST(RVLSCMUnwrapTest, SoftCirclePinsStayNearTheirTargets) {
    RVMesh3D mesh;
    RVChartFixtures::jitteredPlanarGrid(mesh, 4, 4, 0.2f);
    RVLSCMUnwrap lscm;
    quiet(lscm).setMesh(&mesh).setAutoPinningMethod(RVLSCMUnwrap::AUTO_PINNING_N_ON_CIRCLE).setNumPin(6);
    lscm.m_useSoftPins = true;
    lscm.unwrap();
    const RVArray<int>& soft = lscm.m_softPinnedUVsByChart[0];
    ASSERT_EQ(6, soft.size());
    // The square chart cannot reach a hexagon of targets; the least-squares compromise stays close.
    for (int k = 0; k < soft.size(); k++) {
        const RVVector2f d = mesh.m_UVs.coordsUV[soft[k]] - lscm.m_softPinnedUVPositionsByChart[0][k];
        EXPECT_LT(d.length(), 0.35f);
    }
}

TEST(RVLSCMUnwrapTest, FreeNumberingOfEachChartMatchesAFreshMap) {
    // The UV -> free map is reset only where the last chart wrote it; it must equal a map built from scratch.
    RVMesh3D mesh;
    RVChartFixtures::manyCharts(mesh, 3, 2, 0.3f);
    RVLSCMUnwrap lscm;
    quiet(lscm).setMesh(&mesh);
    lscm.unwrap();
    const RVMesh3DUVsChartsCache& charts = mesh.m_UVs.getChartsCache(true);
    // Charts are built out of order after a full unwrap, so entries left over from chart 2 would
    // show up in the map for chart 0.
    for (int c : {2, 0, 1}) {
        SCOPED_TRACE(c);
        ASSERT_TRUE(lscm.buildEquationSystem(c));
        // Covers the UVs of the whole mesh. Pinned UVs and those of other charts stay at -1.
        std::vector<int> expected(size_t(mesh.m_UVs.coordsUV.size()), -1);
        int f = 0;
        // Free numbers follow the chart's UV order and skip the pins: if the second of three UVs
        // is pinned, the map reads 0, -1, 1.
        for (int u : charts.m_chartUVs[c])
            if (lscm.m_pinnedUVsByChart[c].find(u) == -1)
                expected[size_t(u)] = f++;
        EXPECT_EQ(expected, std::vector<int>(lscm.m_uvToFreeIndex.begin(), lscm.m_uvToFreeIndex.end()));
        EXPECT_EQ(f, lscm.m_freeUVs.size());
    }
}

TEST(RVLSCMUnwrapTest, SecondChartLeavesTheFirstChartAlone) {
    RVMesh3D mesh;
    RVMeshFixtures::twoChartsWithSeam(mesh);
    mesh.clearAllCaches();
    RVLSCMUnwrap lscm;
    quiet(lscm).setMesh(&mesh);
    lscm.unwrap();
    const RVArray<RVVector2f> after = mesh.m_UVs.coordsUV;
    // The solve works on the system built last, so building chart 1 has to come directly before
    // it.
    ASSERT_TRUE(lscm.buildEquationSystem(1));
    ASSERT_TRUE(lscm.buildAndSolveLeastSquareSystem());
    for (int u : mesh.m_UVs.getChartsCache(true).m_chartUVs[0]) {
        // Exact equality, because the UVs of chart 0 must not be written at all, not even with
        // nearly equal values.
        EXPECT_EQ(after[u].x, mesh.m_UVs.coordsUV[u].x);
        EXPECT_EQ(after[u].y, mesh.m_UVs.coordsUV[u].y);
    }
    expectSimilarCopy(mesh, 1e-4f);
}

TEST(RVLSCMUnwrapTest, AreaWeightsGiveMtWM) {
    RVMesh3D mesh;
    RVChartFixtures::bumpGrid(mesh, 2, 2, 0.7f);
    RVLSCMUnwrap lscm;
    quiet(lscm).setMesh(&mesh);
    lscm.m_useTriangleAreaWeights = true;
    lscm.unwrap();
    const RVSparseMatrix_ByRow<float>& M = lscm.m_systemMatrix;
    const RVArray<float>& w = lscm.m_rowWeights;
    ASSERT_EQ(M.m_numRows, w.size());
    // Doubled 3D area of the first triangle.
    const RVVector3f& p0 = mesh.m_vertices[mesh.m_triangles[0]];
    const float area2 =
        (mesh.m_vertices[mesh.m_triangles[1]] - p0).cross(mesh.m_vertices[mesh.m_triangles[2]] - p0).length();
    // Each triangle gives two equations, one for each coordinate, so rows 0 and 1 both carry the
    // weight of the first triangle.
    EXPECT_FLOAT_EQ(area2, w[0]);
    EXPECT_FLOAT_EQ(area2, w[1]);
    const int n = M.m_numColumns;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            // Sums weight times both column entries over the rows, which is entry (i, j) of the
            // weighted normal matrix. getValue() takes the column first and then the row.
            double expected = 0;
            for (int r = 0; r < M.m_numRows; r++)
                expected += double(w[r]) * M.getValue(i, r) * M.getValue(j, r);
            // The tolerance is absolute for entries near zero and grows with the size of larger
            // ones.
            EXPECT_NEAR(expected, lscm.m_normalMatrix.getValue(j, i), 1e-4 * (1 + std::fabs(expected)));
        }
}

TEST(RVLSCMUnwrapTest, MeshWithoutUVsGetsOneUVPerVertexAndClosedPiecesFailCleanly) {
    RVMesh3D mesh;
    RVMeshFixtures::sphere(mesh, 6, 4);
    RVLSCMUnwrap lscm;
    quiet(lscm).setMesh(&mesh);
    lscm.unwrap();
    // With no UVs to begin with, the triangle indices are reused as UV indices, which gives one UV
    // per vertex and no seams.
    EXPECT_EQ(mesh.m_triangles, mesh.m_UVs.indicesUV);
    EXPECT_EQ(mesh.getNumVertices(), mesh.m_UVs.coordsUV.size());
    // A closed sphere has no boundary to take pins from, so the list stays empty, and its UVs are
    // left at the origin.
    EXPECT_EQ(0, lscm.m_pinnedUVsByChart[0].size());
    for (const RVVector2f& uv : mesh.m_UVs.coordsUV) {
        EXPECT_EQ(0.f, uv.x);
        EXPECT_EQ(0.f, uv.y);
    }
}

TEST(RVLSCMUnwrapTest, BadInputsFailWithoutTouchingOtherCharts) {
    struct Case {
        const char* name;
        void (*spoil)(RVMesh3D&, RVLSCMUnwrap&);
    };
    const Case cases[] = {
        {"repeated user pin",
         [](RVMesh3D& mesh, RVLSCMUnwrap& lscm) {
             // One UV listed twice with two different positions cannot be satisfied, so chart 1
             // has to fail.
             const int u = mesh.m_UVs.getChartsCache(true).m_chartUVs[1][0];
             RVArray<RVArray<int>> pins(2);
             RVArray<RVArray<RVVector2f>> positions(2);
             // Chart 0 gets two different pins one unit apart, so it can still be solved next to
             // the failing chart.
             pins[0].push_back(mesh.m_UVs.getChartsCache(true).m_chartUVs[0][0]);
             pins[0].push_back(mesh.m_UVs.getChartsCache(true).m_chartUVs[0][3]);
             positions[0].push_back(RVVector2f(0, 0));
             positions[0].push_back(RVVector2f(1, 0));
             pins[1].push_back(u);
             pins[1].push_back(u);
             positions[1].push_back(RVVector2f(0, 0));
             positions[1].push_back(RVVector2f(1, 0));
             lscm.setAutoPinningMethod(RVLSCMUnwrap::AUTO_PINNING_USER_DEFINED)
                 .setUserDefinedPinnedUVs(pins, positions);
         }},
        {"non-finite vertex",
         [](RVMesh3D& mesh, RVLSCMUnwrap&) {
             // Vertex 5 belongs to the second quad only.
             mesh.m_vertices[5].x = NAN;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        RVMeshFixtures::twoChartsWithSeam(mesh);
        mesh.clearAllCaches();
        RVLSCMUnwrap lscm;
        quiet(lscm).setMesh(&mesh);
        // Runs after the mesh is set and before unwrap(), since a case may change the mesh, the
        // pins or both.
        c.spoil(mesh, lscm);
        lscm.unwrap();
        const RVMesh3DUVsChartsCache& charts = mesh.m_UVs.getChartsCache(true);
        for (int u : charts.m_chartUVs[1]) {
            // Pins are passed over because they may hold their given positions even though the
            // chart failed; only the free UVs must be at the origin.
            if (lscm.m_pinnedUVsByChart[1].find(u) != -1)
                continue;
            EXPECT_EQ(0.f, mesh.m_UVs.coordsUV[u].x);
            EXPECT_EQ(0.f, mesh.m_UVs.coordsUV[u].y);
        }
        // Greatest distance of chart 0 from the origin. Its pins are one unit apart with one at
        // the origin, so a solved chart reaches at least 1, and a collapsed one stays at 0.
        float extent = 0;
        for (int u : charts.m_chartUVs[0])
            extent = std::max(extent, mesh.m_UVs.coordsUV[u].length());
        EXPECT_GT(extent, 0.5f);
    }
}

TEST(RVLSCMUnwrapTest, RepairPassesOfTheSingularPinChoiceEnd) {
    // Four singular positions at cumulated lengths 0, 5, 9 and 9.5 of 10, three pins: the nearest choices
    // are 0, 1, 1, from which the two repair moves undo each other forever.
    RVArray<int> s = {0, 1, 1};
    const RVArray<int> singular = {0, 1, 2, 3};
    // One entry more than there are singular positions: the last is the length of the whole loop.
    const RVArray<float> D = {0.f, 5.f, 9.f, 9.5f, 10.f};
    RVLSCMUnwrap::spreadSingularPinChoices(s, 4, singular, D);
    EXPECT_EQ((RVArray<int>{0, 1, 2}), s);
    // Choices that a pass can spread keep the pass's result.
    RVArray<int> t = {0, 0, 3};
    // Only the repeated 0 has to move, to the free place 1; the choice 3 stays.
    RVLSCMUnwrap::spreadSingularPinChoices(t, 5, RVArray<int>{0, 1, 2, 3, 4}, RVArray<float>{0, 1, 2, 3, 4, 5});
    EXPECT_EQ((RVArray<int>{0, 1, 3}), t);
}

TEST(RVLSCMUnwrapTest, SingularBoundaryUVsBecomePinsFirst) {
    // The cut reaches the border at vertex 10, whose two UVs 10 and 25 are the singular ones; the cut's inner
    // end (vertex 12) counts only without the branch switch.
    RVMesh3D mesh;
    RVChartFixtures::slitGrid(mesh);
    struct Case {
        int asked;
        bool branchOnly;
        // UVs that must be among the pins. A single pin can take just one of the singular UVs, so
        // the first case names none.
        std::vector<int> mustHold;
    };
    const Case cases[] = {{1, true, {}}, {2, true, {10, 25}}, {4, true, {10, 25}}, {3, false, {10, 25, 12}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        RVLSCMUnwrap lscm;
        quiet(lscm).setMesh(&mesh).setAutoPinningMethod(RVLSCMUnwrap::AUTO_PINNING_N_ON_CIRCLE).setNumPin(c.asked);
        // Without this restriction the inner end of the cut counts as singular as well, which
        // makes three singular UVs for the three pins asked.
        lscm.m_pinBranchNodesOnly = c.branchOnly;
        lscm.autoComputePinnedUVs(0);
        const RVArray<int>& pins = lscm.m_pinnedUVsByChart[0];
        ASSERT_EQ(c.asked, pins.size());
        // The loop is read from its first singular UV on, which lands at the bottom of the circle.
        EXPECT_TRUE(pins[0] == 10 || pins[0] == 25 || (!c.branchOnly && pins[0] == 12));
        // This pin sits at length 0. In the loop without singular UVs tested above, the first pin
        // already sits one edge further on.
        EXPECT_NEAR(0.f, lscm.m_pinnedUVPositionsByChart[0][0].x, 1e-6);
        EXPECT_NEAR(-1.f, lscm.m_pinnedUVPositionsByChart[0][0].y, 1e-6);
        for (int u : c.mustHold)
            EXPECT_NE(-1, pins.find(u)) << "UV " << u;
    }
}

TEST(RVLSCMUnwrapTest, RepulsedPinsStayFiniteAndKeepTheCirclePinUVs) {
    RVMesh3D mesh;
    RVChartFixtures::jitteredPlanarGrid(mesh, 4, 3, 0.2f);
    for (int asked : {1, 2, 5}) {
        SCOPED_TRACE(asked);
        RVLSCMUnwrap circle, repulsed;
        quiet(circle).setMesh(&mesh).setAutoPinningMethod(RVLSCMUnwrap::AUTO_PINNING_N_ON_CIRCLE).setNumPin(asked);
        quiet(repulsed).setMesh(&mesh).setAutoPinningMethod(RVLSCMUnwrap::AUTO_PINNING_N_REPULSED).setNumPin(asked);
        // Both pin choices are made before unwrap() rewrites the UVs of the mesh they share.
        circle.autoComputePinnedUVs(0);
        repulsed.autoComputePinnedUVs(0);
        // Repulsion moves the target positions only; which UVs are pinned must stay the same as on
        // the circle.
        EXPECT_EQ(circle.m_pinnedUVsByChart[0], repulsed.m_pinnedUVsByChart[0]);
        for (const RVVector2f& p : repulsed.m_pinnedUVPositionsByChart[0]) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        }
        // A single pin has no other to push it away, so its position must equal the circle's
        // exactly.
        if (asked == 1) {
            EXPECT_EQ(circle.m_pinnedUVPositionsByChart[0][0].x, repulsed.m_pinnedUVPositionsByChart[0][0].x);
            EXPECT_EQ(circle.m_pinnedUVPositionsByChart[0][0].y, repulsed.m_pinnedUVPositionsByChart[0][0].y);
        }
        // One pin fixes the place but neither scale nor rotation, so for that count the result is
        // not unique and only finite values are asked for.
        repulsed.unwrap();
        for (const RVVector2f& uv : mesh.m_UVs.coordsUV)
            EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y));
    }
}

TEST(RVLSCMUnwrapTest, RepulsedSpringsOfFivePinsPullTheirRestLengthsTowardsTheCircle) {
    RVMesh3D mesh;
    RVChartFixtures::jitteredPlanarGrid(mesh, 4, 4, 0.f);
    RVLSCMUnwrap lscm;
    quiet(lscm).setMesh(&mesh).setAutoPinningMethod(RVLSCMUnwrap::AUTO_PINNING_N_REPULSED).setNumPin(5);
    lscm.autoComputePinnedUVs(0);
    EXPECT_EQ(0, lscm.m_repulsedChart);
    const int P = lscm.m_pinnedUVsByChart[0].size();
    ASSERT_EQ(5, P);
    // Every pair of cyclically consecutive pins is joined by one spring.
    for (int k = 0; k < P; k++) {
        // Adding P before taking the remainder keeps pin 0 from giving a negative index: (0 + 5 -
        // 1) % 5 = 4.
        const int prev = (k + P - 1) % P;
        int found = 0;
        for (int s = 0; s < lscm.m_springEdges.size(); s++) {
            // Each spring takes two entries, which are places in the pin list and not UV indices.
            // Either direction is accepted, and the count of exactly 1 catches missing and doubled
            // springs alike.
            const int a = lscm.m_springPins[2 * s], b = lscm.m_springPins[2 * s + 1];
            if ((a == k && b == prev) || (a == prev && b == k))
                found++;
        }
        EXPECT_EQ(1, found) << "pins " << k << " and " << prev;
    }
}

TEST(RVLSCMUnwrapTest, ARAPModesPinAtTheirOwnFlatteningAndFollowTheMesh) {
    for (int mode : {RVLSCMUnwrap::AUTO_PINNING_BARY_ARAP, RVLSCMUnwrap::AUTO_PINNING_LSCM_ARAP}) {
        SCOPED_TRACE(mode);
        // The two meshes differ in size and shape, so flattening data kept from the first would
        // spoil the result on the second.
        RVMesh3D dome, other;
        RVChartFixtures::bumpGrid(dome, 4, 4, 1.f);
        RVChartFixtures::bumpGrid(other, 5, 3, 0.5f);
        RVLSCMUnwrap lscm;
        quiet(lscm).setMesh(&dome).setAutoPinningMethod(mode).setNumPin(6);
        lscm.autoComputePinnedUVs(0);
        // The method the caller chose must still be set once the flattening behind the pins has
        // been computed.
        EXPECT_EQ(mode, lscm.m_autoPinningMethod);
        const RVArray<int>& pins = lscm.m_pinnedUVsByChart[0];
        ASSERT_EQ(6, pins.size());
        // The pins keep the UVs of the flattening just computed.
        for (int k = 0; k < pins.size(); k++) {
            EXPECT_EQ(dome.m_UVs.coordsUV[pins[k]].x, lscm.m_pinnedUVPositionsByChart[0][k].x);
            EXPECT_EQ(dome.m_UVs.coordsUV[pins[k]].y, lscm.m_pinnedUVPositionsByChart[0][k].y);
        }
        lscm.unwrap();
        for (int t = 0; t < dome.getNumTriangles(); t++) {
            const RVArray<RVVector2f>& uv = dome.m_UVs.coordsUV;
            const RVArray<int>& iu = dome.m_UVs.indicesUV;
            // A positive cross product means that the UV triangle is neither flipped nor flat.
            EXPECT_GT((uv[iu[3 * t + 1]] - uv[iu[3 * t]]).cross(uv[iu[3 * t + 2]] - uv[iu[3 * t]]), 0.f);
        }
        // The same object on another mesh gives what a fresh object gives there.
        RVMesh3D copy(other);
        RVLSCMUnwrap fresh;
        quiet(fresh).setMesh(&copy).setAutoPinningMethod(mode).setNumPin(6);
        fresh.unwrap();
        lscm.setMesh(&other);
        lscm.unwrap();
        ASSERT_EQ(copy.m_UVs.coordsUV.size(), other.m_UVs.coordsUV.size());
        for (int u = 0; u < other.m_UVs.coordsUV.size(); u++) {
            EXPECT_NEAR(copy.m_UVs.coordsUV[u].x, other.m_UVs.coordsUV[u].x, 1e-5);
            EXPECT_NEAR(copy.m_UVs.coordsUV[u].y, other.m_UVs.coordsUV[u].y, 1e-5);
        }
    }
}

TEST(RVLSCMUnwrapTest, SoftPinsOfEveryChartStayUntilSoftPinningIsOff) {
    RVMesh3D mesh;
    RVMeshFixtures::twoChartsWithSeam(mesh);
    mesh.clearAllCaches();
    RVLSCMUnwrap lscm;
    quiet(lscm).setMesh(&mesh).setAutoPinningMethod(RVLSCMUnwrap::AUTO_PINNING_N_KEEP_UVS).setNumPin(3);
    lscm.m_useSoftPins = true;
    lscm.unwrap();
    // Checks both charts after the whole run: handling chart 1 must not empty the soft pins stored
    // for chart 0.
    for (int c = 0; c < 2; c++) {
        EXPECT_EQ(3, lscm.m_softPinnedUVsByChart[c].size()) << "chart " << c;
        EXPECT_EQ(0, lscm.m_pinnedUVsByChart[c].size()) << "chart " << c;
    }
    // The same object is used again, so the soft lists of the first run must be emptied and the
    // pins become hard ones.
    lscm.m_useSoftPins = false;
    lscm.unwrap();
    for (int c = 0; c < 2; c++) {
        EXPECT_EQ(0, lscm.m_softPinnedUVsByChart[c].size()) << "chart " << c;
        EXPECT_EQ(3, lscm.m_pinnedUVsByChart[c].size()) << "chart " << c;
    }
}

TEST(RVLSCMUnwrapTest, UserPinsSurviveClearOutputsAndPlaceTheirCharts) {
    RVMesh3D mesh;
    RVMeshFixtures::twoChartsWithSeam(mesh);
    mesh.clearAllCaches();
    const RVMesh3DUVsChartsCache& charts = mesh.m_UVs.getChartsCache(true);
    RVArray<RVArray<int>> pins(2);
    RVArray<RVArray<RVVector2f>> positions(2);
    for (int c = 0; c < 2; c++) {
        pins[c] = {charts.m_chartUVs[c][0], charts.m_chartUVs[c][1]};
        // Chart 0 is pinned at (0, 0) and (0, 2), chart 1 at (3, 0) and (3, 2). The equal distance
        // of 2 lets one common scale hold for both in the final check.
        positions[c] = {RVVector2f(float(3 * c), 0), RVVector2f(float(3 * c), 2)};
    }
    RVLSCMUnwrap lscm;
    quiet(lscm).setMesh(&mesh).setAutoPinningMethod(RVLSCMUnwrap::AUTO_PINNING_USER_DEFINED);
    lscm.setUserDefinedPinnedUVs(pins, positions);
    // User pins count as input, so clearing the outputs between setting them and unwrapping must
    // not lose them.
    lscm.clearOutputs();
    lscm.unwrap();
    for (int c = 0; c < 2; c++)
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(positions[c][k].x, mesh.m_UVs.coordsUV[pins[c][k]].x);
            EXPECT_EQ(positions[c][k].y, mesh.m_UVs.coordsUV[pins[c][k]].y);
        }
    expectSimilarCopy(mesh, 1e-4f);
}
