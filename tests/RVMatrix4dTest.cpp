/*
 * Checks 4x4 double matrices, above all the type word each carries beside its sixteen values. Many
 * setters write this word, inverse and isFront choose their path by it, and equals ignores it, so
 * values and word are tested apart. Values go in row by row and are indexed down the columns: m[3]
 * is the first entry of the bottom row, and m[12] to m[14] are the translation. The table tests
 * use a fresh matrix per case and put the case name into the failure trace.
 */
#include "RVMatrix4d.h"

#include "RVQuaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

const double kPi = 3.141592653589793;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Compares the values only; the type word is left to separate checks. A tolerance of 0 asks for
// equal values, and the printed index counts down the columns.
void expectValues(const RVMatrix4d& expected, const RVMatrix4d& actual, double tol) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], tol) << "index " << i;
}

RVMatrix4d rotation(const RVVector3d& axis, double angle) {
    RVMatrix4d m;
    m.setRotation(axis, angle);
    return m;
}

} // namespace

TEST(RVMatrix4dTest, TypeWordRules) {
    const RVVector3d t(1, 2, 3), s(2, 3, 4), c(1, -1, 0.5), x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // op changes a freshly built matrix and expected is the type word it must leave. Many of the
    // functions capture the vectors above by reference, so these must stay alive while the table
    // runs.
    struct Case {
        const char* name;
        std::function<void(RVMatrix4d&)> op;
        int expected;
    };
    // The sixteen-value constructor leaves the general type even for an affine bottom row, while
    // setValue looks at the row: exactly 0, 0, 0, 1 gives affine, and an entry of 1e-30 or NaN
    // already gives general.
    const Case cases[] = {
        {"default construction", [](RVMatrix4d&) {}, MatrixTypeIdentity},
        {"sixteen values, affine bottom row",
         [](RVMatrix4d& m) { m = RVMatrix4d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }, MatrixTypeGeneral},
        {"setValue, affine bottom row",
         [](RVMatrix4d& m) { m.setValue(2, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }, MatrixTypeAffine},
        {"setValue, tiny bottom entry",
         [](RVMatrix4d& m) { m.setValue(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1e-30, 1); }, MatrixTypeGeneral},
        {"setValue, NaN bottom entry",
         [](RVMatrix4d& m) { m.setValue(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, kNaN, 0, 0, 1); }, MatrixTypeGeneral},
        {"updateMatrixType on the identity", [](RVMatrix4d& m) { m.updateMatrixType(); }, MatrixTypeAffine},
        {"setBase", [&](RVMatrix4d& m) { m.setBase(x, y, z, t); }, MatrixTypeAffine},
        {"setTranslation", [&](RVMatrix4d& m) { m.setTranslation(t); }, MatrixTypeTranslation},
        {"translation", [&](RVMatrix4d& m) { m = RVMatrix4d::translation(t); }, MatrixTypeTranslation},
        {"setScale", [&](RVMatrix4d& m) { m.setScale(s); }, MatrixTypeGeneral},
        {"setScale about a centre", [&](RVMatrix4d& m) { m.setScale(s, c); }, MatrixTypeGeneral},
        {"scale", [&](RVMatrix4d& m) { m = RVMatrix4d::scale(s, c); }, MatrixTypeGeneral},
        {"setScale along a direction", [&](RVMatrix4d& m) { m.setScale(t, 2.0); }, MatrixTypeGeneral},
        {"setRotation", [&](RVMatrix4d& m) { m.setRotation(t, 0.5); }, MatrixTypeRigid},
        {"setRotation about a centre", [&](RVMatrix4d& m) { m.setRotation(t, 0.5, c); }, MatrixTypeRigid},
        {"setRotation of a quaternion", [&](RVMatrix4d& m) { m.setRotation(RVQuaternionD(t, 0.5), c); },
         MatrixTypeRigid},
        {"setRotationFromTo", [&](RVMatrix4d& m) { m.setRotationFromTo(x, y); }, MatrixTypeRigid},
        {"setRotationFromTo, opposite", [&](RVMatrix4d& m) { m.setRotationFromTo(z, -z); }, MatrixTypeRigid},
        {"setRotationFromTo, same direction, keeps the type",
         [&](RVMatrix4d& m) {
             // Starting from a translation makes an untouched type word visible; a default matrix
             // could not tell it from a reset to identity.
             m.setTranslation(t);
             m.setRotationFromTo(z * 2.0, z * 2.0);
         },
         MatrixTypeTranslation},
        {"setRotationFromTo with centres", [&](RVMatrix4d& m) { m.setRotationFromTo(x, y, c, t); }, MatrixTypeRigid},
        {"setRotationFromXYZToAxis keeps the type",
         [&](RVMatrix4d& m) {
             m.setTranslation(t);
             m.setRotationFromXYZToAxis(y, z, x, c);
         },
         MatrixTypeTranslation},
        {"setRotationFromAxisToXYZ keeps the type", [&](RVMatrix4d& m) { m.setRotationFromAxisToXYZ(y, z, x, c); },
         MatrixTypeIdentity},
        {"setRotationFromAxisToAxis", [&](RVMatrix4d& m) { m.setRotationFromAxisToAxis(x, y, z, y, z, x, c, t); },
         MatrixTypeGeneral},
        {"multLeftByTranslate on the identity", [&](RVMatrix4d& m) { m.multLeftByTranslate(t); }, MatrixTypeGeneral},
        {"multLeftByTranslate on a translation",
         [&](RVMatrix4d& m) {
             // Two translations make a translation again, yet the word falls back to general: the
             // call does not work out a tighter type.
             m.setTranslation(t);
             m.multLeftByTranslate(t);
         },
         MatrixTypeGeneral},
        {"multRightByTranslate on a rotation",
         [&](RVMatrix4d& m) {
             m.setRotation(t, 0.5);
             m.multRightByTranslate(t);
         },
         MatrixTypeGeneral},
        {"multLeftByScale", [&](RVMatrix4d& m) { m.multLeftByScale(s); }, MatrixTypeGeneral},
        {"multRightBy", [&](RVMatrix4d& m) { m.multRightBy(RVMatrix4d()); }, MatrixTypeGeneral},
        {"multLeftBy", [&](RVMatrix4d& m) { m.multLeftBy(RVMatrix4d()); }, MatrixTypeGeneral},
        {"transpose3 keeps the type",
         [&](RVMatrix4d& m) {
             m.setRotation(t, 0.5);
             m.transpose3();
         },
         MatrixTypeRigid},
        {"inverse keeps the type",
         [&](RVMatrix4d& m) {
             m.setTranslation(t);
             m.inverse();
         },
         MatrixTypeTranslation},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        RVMatrix4d m;
        cs.op(m);
        EXPECT_EQ(cs.expected, m.getMatrixType());
    }
    // The shared identity has the general type while a default matrix has the identity type. Their
    // values are equal, so equals returns true, but inverse takes the general path for one and
    // does nothing for the other.
    EXPECT_EQ(MatrixTypeGeneral, RVMatrix4d::m_identity.getMatrixType());
    EXPECT_EQ(MatrixTypeGeneral, RVMatrix4d::m_zero.getMatrixType());
    EXPECT_TRUE(RVMatrix4d::m_identity.equals(RVMatrix4d()));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0.0, RVMatrix4d::m_zero[i]);
    EXPECT_FALSE(RVMatrix4d::s_inversibleFlag);
}

TEST(RVMatrix4dTest, InverseFollowsTheTypeWord) {
    // make and expected build the matrix before and after inverse, and ok is its return value. For
    // a refused matrix, expected is the input itself, as a failed inverse must leave the values.
    struct Case {
        const char* name;
        std::function<RVMatrix4d()> make;
        bool ok;
        std::function<RVMatrix4d()> expected;
    };
    const RVVector3d t(1, 2, 3);
    const Case cases[] = {
        {"translation through the general inverse", [&] { return RVMatrix4d::translation(t); }, true,
         [&] { return RVMatrix4d::translation(-t); }},
        {"rotation through the transpose", [] { return rotation(RVVector3d(1, 2, 3), 0.7); }, true,
         [] { return rotation(RVVector3d(1, 2, 3), -0.7); }},
        // The identity type is trusted: the values are not looked at.
        {"identity type with other values",
         [] {
             RVMatrix4d m;
             // Writing through the index does not touch the type word, so inverse returns true and
             // keeps the 5; working from the values would give 0.2.
             m[0] = 5;
             return m;
         },
         true,
         [] {
             RVMatrix4d m;
             m[0] = 5;
             return m;
         }},
        {"singular general matrix", [] { return RVMatrix4d(1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }, false,
         [] { return RVMatrix4d(1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }},
        {"scale", [] { return RVMatrix4d::scale(RVVector3d(2, 4, 8)); }, true,
         [] { return RVMatrix4d::scale(RVVector3d(0.5, 0.25, 0.125)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMatrix4d m = c.make();
        EXPECT_EQ(c.ok, m.inverse());
        expectValues(c.expected(), m, 1e-15);
    }

    // The rigid path keeps the bottom row whatever it holds.
    RVMatrix4d r = rotation(RVVector3d(0, 0, 1), 0.3);
    r[3] = 7;
    EXPECT_TRUE(r.inverse());
    EXPECT_EQ(7.0, r[3]);
}

TEST(RVMatrix4dTest, RotationFromTo) {
    struct Case {
        const char* name;
        RVVector3d from, to;
    };
    // The oblique pair differs by the factor -2, so opposite vectors need neither equal lengths
    // nor an axis to lie along.
    const Case cases[] = {
        {"quarter turn", {1, 0, 0}, {0, 1, 0}},
        {"opposite", {0, 0, 1}, {0, 0, -1}},
        {"opposite oblique", {1, -2, 0.5}, {-2, 4, -1}},
        // Short vectors at right angles: an absolute test on the cross product would leave them alone.
        {"short vectors", {1e-4, 0, 0}, {0, 0, 1e-4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMatrix4d m;
        m.setRotationFromTo(c.from, c.to);
        RVVector4d out;
        m.multRightVec4d(out, RVVector4d(c.from, 0));
        RVVector3d r(out.x, out.y, out.z), to = c.to;
        // from and to may differ in length and a rotation keeps that of from, so only the
        // directions are compared.
        r.normalize();
        to.normalize();
        EXPECT_NEAR(to.x, r.x, 1e-12);
        EXPECT_NEAR(to.y, r.y, 1e-12);
        EXPECT_NEAR(to.z, r.z, 1e-12);
        EXPECT_EQ(MatrixTypeRigid, m.getMatrixType());
    }
    // With equal directions the call leaves the matrix alone, so the scales 2, 3, 4 and the
    // general type survive; a caller that wants the identity must start from one.
    RVMatrix4d scaled = RVMatrix4d::scale(RVVector3d(2, 3, 4));
    const RVMatrix4d before = scaled;
    scaled.setRotationFromTo(RVVector3d(0, 0, 2), RVVector3d(0, 0, 2));
    EXPECT_TRUE(scaled.equals(before));
    EXPECT_EQ(before.getMatrixType(), scaled.getMatrixType());

    // A scale of 3 along (1, 1, 0): that direction is tripled, the orthogonal ones kept.
    RVMatrix4d dirScale;
    dirScale.setScale(RVVector3d(1, 1, 0), 3.0);
    RVVector4d along, across;
    dirScale.multRightVec4d(along, RVVector4d(1, 1, 0, 0));
    // (1, -1, 2) is at right angles to (1, 1, 0), since 1 - 1 + 0 = 0, so the scale must not
    // change it.
    dirScale.multRightVec4d(across, RVVector4d(1, -1, 2, 0));
    EXPECT_NEAR(3.0, along.x, 1e-12);
    EXPECT_NEAR(3.0, along.y, 1e-12);
    EXPECT_NEAR(1.0, across.x, 1e-12);
    EXPECT_NEAR(-1.0, across.y, 1e-12);
    EXPECT_NEAR(2.0, across.z, 1e-12);
}

TEST(RVMatrix4dTest, CompositionsAboutACentre) {
    const RVVector3d c(1, 2, 3);
    const RVMatrix4d m = RVMatrix4d::scale(RVVector3d(2, 2, 2), c);
    RVVector4d out;
    m.multRightVec4d(out, RVVector4d(c, 1));
    EXPECT_EQ(1.0, out.x);
    EXPECT_EQ(2.0, out.y);
    EXPECT_EQ(3.0, out.z);
    // The offset of 1 in x from the centre doubles: 1 + 2 * (2 - 1) = 3.
    m.multRightVec4d(out, RVVector4d(2, 2, 3, 1));
    EXPECT_EQ(3.0, out.x);

    RVMatrix4d r;
    r.setRotation(RVVector3d(0, 0, 1), kPi / 2, c);
    // The offset (1, 0, 0) from the centre turns into (0, 1, 0), giving (1, 3, 3).
    r.multRightVec4d(out, RVVector4d(2, 2, 3, 1));
    EXPECT_NEAR(1.0, out.x, 1e-15);
    EXPECT_NEAR(3.0, out.y, 1e-15);

    // Frame 1 (y, z, x at the origin) onto frame 2 (the standard frame at t).
    RVMatrix4d f;
    f.setRotationFromAxisToAxis(RVVector3d(0, 1, 0), RVVector3d(0, 0, 1), RVVector3d(1, 0, 0), RVVector3d(1, 0, 0),
                                RVVector3d(0, 1, 0), RVVector3d(0, 0, 1), RVVector3d(0, 0, 0), c);
    // (0, 1, 0) is the end of the first axis of frame 1, so it lands one step along x from the
    // centre: (1, 2, 3) + (1, 0, 0).
    f.multRightVec4d(out, RVVector4d(0, 1, 0, 1));
    EXPECT_EQ(2.0, out.x);
    EXPECT_EQ(2.0, out.y);
    EXPECT_EQ(3.0, out.z);
}

TEST(RVMatrix4dTest, Decompositions) {
    RVMatrix4d m;
    // The columns are (0, 0, 1), (2, 0, 0) and (0, -3, 0). normalizeMatrix reports their lengths
    // 1, 2 and 3, so the last scale is 3 and not -3.
    m.setValue(0, 2, 0, 1, 0, 0, -3, 2, 1, 0, 0, 3, 0, 0, 0, 1);
    RVVector3d scale;
    RVMatrix4d n;
    EXPECT_TRUE(m.normalizeMatrix(n, scale));
    EXPECT_EQ(1.0, scale.x);
    EXPECT_EQ(2.0, scale.y);
    EXPECT_EQ(3.0, scale.z);
    EXPECT_EQ(MatrixTypeGeneral, n.getMatrixType());
    EXPECT_EQ(3.0, n[14]);

    RVMatrix4d zeroCol;
    zeroCol[0] = 0;
    // A zero column gets scale 1 and stays zero, and the last value of the result is 1 whatever
    // the source holds, here 9.
    zeroCol[15] = 9;
    RVMatrix4d nz;
    zeroCol.normalizeMatrix(nz, scale);
    EXPECT_EQ(1.0, scale.x);
    EXPECT_EQ(0.0, nz[0]);
    EXPECT_EQ(1.0, nz[15]);

    RVVector3d t, s;
    RVMatrix4d tms;
    RVMatrix4d mirrored;
    mirrored.setValue(-2, 0, 0, 4, 0, 3, 0, 5, 0, 0, 1, 6, 0, 0, 0, 1);
    // getTMSDecomp moves the sign into the scale: -2 leaves +1 in the matrix, where
    // normalizeMatrix would report the length 2. The translation goes to t and is zero in tms.
    mirrored.getTMSDecomp(t, tms, s);
    EXPECT_EQ(4.0, t.x);
    EXPECT_EQ(-2.0, s.x);
    EXPECT_EQ(3.0, s.y);
    EXPECT_EQ(1.0, tms[0]);
    EXPECT_EQ(0.0, tms[12]);

    RVMatrix4d rs;
    RVMatrix4d rot = rotation(RVVector3d(1, 1, 0), 0.4);
    rot.multLeftByTranslate(RVVector3d(7, 8, 9));
    EXPECT_TRUE(rot.getTRSDecomp(t, rs, s));
    EXPECT_EQ(MatrixTypeGeneral, rs.getMatrixType());
    EXPECT_EQ(7.0, t.x);
    EXPECT_EQ(0.0, rs[12]);
    EXPECT_NEAR(1.0, s.y, 1e-15);

    // Columns meeting at 89 degrees: false and an orthonormal repaired frame.
    const double a = 89.0 * kPi / 180.0;
    RVMatrix4d skew;
    skew.setBase(RVVector3d(1, 0, 0), RVVector3d(std::cos(a), std::sin(a), 0), RVVector3d(0, 0, 1),
                 RVVector3d(0, 0, 0));
    EXPECT_FALSE(skew.getRSDecomp(rs, s));
    // The x part of the second column, about 0.017, is taken out and the column is brought back to
    // unit length.
    EXPECT_NEAR(0.0, rs[4], 1e-15);
    EXPECT_NEAR(1.0, rs[5], 1e-15);
    EXPECT_FALSE(skew.getTRSDecomp(t, rs, s));

    RVMatrix4d nan;
    nan[5] = kNaN;
    EXPECT_FALSE(nan.getRSDecomp(rs, s));
}

TEST(RVMatrix4dTest, TransformAboutACentre) {
    const RVVector3d c(1, 2, 3);
    RVMatrix4d r;
    r.setRotation(RVVector3d(1, 2, 2), 0.9, c);
    RVVector3d t, s;
    RVMatrix4d rot, axes;
    // The matrix is T(c) R T(-c); taken about the same centre the translations cancel, which
    // leaves t at 0, unit scales and the plain rotation.
    ASSERT_TRUE(r.getTransform(t, rot, s, axes, &c));
    EXPECT_NEAR(0.0, t.x, 1e-15);
    EXPECT_NEAR(0.0, t.y, 1e-15);
    EXPECT_NEAR(0.0, t.z, 1e-15);
    EXPECT_NEAR(1.0, s.x, 1e-15);
    EXPECT_EQ(MatrixTypeGeneral, rot.getMatrixType());
    expectValues(rotation(RVVector3d(1, 2, 2), 0.9), rot, 1e-15);
    expectValues(RVMatrix4d(), axes, 0);

    RVMatrix4d singular = RVMatrix4d::scale(RVVector3d(1, 0, 1));
    EXPECT_FALSE(singular.getTransform(t, rot, s, axes, nullptr));
}

TEST(RVMatrix4dTest, IsFrontNeedsAProjection) {
    struct Case {
        const char* name;
        RVVector3d normal;
        bool front;
    };
    // Under the identity taken as a projection the test reads the sign of the normal's z.
    const Case cases[] = {
        {"towards -z", {0, 0, -1}, true},      {"towards +z", {0, 0, 1}, false}, {"oblique, -z", {0.6, 0, -0.8}, true},
        {"oblique, +z", {0.6, 0, 0.8}, false}, {"edge on", {1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMatrix4d m;
        // A default matrix has the identity type, so the answer is false whatever the normal is;
        // the projection word set below, with the same values, switches the test on.
        EXPECT_FALSE(m.isFront(RVVector3d(1, 2, 3), c.normal));
        m.m_matrixType = MatrixTypeProjection;
        EXPECT_EQ(c.front, m.isFront(RVVector3d(1, 2, 3), c.normal));
        m.m_matrixType = MatrixTypeGeneral;
        EXPECT_FALSE(m.isFront(RVVector3d(1, 2, 3), c.normal));
    }
}

TEST(RVMatrix4dTest, Equality) {
    RVMatrix4d a = rotation(RVVector3d(0, 1, 0), 0.2);
    RVMatrix4d b = a;
    b[5] += 1e-9;
    EXPECT_FALSE(a.equals(b));
    EXPECT_TRUE(a.equalsEps(b, 1e-8));
    EXPECT_FALSE(a.equalsEps(b, 1e-10));
    EXPECT_TRUE(a.equalsEps(a, 0));
    RVMatrix4d n;
    n[2] = kNaN;
    // NaN splits the two comparisons: equals fails on it, while equalsEps counts a NaN difference
    // as within the tolerance, even with 0. The float 4x4 and the double 3x3 matrices refuse it
    // there.
    EXPECT_FALSE(n.equals(n));
    EXPECT_TRUE(n.equalsEps(n, 0));
    RVMatrix4d typed = a;
    typed.m_matrixType = MatrixTypeGeneral;
    EXPECT_TRUE(a.equals(typed));
}
