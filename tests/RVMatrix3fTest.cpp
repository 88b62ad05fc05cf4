/*
 * Checks 3x3 matrices in float and double: storage order, inverse, rotations built from an axis or
 * from two directions, eigenpairs, column normalisation and comparisons. Constructors take the
 * values row by row while the index operator runs down the columns, so m[1] is row 1, column 0.
 * Rotations are judged by what they do to vectors, with expectRotation checking the columns
 * themselves. The m_matrixType word is checked apart from the values, since the products here
 * carry the identity type without being one.
 */
#include "RVMatrix3f.h"
#include "fixtures/RVTestExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using RVTestExpect::expectVecNear;

// Takes the dot product of columns a and b for all nine pairs: 1 with itself and 0 with another
// means that the columns are unit vectors at right angles.
static void expectRotation(const RVMatrix3f& m) {
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) {
            const float dot = m(0, a) * m(0, b) + m(1, a) * m(1, b) + m(2, a) * m(2, b);
            EXPECT_NEAR(a == b ? 1.f : 0.f, dot, 1e-6f);
        }
}

TEST(RVMatrix3f, LayoutAndSmallOperations) {
    RVMatrix3f m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(2.f, m[3]);
    EXPECT_EQ(4.f, m[1]);
    float v[9];
    m.getValue(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(float(i + 1), v[i]);
    EXPECT_EQ(RVVector3f(14, 32, 50), m.multByVec(RVVector3f(1, 2, 3)));
    const RVMatrix3d d = m.getMatrix3d();
    EXPECT_EQ(MatrixTypeGeneral, d.m_matrixType);
    EXPECT_EQ(8.0, d(2, 1));

    RVMatrix3f b;
    b.m_matrixType = MatrixTypeGeneral;
    // Element (r, c) is entry r of the first vector times entry c of the second: (0, 2) is 1 * 6
    // and (2, 0) is 3 * 4, so swapped arguments would show.
    b.setBilinearForm(RVVector3f(1, 2, 3), RVVector3f(4, 5, 6));
    EXPECT_EQ(10.f, b(1, 1));
    EXPECT_EQ(6.f, b(0, 2));
    EXPECT_EQ(12.f, b(2, 0));
    EXPECT_EQ(MatrixTypeGeneral, b.m_matrixType);

    const RVMatrix3f prod = m * RVMatrix3f(0, 1, 0, 1, 0, 0, 0, 0, 1);
    // Multiplying by (1, 10, 100) packs a row into one number: the row 2, 1, 3 gives 2 + 10 + 300
    // = 312, so a misplaced element shows.
    EXPECT_EQ(RVMatrix3f(2, 1, 3, 5, 4, 6, 8, 7, 9).multByVec(RVVector3f(1, 10, 100)),
              prod.multByVec(RVVector3f(1, 10, 100)));
    const RVMatrix3f diff = m - m;
    const RVMatrix3f scaled = 2.f * m;
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(0.f, diff[i]);
        EXPECT_EQ(2 * m[i], scaled[i]);
    }
    // The product has the type word of a default matrix although its values are no identity, so
    // the word does not describe the product.
    EXPECT_EQ(MatrixTypeIdentity, prod.m_matrixType);
    EXPECT_EQ(MatrixTypeIdentity, RVMatrix3f::m_identity.m_matrixType);
    EXPECT_EQ(1.f, RVMatrix3f::m_identity(2, 2));
}

TEST(RVMatrix3f, Inverse) {
    // The second row is twice the first, so there is no inverse and the values must stay.
    RVMatrix3f singular(1, 2, 3, 2, 4, 6, 0, 1, 1);
    const RVMatrix3f kept = singular;
    EXPECT_FALSE(singular.inverse());
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(kept[i], singular[i]);
    // Needs a row exchange: the first pivot is 0.
    RVMatrix3f m(0, 1, 0, 1, 0, 0, 0, 0, 2);
    ASSERT_TRUE(m.inverse());
    const RVMatrix3f expected(0, 1, 0, 1, 0, 0, 0, 0, 0.5f);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(expected[i], m[i]);
    RVMatrix3f g(2, 1, 0, 1, 3, 1, 0, 1, 4);
    RVMatrix3f inv = g;
    ASSERT_TRUE(inv.inverse());
    const RVMatrix3f id = g * inv;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(r == c ? 1.f : 0.f, id(r, c), 1e-6f);
}

TEST(RVMatrix3f, RotationAroundAxis) {
    RVMatrix3f m;
    // The axis has length 5: it need not be a unit vector.
    m.setRotationAroundAxis(RVVector3f(0, 0, 5), float(M_PI / 2));
    expectVecNear(RVVector3f(0, 1, 0), m.multByVec(RVVector3f(1, 0, 0)));
    expectVecNear(RVVector3f(-1, 0, 0), m.multByVec(RVVector3f(0, 1, 0)));
    // An axis this short gives the identity, and the quarter turn already held in m is
    // overwritten.
    m.setRotationAroundAxis(RVVector3f(1e-8f, 0, 0), 1.f);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(RVMatrix3f::m_identity[i], m[i]);
}

// Nearly parallel vectors turned into a half turn; every case must now map from onto to.
TEST(RVMatrix3f, RotationFromTo) {
    const float a = 0.002f;
    struct Case {
        const char* name;
        RVVector3f from, to;
    };
    const Case cases[] = {
        {"general", RVVector3f(1, 0, 0), RVVector3f(0, 1, 1)},
        {"nearly parallel", RVVector3f(1, 0, 0), RVVector3f(std::cos(a), std::sin(a), 0)},
        {"nearly parallel, long", RVVector3f(0, 500, 0), RVVector3f(0, 300 * std::cos(a), 300 * std::sin(a))},
        {"nearly parallel, tiny angle", RVVector3f(0, 0, 1), RVVector3f(2e-5f, 0, 1)},
        {"nearly opposite", RVVector3f(1, 0, 0), RVVector3f(-std::cos(a), std::sin(a), 0)},
        {"nearly opposite, short", RVVector3f(0, 0.5f, 0), RVVector3f(0, -0.3f * std::cos(a), 0.3f * std::sin(a))},
        {"nearly opposite, long", RVVector3f(0, 800, 0), RVVector3f(0, -10 * std::cos(a), 10 * std::sin(a))},
        {"opposite", RVVector3f(1, 2, 3), RVVector3f(-2, -4, -6)},
        {"same", RVVector3f(1, 2, 3), RVVector3f(2, 4, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMatrix3f m;
        m.setRotationFromTo(c.from, c.to);
        expectRotation(m);
        // Only directions are mapped, since from and to may differ in length; both are normalised
        // before comparing.
        RVVector3f from = c.from, to = c.to;
        from.normalize();
        to.normalize();
        expectVecNear(to, m.multByVec(from), 2e-6f);
    }
    RVMatrix3f m;
    m.setRotationFromTo(RVVector3f(1, 2, 3), RVVector3f(1, 2, 3));
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(RVMatrix3f::m_identity[i], m[i]);
    // Opposite vectors turn about the given axis.
    m.setRotationFromTo(RVVector3f(1, 0, 0), RVVector3f(-1, 0, 0), RVVector3f(0, 0, 1));
    // A half turn about z flips y and keeps z, which a half turn about y would not do.
    expectVecNear(RVVector3f(0, -1, 0), m.multByVec(RVVector3f(0, 1, 0)));
    expectVecNear(RVVector3f(0, 0, 1), m.multByVec(RVVector3f(0, 0, 1)));
}

TEST(RVMatrix3f, ReorientDir) {
    struct Case {
        RVVector3f dir, from, to, expected;
    };
    // Turning x to z is a turn about y, so y stays and z goes to -x; with equal from and to,
    // nothing moves.
    const Case cases[] = {
        {RVVector3f(0, 1, 0), RVVector3f(1, 0, 0), RVVector3f(0, 0, 1), RVVector3f(0, 1, 0)},
        {RVVector3f(0, 0, 1), RVVector3f(1, 0, 0), RVVector3f(0, 0, 1), RVVector3f(-1, 0, 0)},
        {RVVector3f(1, 0, 0), RVVector3f(0, 0, 1), RVVector3f(0, 0, 1), RVVector3f(1, 0, 0)},
    };
    for (const Case& c : cases)
        expectVecNear(c.expected, RVMatrix3f::reorientDir(c.dir, c.from, c.to));
}

TEST(RVMatrix3f, PowerIterationGivesOrthogonalEigenPairs) {
    RVMatrix3f r;
    r.setRotationAroundAxis(RVVector3f(1, 2, 3), 0.7f);
    const float l[3] = {5, 2, 0.5f};
    // Starts from zeros because the dyads are summed into it, each weighted by l[k]; m then has
    // the eigenvalues 5, 2 and 0.5 along the columns of r.
    RVMatrix3f m(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int k = 0; k < 3; k++) {
        const RVVector3f axis(r(0, k), r(1, k), r(2, k));
        RVMatrix3f dyad;
        dyad.setBilinearForm(axis, axis);
        for (int i = 0; i < 9; i++)
            m[i] += l[k] * dyad[i];
    }
    RVEigenPair3f power[3], subspace[3];
    m.computeEigenPairs_Power(power, 60);
    m.computeEigenPairs_GramSchmidt(subspace, 60);
    const float expected[3] = {0.5f, 2, 5};
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        // Pairs come out in ascending order while l is descending, so result k belongs to column 2
        // - k.
        const RVVector3f axis(r(0, 2 - k), r(1, 2 - k), r(2, 2 - k));
        for (const RVEigenPair3f* pairs : {power, subspace}) {
            EXPECT_NEAR(expected[k], pairs[k].value, 1e-4f);
            // An eigenvector may point either way, hence the absolute value.
            EXPECT_NEAR(1.f, std::fabs(pairs[k].vec.dot(axis)), 1e-4f);
            EXPECT_NEAR(0.f, pairs[k].vec.dot(pairs[(k + 1) % 3].vec), 1e-5f);
        }
    }
    RVEigenPair3f diag[3];
    // The values come out as magnitudes in ascending order: -1 is expected as 1, ahead of 2 and 3.
    RVMatrix3f(3, 0, 0, 0, -1, 0, 0, 0, 2).computeEigenPairs_Power(diag, 30);
    const RVVector3f vecs[3] = {RVVector3f(0, 1, 0), RVVector3f(0, 0, 1), RVVector3f(1, 0, 0)};
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(float(k + 1), diag[k].value, 1e-5f);
        expectVecNear(vecs[k],
                      RVVector3f(std::fabs(diag[k].vec.x), std::fabs(diag[k].vec.y), std::fabs(diag[k].vec.z)));
    }
}

TEST(RVMatrix3f, SymmetricSolversReadTheLowerTriangle) {
    // The upper triangle holds garbage; only the lower one counts.
    const RVMatrix3f m(3, 99, -7, 0, -1, 42, 0, 0, 2);
    double d[3];
    m.symmetricComputeEigenValuesD(d);
    EXPECT_NEAR(-1.0, d[0], 1e-12);
    EXPECT_NEAR(2.0, d[1], 1e-12);
    EXPECT_NEAR(3.0, d[2], 1e-12);
    RVEigenPair3f pairs[3];
    m.symmetricComputeEigenPairs_Jacobi(pairs, 10, 1e-20);
    EXPECT_EQ(-1.f, pairs[0].value);
    EXPECT_EQ(RVVector3f(0, 1, 0), pairs[0].vec);
}

TEST(RVEigenPair3f, IsEqualEpsIsStrict) {
    RVEigenPair3f a, b;
    a.vec = RVVector3f(1, 0, 0);
    a.value = 2;
    b = a;
    EXPECT_TRUE(a.isEqualEps(b, 1e-4f));
    // 0.5 and, further down, 0.25 are exact in binary, so the differences equal the limits and
    // only a strict comparison refuses them.
    b.value = 2.5f;
    EXPECT_FALSE(a.isEqualEps(b, 0.5f));
    EXPECT_TRUE(a.isEqualEps(b, 0.51f));
    b.value = 2;
    b.vec.y = 0.25f;
    EXPECT_FALSE(a.isEqualEps(b, 0.25f));
}

TEST(RVMatrix3d, ComparisonsAndNormalisation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    RVMatrix3d a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    RVMatrix3d b = a;
    EXPECT_TRUE(a.equals(b));
    b(1, 1) = 5.5;
    EXPECT_FALSE(a.equals(b));
    EXPECT_TRUE(a.equalsEps(b, 0.5));
    EXPECT_FALSE(a.equalsEps(b, 0.49));
    // NaN equals nothing, itself included, so neither comparison may accept it, however wide the
    // tolerance.
    b(1, 1) = nan;
    EXPECT_FALSE(b.equals(b));
    EXPECT_FALSE(a.equalsEps(b, 1e300));

    RVMatrix3d m(3, 0, 0, 4, 0, 0, 0, 0, 2);
    RVMatrix3d out;
    RVVector3d scale;
    EXPECT_TRUE(m.normalizeMatrix(out, scale));
    // The first column (3, 4, 0) has length 5; the zero column gets scale 1 and stays zero instead
    // of being divided by 0.
    EXPECT_EQ(RVVector3d(5, 1, 2), scale);
    EXPECT_EQ(0.6, out(0, 0));
    EXPECT_EQ(0.8, out(1, 0));
    EXPECT_EQ(0.0, out(0, 1));
    EXPECT_EQ(1.0, out(2, 2));
    EXPECT_EQ(MatrixTypeGeneral, out.m_matrixType);

    const RVMatrix3f f(1, 2, 0, 0, 1, 0, 0, 0, 1);
    const RVMatrix3d p = f * RVMatrix3d(1, 0, 0, 3, 1, 0, 0, 0, 1);
    const RVMatrix3d q = RVMatrix3d(1, 0, 0, 3, 1, 0, 0, 0, 1) * f;
    EXPECT_TRUE(p.equals(RVMatrix3d(7, 2, 0, 3, 1, 0, 0, 0, 1)));
    EXPECT_TRUE(q.equals(RVMatrix3d(1, 2, 0, 3, 7, 0, 0, 0, 1)));
    EXPECT_EQ(MatrixTypeIdentity, p.m_matrixType);
    // The 7s show that a refused decomposition leaves the scale untouched.
    RVVector3d s(7, 7, 7);
    EXPECT_FALSE(a.getRSDecomp(out, s));
    EXPECT_TRUE(a.isValid());
    EXPECT_TRUE(a.orthoNormalizeMatrix(out));
    EXPECT_EQ(RVVector3d(7, 7, 7), s);
}
