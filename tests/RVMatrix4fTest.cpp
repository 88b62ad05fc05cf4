/*
 * Checks 4x4 float matrices and the type word m_matrixType that travels with the sixteen values.
 * The word steers inverse, getInverse, isFront and the product with a point, so one table records
 * the word that operations leave and another the inversion that each type selects. Later tests
 * follow points and directions through translations, scales, rotations, frames and decompositions.
 * Several rules for the word differ from those of the double matrices, so expectations cannot be
 * copied from one set of tests to the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RVMatrix4f.h"
#include "RVQuaternion.h"
#include "fixtures/RVTestExpect.h"

using RVTestExpect::expectVecNear;

namespace {
const float kPi = 3.14159265f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Checks the values only, not the type word. The default tolerance of 1e-6 is absolute, so it
// suits entries near 1 in size.
void expectValues(const RVMatrix4f& expected, const RVMatrix4f& m, float tol = 1e-6f) {
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(expected[i], m[i], tol) << "index " << i;
}

RVMatrix4f scaleMatrix() {
    return RVMatrix4f::scale(RVVector3f(2, 3, 4));
}

// The 0.5 in the bottom row keeps this from being affine, so the matrix starts with the general
// type.
RVMatrix4f generalMatrix() {
    RVMatrix4f m(1, 2, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0.5f, 0, 1);
    return m;
}
} // namespace

TEST(RVMatrix4fTest, StaticsAndConstruction) {
    EXPECT_EQ(MatrixTypeAffine, RVMatrix4f::m_identity.m_matrixType);
    EXPECT_EQ(MatrixTypeIdentity, RVMatrix4f().m_matrixType);
    EXPECT_TRUE(RVMatrix4f().equals(RVMatrix4f::m_identity));
    EXPECT_FALSE(RVMatrix4f::s_inversibleFlag);

    // Row by row in, column-major stored.
    const RVMatrix4f m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    // Index 1 is one step down the first column, the 5 of row 1; index 4 starts the second column,
    // the 2 of row 0; index 12 starts the fourth.
    EXPECT_EQ(5.f, m[1]);
    EXPECT_EQ(2.f, m[4]);
    EXPECT_EQ(4.f, m[12]);
    EXPECT_EQ(7.f, m(1, 2));
}

// Which operation leaves which type word.
TEST(RVMatrix4fTest, TypeWordOfEachOperation) {
    // A plain function pointer takes only lambdas without captures, so a case builds its own
    // vectors or uses names of file scope such as kNaN.
    typedef RVMatrix4f (*Build)();
    struct Case {
        const char* name;
        Build build;
        int type;
    };
    // Unlike the double matrix, the sixteen-value constructor looks at the bottom row: exactly 0,
    // 0, 0, 1 gives affine, while 1e-30 or NaN in it gives general.
    const Case cases[] = {
        {"default", [] { return RVMatrix4f(); }, MatrixTypeIdentity},
        {"sixteen values, affine bottom row", [] { return RVMatrix4f(1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); },
         MatrixTypeAffine},
        {"bottom row 1e-30", [] { return RVMatrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1e-30f, 1); },
         MatrixTypeGeneral},
        {"NaN in the bottom row",
         [] {
             RVMatrix4f m;
             m.setValue(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, kNaN, 0, 0, 1);
             return m;
         },
         MatrixTypeGeneral},
        {"updateMatrixType of a translation",
         [] {
             // Working the type out again lowers the known translation to affine; the tighter type
             // is not found from the values.
             RVMatrix4f m = RVMatrix4f::translation(RVVector3f(1, 2, 3));
             m.updateMatrixType();
             return m;
         },
         MatrixTypeAffine},
        {"setBase",
         [] {
             RVMatrix4f m;
             m.setBase(RVVector3f(1, 0, 0), RVVector3f(0, 1, 0), RVVector3f(0, 0, 1), RVVector3f(1, 1, 1));
             return m;
         },
         MatrixTypeAffine},
        {"translation", [] { return RVMatrix4f::translation(RVVector3f(1, 2, 3)); }, MatrixTypeTranslation},
        {"translation then translate",
         [] {
             // Translating lowers the translation type to affine, although the result is still a
             // translation.
             RVMatrix4f m = RVMatrix4f::translation(RVVector3f(1, 2, 3));
             m.multLeftByTranslate(RVVector3f(1, 1, 1));
             return m;
         },
         MatrixTypeAffine},
        {"identity then right translate",
         [] {
             RVMatrix4f m;
             m.multRightByTranslate(RVVector3f(1, 1, 1));
             return m;
         },
         MatrixTypeAffine},
        {"general keeps its type under a scale",
         [] {
             // A general matrix has to stay general: a scale from the left does not touch the
             // bottom row, so it cannot make the matrix affine.
             RVMatrix4f m = generalMatrix();
             m.multLeftByScale(RVVector3f(2, 2, 2));
             return m;
         },
         MatrixTypeGeneral},
        {"projection keeps its type under a translate",
         [] {
             RVMatrix4f m;
             // Set by hand because only the word matters here: if a translate turned it into
             // affine, isFront would answer false from then on.
             m.m_matrixType = MatrixTypeProjection;
             m.multLeftByTranslate(RVVector3f(1, 1, 1));
             return m;
         },
         MatrixTypeProjection},
        {"scale", [] { return scaleMatrix(); }, MatrixTypeAffine},
        {"scale about a centre", [] { return RVMatrix4f::scale(RVVector3f(2, 2, 2), RVVector3f(1, 0, 0)); },
         MatrixTypeAffine},
        {"scale along a direction",
         [] {
             RVMatrix4f m;
             // A scale along a direction gets the general type, unlike the scales along the axes
             // in the cases above.
             m.setScale(RVVector3f(0, 1, 0), 2.f);
             return m;
         },
         MatrixTypeGeneral},
        {"rotation",
         [] {
             RVMatrix4f m;
             m.setRotation(RVVector3f(0, 0, 1), 1.f);
             return m;
         },
         MatrixTypeRigid},
        {"rotation about a centre",
         [] {
             RVMatrix4f m;
             m.setRotation(RVVector3f(0, 0, 1), 1.f, RVVector3f(1, 2, 3));
             return m;
         },
         MatrixTypeRigid},
        {"rotation from to with centres",
         [] {
             RVMatrix4f m;
             m.setRotationFromTo(RVVector3f(1, 0, 0), RVVector3f(0, 1, 0), RVVector3f(1, 0, 0), RVVector3f(0, 1, 0));
             return m;
         },
         MatrixTypeRigid},
        {"axis to xyz keeps the type",
         [] {
             // The start as a translation shows that the frame setter leaves the word alone
             // although it writes a turned frame; a later getInverse would still choose its path
             // by the old word.
             RVMatrix4f m = RVMatrix4f::translation(RVVector3f(1, 2, 3));
             m.setRotationFromAxisToXYZ(RVVector3f(0, 1, 0), RVVector3f(1, 0, 0), RVVector3f(0, 0, 1),
                                        RVVector3f(0, 0, 0));
             return m;
         },
         MatrixTypeTranslation},
        {"axis to axis",
         [] {
             // Both frames are the same, so the values are the identity, yet the word is general.
             RVMatrix4f m;
             m.setRotationFromAxisToAxis(RVVector3f(1, 0, 0), RVVector3f(0, 1, 0), RVVector3f(0, 0, 1),
                                         RVVector3f(1, 0, 0), RVVector3f(0, 1, 0), RVVector3f(0, 0, 1),
                                         RVVector3f(0, 0, 0), RVVector3f(0, 0, 0));
             return m;
         },
         MatrixTypeGeneral},
        {"multRightBy",
         [] {
             // Even identity times identity gives general: no tighter type is derived from the
             // factors.
             RVMatrix4f m;
             m.multRightBy(RVMatrix4f());
             return m;
         },
         MatrixTypeGeneral},
        {"multLeftBy",
         [] {
             RVMatrix4f m;
             m.multLeftBy(RVMatrix4f());
             return m;
         },
         MatrixTypeGeneral},
        {"product of two translations",
         [] { return RVMatrix4f::translation(RVVector3f(1, 0, 0)) * RVMatrix4f::translation(RVVector3f(0, 1, 0)); },
         MatrixTypeGeneral},
        {"transpose keeps the type",
         [] {
             RVMatrix4f m = RVMatrix4f::translation(RVVector3f(1, 0, 0));
             m.transpose3();
             return m;
         },
         MatrixTypeTranslation},
        {"inverse keeps the type",
         [] {
             RVMatrix4f m = scaleMatrix();
             m.inverse();
             return m;
         },
         MatrixTypeAffine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type, c.build().m_matrixType);
    }
}

// Which inversion each type selects: the rigid inverse transposes the upper 3x3 whatever it holds, so a
// scale matrix carrying a rigid or translation type word shows which path ran.
TEST(RVMatrix4fTest, TypeWordChoosesTheInversion) {
    struct Case {
        const char* name;
        int type;
        float inPlace00;    // m[0] after inverse() of diag(2, 3, 4) with a shear at (0, 1)
        float getInverse00; // out[0] after getInverse
        float getInverse01; // out(0, 1) after getInverse
    };
    // The matrix: row 0 = (2, 1, 0, 0): general inverse gives 0.5 and -1/6; the rigid path the transpose.
    const Case cases[] = {
        {"identity: inverse does nothing, getInverse is general", MatrixTypeIdentity, 2.f, 0.5f, -1.f / 6.f},
        {"translation: general in place, rigid in getInverse", MatrixTypeTranslation, 0.5f, 2.f, 0.f},
        {"rigid: rigid both ways", MatrixTypeRigid, 2.f, 2.f, 0.f},
        {"affine: general both ways", MatrixTypeAffine, 0.5f, 0.5f, -1.f / 6.f},
        {"projection: general both ways", MatrixTypeProjection, 0.5f, 0.5f, -1.f / 6.f},
        {"general: general both ways", MatrixTypeGeneral, 0.5f, 0.5f, -1.f / 6.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMatrix4f m(2, 1, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1);
        // The same values get each word in turn, so a different result can come only from the path
        // the word selects.
        m.m_matrixType = c.type;
        RVMatrix4f out;
        bool ok = false;
        m.getInverse(out, ok);
        EXPECT_TRUE(ok);
        EXPECT_FLOAT_EQ(c.getInverse00, out[0]);
        EXPECT_FLOAT_EQ(c.getInverse01, out(0, 1));
        // The target keeps the word it had, here that of a default matrix; getInverse does not
        // pass on the type of the source.
        EXPECT_EQ(MatrixTypeIdentity, out.m_matrixType);
        EXPECT_TRUE(m.inverse());
        EXPECT_FLOAT_EQ(c.inPlace00, m[0]);
        EXPECT_EQ(c.type, m.m_matrixType);
    }
}

TEST(RVMatrix4fTest, InverseFailuresLeaveTheValues) {
    RVMatrix4f singular(1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const RVMatrix4f before(singular);
    EXPECT_FALSE(singular.inverse());
    EXPECT_TRUE(singular.equals(before));
    // The 5s show that a refused getInverse leaves the target alone and reports only through ok.
    RVMatrix4f target(5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5);
    bool ok = true;
    singular.getInverse(target, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(5.f, target[0]);

    // Type 0 answers true without looking at the values.
    RVMatrix4f notIdentity = scaleMatrix();
    notIdentity.m_matrixType = MatrixTypeIdentity;
    EXPECT_TRUE(notIdentity.inverse());
    EXPECT_EQ(2.f, notIdentity[0]);

    // The rigid path never writes the target's bottom row.
    RVMatrix4f rigid;
    rigid.setRotation(RVVector3f(0, 0, 1), 0.5f, RVVector3f(1, 2, 0));
    // The bottom row 9, 8, 7, 6 survives the call, so a caller who needs a full inverse of a rigid
    // matrix must pass a target whose bottom row is already 0, 0, 0, 1.
    RVMatrix4f t2(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 9, 8, 7, 6);
    rigid.getInverse(t2, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(9.f, t2[3]);
    EXPECT_EQ(6.f, t2[15]);
    RVMatrix4f inv(rigid);
    EXPECT_TRUE(inv.inverse());
    RVMatrix4f back = inv;
    back.multRightBy(rigid);
    expectValues(RVMatrix4f::m_identity, back);
}

TEST(RVMatrix4fTest, PointTransformFollowsTheType) {
    // A w row giving exactly 0 for v = (1, 0, 0): w = -1 * 1 + 1.
    RVMatrix4f m(1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1);
    ASSERT_EQ(MatrixTypeGeneral, m.m_matrixType);
    const RVVector3f v(1, 0, 0);
    // With the general type the full transform runs and w is 0, so the result is the zero vector
    // instead of a division by 0.
    EXPECT_EQ(RVVector3f(0, 0, 0), m * v);
    EXPECT_EQ(RVVector3f(0, 0, 0), m.multVec3f(v));
    m.m_matrixType = MatrixTypeAffine;
    // With the affine word the bottom row is ignored, so x is 1 + 5 = 6 with no division.
    EXPECT_EQ(RVVector3f(6, 0, 0), m * v);
    EXPECT_EQ(RVVector3f(1, 0, 0), m.multVec3fAsDir(v));
    RVVector4f out;
    // The four-component product uses the bottom row even under the affine word: w comes out as -1
    // + 1 = 0, with x still 6.
    m.multVec4f(out, RVVector4f(1, 0, 0, 1));
    EXPECT_EQ(RVVector4f(6, 0, 0, 0), out);
    // w = 2 for the origin: the full transform divides.
    RVMatrix4f p(1, 0, 0, 4, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2);
    EXPECT_EQ(RVVector3f(2, 0, 0), p * RVVector3f(0, 0, 0));
}

TEST(RVMatrix4fTest, TranslationsScalesAndRotations) {
    RVMatrix4f t = RVMatrix4f::translation(RVVector3f(1, 2, 3));
    t.multLeftByTranslate(RVVector3f(1, 1, 1));
    EXPECT_EQ(RVVector3f(2, 3, 4), t.getTranslation());

    const RVMatrix4f s = RVMatrix4f::scale(RVVector3f(2, 2, 2), RVVector3f(1, 0, 0));
    expectVecNear(RVVector3f(1, 0, 0), s * RVVector3f(1, 0, 0));
    // The offset from the centre doubles: (1, 1, 0) becomes (2, 2, 0), and adding the centre gives
    // (3, 2, 0).
    expectVecNear(RVVector3f(3, 2, 0), s * RVVector3f(2, 1, 0));

    RVMatrix4f alongY;
    alongY.setScale(RVVector3f(0, 1, 0), 3.f);
    expectVecNear(RVVector3f(1, 3, 1), alongY * RVVector3f(1, 1, 1));
    RVMatrix4f alongX;
    alongX.setScale(RVVector3f(2, 0, 0), 3.f); // already along x: no rotation needed
    expectVecNear(RVVector3f(3, 1, 1), alongX * RVVector3f(1, 1, 1));

    RVMatrix4f r;
    // The axis need not be of unit length, and a positive quarter turn about z takes x to y.
    r.setRotation(RVVector3f(0, 0, 2), kPi / 2);
    expectVecNear(RVVector3f(0, 1, 0), r * RVVector3f(1, 0, 0));
    RVMatrix4f rc;
    rc.setRotation(RVVector3f(0, 0, 1), kPi / 2, RVVector3f(1, 1, 0));
    expectVecNear(RVVector3f(1, 1, 0), rc * RVVector3f(1, 1, 0));
    expectVecNear(RVVector3f(1, 2, 0), rc * RVVector3f(2, 1, 0));
    RVMatrix4f tiny;
    tiny.setRotation(RVVector3f(0, 0, 1e-8f), 1.f);
    expectValues(RVMatrix4f::m_identity, tiny);
}

TEST(RVMatrix4fTest, RotationFromTo) {
    struct Case {
        const char* name;
        RVVector3f from, to;
        int type;
    };
    // The short pair has a cross product of length 1e-6 only, so a fixed limit on that length
    // could take a right angle for no angle at all.
    const Case cases[] = {
        {"quarter turn", RVVector3f(1, 0, 0), RVVector3f(0, 1, 0), MatrixTypeRigid},
        {"opposite: half turn", RVVector3f(1, 0, 0), RVVector3f(-1, 0, 0), MatrixTypeRigid},
        {"general", RVVector3f(1, 2, 3), RVVector3f(-2, 0.5f, 1), MatrixTypeRigid},
        {"short vectors at a right angle", RVVector3f(1e-3f, 0, 0), RVVector3f(0, 0, 1e-3f), MatrixTypeRigid},
        {"nearly opposite", RVVector3f(1, 0, 0), RVVector3f(-1, 1e-2f, 0), MatrixTypeRigid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMatrix4f m;
        m.setRotationFromTo(c.from, c.to);
        EXPECT_EQ(c.type, m.m_matrixType);
        RVVector3f dir = c.to;
        dir.normalize();
        RVVector3f got = m.multVec3fAsDir(c.from);
        got.normalize();
        expectVecNear(dir, got, 1e-5f);
        // A rotation keeps the length. The tolerance is scaled by it, since a plain 1e-5 would be
        // loose for a vector of length 1e-3.
        EXPECT_NEAR(c.from.length(), m.multVec3fAsDir(c.from).length(), 1e-5f * c.from.length());
    }

    // Same direction: the matrix, type word included, stays as it was.
    RVMatrix4f s = scaleMatrix();
    s.setRotationFromTo(RVVector3f(1, 0, 0), RVVector3f(1, 0, 0));
    EXPECT_TRUE(s.equals(scaleMatrix()));
    EXPECT_EQ(MatrixTypeAffine, s.m_matrixType);

    RVMatrix4f c;
    c.setRotationFromTo(RVVector3f(1, 0, 0), RVVector3f(0, 1, 0), RVVector3f(1, 0, 0), RVVector3f(0, 5, 0));
    // The first centre goes onto the second; the next check adds the offset x, which turns into y:
    // (0, 5, 0) + (0, 1, 0).
    expectVecNear(RVVector3f(0, 5, 0), c * RVVector3f(1, 0, 0));
    expectVecNear(RVVector3f(0, 6, 0), c * RVVector3f(2, 0, 0));
}

TEST(RVMatrix4fTest, FramesAndProducts) {
    const RVVector3f x(0, 1, 0), y(-1, 0, 0), z(0, 0, 1), o(1, 2, 3);
    RVMatrix4f to;
    to.setRotationFromXYZToAxis(x, y, z, o);
    // One step along the first axis of the frame from its origin: (1, 2, 3) + (0, 1, 0).
    expectVecNear(RVVector3f(1, 3, 3), to * RVVector3f(1, 0, 0));
    RVMatrix4f from;
    from.setRotationFromAxisToXYZ(x, y, z, o);
    expectVecNear(RVVector3f(1, 0, 0), from * RVVector3f(1, 3, 3));
    RVMatrix4f both;
    both.setRotationFromAxisToAxis(x, y, z, RVVector3f(1, 0, 0), RVVector3f(0, 1, 0), RVVector3f(0, 0, 1), o,
                                   RVVector3f(0, 0, 0));
    expectVecNear(RVVector3f(1, 0, 0), both * RVVector3f(1, 3, 3));

    // a * b applies b first.
    const RVMatrix4f ab = RVMatrix4f::translation(RVVector3f(1, 0, 0)) * scaleMatrix();
    // (1, 1, 1) is scaled to (2, 3, 4) and then moved to (3, 3, 4); the other order would give (4,
    // 3, 4).
    expectVecNear(RVVector3f(3, 3, 4), ab * RVVector3f(1, 1, 1));
    RVMatrix4f left = scaleMatrix();
    // multLeftBy puts its argument on the left and multRightBy on the right, so both routes form
    // translation * scale.
    left.multLeftBy(RVMatrix4f::translation(RVVector3f(1, 0, 0)));
    expectValues(ab, left);
    RVMatrix4f right = RVMatrix4f::translation(RVVector3f(1, 0, 0));
    right.multRightBy(scaleMatrix());
    expectValues(ab, right);

    RVMatrix4f tr(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    // The whole 4x4 is transposed, fourth row and column included: the 13, 14, 15 of the bottom
    // row end up in the last column.
    tr.transpose3();
    EXPECT_TRUE(tr.equals(RVMatrix4f(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16)));

    RVMatrix4f a = scaleMatrix(), b = RVMatrix4f::translation(RVVector3f(1, 0, 0));
    // swap exchanges the type words together with the values; otherwise a would hold a translation
    // marked as affine.
    a.swap(b);
    EXPECT_EQ(MatrixTypeTranslation, a.m_matrixType);
    EXPECT_EQ(MatrixTypeAffine, b.m_matrixType);
    EXPECT_EQ(2.f, b[0]);
}

TEST(RVMatrix4fTest, CosAngleAndFront) {
    RVMatrix4f r;
    r.setRotation(RVVector3f(1, 0, 0), -kPi / 2); // y goes to -z and z to y
    // The normal is turned first and then compared with +z; its length of 5 or 3 does not count. z
    // goes to y, which gives 0, and -y goes to z, which gives 1.
    EXPECT_NEAR(0.f, r.getCosAngle(RVVector3f(), RVVector3f(0, 0, 5)), 1e-6f);
    EXPECT_NEAR(1.f, r.getCosAngle(RVVector3f(), RVVector3f(0, -3, 0)), 1e-6f);

    // Not a projection: always false.
    EXPECT_FALSE(RVMatrix4f().isFront(RVVector3f(0, 0, 0), RVVector3f(0, 0, 1)));
    // The identity read as a projection: the sign follows the normal.
    RVMatrix4f p;
    p.m_matrixType = MatrixTypeProjection;
    const bool up = p.isFront(RVVector3f(0, 0, 0), RVVector3f(0, 0, 1));
    const bool down = p.isFront(RVVector3f(0, 0, 0), RVVector3f(0, 0, -1));
    EXPECT_NE(up, down);
    // T1 = (0, 1, 0), T2 = (-1, 0, 0) for n = z: rows (0, 0, 1), (0, 1, 0), (-1, 0, 0) have det 1.
    EXPECT_FALSE(up);
}

TEST(RVMatrix4fTest, Decompositions) {
    // Columns (2, 0, 0), (0, -3, 0), (0, 0, 4), translation (1, 2, 3).
    const RVMatrix4f m(2, 0, 0, 1, 0, -3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1);
    RVVector3f t, s;
    RVMatrix4f rot;
    // The sign goes into the scale: the second column becomes (0, 1, 0) with the factor -3.
    m.getTMSDecomp(t, rot, s);
    EXPECT_EQ(RVVector3f(1, 2, 3), t);
    EXPECT_EQ(RVVector3f(2, -3, 4), s);
    expectValues(RVMatrix4f::m_identity, rot);

    RVMatrix4f n;
    RVVector3f scale;
    // The scales are column lengths here, so 3 is positive and the minus sign stays in the matrix
    // as -1.
    EXPECT_TRUE(m.normalizeMatrix(n, scale));
    EXPECT_EQ(RVVector3f(2, 3, 4), scale);
    EXPECT_EQ(-1.f, n(1, 1));
    EXPECT_EQ(RVVector3f(1, 2, 3), n.getTranslation());
    EXPECT_EQ(MatrixTypeGeneral, n.m_matrixType);

    RVMatrix4f r;
    // The two calls differ in the translation: getRSDecomp leaves it in r, while getTRSDecomp
    // moves it to t and clears it in r.
    EXPECT_TRUE(m.getRSDecomp(r, s));
    EXPECT_EQ(RVVector3f(2, 3, 4), s);
    EXPECT_EQ(RVVector3f(1, 2, 3), r.getTranslation());
    EXPECT_TRUE(m.getTRSDecomp(t, r, s));
    EXPECT_EQ(RVVector3f(1, 2, 3), t);
    EXPECT_EQ(RVVector3f(0, 0, 0), r.getTranslation());
    EXPECT_EQ(MatrixTypeGeneral, r.m_matrixType);

    // Columns meeting at 89 degrees: false, and r a proper orthonormal frame.
    const float a = 89.f * kPi / 180.f;
    RVMatrix4f skew;
    skew.setBase(RVVector3f(1, 0, 0), RVVector3f(std::cos(a), std::sin(a), 0), RVVector3f(0, 0, 1),
                 RVVector3f(0, 0, 0));
    EXPECT_FALSE(skew.getRSDecomp(r, s));
    expectValues(RVMatrix4f::m_identity, r, 1e-6f);
    // The 7s show that the translation is not written when the frame is refused.
    RVVector3f t2(7, 7, 7);
    EXPECT_FALSE(skew.getTRSDecomp(t2, r, s));
    EXPECT_EQ(RVVector3f(7, 7, 7), t2);

    // A NaN frame is refused whichever column holds it.
    for (int c = 0; c < 3; c++) {
        SCOPED_TRACE(c);
        RVMatrix4f nan;
        nan[4 * c + c] = kNaN;
        EXPECT_FALSE(nan.getRSDecomp(r, s));
    }
}

TEST(RVMatrix4fTest, EqualityIgnoresTheTypeWord) {
    RVMatrix4f a = scaleMatrix(), b = scaleMatrix();
    b.m_matrixType = MatrixTypeGeneral;
    EXPECT_TRUE(a.equals(b));
    // Index 13 is the y translation. The difference equals the tolerance of 0.25 and is accepted,
    // so the limit is inclusive, unlike in the eigenpair comparison.
    b[13] = 0.25f;
    EXPECT_FALSE(a.equals(b));
    EXPECT_TRUE(a.equalsEps(b, 0.25f));
    EXPECT_FALSE(a.equalsEps(b, 0.2f));
    b[13] = kNaN;
    // A NaN is refused here, while equalsEps of the double 4x4 matrix lets it pass.
    EXPECT_FALSE(a.equalsEps(b, 1.f));
    RVMatrix4f c = a;
    c[0] = kNaN;
    EXPECT_FALSE(c.equals(c));
    EXPECT_TRUE(a.isValid());
    EXPECT_TRUE(a.orthoNormalizeMatrix(c));
}

TEST(RVMatrix4fTest, TransformFactorsAboutACentre) {
    const RVMatrix4f m(2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1);
    RVVector3f t, s;
    RVMatrix4f r, u;
    ASSERT_TRUE(m.getTransform(t, r, s, u, nullptr));
    EXPECT_EQ(RVVector3f(1, 2, 3), t);
    EXPECT_EQ(RVVector3f(2, 3, 4), s);
    expectValues(RVMatrix4f::m_identity, r);
    expectValues(RVMatrix4f::m_identity, u);
    EXPECT_EQ(MatrixTypeGeneral, r.m_matrixType);
    EXPECT_EQ(MatrixTypeGeneral, u.m_matrixType);

    // About centre c the translation is T(-c) M T(c): M c - c = (2 + 1, 3 + 2, 4 + 3) - (1, 1, 1).
    const RVVector3f centre(1, 1, 1);
    ASSERT_TRUE(m.getTransform(t, r, s, u, &centre));
    EXPECT_EQ(RVVector3f(2, 4, 6), t);

    const RVMatrix4f flat(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    // Reset so that the general type found below must have been written by the failing call
    // itself.
    r = RVMatrix4f();
    EXPECT_FALSE(flat.getTransform(t, r, s, u, nullptr));
    EXPECT_EQ(MatrixTypeGeneral, r.m_matrixType);
}

TEST(RVMatrix4fTest, TransformOfARotationAboutItsCentreIsThatRotation) {
    // T(c) R T(-c) about c: no translation, unit scales, rotation R and identity stretch axes.
    const RVVector3f c(1, 2, 3);
    RVMatrix4f m;
    m.setRotation(RVVector3f(0, 0, 1), 0.9f, c);
    const float cs = std::cos(0.9f), sn = std::sin(0.9f);
    const RVMatrix4f expected(cs, -sn, 0, 0, sn, cs, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    RVVector3f t, s;
    RVMatrix4f r, u;
    // The centre has to be the one given to setRotation; without it, t would be c - R c instead of
    // 0.
    ASSERT_TRUE(m.getTransform(t, r, s, u, &c));
    EXPECT_NEAR(0.f, t.length(), 1e-5f);
    EXPECT_NEAR(1.f, s.x, 1e-5f);
    EXPECT_NEAR(1.f, s.y, 1e-5f);
    EXPECT_NEAR(1.f, s.z, 1e-5f);
    expectValues(expected, r, 1e-5f);
    expectValues(RVMatrix4f::m_identity, u, 1e-5f);
}

TEST(RVMatrix4fTest, QuaternionRotationAboutACentre) {
    // A quaternion holds half the angle: cos and sin of pi / 4 with the axis z make a quarter
    // turn.
    RVQuaternion q;
    q.w = std::cos(kPi / 4);
    q.x = 0;
    q.y = 0;
    q.z = std::sin(kPi / 4);
    // Starting from a general matrix with a translation shows that setRotation replaces the old
    // type word and the old last column.
    RVMatrix4f m = generalMatrix();
    m.setRotation(q, RVVector3f(1, 1, 0));
    EXPECT_EQ(MatrixTypeRigid, m.m_matrixType);
    expectVecNear(RVVector3f(1, 1, 0), m * RVVector3f(1, 1, 0));
    expectVecNear(RVVector3f(1, 2, 0), m * RVVector3f(2, 1, 0));
    EXPECT_EQ(0.f, m[3]);
    EXPECT_EQ(1.f, m[15]);
}
