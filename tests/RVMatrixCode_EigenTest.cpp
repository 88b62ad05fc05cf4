/*
 * Pins RVMatrixCode's matrix factoring and symmetric eigenvalue routines to results worked out by
 * hand. The matrices are small enough that each expected number can be checked on paper, and exact
 * comparison is used where no rounding should occur. Matrices for factor are written row by row
 * and stored column by column, while the 3x3 Jacobi solvers take three row pointers and the closed
 * form takes the upper triangle. Outputs are often preset to values no correct result would have,
 * so a routine that forgets to write them, or writes them when it should not, is noticed.
 */
#include "RVMatrixCode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Entry i of the row-by-row list belongs to row i / 4 and column i % 4, and is stored at 4 *
// column + row. For example i = 3, the x translation, lands in m[12]. Nothing checks the count, so
// the list must hold 16 values to fill m and no more.
template <class T> void fromRows(T* m, std::initializer_list<double> rows) {
    int i = 0;
    for (double v : rows) {
        m[4 * (i % 4) + i / 4] = T(v);
        ++i;
    }
}

} // namespace

TEST(RVMatrixCodeEigenTest, FactorFollowsThePlaceholderEigenStep) {
    struct Case {
        const char* name;
        double rows[16];
        bool ok;
        // The scales and u multiply back to the input's 3x3 part. For the mirror, all three scales
        // turn negative and u takes diag(1, -1, -1), which gives diag(-1, 1, 1) again.
        double s[3];
        double u[16]; // column-major
    };
    const Case cases[] = {
        {"diagonal scale",
         {2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1},
         true,
         {2, 3, 4},
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"mirror",
         {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         true,
         {-1, -1, -1},
         {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}},
        // Columns divided by their lengths: not a rotation, as the placeholder step gives.
        {"shear",
         {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         true,
         {1, std::sqrt(2.0), 1},
         {1, 0, 0, 0, 1 / std::sqrt(2.0), 1 / std::sqrt(2.0), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"zero column", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false, {}, {}},
        {"NaN entry", {1, 0, 0, 0, 0, NAN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 7s in s are a marker: a rejected matrix must leave them as they are.
        double m[16], r[16], s[3] = {7, 7, 7}, u[16], t[3], proj[16], id[16];
        fromRows(m, {c.rows[0], c.rows[1], c.rows[2], c.rows[3], c.rows[4], c.rows[5], c.rows[6], c.rows[7], c.rows[8],
                     c.rows[9], c.rows[10], c.rows[11], c.rows[12], c.rows[13], c.rows[14], c.rows[15]});
        RVMatrixCode::setIdentity(id);
        EXPECT_EQ(c.ok, RVMatrixCode::factor(r, s, u, t, proj, m));
        // Checked before the failure branch on purpose: the translation and the projection must be
        // filled in even when factor answers false. In the diagonal case m[12] is 1.
        EXPECT_EQ(m[12], t[0]);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(id[k], proj[k]);
        if (!c.ok) {
            EXPECT_EQ(7.0, s[0]);
            continue;
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c.s[k], s[k], 1e-15);
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(id[k], r[k]) << k;
            EXPECT_NEAR(c.u[k], u[k], 1e-15) << k;
        }
    }
}

TEST(RVMatrixCodeEigenTest, PlaceholderJacobiReturnsTheDiagonal) {
    const double r0[3] = {4, 1, 2}, r1[3] = {1, 5, 3}, r2[3] = {2, 3, 6};
    const double* rows[3] = {r0, r1, r2};
    double values[3], vectors[3][3];
    // Starts at -1 so that the expected 0 has to come from the call.
    int rotations = -1;
    RVMatrixCode::jacobi3d_(values, vectors, rotations, rows);
    EXPECT_EQ(0, rotations);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i][i], values[i]);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(i == j ? 1.0 : 0.0, vectors[i][j]);
    }
    // The symmetric 3x3 block from above, padded with 9s in the fourth row and column. None of the
    // expected values is 9, so a read with the wrong stride would show.
    float m[16] = {4, 1, 2, 9, 1, 5, 3, 9, 2, 3, 6, 9, 9, 9, 9, 9}, fv[4], fvec[4][3];
    RVMatrixCode::jacobi4x4f(fv, fvec, rotations, m);
    EXPECT_EQ(4.0f, fv[0]);
    EXPECT_EQ(5.0f, fv[1]);
    EXPECT_EQ(6.0f, fv[2]);
    EXPECT_EQ(6.0f, fvec[3][2]);
    EXPECT_EQ(1.0f, fvec[1][1]);
}

TEST(RVMatrixCodeEigenTest, ClosedFormEigenValues) {
    struct Case {
        const char* name;
        double a00, a01, a02, a11, a12, a22;
        double l1, l2, l3;
        // Zero demands the exact value. The full matrix has eigenvalues 1, 3 and 3, and a double
        // root moves by about the square root of a rounding error, near 1e-8, hence its looser
        // 1e-7.
        double tol;
    };
    // Spacing of the nearly equal eigenvalues 1 - e, 1 and 1 + e. Their tolerance of 1e-12 is a
    // thousandth of it, so answering 1 three times would fail.
    const double e = 1e-9;
    const Case cases[] = {
        {"identity", 1, 0, 0, 1, 0, 1, 1, 1, 1, 0},
        {"ordered by magnitude", 3, 0, 0, -1, 0, 2, -1, 2, 3, 1e-14},
        {"double root above", 2, 0, 0, 2, 0, 5, 2, 2, 5, 0},
        {"double root below", 1, 0, 0, 4, 0, 4, 1, 4, 4, 1e-15},
        {"full matrix", 2, 1, 0, 2, 0, 3, 1, 3, 3, 1e-7},
        // Near-isotropic: Q from I1 and I2 cancels below zero and would give NaN roots.
        {"near isotropic", 1 + e, 1e-12, 0, 1, 3e-13, 1 - e, 1 - e, 1, 1 + e, 1e-12},
        {"isotropic with tiny coupling", 0.3, 1e-9, 0, 0.3, 0, 0.3, 0.3 - 1e-9, 0.3, 0.3 + 1e-9, 1e-14},
        {"isotropic off scale", 1e8 + 1, 0, 0, 1e8 + 1, 1e-9, 1e8 + 1, 1e8 + 1, 1e8 + 1, 1e8 + 1, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double l1, l2, l3;
        RVMatrixCode::computeEigenValuesSymmetric3x3(c.a00, c.a01, c.a02, c.a11, c.a12, c.a22, l1, l2, l3);
        EXPECT_NEAR(c.l1, l1, c.tol);
        EXPECT_NEAR(c.l2, l2, c.tol);
        EXPECT_NEAR(c.l3, l3, c.tol);
    }
}

TEST(RVMatrixCodeEigenTest, JacobiEigenPairs) {
    const double r0[3] = {2, 1, 0}, r1[3] = {1, 2, 0}, r2[3] = {0, 0, -5};
    const double* rows[3] = {r0, r1, r2};
    double values[3], vectors[3][3];
    int rotations = -1;

    // With a limit of 0 the solver may not rotate at all, so the untouched diagonal and identity
    // vectors must come back.
    RVMatrixCode::computeEigenPairsSymmetric3x3_Jacobi(values, vectors, rotations, rows, false, 0, 1e-12);
    EXPECT_EQ(0, rotations);
    EXPECT_EQ(2.0, values[0]);
    EXPECT_EQ(-5.0, values[2]);
    EXPECT_EQ(1.0, vectors[1][1]);

    RVMatrixCode::computeEigenPairsSymmetric3x3_Jacobi(values, vectors, rotations, rows, false, 50, 1e-12);
    // Only the entry coupling axes 0 and 1 is nonzero, so a single rotation finishes. The equal
    // diagonal entries 2 and 2 with coupling 1 split into 2 - 1 and 2 + 1.
    EXPECT_EQ(1, rotations);
    EXPECT_NEAR(1.0, values[0], 1e-15);
    EXPECT_NEAR(3.0, values[1], 1e-15);
    // Exact, because the third axis is coupled to neither of the others and the rotation never
    // touches it.
    EXPECT_EQ(-5.0, values[2]);

    RVMatrixCode::computeEigenPairsSymmetric3x3_Jacobi(values, vectors, rotations, rows, true, 50, 1e-12);
    // -5 stays last although it is the smallest by value: the order expected here is by magnitude.
    const double expected[3] = {1, 3, -5};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(expected[k], values[k], 1e-15);
        // A v = λ v for each row vector.
        for (int i = 0; i < 3; ++i) {
            // Component i of A v. Testing the product instead of the vector's components leaves
            // the eigenvector's sign free.
            const double av = rows[i][0] * vectors[k][0] + rows[i][1] * vectors[k][1] + rows[i][2] * vectors[k][2];
            EXPECT_NEAR(values[k] * vectors[k][i], av, 1e-14);
        }
    }

    const double d0[3] = {1, 0, 0}, d1[3] = {0, 4, 0}, d2[3] = {0, 0, 9};
    const double* diag[3] = {d0, d1, d2};
    // The off-diagonal entries are exactly zero, so even a threshold of 1e-30 is met without a
    // rotation.
    RVMatrixCode::computeEigenPairsSymmetric3x3_Jacobi(values, vectors, rotations, diag, true, 50, 1e-30);
    EXPECT_EQ(0, rotations);
    EXPECT_EQ(9.0, values[2]);
}
