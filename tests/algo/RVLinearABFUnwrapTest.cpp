/*
 * Runs the angle-based unwrapper on small generated meshes and compares the angles and UVs it
 * leaves behind with values worked out here from the 3D positions. An unwrap guesses an angle per
 * triangle corner, solves a linear system per chart for corrected angles and turns those into UVs;
 * the tests read the state kept after these stages. Where a test drives the stages by hand, a
 * chart's system has to be built before it is solved, and solved before its angles become UVs. The
 * helpers at the top supply the reference angles, the inner-UV test and the box check.
 */
#include "algo/RVLinearABFUnwrap.h"

#include "RVMesh3D.h"
#include "fixtures/RVChartFixtures.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVQuietSolvers.h"

#include <gtest/gtest.h>

#include <cmath>

using RVQuietSolvers::quiet;

namespace {

const double kPi = 3.14159265358979323846;

// A closed fan has as many edges as corners, while an open one has an edge more: six triangles all
// around a UV give 6 and 6, three triangles at a border give 3 corners and 4 edges. Counting in
// the UV topology makes a UV on a seam a border one, even if its vertex is inside the surface.
bool isInteriorUV(const RVMesh3D& mesh, int u) {
    const RVMesh3DTopoCache& topo = mesh.m_UVs.getTopoCache(true);
    return topo.m_vertexCorners.getNumIndices(u) == topo.m_vertexEdges.getNumIndices(u);
}

// The 3D angle at corner c, from the vertex positions.
double cornerAngle3D(const RVMesh3D& mesh, int c) {
    // Corners are stored three per triangle, so corner 7 is k = 1 of triangle 2 and its neighbours
    // are corners 8 and 6.
    const int t = c / 3, k = c % 3;
    const RVVector3f& p = mesh.m_vertices[mesh.m_triangles[c]];
    const RVVector3d a(mesh.m_vertices[mesh.m_triangles[3 * t + (k + 1) % 3]] - p);
    const RVVector3d b(mesh.m_vertices[mesh.m_triangles[3 * t + (k + 2) % 3]] - p);
    // Both edges need a length above zero, otherwise the division gives no usable cosine.
    return std::acos(a.dot(b) / (a.length() * b.length()));
}

// Checks that a chart sits in the unit box whose lower left corner is (x0, 0), touching its left
// and bottom sides. Callers pass the chart's index as x0, so chart 2 is expected between x = 2 and
// x = 3.
void expectUVsInBox(const RVMesh3D& mesh, int chart, float x0) {
    BBox2D box;
    for (int u : mesh.m_UVs.getChartsCache(true).m_chartUVs[chart])
        box.add(mesh.m_UVs.coordsUV[u]);
    EXPECT_NEAR(x0, box.min.x, 1e-5);
    EXPECT_NEAR(0.f, box.min.y, 1e-5);
    EXPECT_LE(box.max.x, x0 + 1.f + 1e-5f);
    EXPECT_LE(box.max.y, 1.f + 1e-5f);
    // Keeping its aspect, the chart fills its box along one side.
    EXPECT_NEAR(1.f, std::max(box.max.x - box.min.x, box.max.y - box.min.y), 1e-5);
}

} // namespace

// The angles of a flat chart already sum to pi in a triangle and 2 pi around an inner UV, so the
// solve has nothing to correct and must hand the 3D angles back.
TEST(RVLinearABFUnwrapTest, PlanarChartKeepsItsAnglesAndShape) {
    RVMesh3D mesh;
    RVChartFixtures::jitteredPlanarGrid(mesh, 4, 3, 0.25f);
    RVLinearABFUnwrap abf;
    quiet(abf);
    abf.setMesh(&mesh).unwrap();
    // The loop below indexes the angles by mesh corner, so a wrong size has to stop the test here.
    ASSERT_EQ(3 * mesh.getNumTriangles(), abf.m_solutionAngles.size());
    for (int c = 0; c < abf.m_solutionAngles.size(); c++)
        EXPECT_NEAR(cornerAngle3D(mesh, c), abf.m_solutionAngles[c], 1e-6) << "corner " << c;
    EXPECT_EQ(1, abf.m_numIterationsByChart[0]);
    expectUVsInBox(mesh, 0, 0.f);
    // A similar copy: every UV edge is the 3D edge times one factor.
    const RVArray<RVVector2f>& uv = mesh.m_UVs.coordsUV;
    // In a similar copy one pair of points fixes the factor for all of them. This relies on UVs 0
    // and 1 belonging to vertices 0 and 1.
    const double scale = (uv[1] - uv[0]).length() / (mesh.m_vertices[1] - mesh.m_vertices[0]).length();
    for (int c = 0; c < mesh.m_triangles.size(); c++) {
        // The next corner of the same triangle, wrapping at its end: c = 4 gives 5, and c = 5
        // gives 3.
        const int d = 3 * (c / 3) + (c + 1) % 3;
        const double l3 = (mesh.m_vertices[mesh.m_triangles[d]] - mesh.m_vertices[mesh.m_triangles[c]]).length();
        const double l2 = (uv[mesh.m_UVs.indicesUV[d]] - uv[mesh.m_UVs.indicesUV[c]]).length();
        EXPECT_NEAR(scale, l2 / l3, 1e-4 * scale) << "corner " << c;
    }
}

// On a curved dome the three kinds of constraint are checked separately. The triangle and vertex
// sums are linear and hold to solver precision, but the product condition around a UV enters the
// system only in linearised form.
TEST(RVLinearABFUnwrapTest, SolvedAnglesMakeAPlanarTriangulation) {
    RVMesh3D mesh;
    RVChartFixtures::bumpGrid(mesh, 5, 4, 1.2f);
    RVLinearABFUnwrap abf;
    quiet(abf);
    abf.setMesh(&mesh).unwrap();
    for (int t = 0; t < mesh.getNumTriangles(); t++)
        EXPECT_NEAR(kPi, abf.getSolutionAngleSumOnTriangle(t), 1e-9) << "triangle " << t;
    int interior = 0;
    for (int u = 0; u < mesh.m_UVs.coordsUV.size(); u++) {
        // Border UVs have no full turn to close, so the sums around them are free.
        if (!isInteriorUV(mesh, u))
            continue;
        interior++;
        EXPECT_NEAR(2 * kPi, abf.getSolutionAngleSumAroundUV(u), 1e-9) << "UV " << u;
        EXPECT_NEAR(0.0, abf.getSolutionAngleWheelLinearErrorAroundUV(u), 1e-9) << "UV " << u;
        // The linear error above is zero to 1e-9, yet the true product may still be off by what
        // the linearisation drops, hence the much wider tolerance.
        EXPECT_NEAR(1.0, abf.getSolutionAngleWheelProductAroundUV(u), 0.02) << "UV " << u;
    }
    // A 5 x 4 grid has 4 x 3 inner vertices. The count also proves that the checks in the loop
    // really ran.
    EXPECT_EQ(12, interior);
    EXPECT_FALSE(abf.hasSolutionAnglesOutOf0PI(0));
    // The solution is not the 3D angles: the dome is not developable.
    double change = 0;
    for (int c = 0; c < abf.m_solutionAngles.size(); c++)
        change = std::max(change, std::fabs(abf.m_solutionAngles[c] - cornerAngle3D(mesh, c)));
    // Without a visible change of at least one angle, the sums above could pass on a surface that
    // needed no correction.
    EXPECT_GT(change, 0.01);
}

TEST(RVLinearABFUnwrapTest, ChartsEndInTheirOwnUnitBoxesAsWithADispatchAfterEveryChart) {
    RVMesh3D mesh;
    RVChartFixtures::manyCharts(mesh, 3, 3, 0.8f);
    // Copied before the unwrap, so that both runs start from the same input.
    RVMesh3D literalMesh(mesh);
    RVLinearABFUnwrap abf;
    quiet(abf);
    abf.setMesh(&mesh).unwrap();
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        expectUVsInBox(mesh, i, float(i));
        EXPECT_EQ(1, abf.m_numIterationsByChart[i]);
    }
    // The steps of unwrap in their written order, the dispatch after every chart.
    RVLinearABFUnwrap literal;
    quiet(literal);
    literal.setMesh(&literalMesh);
    // The copy gets the same blank start for its UVs, so nothing from the fixture's layout can
    // enter the comparison.
    for (RVVector2f& uv : literalMesh.m_UVs.coordsUV)
        uv = RVVector2f(0, 0);
    const int n = 3;
    literal.m_lscm.setMesh(&literalMesh);
    literal.m_lscm.m_pinnedUVsByChart.resize(n);
    literal.m_lscm.m_pinnedUVPositionsByChart.resize(n);
    literal.m_numIterationsByChart.reinit(n, 0);
    literal.m_initialAngles.reinit(literalMesh.m_triangles.size(), 0.0);
    // The guesses of all charts are filled in before the copy below, so the reference angles cover
    // the whole mesh and not just the first chart.
    for (int i = 0; i < n; i++)
        literal.calcInitialGuess(i);
    literal.m_referenceAngles = literal.m_initialAngles;
    for (int i = 0; i < n; i++) {
        // A chart goes through all three steps before the next chart's system is built. The
        // asserts stop at the first failing step, because the later ones work on its result.
        ASSERT_TRUE(literal.buildConstraintSystem(i));
        ASSERT_TRUE(literal.solveLeastNormProblem(i));
        ASSERT_TRUE(literal.anglesToUVs(i));
    }
    // The coordinates are compared directly, without aligning the layouts first, so position,
    // rotation and scale must agree too.
    for (int u = 0; u < mesh.m_UVs.coordsUV.size(); u++) {
        EXPECT_NEAR(literalMesh.m_UVs.coordsUV[u].x, mesh.m_UVs.coordsUV[u].x, 1e-5) << "UV " << u;
        EXPECT_NEAR(literalMesh.m_UVs.coordsUV[u].y, mesh.m_UVs.coordsUV[u].y, 1e-5) << "UV " << u;
    }
    // Each chart keeps its own solution, not only the last one solved.
    for (int t = 0; t < mesh.getNumTriangles(); t++)
        EXPECT_NEAR(kPi, abf.getSolutionAngleSumOnTriangle(t), 1e-9) << "triangle " << t;
}

// If the 3D angles around an inner UV miss 2 pi by 1 radian or more, the guess scales them to
// close the turn; otherwise it keeps them and leaves the gap to the solve. With a sum of 5, the
// gap is about 1.28 and the factor 2 pi / 5, about 1.26.
TEST(RVLinearABFUnwrapTest, InitialGuessRescalesOnlyLargeAngleDeficits) {
    // The 2 x 2 dome's inner UV 4: its 3D angles miss 2 pi by more or less than the 1 radian tolerance.
    for (float height : {0.6f, 2.f}) {
        SCOPED_TRACE(height);
        RVMesh3D mesh;
        RVChartFixtures::bumpGrid(mesh, 2, 2, height);
        const RVMesh3DTopoCache& topo = mesh.m_UVs.getTopoCache(true);
        int a, b;
        // Fills the half-open range [a, b) of UV 4's corners in the flat data array; it is used
        // again after the unwrap.
        topo.m_vertexCorners.getStartEndInd(a, b, 4);
        double sum3D = 0;
        for (int i = a; i < b; i++)
            sum3D += cornerAngle3D(mesh, topo.m_vertexCorners.m_data[i]);
        const bool rescaled = 2 * kPi - sum3D >= 1.0;
        // Makes sure the two heights really fall on different sides of the tolerance, so that both
        // branches are exercised.
        ASSERT_EQ(height > 1.f, rescaled) << "deficit " << 2 * kPi - sum3D;
        RVLinearABFUnwrap abf;
        quiet(abf);
        abf.setMesh(&mesh).unwrap();
        for (int i = a; i < b; i++) {
            const int c = topo.m_vertexCorners.m_data[i];
            const double expected = cornerAngle3D(mesh, c) * (rescaled ? 2 * kPi / sum3D : 1.0);
            EXPECT_NEAR(expected, abf.m_initialAngles[c], 1e-6) << "corner " << c;
        }
        const int row = abf.getVertexConsistencyEquationIndex(4);
        // UV 4 is the sole inner UV of a 2 x 2 grid, so its equation comes first.
        ASSERT_EQ(0, row);
        double betaSum = 0;
        for (int i = a; i < b; i++)
            betaSum += abf.m_initialAngles[topo.m_vertexCorners.m_data[i]];
        // The right-hand side is what the corrections still have to add up to: zero after
        // rescaling, the remaining gap otherwise.
        EXPECT_NEAR(2 * kPi - betaSum, abf.m_constraintRhs[row], 1e-9);
    }
}

// Pins the row order of the system: vertex sums first, then triangle sums, then the linearised
// wheel rows. A getter answers -1 when there is no such row.
TEST(RVLinearABFUnwrapTest, RowGettersAndReiterations) {
    RVMesh3D mesh;
    RVChartFixtures::bumpGrid(mesh, 4, 3, 1.2f);
    RVLinearABFUnwrap abf;
    quiet(abf);
    // No mesh is set and no system built yet, so even indices that are valid later have no row.
    EXPECT_EQ(-1, abf.getVertexConsistencyEquationIndex(6));
    EXPECT_EQ(-1, abf.getTriangleConsistencyEquationIndex(0));
    EXPECT_EQ(-1, abf.getLinearWheelConsistencyEquationIndex(6));
    // Leaves room for more solves, so that stopping after one is the unwrapper's own decision.
    abf.m_maxNumIterations = 3;
    abf.setMesh(&mesh).unwrap();
    // All angles inside (0, pi) after one solve: no second one.
    EXPECT_EQ(1, abf.m_numIterationsByChart[0]);
    // Six inner UVs (6, 7, 8, 11, 12, 13), 24 triangles.
    EXPECT_EQ(-1, abf.getVertexConsistencyEquationIndex(0));
    EXPECT_EQ(-1, abf.getLinearWheelConsistencyEquationIndex(0));
    EXPECT_EQ(0, abf.getVertexConsistencyEquationIndex(6));
    // UVs 6, 7 and 8 take rows 0 to 2, so 11 is the fourth inner UV and gets row 3.
    EXPECT_EQ(3, abf.getVertexConsistencyEquationIndex(11));
    // The wheel rows repeat the vertex order after the 6 vertex and 24 triangle rows, which puts
    // UV 11 at row 33.
    EXPECT_EQ(6 + 24 + 3, abf.getLinearWheelConsistencyEquationIndex(11));
    EXPECT_EQ(6 + 23, abf.getTriangleConsistencyEquationIndex(23));
    EXPECT_EQ(-1, abf.getTriangleConsistencyEquationIndex(24));
    EXPECT_EQ(6 + 24 + 6, abf.m_constraintMatrix.m_numRows);

    // A forced re-linearisation about the solution brings the wheel products closer to 1.
    double before = 0, after = 0;
    const int inner[6] = {6, 7, 8, 11, 12, 13};
    // The logarithm is 0 for a product of 1 and counts p and 1 / p as equally far off.
    for (int u : inner)
        before += std::fabs(std::log(abf.getSolutionAngleWheelProductAroundUV(u)));
    ASSERT_TRUE(abf.reiterUnwrap_internal(0, true, true));
    EXPECT_EQ(2, abf.m_numIterationsByChart[0]);
    for (int u : inner)
        after += std::fabs(std::log(abf.getSolutionAngleWheelProductAroundUV(u)));
    // The first error must be large enough for halving it to mean something.
    EXPECT_GT(before, 1e-4);
    EXPECT_LT(after, 0.5 * before);
}

// Spoils the middle one of three charts and checks that its neighbours still come out right, and
// that its own UVs stay finite whether or not it can be laid out.
TEST(RVLinearABFUnwrapTest, DegenerateAndBrokenChartsStayFiniteAndAlone) {
    struct Case {
        const char* name;
        void (*spoil)(RVMesh3D&);
        // False when chart 1 is expected to be skipped, with its UVs at (0, 0) and no iteration
        // counted.
        bool chartLaidOut;
    };
    const Case cases[] = {
        // Angles 0, 0 and pi: clamped before 1 / angle, cot and log sin.
        {"flat triangle",
         [](RVMesh3D& mesh) {
             const int t = mesh.m_UVs.getChartsCache(true).m_chartTriangles.getFirstDataInBloc(1);
             const RVVector3f a = mesh.m_vertices[mesh.m_triangles[3 * t]];
             const RVVector3f b = mesh.m_vertices[mesh.m_triangles[3 * t + 1]];
             // Puts the third vertex on the line through a and b at twice their distance, so b
             // lies halfway: the angle there is pi and the other two are 0.
             mesh.m_vertices[mesh.m_triangles[3 * t + 2]] = a + 2.f * (b - a);
             mesh.clearAllCaches();
         },
         true},
        {"non-finite vertex",
         [](RVMesh3D& mesh) {
             const int t = mesh.m_UVs.getChartsCache(true).m_chartTriangles.getFirstDataInBloc(1);
             mesh.m_vertices[mesh.m_triangles[3 * t]].y = NAN;
             mesh.clearAllCaches();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        RVChartFixtures::manyCharts(mesh, 3, 2, 0.5f);
        c.spoil(mesh);
        RVLinearABFUnwrap abf;
        quiet(abf);
        abf.setMesh(&mesh).unwrap();
        const RVMesh3DUVsChartsCache& charts = mesh.m_UVs.getChartsCache(true);
        // Chart 2 must still start at x = 2 when chart 1 is skipped, since a box belongs to a
        // chart's index and not to the number of charts laid out.
        for (int i : {0, 2}) {
            expectUVsInBox(mesh, i, float(i));
            int first, last;
            charts.m_chartTriangles.getStartEndInd(first, last, i);
            for (int k = first; k < last; k++)
                EXPECT_NEAR(kPi, abf.getSolutionAngleSumOnTriangle(charts.m_chartTriangles.m_data[k]), 1e-9);
        }
        for (int u : charts.m_chartUVs[1]) {
            const RVVector2f& uv = mesh.m_UVs.coordsUV[u];
            EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y)) << "UV " << u;
            if (!c.chartLaidOut) {
                EXPECT_EQ(0.f, uv.x);
                EXPECT_EQ(0.f, uv.y);
            }
        }
        EXPECT_EQ(c.chartLaidOut ? 1 : 0, abf.m_numIterationsByChart[1]);
    }
}

// Lays the solved chart out again with the other layout routine, which replaces the UVs unwrap()
// wrote. As the chart is flat, its solved angles are the 3D ones, and the new UVs must show them.
TEST(RVLinearABFUnwrapTest, GreedyLayoutOfAPlanarChartFollowsItsAngles) {
    RVMesh3D mesh;
    RVChartFixtures::jitteredPlanarGrid(mesh, 3, 3, 0.2f);
    RVLinearABFUnwrap abf;
    quiet(abf);
    abf.setMesh(&mesh).unwrap();
    abf.anglesToUVs_ABF(0);
    // One bit per placed triangle: a lower count would mean that the layout did not reach the
    // whole chart.
    EXPECT_EQ(mesh.getNumTriangles(), abf.m_triangleLaidOut.getNumberOfBitSet());
    for (int c = 0; c < mesh.m_triangles.size(); c++) {
        const RVArray<RVVector2f>& uv = mesh.m_UVs.coordsUV;
        const int t = c / 3, k = c % 3;
        const RVVector2f& p = uv[mesh.m_UVs.indicesUV[c]];
        const double angle = (uv[mesh.m_UVs.indicesUV[3 * t + (k + 1) % 3]] - p)
                                 .angleD(uv[mesh.m_UVs.indicesUV[3 * t + (k + 2) % 3]] - p);
        EXPECT_NEAR(cornerAngle3D(mesh, c), angle, 1e-4) << "corner " << c;
    }
}

// A system stays in the object after it is built, so changing the mesh must not let it be solved
// against corners it was not built for.
TEST(RVLinearABFUnwrapTest, SystemOfAnotherMeshIsNotSolved) {
    RVMesh3D big, small;
    RVChartFixtures::jitteredPlanarGrid(big, 5, 5, 0.2f);
    RVChartFixtures::jitteredPlanarGrid(small, 2, 1, 0.f);
    RVLinearABFUnwrap abf;
    quiet(abf);
    abf.setMesh(&big).unwrap();
    ASSERT_TRUE(abf.buildConstraintSystem(0));
    // Its columns are the corners of the big mesh.
    abf.setMesh(&small);
    EXPECT_FALSE(abf.solveLeastNormProblem(0));
    // The unwrap builds a system for the small mesh, after which the same call that was refused
    // above succeeds.
    abf.unwrap();
    EXPECT_EQ(1, abf.m_numIterationsByChart[0]);
    EXPECT_TRUE(abf.solveLeastNormProblem(0));
}
