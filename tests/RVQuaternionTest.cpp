/*
 * Checks quaternion construction, products and normalisation, mostly in double precision so that
 * the tolerances can be tight. Components are ordered w, x, y, z, and a rotation by an angle
 * stores the cosine and sine of half of it. Results are compared with a second route to the same
 * rotation, or by applying the quaternion to a vector.
 */
#include "RVQuaternion.h"

#include "RVMatrix4d.h"
#include "RVVector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double kPi = 3.141592653589793;

void expectQuat(double w, double x, double y, double z, const RVQuaternionD& q, double tol) {
    EXPECT_NEAR(w, q.w, tol);
    EXPECT_NEAR(x, q.x, tol);
    EXPECT_NEAR(y, q.y, tol);
    EXPECT_NEAR(z, q.z, tol);
}

} // namespace

TEST(RVQuaternionTest, Constructors) {
    const RVQuaternion id;
    EXPECT_EQ(1.0f, id.w);
    EXPECT_EQ(0.0f, id.x);

    // The axis has length 2 and must be normalised, or z would come out twice as large. A quarter
    // turn stores the cosine and sine of an eighth turn.
    const RVQuaternionD axis(RVVector3d(0, 0, 2), kPi / 2);
    expectQuat(std::cos(kPi / 4), 0, 0, std::sin(kPi / 4), axis, 1e-16);

    RVMatrix4d m;
    m.setRotation(RVVector3d(1, 2, 3), 0.8);
    const RVQuaternionD fromMatrix(m);
    const RVQuaternionD direct(RVVector3d(1, 2, 3), 0.8);
    // A quaternion and its negative describe the same rotation, so comparing components also fixes
    // the sign chosen by the conversion from a matrix.
    expectQuat(direct.w, direct.x, direct.y, direct.z, fromMatrix, 1e-15);

    const RVQuaternionD euler(0.3, 0.2, 0.1);
    double angles[3];
    EXPECT_EQ(0, RVMatrixCode::quaternionToEuler(angles, euler.data()));
    EXPECT_NEAR(0.3, angles[0], 1e-12);
    EXPECT_NEAR(0.1, angles[2], 1e-12);

    // Only the directions count: turning x onto y is a quarter turn about z although the target
    // has length 3.
    const RVQuaternion f(RVVector3f(1, 0, 0), RVVector3f(0, 3, 0));
    EXPECT_FLOAT_EQ(float(std::cos(kPi / 4)), f.w);
    EXPECT_FLOAT_EQ(float(std::sin(kPi / 4)), f.z);
}

TEST(RVQuaternionTest, FromToRotations) {
    struct Case {
        const char* name;
        RVVector3d from, to;
    };
    const Case cases[] = {
        {"quarter turn", {1, 0, 0}, {0, 1, 0}},
        {"oblique", {1, 2, 3}, {-2, 0.5, 1}},
        // Opposite vectors have a zero cross product: a half turn about an orthogonal axis.
        {"opposite", {1, 0, 0}, {-1, 0, 0}},
        {"opposite oblique", {1, 2, 3}, {-2, -4, -6}},
        // Short vectors at right angles: the cross product is below 1e-7 yet the turn is a quarter.
        {"short vectors", {1e-4, 0, 0}, {0, 1e-4, 0}},
        {"same direction", {0, 0, 2}, {0, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Many rotations take one vector onto another, so the test applies the quaternion and
        // compares directions instead of components. Lengths differ in some rows, hence the
        // normalising of both sides.
        const RVQuaternionD q(c.from, c.to);
        double rotated[3];
        RVMatrixCode::applyQuatOn(rotated, q.data(), c.from.data());
        RVVector3d r(rotated[0], rotated[1], rotated[2]), to = c.to;
        r.normalize();
        to.normalize();
        EXPECT_NEAR(to.x, r.x, 1e-12);
        EXPECT_NEAR(to.y, r.y, 1e-12);
        EXPECT_NEAR(to.z, r.z, 1e-12);
        EXPECT_NEAR(1.0, std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z), 1e-15);
    }
    RVQuaternion f;
    f.setValue(RVVector3f(1, 0, 0), RVVector3f(-1, 0, 0));
    // A half turn has w = 0, and its axis must be orthogonal to x. Any unit axis in the yz plane
    // will do, so only the sum of squares is checked.
    EXPECT_NEAR(0.0f, f.w, 1e-7);
    EXPECT_NEAR(1.0f, f.y * f.y + f.z * f.z, 1e-6);
}

TEST(RVQuaternionTest, OperatorsAcceptThemselves) {
    RVQuaternionD q(RVVector3d(1, 1, 0), 0.6);
    const RVQuaternionD expected(RVVector3d(1, 1, 0), 1.2);
    // The operand is also the destination, so the product must not read components it has already
    // overwritten. Turning by 0.6 twice about one axis gives 1.2.
    q *= q;
    expectQuat(expected.w, expected.x, expected.y, expected.z, q, 1e-15);
    q /= q;
    expectQuat(1, 0, 0, 0, q, 1e-15);

    RVQuaternionD a(RVVector3d(1, 0, 0), 0.4), b(RVVector3d(0, 1, 0), 0.9);
    const RVQuaternionD ab = a * b;
    RVQuaternionD left = b;
    // Products do not commute, so the two forms are checked from opposite ends: b multiplied on
    // the left by a, and a multiplied on the right by b, both give a * b. The zero tolerance
    // requires identical results.
    left.multLeftBy(a);
    expectQuat(ab.w, ab.x, ab.y, ab.z, left, 0);
    RVQuaternionD right = a;
    right.multRightBy(b);
    expectQuat(ab.w, ab.x, ab.y, ab.z, right, 0);
    // Dividing by b multiplies by its inverse on the right, which cancels the last factor and
    // returns a.
    const RVQuaternionD back = ab / b;
    expectQuat(a.w, a.x, a.y, a.z, back, 1e-15);
    right.div(b);
    expectQuat(a.w, a.x, a.y, a.z, right, 1e-15);
    a.multLeftBy(a);
    expectQuat(std::cos(0.4), std::sin(0.4), 0, 0, a, 1e-15);

    const RVQuaternion s = RVQuaternion(1, 2, 3, 4) + RVQuaternion(1, 1, 1, 1);
    const RVQuaternion d = RVQuaternion(1, 2, 3, 4) - RVQuaternion(1, 1, 1, 1);
    EXPECT_EQ(2.0f, s.w);
    EXPECT_EQ(3.0f, d.z);
}

TEST(RVQuaternionTest, Normalize) {
    RVQuaternion q(0, 3, 0, 4);
    // The return value is the length before scaling: the square root of 9 + 16 is 5.
    EXPECT_EQ(5.0f, q.normalize());
    EXPECT_EQ(0.0f, q.w);
    EXPECT_FLOAT_EQ(0.6f, q.x);
    EXPECT_FLOAT_EQ(0.8f, q.z);
    // The zero quaternion is left as it is instead of turning into NaNs.
    RVQuaternionD zero(0, 0, 0, 0);
    EXPECT_EQ(0.0, zero.normalize());
    expectQuat(0, 0, 0, 0, zero, 0);
}
