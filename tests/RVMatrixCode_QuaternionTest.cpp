/*
 * Checks RVMatrixCode's quaternion routines: products, inverses, conversions to and from axes,
 * matrices and Euler angles, and blending. Quaternions are stored with the scalar part first, so
 * {1, 0, 0, 0} is the identity. Most conversions are tested by going there and back or by reaching
 * the same rotation along two paths. Since q and -q describe the same rotation, tests either
 * settle the sign first or compare matrices. Many cases sit where rounding pushes an arccosine or
 * square root out of its range, or where an angle of zero leaves no axis.
 */
#include "RVMatrixCode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double kPi = 3.141592653589793;

double length4(const double* q) {
    return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
}

} // namespace

TEST(RVMatrixCodeQuaternionTest, HamiltonProduct) {
    const float i[4] = {0, 1, 0, 0}, id[4] = {1, 0, 0, 0}, q[4] = {0.5f, -0.5f, 0.5f, 0.5f};
    float out[4];
    RVMatrixCode::multQuaternions(out, i, i);
    EXPECT_EQ(-1.0f, out[0]);
    EXPECT_EQ(0.0f, out[1]);
    EXPECT_EQ(0.0f, out[2]);
    EXPECT_EQ(0.0f, out[3]);
    RVMatrixCode::multQuaternions(out, id, q);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(q[k], out[k]);

    // i ⊗ j = k.
    const double a[4] = {0, 1, 0, 0}, b[4] = {0, 0, 1, 0};
    double ab[4];
    RVMatrixCode::multQuaternions(ab, a, b);
    EXPECT_EQ(1.0, ab[3]);
    // Output and both operands are the same array, so the division must read its inputs before
    // overwriting them. Components of one half keep the arithmetic exact: the four products of
    // 0.25 add up to 1, and the vector part cancels to 0.
    double self[4] = {0.5, -0.5, 0.5, 0.5};
    RVMatrixCode::divQuaternionsU(self, self, self);
    EXPECT_EQ(1.0, self[0]);
    EXPECT_EQ(0.0, self[1]);
}

TEST(RVMatrixCodeQuaternionTest, ProductComposesRotations) {
    // Two different axes, because turns about the same axis commute and would hide swapped
    // operands.
    const double ax[3] = {1, 0, 0}, az[3] = {0, 0, 1};
    double qa[4], qb[4], qab[4], ma[16], mb[16], mab[16], mq[16];
    RVMatrixCode::axisToQuaternionU(qa, ax, 0.4);
    RVMatrixCode::axisToQuaternionU(qb, az, 1.1);
    RVMatrixCode::multQuaternions(qab, qa, qb);
    RVMatrixCode::quaternionToMatrix(ma, qa);
    RVMatrixCode::quaternionToMatrix(mb, qb);
    RVMatrixCode::multMatrices(mab, ma, mb);
    RVMatrixCode::quaternionToMatrix(mq, qab);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(mab[k], mq[k], 1e-15) << k;

    // This vector is about 5.4 long, so rounding errors grow with it and the tolerance is ten
    // times wider than for the matrices.
    const double v[3] = {0.3, -2, 5};
    double viaQuat[3], viaMat[3];
    RVMatrixCode::applyQuatOn(viaQuat, qab, v);
    RVMatrixCode::multAffineMatrixVec3dAsDir(viaMat, mab, v);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(viaMat[k], viaQuat[k], 1e-14);
}

TEST(RVMatrixCodeQuaternionTest, Inverses) {
    // Deliberately not of unit length: the squared length is 1 + 4 + 4 + 16 = 25, so the inverse
    // is the conjugate divided by 25 and cannot be confused with the conjugate itself.
    const float q[4] = {1, 2, -2, 4};
    float c[4], inv[4], zero[4];
    RVMatrixCode::conjugateQuaternion(c, q);
    EXPECT_EQ(-2.0f, c[1]);
    EXPECT_EQ(2.0f, c[2]);
    RVMatrixCode::inverseQuaternion(inv, q);
    EXPECT_FLOAT_EQ(1.0f / 25, inv[0]);
    EXPECT_FLOAT_EQ(-4.0f / 25, inv[3]);
    const float z[4] = {0, 0, 0, 0};
    // A zero quaternion has no inverse; the answer must be zeros, not the infinities or NaNs of a
    // division by its length.
    RVMatrixCode::inverseQuaternion(zero, z);
    for (float v : zero)
        EXPECT_EQ(0.0f, v);
    float dot;
    RVMatrixCode::dotQuaternions(&dot, q, q);
    EXPECT_EQ(25.0f, dot);
}

TEST(RVMatrixCodeQuaternionTest, ToAxis) {
    struct Case {
        const char* name;
        double q[4];
        // Twice the arccosine of the scalar part, so cos(pi / 4) stands for a quarter turn. The
        // identity has no axis and must answer a zero vector.
        double angle;
        double axis[3];
    };
    const Case cases[] = {
        {"identity", {1, 0, 0, 0}, 0, {0, 0, 0}},
        {"quarter turn about z", {std::cos(kPi / 4), 0, 0, std::sin(kPi / 4)}, kPi / 2, {0, 0, 1}},
        // w rounded above 1: clamped instead of answering a NaN angle.
        {"w just above one", {1 + 1e-15, 0.001, 0, 0}, 0, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double axis[3], angle;
        RVMatrixCode::quaternionToAxis(axis, &angle, c.q);
        EXPECT_NEAR(c.angle, angle, 1e-15);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c.axis[k], axis[k], 1e-15);
    }
    // The nearest float to 1.0000001 is about 1.00000012, so the scalar part really does exceed 1
    // in single precision too.
    const float qf[4] = {1.0000001f, 0.001f, 0, 0};
    float axis[3], angle;
    RVMatrixCode::quaternionToAxis(axis, &angle, qf);
    EXPECT_EQ(0.0f, angle);
    EXPECT_EQ(1.0f, axis[0]);
}

TEST(RVMatrixCodeQuaternionTest, FromRotationMatrix) {
    struct Case {
        const char* name;
        double axis[3];
        double angle;
    };
    const Case cases[] = {
        {"identity", {1, 0, 0}, 0},
        {"quarter turn", {1, 2, 3}, kPi / 2},
        {"half turn about x", {1, 0, 0}, kPi},
        {"half turn about y", {0, 1, 0}, kPi},
        {"half turn about z", {0, 0, 1}, kPi},
        {"half turn about a diagonal", {1, 1, 1}, kPi},
        {"just short of a half turn", {0.2, -0.3, 1}, kPi - 1e-9},
        {"half turn about a tilted x", {1, 1e-9, 2e-9}, kPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double q[4], m[16], back[4];
        // Axes such as {1, 2, 3} are not of unit length, so this conversion has to normalise them
        // for the comparison below to hold.
        RVMatrixCode::axisToQuaternionU(q, c.axis, c.angle);
        // Picks, out of q and -q, the one with a non-negative scalar part, which is the one the
        // matrix conversion is expected to return.
        if (q[0] < 0)
            for (double& v : q)
                v = -v;
        RVMatrixCode::quaternionToMatrix(m, q);
        EXPECT_EQ(0, RVMatrixCode::RotMatrixToQuaternion(back, m));
        // For the angle kPi - 1e-9 the scalar part is about 5e-10. One plus the trace is four
        // times its square, 1e-18, which is lost beside 1 in double precision. Meeting 1e-12
        // therefore means taking the scalar part from the off-diagonal entries. The tilted axis
        // asks the same of its tiny y and z.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(q[k], back[k], 1e-12) << k;
        EXPECT_NEAR(1.0, length4(back), 1e-15);
    }

    // The exact half turn about y, through the y pivot.
    const float halfY[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    float q[4];
    // The diagonal -1, 1, -1 has trace -1, so the scalar part is 0, and y squared is (1 + 1 + 1 +
    // 1) / 4 = 1. All of it is exact in float.
    RVMatrixCode::RotMatrixToQuaternion(q, halfY);
    EXPECT_EQ(0.0f, q[0]);
    EXPECT_EQ(0.0f, q[1]);
    EXPECT_EQ(1.0f, q[2]);
    EXPECT_EQ(0.0f, q[3]);

    // A half turn whose trace rounds below -1 must not answer NaN.
    float m[16];
    const float axis[3] = {0.6f, 0.0f, 0.8f};
    float qh[4];
    RVMatrixCode::axisToQuaternionU(qh, axis, 3.14159265f);
    RVMatrixCode::quaternionToMatrix(m, qh);
    // Moves the trace from about -1 to about -1.000001, so a plain square root of one plus the
    // trace would be taken of a negative number.
    m[0] -= 1e-6f;
    RVMatrixCode::RotMatrixToQuaternion(q, m);
    float rebuilt[16];
    RVMatrixCode::quaternionToMatrix(rebuilt, q);
    // Compares matrices because at a half turn the quaternion's sign is arbitrary. The 2e-6 leaves
    // room for the 1e-6 taken off above.
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(m[k], rebuilt[k], 2e-6) << k;
}

TEST(RVMatrixCodeQuaternionTest, EulerRoundTrip) {
    // Three different angles, so mixed-up axes show, and all well below a quarter turn, where the
    // way back gives a single answer.
    const double angles[3] = {0.3, 0.2, 0.1};
    double q[4], back[3], fromQuat[16], fromEuler[16];
    RVMatrixCode::eulerToQuaternion(q, angles);
    RVMatrixCode::quaternionToMatrix(fromQuat, q);
    RVMatrixCode::eulerToMatrix(fromEuler, angles);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(fromEuler[k], fromQuat[k], 1e-15);
    EXPECT_EQ(0, RVMatrixCode::quaternionToEuler(back, q));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(angles[k], back[k], 1e-12);
}

TEST(RVMatrixCodeQuaternionTest, LinearBlendTakesTheShorterWay) {
    const float a[4] = {0.5f, 0.5f, 0.5f, 0.5f}, minusA[4] = {-0.5f, -0.5f, -0.5f, -0.5f};
    float out[4];
    // Mixing these opposite quaternions directly would give zero, which is no rotation. One has to
    // be negated first, and then both ends are equal and the blend is exactly a.
    RVMatrixCode::quaternionLERP(out, a, minusA, 0.5f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(a[k], out[k]);
}

TEST(RVMatrixCodeQuaternionTest, SphericalBlendGivesUnitQuaternions) {
    const double id[4] = {1, 0, 0, 0};
    const double quarter[4] = {std::cos(kPi / 4), 0, 0, std::sin(kPi / 4)};
    // The same rotation as quarter with every sign flipped. Its dot product with the identity is
    // negative, and the blend must still take the short arc and give the same result as the
    // unflipped one.
    const double minusQuarter[4] = {-quarter[0], 0, 0, -quarter[3]};
    struct Case {
        const char* name;
        const double* a;
        const double* b;
        double t;
        // The identity and the quarter turn lie pi / 4 apart as quaternions, half the rotation
        // angle. Half way is thus pi / 8 and a quarter of the way pi / 16. Equal inputs have an
        // angle of 0 between them, where dividing by its sine would fail.
        double expected[4];
    };
    const Case cases[] = {
        {"half way", id, quarter, 0.5, {std::cos(kPi / 8), 0, 0, std::sin(kPi / 8)}},
        {"quarter way", id, quarter, 0.25, {std::cos(kPi / 16), 0, 0, std::sin(kPi / 16)}},
        {"shorter arc", id, minusQuarter, 0.5, {std::cos(kPi / 8), 0, 0, std::sin(kPi / 8)}},
        {"equal inputs", quarter, quarter, 0.3, {quarter[0], 0, 0, quarter[3]}},
        {"start", id, quarter, 0, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double out[4];
        RVMatrixCode::quaternionSLERP(out, c.a, c.b, c.t);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(c.expected[k], out[k], 1e-15) << k;
    }
    // Rounding pushes the dot product of these unit quaternions above 1.
    const double n = 1.0 / std::sqrt(3.0);
    const double a[4] = {n, n, n, 0};
    double out[4];
    // Unless the dot product is limited to 1, its arccosine is NaN and spreads to every component
    // of the result.
    RVMatrixCode::quaternionSLERP(out, a, a, 0.5);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(a[k], out[k], 1e-15);

    const float fa[4] = {1, 0, 0, 0}, fb[4] = {float(quarter[0]), 0, 0, float(quarter[3])};
    float fo[4];
    RVMatrixCode::quaternionSLERP(fo, fa, fb, 0.5f);
    EXPECT_NEAR(std::cos(kPi / 8), fo[0], 1e-6);
    EXPECT_NEAR(std::sin(kPi / 8), fo[3], 1e-6);
}
