/*
 * Measures how a triangle is distorted between its 3D shape and its UV layout, and compares
 * Jacobians, metric tensors, singular values, gradients and areas with values worked out by hand.
 * Most tests build a mesh of one triangle and query triangle 0; the test between 2D triangles
 * passes its points directly. Double and float overloads are checked side by side, the float ones
 * with wider tolerances where rounding matters. Outputs are often preset to recognisable values,
 * to show whether a call wrote to them.
 */
#include "algo/RVUVAnalysisBasics.h"

#include "RVMesh3D.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One triangle with its UV layer: UV index k at corner k.
void oneTriangle(RVMesh3D& mesh, const RVVector3f (&p)[3], const RVVector2f (&uv)[3]) {
    mesh.clear();
    for (int k = 0; k < 3; ++k) {
        mesh.m_vertices.push_back(p[k]);
        mesh.m_triangles.push_back(k);
        mesh.m_UVs.coordsUV.push_back(uv[k]);
        mesh.m_UVs.indicesUV.push_back(k);
    }
}

// Unit legs along x and y from the origin, so the triangle's own frame is the x and y axes. With
// UV 0 as origin, the UVs of corners 1 and 2 can be read off directly as the columns of the
// Jacobian.
const RVVector3f kRight[3] = {RVVector3f(0, 0, 0), RVVector3f(1, 0, 0), RVVector3f(0, 1, 0)};

} // namespace

TEST(RVUVAnalysisBasicsTest, JacobianMetricAndSingularValuesOfKnownMaps) {
    struct Case {
        const char* name;
        RVVector2f uv[3];
        double J[4]; // storage order m00, m10, m01, m11
        // The larger singular value comes first. For the shear the metric tensor has trace 3 and
        // determinant 1, so its eigenvalues are (3 + sqrt 5) / 2 and (3 - sqrt 5) / 2, about 2.618
        // and 0.382; their roots are 1.618 and 0.618.
        double s1, s2;
    };
    const Case cases[] = {
        {"identity", {RVVector2f(0, 0), RVVector2f(1, 0), RVVector2f(0, 1)}, {1, 0, 0, 1}, 1, 1},
        {"stretch u by 2", {RVVector2f(0, 0), RVVector2f(2, 0), RVVector2f(0, 1)}, {2, 0, 0, 1}, 2, 1},
        {"all UVs equal", {RVVector2f(3, 3), RVVector2f(3, 3), RVVector2f(3, 3)}, {0, 0, 0, 0}, 0, 0},
        {"shear", {RVVector2f(0, 0), RVVector2f(1, 0), RVVector2f(1, 1)}, {1, 0, 1, 1}, 1.6180339887, 0.6180339887},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        oneTriangle(mesh, kRight, c.uv);
        RVMatrix2d J;
        RVVector3d ax, ay;
        RVUVAnalysisBasics::calcJacobian(J, mesh, 0, ax, ay);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.J[i], J[i], 1e-12) << i;
        EXPECT_EQ(RVVector3d(1, 0, 0), ax);
        EXPECT_EQ(RVVector3d(0, 1, 0), ay);

        RVMatrix2d G;
        RVUVAnalysisBasics::calcMetricTensor(G, mesh, 0);
        double s1, s2;
        RVUVAnalysisBasics::calcSingularValuesFromMetricTensor(s1, s2, G);
        EXPECT_NEAR(c.s1, s1, 1e-7);
        EXPECT_NEAR(c.s2, s2, 1e-7);

        RVMatrix2f Gf;
        RVUVAnalysisBasics::calcMetricTensor(Gf, mesh, 0);
        float f1, f2;
        RVUVAnalysisBasics::calcSingularValuesFromMetricTensor(f1, f2, Gf);
        EXPECT_NEAR(c.s1, f1, 1e-5);
        // The smaller value gets the widest tolerance because a square root magnifies errors near
        // zero: an error of 1e-6 under the root can become 1e-3 after it.
        EXPECT_NEAR(c.s2, f2, 2e-3);
    }
}

TEST(RVUVAnalysisBasicsTest, TiltedTriangleHasFrameInItsPlaneAndIsometricSingularValues) {
    // A right triangle with legs 2 and 1 in the plane x = z, laid out isometrically in UV.
    const double r = std::sqrt(0.5);
    // The first leg is (2r, 0, 2r) with r = sqrt(0.5), whose length is 2; the second is (0, 1, 0).
    // The UV legs have the same lengths and the same right angle, so the Jacobian has to be the
    // identity although the triangle is tilted.
    const RVVector3f p[3] = {RVVector3f(1, 1, 1), RVVector3f(float(1 + 2 * r), 1, float(1 + 2 * r)),
                             RVVector3f(1, 2, 1)};
    const RVVector2f uv[3] = {RVVector2f(0, 0), RVVector2f(2, 0), RVVector2f(0, 1)};
    RVMesh3D mesh;
    oneTriangle(mesh, p, uv);
    RVMatrix2d J;
    RVVector3d ax, ay;
    RVUVAnalysisBasics::calcJacobian(J, mesh, 0, ax, ay);
    // The frame's x axis follows the first edge, scaled to unit length: (r, 0, r). The y axis lies
    // in the triangle's plane at a right angle to it.
    EXPECT_NEAR(r, ax.x, 1e-7);
    EXPECT_NEAR(0., ax.y, 1e-7);
    EXPECT_NEAR(r, ax.z, 1e-7);
    EXPECT_NEAR(0., ay.x, 1e-7);
    EXPECT_NEAR(1., ay.y, 1e-7);
    EXPECT_NEAR(1., J(0, 0), 1e-6);
    EXPECT_NEAR(1., J(1, 1), 1e-6);
    EXPECT_NEAR(0., J(0, 1), 1e-6);
    EXPECT_NEAR(0., J(1, 0), 1e-6);

    RVVector3f gu, gv;
    // Gradients are vectors in 3D space. As u grows by 1 per unit of length along the first leg,
    // its gradient is that leg's unit direction (r, 0, r); in the same way v gives (0, 1, 0).
    RVUVAnalysisBasics::calcGradients(gu, gv, mesh, 0);
    EXPECT_NEAR(r, gu.x, 1e-6);
    EXPECT_NEAR(r, gu.z, 1e-6);
    EXPECT_NEAR(0., gu.y, 1e-6);
    EXPECT_NEAR(1., gv.y, 1e-6);

    // The inverse map: d(x, y)/d(u, v) is the identity too.
    RVMatrix2d Jp;
    RVUVAnalysisBasics::calcJacobianPrim(Jp, mesh, 0, ax, ay);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(RVMatrix2d::m_identity[i], Jp[i], 1e-6) << i;

    RVMatrix2f Jf;
    RVVector3f axf, ayf;
    RVUVAnalysisBasics::calcJacobian(Jf, mesh, 0, axf, ayf);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(RVMatrix2d::m_identity[i], Jf[i], 1e-5) << i;
}

TEST(RVUVAnalysisBasicsTest, FloatInverseJacobianLeavesItsOutputs) {
    const RVVector2f uv[3] = {RVVector2f(0, 0), RVVector2f(2, 0), RVVector2f(0, 1)};
    RVMesh3D mesh;
    oneTriangle(mesh, kRight, uv);
    // All outputs start with distinct values, so a write to any single component would show.
    RVMatrix2f J(5, 6, 7, 8);
    RVVector3f ax(1, 2, 3), ay(4, 5, 6);
    RVUVAnalysisBasics::calcJacobianPrim(J, mesh, 0, ax, ay);
    EXPECT_EQ(RVMatrix2f(5, 6, 7, 8), J);
    EXPECT_EQ(RVVector3f(1, 2, 3), ax);
    EXPECT_EQ(RVVector3f(4, 5, 6), ay);
}

TEST(RVUVAnalysisBasicsTest, DegenerateTriangleGivesZeroJacobianAndArea) {
    // The three corners coincide while the UVs span a proper triangle, so the 3D edges have no
    // length to divide by.
    const RVVector3f p[3] = {RVVector3f(1, 2, 3), RVVector3f(1, 2, 3), RVVector3f(1, 2, 3)};
    const RVVector2f uv[3] = {RVVector2f(0, 0), RVVector2f(1, 0), RVVector2f(0, 1)};
    RVMesh3D mesh;
    oneTriangle(mesh, p, uv);
    RVMatrix2d J;
    RVVector3d ax, ay;
    RVUVAnalysisBasics::calcJacobian(J, mesh, 0, ax, ay);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(0., J[i]) << i;
    }
    // Starts at -1, so the 0 expected below must have been written by the call.
    double a2 = -1.;
    RVUVAnalysisBasics::calcTriangleTwiceArea3D(a2, mesh, 0);
    EXPECT_EQ(0., a2);
    // For the float overload the test asks only for finite entries, not for exact zeros as with
    // double.
    RVMatrix2f Jf;
    RVVector3f axf, ayf;
    RVUVAnalysisBasics::calcJacobian(Jf, mesh, 0, axf, ayf);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(Jf[i])) << i;
}

TEST(RVUVAnalysisBasicsTest, TriangleJacobianBetween2DTriangles) {
    const RVVector2f a(0, 0), b(1, 0), c(0, 1);
    RVMatrix2d J;
    ASSERT_TRUE(
        RVUVAnalysisBasics::calcTriangleJacobian(J, a, b, c, RVVector2f(1, 1), RVVector2f(3, 1), RVVector2f(1, 4)));
    // The target's edges from its first corner are (2, 0) and (0, 3), and they become the columns.
    // The shift to (1, 1) drops out, as only edge differences count.
    EXPECT_EQ(RVMatrix2d(2, 0, 0, 3), J);

    // Clockwise source mapped onto itself: the negated identity.
    RVMatrix2d Jcw;
    ASSERT_TRUE(RVUVAnalysisBasics::calcTriangleJacobian(Jcw, a, c, b, a, c, b));
    EXPECT_EQ(RVMatrix2d(-1, 0, 0, -1), Jcw);
    RVMatrix2f Jf;
    ASSERT_TRUE(RVUVAnalysisBasics::calcTriangleJacobian(Jf, a, c, b, a, c, b));
    EXPECT_EQ(RVMatrix2f(-1, 0, 0, -1), Jf);

    // Collinear source: false and J untouched.
    RVMatrix2d Jc(7, 7, 7, 7);
    RVMatrix2f Jcf(7, 7, 7, 7);
    // Source points (0, 0), (1, 0) and (2, 0) lie on one line and span no area, so there is no map
    // to solve for. A caller has to test the result before using J.
    EXPECT_FALSE(RVUVAnalysisBasics::calcTriangleJacobian(Jc, a, b, RVVector2f(2, 0), a, b, c));
    EXPECT_FALSE(RVUVAnalysisBasics::calcTriangleJacobian(Jcf, a, b, RVVector2f(2, 0), a, b, c));
    EXPECT_EQ(RVMatrix2d(7, 7, 7, 7), Jc);
    EXPECT_EQ(RVMatrix2f(7, 7, 7, 7), Jcf);
}

TEST(RVUVAnalysisBasicsTest, AreasIn3DAndUVAreUnsigned) {
    const RVVector3f p[3] = {RVVector3f(0, 0, 0), RVVector3f(3, 0, 0), RVVector3f(0, 0, 2)};
    // Legs of 3 and 2 give twice the area as 6 in 3D, and 0.5 by 0.25 gives 0.125 in UV. These
    // values are exact in binary, which allows comparison without a tolerance. The UV corners run
    // clockwise, so a positive result shows that the sign is dropped.
    const RVVector2f uv[3] = {RVVector2f(0, 0), RVVector2f(0, 0.5f), RVVector2f(0.25f, 0)};
    RVMesh3D mesh;
    oneTriangle(mesh, p, uv);
    double d3 = 0., duv = 0.;
    float f3 = 0.f, fuv = 0.f;
    RVUVAnalysisBasics::calcTriangleTwiceArea3D(d3, mesh, 0);
    RVUVAnalysisBasics::calcTriangleTwiceArea3D(f3, mesh, 0);
    RVUVAnalysisBasics::calcTriangleTwiceAreaUV(duv, mesh, 0);
    RVUVAnalysisBasics::calcTriangleTwiceAreaUV(fuv, mesh, 0);
    EXPECT_EQ(6., d3);
    EXPECT_EQ(6.f, f3);
    EXPECT_EQ(6.f, RVUVAnalysisBasics::calcTriangleTwiceArea3D(mesh, 0));
    EXPECT_EQ(3.f, RVUVAnalysisBasics::calcTriangleArea3D(mesh, 0));
    EXPECT_EQ(0.125, duv);
    EXPECT_EQ(0.125f, fuv);
    EXPECT_EQ(0.125f, RVUVAnalysisBasics::calcTriangleTwiceAreaUV(mesh, 0));
    EXPECT_EQ(0.0625f, RVUVAnalysisBasics::calcTriangleAreaUV(mesh, 0));

    // Exchanging two corners' UVs flips the orientation, not the area.
    std::swap(mesh.m_UVs.coordsUV[1], mesh.m_UVs.coordsUV[2]);
    double swapped = 0.;
    RVUVAnalysisBasics::calcTriangleTwiceAreaUV(swapped, mesh, 0);
    EXPECT_EQ(duv, swapped);
    // The signed form tells the two apart: (0, 0), (0.25, 0), (0, 0.5) run counter-clockwise.
    EXPECT_EQ(0.125, RVUVAnalysisBasics::calcTriangleSignedTwiceAreaUV(mesh, 0));
    // Swapping back restores the clockwise order, and the signed value changes from 0.125 to
    // -0.125.
    std::swap(mesh.m_UVs.coordsUV[1], mesh.m_UVs.coordsUV[2]);
    EXPECT_EQ(-0.125, RVUVAnalysisBasics::calcTriangleSignedTwiceAreaUV(mesh, 0));
}
