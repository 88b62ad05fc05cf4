/*
 * Checks the numeric and failure behaviour of the RVMatrixCode routines with GoogleTest. Inputs
 * are flat arrays in column-major order, filled through fromRows, by a setter such as
 * setTranslate, or by hand. A typical test runs a specialised routine and compares it with a
 * general path, often multMatrices, or with values worked out by hand. Output arrays are often
 * filled with marker numbers first, so that elements a routine must leave alone can be checked
 * afterwards. The tests share only constants and helpers, so they can run in any order.
 */
#include "RVMatrixCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

const double kPi = 3.141592653589793;

// Builds a column-major 4x4 from values written row by row, as a reader sees a matrix.
template <class T> void fromRows(T* m, std::initializer_list<double> rows) {
    // Counts in reading order, so i / 4 is the row and i % 4 the column. The caller must pass
    // exactly 16 values: fewer leave elements unset, and more end up writing past the array.
    int i = 0;
    for (double v : rows) {
        // Example: the fourth value, i = 3, is row 0, column 3 and lands in m[12], where the x
        // translation lives.
        m[4 * (i % 4) + i / 4] = T(v);
        ++i;
    }
}

// A tolerance of 0 demands equal values, though 0 and -0 still match. A NaN on either side fails
// at any tolerance.
template <class T> void expectNear16(const T* expected, const T* actual, double tol) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(double(expected[i]), double(actual[i]), tol) << "index " << i;
}

} // namespace

// The point (1, 1, 1) tells the two orders apart. With ts it is scaled to (2, 3, 4) and then moved
// to (3, 5, 7); with st it is moved to (2, 3, 4) and then scaled to (4, 9, 16).
TEST(RVMatrixCodeTest, ProductsApplyTheRightFactorFirst) {
    float t[16], s[16], ts[16], st[16];
    const float tv[3] = {1, 2, 3}, sv[3] = {2, 3, 4};
    RVMatrixCode::setTranslate(t, tv);
    RVMatrixCode::setScale(s, sv);
    RVMatrixCode::multMatrices(ts, t, s);
    RVMatrixCode::multMatrices(st, s, t);
    const float p[3] = {1, 1, 1};
    float a[3], b[3];
    RVMatrixCode::multMatrixVec3f(a, ts, p);
    RVMatrixCode::multMatrixVec3f(b, st, p);
    EXPECT_EQ(3.0f, a[0]);
    EXPECT_EQ(5.0f, a[1]);
    EXPECT_EQ(7.0f, a[2]);
    EXPECT_EQ(4.0f, b[0]);
    EXPECT_EQ(9.0f, b[1]);
    EXPECT_EQ(16.0f, b[2]);

    // Both factors have the bottom row 0 0 0 1, so the affine shortcut has to agree exactly with
    // the full product.
    float aff[16];
    RVMatrixCode::multAffineMatrices(aff, t, s);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ts[i], aff[i]) << i;
}

TEST(RVMatrixCodeTest, AffineProductIgnoresBottomRows) {
    double a[16], b[16], out[16], expected[16];
    // The bottom rows of 9s and 3s are deliberately not affine. If they were read, the results
    // would change: the top right entry would be 1 + 2 + 5 * 3 = 18 instead of 8.
    fromRows(a, {1, 2, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 9, 9, 9, 9});
    fromRows(b, {2, 0, 0, 1, 0, 2, 0, 1, 0, 0, 2, 1, 3, 3, 3, 3});
    RVMatrixCode::multAffineMatrices(out, a, b);
    // The result's bottom row is written as 0 0 0 1, whatever the inputs held there.
    fromRows(expected, {2, 4, 0, 1 + 2 + 5, 0, 2, 0, 1 + 6, 0, 0, 2, 1 + 7, 0, 0, 0, 1});
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expected[i], out[i]) << i;
}

// The translation takes (1, 1, 1) to (2, 3, 4) before the division. A w of 2 halves that to (1,
// 1.5, 2), and a w of 0 must give the zero vector rather than infinities.
TEST(RVMatrixCodeTest, PointTransformDividesByW) {
    struct Case {
        const char* name;
        float bottom[4];
        float expected[3];
    };
    const Case cases[] = {
        {"affine", {0, 0, 0, 1}, {2, 3, 4}},
        {"w of two", {0, 0, 0, 2}, {1, 1.5f, 2}},
        {"zero bottom row", {0, 0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float m[16];
        const float t[3] = {1, 2, 3};
        RVMatrixCode::setTranslate(m, t);
        // In column-major order the bottom row sits at indexes 3, 7, 11 and 15.
        m[3] = c.bottom[0];
        m[7] = c.bottom[1];
        m[11] = c.bottom[2];
        m[15] = c.bottom[3];
        const float v[3] = {1, 1, 1};
        float out[3], aff[3];
        RVMatrixCode::multMatrixVec3f(out, m, v);
        RVMatrixCode::multAffineMatrixVec3f(aff, m, v);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(c.expected[k], out[k]);
            // The affine version never divides, so it gives (2, 3, 4) whatever the bottom row is.
            EXPECT_EQ(float(k + 2), aff[k]);
        }
    }
}

// Left variants must equal the operation times m, right variants m times the operation. The inputs
// are small integers, so floating point is exact and the tolerance can be 0.
TEST(RVMatrixCodeTest, InPlaceCompositionsMatchProducts) {
    double m[16];
    fromRows(m, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 1});
    const double t[3] = {1, -2, 3}, s[3] = {2, 3, -1};
    double tm[16], sm[16], expected[16], work[16];

    RVMatrixCode::setTranslate(tm, t);
    RVMatrixCode::setScale(sm, s);

    std::memcpy(work, m, sizeof(m));
    RVMatrixCode::multLeftByTranslate(work, t);
    RVMatrixCode::multMatrices(expected, tm, m);
    expectNear16(expected, work, 0);

    // The in-place call changed work, so it is reloaded from m before each variant.
    std::memcpy(work, m, sizeof(m));
    RVMatrixCode::multRightByTranslate(work, t);
    RVMatrixCode::multMatrices(expected, m, tm);
    expectNear16(expected, work, 0);

    std::memcpy(work, m, sizeof(m));
    RVMatrixCode::multLeftByScale(work, s);
    RVMatrixCode::multMatrices(expected, sm, m);
    expectNear16(expected, work, 0);

    std::memcpy(work, m, sizeof(m));
    RVMatrixCode::multRightByScale(work, s);
    RVMatrixCode::multMatrices(expected, m, sm);
    expectNear16(expected, work, 0);
}

// With a single non-zero angle, eulerToMatrix gives a plain rotation about that axis. It serves as
// the reference for the left and right in-place rotations and for setRotate.
TEST(RVMatrixCodeTest, AxisRotationsMatchEulerMatrices) {
    struct Case {
        const char* name;
        int axis;
    };
    const Case cases[] = {{"x", 0}, {"y", 1}, {"z", 2}};
    double m[16];
    fromRows(m, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double angles[3] = {0, 0, 0};
        angles[c.axis] = 0.7;
        double r[16], expected[16], left[16], right[16];
        RVMatrixCode::eulerToMatrix(r, angles);
        std::memcpy(left, m, sizeof(m));
        std::memcpy(right, m, sizeof(m));
        if (c.axis == 0) {
            RVMatrixCode::multLeftByRotateX(left, 0.7);
            RVMatrixCode::multRightByRotateX(right, 0.7);
        } else if (c.axis == 1) {
            RVMatrixCode::multLeftByRotateY(left, 0.7);
            RVMatrixCode::multRightByRotateY(right, 0.7);
        } else {
            RVMatrixCode::multLeftByRotateZ(left, 0.7);
            RVMatrixCode::multRightByRotateZ(right, 0.7);
        }
        RVMatrixCode::multMatrices(expected, r, m);
        expectNear16(expected, left, 1e-12);
        RVMatrixCode::multMatrices(expected, m, r);
        expectNear16(expected, right, 1e-12);

        double axis[3] = {0, 0, 0};
        // The axis has length 3, so the match with r also shows that setRotate does not depend on
        // the axis length.
        axis[c.axis] = 3;
        double viaAxis[16];
        RVMatrixCode::setRotate(viaAxis, axis, 0.7);
        expectNear16(r, viaAxis, 1e-15);
    }
}

TEST(RVMatrixCodeTest, GeneralInverse) {
    float m[16], inv[16], prod[16], id[16];
    fromRows(m, {2, 0, 1, 3, 1, 3, 0, -1, 0, 1, 4, 2, 0, 0, 0, 1});
    ASSERT_TRUE(RVMatrixCode::inverseMatrix(inv, m));
    RVMatrixCode::multMatrices(prod, m, inv);
    RVMatrixCode::setIdentity(id);
    expectNear16(id, prod, 1e-6);

    // In place, through the same array.
    float same[16];
    // Input and output are the same array here, so the routine must not overwrite entries it still
    // has to read. The result must equal the separate-output one exactly.
    std::memcpy(same, m, sizeof(m));
    ASSERT_TRUE(RVMatrixCode::inverseMatrix(same, same));
    expectNear16(inv, same, 0);

    // Every diagonal entry 0: found through the row swaps.
    double perm[16], permInv[16];
    // The inverse of a permutation matrix is its transpose, which gives an exact reference.
    // Elimination without row swaps would divide by the zero in the first pivot.
    fromRows(perm, {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0});
    ASSERT_TRUE(RVMatrixCode::inverseMatrix(permInv, perm));
    double permT[16];
    RVMatrixCode::transpose(permT, perm);
    expectNear16(permT, permInv, 0);
}

TEST(RVMatrixCodeTest, SingularInverseLeavesOutputUntouched) {
    struct Case {
        const char* name;
        int zeroColumn;
    };
    const Case cases[] = {{"zero matrix", -1}, {"zero first column", 0}, {"zero last column", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double m[16];
        fromRows(m, {2, 0, 1, 3, 1, 3, 0, -1, 0, 1, 4, 2, 0, 0, 0, 1});
        // i / 4 is the column in this layout, so zeroColumn 3 clears indexes 12 to 15. The value
        // -1 clears the whole matrix.
        for (int i = 0; i < 16; ++i)
            if (c.zeroColumn < 0 || i / 4 == c.zeroColumn)
                m[i] = 0;
        double out[16];
        // Different markers in each slot reveal a partial write or a shuffle. Callers can
        // therefore keep their old output when the inverse returns false.
        for (int i = 0; i < 16; ++i)
            out[i] = 100 + i;
        EXPECT_FALSE(RVMatrixCode::inverseMatrix(out, m));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(100 + i, out[i]);
    }
}

TEST(RVMatrixCodeTest, RigidInverseKeepsBottomRow) {
    float r[16], inv[16];
    const float axis[3] = {1, 2, 3};
    RVMatrixCode::setRotate(r, axis, 0.9f);
    // Indexes 12 to 14 hold the translation, so r is a rotation followed by a move, the form this
    // inverse handles.
    r[12] = 4;
    r[13] = -5;
    r[14] = 6;
    for (int i = 0; i < 16; ++i)
        inv[i] = -7;
    EXPECT_TRUE(RVMatrixCode::inverseRotateAndTr(inv, r));
    EXPECT_EQ(-7, inv[3]);
    EXPECT_EQ(-7, inv[7]);
    EXPECT_EQ(-7, inv[11]);
    EXPECT_EQ(-7, inv[15]);
    // inverseRotateAndTr writes only the upper three rows. The bottom row has to be filled in
    // before inv can be used as a full 4x4 matrix.
    inv[3] = inv[7] = inv[11] = 0;
    inv[15] = 1;
    float prod[16], id[16];
    RVMatrixCode::multMatrices(prod, inv, r);
    RVMatrixCode::setIdentity(id);
    expectNear16(id, prod, 1e-6);
}

// The quaternion is stored with the cosine of the half angle first, then the axis times the sine.
// The axis has length 2, yet q[3] is sin(pi/4), so the axis gets normalised.
TEST(RVMatrixCodeTest, QuaternionMatrixRotatesAboutItsAxis) {
    float q[4], m[16];
    const float axis[3] = {0, 0, 2};
    RVMatrixCode::axisToQuaternionU(q, axis, float(kPi / 2));
    EXPECT_FLOAT_EQ(float(std::cos(kPi / 4)), q[0]);
    EXPECT_EQ(0.0f, q[1]);
    EXPECT_EQ(0.0f, q[2]);
    EXPECT_FLOAT_EQ(float(std::sin(kPi / 4)), q[3]);
    RVMatrixCode::quaternionToMatrix(m, q);
    // A quarter turn about z carries the x axis onto the y axis, which fixes the direction of
    // rotation as well as its size.
    const float v[3] = {1, 0, 0};
    float out[3];
    RVMatrixCode::multAffineMatrixVec3fAsDir(out, m, v);
    EXPECT_NEAR(0.0f, out[0], 1e-7);
    EXPECT_NEAR(1.0f, out[1], 1e-7);
    EXPECT_EQ(0.0f, out[2]);

    // A zero axis cannot be normalised. The result must be the identity quaternion 1, 0, 0, 0,
    // even though the angle is not 0.
    const float zero[3] = {0, 0, 0};
    RVMatrixCode::axisToQuaternionU(q, zero, 1.0f);
    EXPECT_EQ(1.0f, q[0]);
    EXPECT_EQ(0.0f, q[1]);
    EXPECT_EQ(0.0f, q[2]);
    EXPECT_EQ(0.0f, q[3]);
}

// A pure scale plus translation should separate exactly: the diagonal goes to s, the last column
// to t, and the rotation r, u and the projective part stay identity.
TEST(RVMatrixCodeTest, FactorDiagonalScale) {
    float m[16], r[16], s[3], u[16], t[3], proj[16], id[16];
    fromRows(m, {2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1});
    ASSERT_TRUE(RVMatrixCode::factor(r, s, u, t, proj, m));
    RVMatrixCode::setIdentity(id);
    EXPECT_EQ(1.0f, t[0]);
    EXPECT_EQ(2.0f, t[1]);
    EXPECT_EQ(3.0f, t[2]);
    EXPECT_EQ(2.0f, s[0]);
    EXPECT_EQ(3.0f, s[1]);
    EXPECT_EQ(4.0f, s[2]);
    expectNear16(id, r, 0);
    expectNear16(id, u, 0);
    expectNear16(id, proj, 0);
}

TEST(RVMatrixCodeTest, ScaleAndTranslateInverses) {
    float m[16], out[16];
    // Powers of two have exact reciprocals in floating point, so the comparison can use tolerance
    // 0.
    fromRows(m, {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1});
    ASSERT_TRUE(RVMatrixCode::inverseScale(out, m));
    const float expected[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 1};
    expectNear16(expected, out, 0);

    // One zero factor makes the scale impossible to invert. The two-argument form must leave out
    // at 3, and the in-place form must not have replaced m[0] with 0.5 before noticing.
    m[5] = 0;
    for (int i = 0; i < 16; ++i)
        out[i] = 3;
    EXPECT_FALSE(RVMatrixCode::inverseScale(out, m));
    EXPECT_FALSE(RVMatrixCode::inverseScale(m));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(3.0f, out[i]);
    EXPECT_EQ(2.0f, m[0]);

    double t[16], saved[16];
    // The entries -0.0 and 1e-300 test that negating twice restores the exact bits. Computing 0 -
    // x would lose the sign of -0.0, and memcmp sees that where == would not.
    fromRows(t, {1, 2, 3, 0.1, 4, 5, 6, -0.0, 7, 8, 9, 1e-300, 0, 0, 0, 1});
    std::memcpy(saved, t, sizeof(t));
    RVMatrixCode::inverseTranslate(t);
    EXPECT_EQ(-0.1, t[12]);
    RVMatrixCode::inverseTranslate(t);
    EXPECT_EQ(0, std::memcmp(saved, t, sizeof(t)));
}

TEST(RVMatrixCodeTest, SignBitsAndPartialTranspose) {
    float m[16], out[16];
    for (int i = 0; i < 16; ++i)
        m[i] = float(i) - 8.0f;
    // -0.0 compares equal to 0.0 and NaN equals nothing, so these two entries are checked through
    // signbit and isnan, and the equality loops start at 2.
    m[0] = -0.0f;
    m[1] = std::numeric_limits<float>::quiet_NaN();
    RVMatrixCode::neg(out, m);
    EXPECT_FALSE(std::signbit(out[0]));
    EXPECT_TRUE(std::signbit(out[1]));
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ(-m[i], out[i]);
    RVMatrixCode::abs(out, m);
    EXPECT_FALSE(std::signbit(out[0]));
    EXPECT_FALSE(std::signbit(out[1]));
    EXPECT_TRUE(std::isnan(out[1]));
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ(std::fabs(m[i]), out[i]);

    for (int i = 0; i < 16; ++i)
        out[i] = 99;
    RVMatrixCode::transposeAffine(out, m);
    // Entry m[4 * r + c] must move to out[4 * c + r]; for example m[6] goes to out[9].
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            if (!(r == 1 && c == 0) && !(r == 0 && c == 1)) { // the NaN and -0 entries
                EXPECT_EQ(m[4 * r + c], out[4 * c + r]);
            }
        }
    }
    // These are the bottom row and the translation column. transposeAffine handles only the 3x3
    // part, so a caller has to set them itself.
    for (int i : {3, 7, 11, 12, 13, 14, 15})
        EXPECT_EQ(99.0f, out[i]);
}

TEST(RVMatrixCodeTest, Determinant) {
    double id[16], d[16], swapped[16];
    RVMatrixCode::setIdentity(id);
    EXPECT_EQ(1.0, RVMatrixCode::det4(id));
    fromRows(d, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5});
    // The determinant of a diagonal matrix is the product of its diagonal: 2 * 3 * 4 * 5 = 120.
    EXPECT_EQ(120.0, RVMatrixCode::det4(d));
    float general[16];
    fromRows(general, {2, 0, 1, 3, 1, 3, 0, -1, 0, 1, 4, 2, 1, 0, 0, 1});
    const float det = RVMatrixCode::det4(general);
    float cols[16];
    std::memcpy(cols, general, sizeof(cols));
    // Exchanges columns 0 and 2. Swapping two columns flips the sign of a determinant, here from
    // -4 to 4.
    for (int r = 0; r < 4; ++r)
        std::swap(cols[r], cols[8 + r]);
    EXPECT_EQ(-det, RVMatrixCode::det4(cols));
    std::memcpy(swapped, d, sizeof(d));
    // With a determinant of 0 the sign comparison above would pass without proving anything.
    EXPECT_NE(0.0f, det);
}

// Compares rebuilt matrices rather than angles, because at gimbal lock many angle triples describe
// the same rotation. The angles themselves are compared only in the float case, which is far from
// lock.
TEST(RVMatrixCodeTest, EulerRoundTrip) {
    struct Case {
        const char* name;
        double angles[3];
    };
    const Case cases[] = {
        {"small angles", {0.3, 0.2, 0.1}},
        {"negative angles", {-1.0, 0.4, -2.5}},
        {"gimbal lock up", {0.3, kPi / 2, 0.1}},
        {"gimbal lock down", {0.3, -kPi / 2, 0.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double m[16], back[3], rebuilt[16];
        RVMatrixCode::eulerToMatrix(m, c.angles);
        EXPECT_EQ(0, RVMatrixCode::matrixToEuler(back, m));
        RVMatrixCode::eulerToMatrix(rebuilt, back);
        expectNear16(m, rebuilt, 1e-9);
        for (double a : back)
            EXPECT_FALSE(std::isnan(a));
    }

    float f[16], fa[3];
    const float angles[3] = {0.3f, 0.2f, 0.1f};
    RVMatrixCode::eulerToMatrix(f, angles);
    EXPECT_EQ(0, RVMatrixCode::matrixToEuler(fa, f));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(angles[k], fa[k], 1e-6);
    // Doubles the first column, so the matrix is no longer a rotation and matrixToEuler must
    // answer -1 instead of 0.
    for (int r = 0; r < 3; ++r)
        f[r] *= 2;
    EXPECT_EQ(-1, RVMatrixCode::matrixToEuler(fa, f));
}

TEST(RVMatrixCodeTest, EulerAtExactGimbalLock) {
    // Rz(z) Ry(pi/2) Rx(x) written with exact zeros: only x - z = 0.2 is defined.
    double m[16], angles[3], rebuilt[16];
    // The cosine of a rounded pi/2 is tiny but not 0, so the round trip test only comes near this
    // case. Here the entries that vanish at lock are true zeros.
    fromRows(m, {0, std::sin(0.2), std::cos(0.2), 0, 0, std::cos(0.2), -std::sin(0.2), 0, -1, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(0, RVMatrixCode::matrixToEuler(angles, m));
    RVMatrixCode::eulerToMatrix(rebuilt, angles);
    expectNear16(m, rebuilt, 1e-7);
}

// Every ordered comparison with NaN is false, so a check that only looks for errors above a limit
// would accept this matrix.
TEST(RVMatrixCodeTest, EulerOfNaNMatrixIsAFailure) {
    double m[16], angles[3];
    for (double& v : m)
        v = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(-1, RVMatrixCode::matrixToEuler(angles, m));
}

TEST(RVMatrixCodeTest, Projection) {
    const float n[3] = {0, 0, 1}, dir[3] = {1, 0, 1};
    float m[16];
    // The plane is n * x + d = 0 with d = -2, that is z = 2. From (1, 1, 5) along (1, 0, 1) it is
    // reached after -3 steps, at (-2, 1, 2).
    RVMatrixCode::setProjection(m, n, -2.0f, dir);
    const float p[3] = {1, 1, 5};
    float out[3];
    RVMatrixCode::multMatrixVec3f(out, m, p);
    EXPECT_EQ(-2.0f, out[0]);
    EXPECT_EQ(1.0f, out[1]);
    EXPECT_EQ(2.0f, out[2]);

    // This direction lies in the plane, so lines along it never cross the plane and no projection
    // exists. The matrix must keep its 7s.
    const float parallel[3] = {1, 1, 0};
    for (int i = 0; i < 16; ++i)
        m[i] = 7;
    RVMatrixCode::setProjection(m, n, -2.0f, parallel);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(7.0f, m[i]);
}

TEST(RVMatrixCodeTest, InverseOfAffineAndThreeByThree) {
    double m[16], inv[16], prod[16], id[16];
    fromRows(m, {2, 1, 0, 4, 0, 3, 1, -2, 1, 0, 2, 1, 0, 0, 0, 1});
    ASSERT_TRUE(RVMatrixCode::inverseAffine(inv, m));
    RVMatrixCode::multMatrices(prod, m, inv);
    RVMatrixCode::setIdentity(id);
    expectNear16(id, prod, 1e-15);
    double general[16];
    ASSERT_TRUE(RVMatrixCode::inverseMatrix(general, m));
    expectNear16(general, inv, 1e-15);

    // The diagonal is all zeros, so row exchanges or cofactors are needed. The other entries are
    // powers of two, which keeps the product with the inverse exact.
    double m3[9] = {0, 1, 0, 0, 0, 2, 4, 0, 0}, i3[9], p3[9];
    ASSERT_TRUE(RVMatrixCode::inverseMatrix3x3(i3, m3));
    RVMatrixCode::multMatrices3x3(p3, m3, i3);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(i % 4 == 0 ? 1.0 : 0.0, p3[i]) << i;
    // The second triple is twice the first, so the determinant is 0 and the output must stay at 5.
    const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
    double untouched[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_FALSE(RVMatrixCode::inverseMatrix3x3(untouched, singular));
    for (double v : untouched)
        EXPECT_EQ(5.0, v);
}

TEST(RVMatrixCodeTest, CopiesBetweenSizes) {
    double m3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    float m4[16];
    for (int i = 0; i < 16; ++i)
        m4[i] = 42;
    RVMatrixCode::copyMat3dToMat4f(m4, m3);
    // The 3x3 columns are spread to a stride of 4, and the added row and column come from the
    // identity. None of the 42s may survive.
    const float expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1};
    expectNear16(expected, m4, 0);
    double back[9];
    RVMatrixCode::copyMat4fToMat3d(back, m4);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m3[i], back[i]);
    double outer[9];
    const double a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    RVMatrixCode::multColRow3x3(outer, a, b);
    // Column 2, row 1 must be a[1] * b[2] = 12. A transposed result would hold a[2] * b[1] = 15
    // there.
    EXPECT_EQ(2.0 * 6.0, outer[3 * 2 + 1]);
}

TEST(RVMatrixCodeTest, FastInverseSquareRoot) {
    const unsigned char* table = RVMatrixCode::initInvSqrtTable();
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(table, RVMatrixCode::m_invSqrtTable);
    // A second call must return the same table, so initialising again is harmless to holders of
    // the pointer.
    EXPECT_EQ(table, RVMatrixCode::initInvSqrtTable());
    const unsigned char first[8] = {106, 103, 100, 98, 95, 92, 90, 87};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(first[i], table[i]) << i;
    for (int i = 60; i < 64; ++i)
        EXPECT_EQ(64 - i, table[i]) << i;
    EXPECT_EQ(255, table[64]);

    // With 0 as the second argument the result is coarse: 511/1024 is about 0.499 where 0.5 is
    // exact. The default argument must come within 3e-6.
    EXPECT_EQ(511.0f / 1024.0f, RVMatrixCode::invSqrt(4.0f, 0));
    EXPECT_EQ(511.0f / 512.0f, RVMatrixCode::invSqrt(1.0f, 0));
    EXPECT_NEAR(0.5f, RVMatrixCode::invSqrt(4.0f), 3e-6);
    EXPECT_NEAR(3.0f, RVMatrixCode::msqrt(9.0f, 3), 1e-5);
    // The true value for 0 is infinite, so this pins only that the result is finite, not which
    // number it is.
    EXPECT_TRUE(std::isfinite(RVMatrixCode::invSqrt(0.0f)));
}
