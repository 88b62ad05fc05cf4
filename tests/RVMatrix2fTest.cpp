/*
 * Checks 2x2 matrices in float and double: rotation, scale, products, inverse and eigenpairs of
 * symmetric matrices. The case tables are written in double and narrowed to float in the loops, so
 * both types are held to the same expected numbers. Values are passed and indexed column by
 * column, so (1, 2, 3, 4) has the columns (1, 2) and (3, 4).
 */
#include <gtest/gtest.h>

#include <cmath>

#include "RVMatrix2f.h"

TEST(RVMatrix2fTest, DefaultIsIdentityAndRotationTurnsCounterClockwise) {
    EXPECT_EQ(RVMatrix2f(1, 0, 0, 1), RVMatrix2f());
    EXPECT_EQ(RVMatrix2d(1, 0, 0, 1), RVMatrix2d());
    EXPECT_FALSE(RVMatrix2f::s_inversibleFlag);
    EXPECT_EQ(0., RVMatrix2d::s_inversionDet);

    const double quarter = 1.5707963267948966;
    const RVVector2f x(1, 0);
    const RVMatrix2f rf = RVMatrix2f::rotation(quarter);
    // The rounded angle is not exactly a right angle, so the cosine comes out tiny instead of 0
    // and needs a tolerance.
    EXPECT_NEAR(0.f, rf.multByVec(x).x, 1e-7);
    EXPECT_FLOAT_EQ(1.f, rf.multByVec(x).y);
    RVMatrix2f rff;
    rff.setRotation(float(quarter));
    // float(quarter) is a slightly different angle, so the expected values are taken from the
    // float angle and not from 0 and 1.
    EXPECT_FLOAT_EQ(std::cos(float(quarter)), rff.m00);
    EXPECT_FLOAT_EQ(-std::sin(float(quarter)), rff.m01);
    const RVMatrix2d rd = RVMatrix2d::rotation(quarter);
    EXPECT_EQ(std::sin(quarter), rd.m10);
    EXPECT_EQ(-std::sin(quarter), rd.m01);
    EXPECT_FLOAT_EQ(1.f, rd.multByVec(x).y);

    const RVMatrix2d s = RVMatrix2d::scale(RVVector2f(2, 3));
    EXPECT_EQ(RVMatrix2d(2, 0, 0, 3), s);
    EXPECT_EQ(RVVector2f(2, 6), s.multByVec(RVVector2f(1, 2)));
}

TEST(RVMatrix2fTest, ProductsAndDifference) {
    // Column-major: a = [[1, 3], [2, 4]], b = [[0, 1], [1, 0]].
    const RVMatrix2d a(1, 2, 3, 4), b(0, 1, 1, 0);
    // b on the right swaps the columns of a; on the left, in the next check, it swaps the rows.
    EXPECT_EQ(RVMatrix2d(3, 4, 1, 2), a * b);
    EXPECT_EQ(RVMatrix2d(2, 1, 4, 3), b * a);
    EXPECT_EQ(RVMatrix2d(1, 1, 2, 4), a - b);
    EXPECT_EQ(RVMatrix2f(3, 4, 1, 2), RVMatrix2f(1, 2, 3, 4) * RVMatrix2f(0, 1, 1, 0));
}

TEST(RVMatrix2fTest, InverseRefusesAnExactlyZeroDeterminant) {
    struct Case {
        const char* name;
        RVMatrix2d m;
        bool ok;
        double det;
        RVMatrix2d after;
    };
    const Case cases[] = {
        {"singular", RVMatrix2d(1, 2, 2, 4), false, 0., RVMatrix2d(1, 2, 2, 4)},
        {"diagonal", RVMatrix2d(2, 0, 0, 4), true, 8., RVMatrix2d(0.5, 0, 0, 0.25)},
        {"general", RVMatrix2d(4, 2, 7, 6), true, 10., RVMatrix2d(0.6, -0.2, -0.7, 0.4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMatrix2d d = c.m;
        // Starting at -1 makes the 0 of the singular case proof that det is written even when the
        // call returns false: 1 * 4 - 2 * 2 = 0.
        double det = -1;
        EXPECT_EQ(c.ok, d.inverse(det));
        EXPECT_EQ(c.det, det);
        for (int i = 0; i < 4; i++)
            EXPECT_DOUBLE_EQ(c.after[i], d[i]);
        // The arguments go column by column: m00 and m10, then m01 and m11.
        RVMatrix2f f(float(c.m.m00), float(c.m.m10), float(c.m.m01), float(c.m.m11));
        det = -1;
        EXPECT_EQ(c.ok, f.inverse(det));
        EXPECT_EQ(c.det, det);
        for (int i = 0; i < 4; i++)
            EXPECT_FLOAT_EQ(float(c.after[i]), f[i]);
    }
}

TEST(RVMatrix2fTest, SymmetricEigenPairsLargerFirst) {
    struct Case {
        const char* name;
        RVMatrix2d m;
        double v0, v1;
        RVVector2d e0, e1;
    };
    // e1 is e0 turned by a quarter turn, (x, y) to (-y, x): (1, 1) gives (-1, 1) and (0, 1) gives
    // (-1, 0). The vectors are not of unit length, as (1, 1) shows.
    const Case cases[] = {
        {"isotropic gives the axes", RVMatrix2d(2, 0, 0, 2), 2, 2, RVVector2d(1, 0), RVVector2d(0, 1)},
        {"second row when the rows tie", RVMatrix2d(1, 1, 1, 1), 2, 0, RVVector2d(1, 1), RVVector2d(-1, 1)},
        {"first row better conditioned", RVMatrix2d(1, 0, 0, 3), 3, 1, RVVector2d(0, 1), RVVector2d(-1, 0)},
        {"second row better conditioned", RVMatrix2d(3, 0, 0, 1), 3, 1, RVVector2d(1, 0), RVVector2d(0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVEigenPair2d out[2];
        c.m.symmetricComputeEigenPairs(out);
        EXPECT_DOUBLE_EQ(c.v0, out[0].value);
        EXPECT_DOUBLE_EQ(c.v1, out[1].value);
        EXPECT_DOUBLE_EQ(c.e0.x, out[0].vec.x);
        EXPECT_DOUBLE_EQ(c.e0.y, out[0].vec.y);
        EXPECT_DOUBLE_EQ(c.e1.x, out[1].vec.x);
        EXPECT_DOUBLE_EQ(c.e1.y, out[1].vec.y);
        double values[2];
        c.m.symmetricComputeEigenValues(values);
        EXPECT_DOUBLE_EQ(c.v0, values[0]);
        EXPECT_DOUBLE_EQ(c.v1, values[1]);
        const RVMatrix2f f(float(c.m.m00), float(c.m.m10), float(c.m.m01), float(c.m.m11));
        f.symmetricComputeEigenValuesD(values);
        EXPECT_DOUBLE_EQ(c.v0, values[0]);
        // The same call also accepts a float array, and here its second, smaller value is checked.
        float fv[2];
        f.symmetricComputeEigenValuesD(fv);
        EXPECT_FLOAT_EQ(float(c.v1), fv[1]);
    }
}

TEST(RVMatrix2fTest, StubEigenRoutinesWriteNothing) {
    RVEigenPair2f pairs[2] = {{RVVector2f(7, 7), 7.f}, {RVVector2f(7, 7), 7.f}};
    float values[2] = {7.f, 7.f};
    // The eigenvalues of this matrix are 3 and -1, so a computed result could not pass for the 7s
    // set above.
    const RVMatrix2f f(1, 2, 2, 1);
    f.symmetricComputeEigenValues(values);
    f.symmetricComputeEigenPairs_Jacobi(pairs, 10, 1e-6);
    f.computeEigenPairs_Power(pairs, 10);
    f.computeEigenPairs_GramSchmidt(pairs, 10);
    const RVMatrix2d d(1, 2, 2, 1);
    d.symmetricComputeEigenPairs_Jacobi(pairs, 10, 1e-6);
    d.computeEigenPairs_Power(pairs, 10);
    d.computeEigenPairs_GramSchmidt(pairs, 10);
    EXPECT_EQ(7.f, values[0]);
    EXPECT_EQ(7.f, values[1]);
    for (const RVEigenPair2f& p : pairs) {
        EXPECT_EQ(7.f, p.value);
        EXPECT_EQ(RVVector2f(7, 7), p.vec);
    }
}
