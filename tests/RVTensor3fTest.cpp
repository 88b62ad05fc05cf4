/*
 * Checks a symmetric 3x3 tensor against results known in advance: eigenvalues in closed form,
 * eigen pairs by Jacobi sweeps and by power iteration, and plain arithmetic. The inputs are
 * diagonal tensors, small blocks solvable by hand, or a diagonal turned by a known rotation. The
 * solvers write into arrays owned by the caller, ordered by increasing magnitude rather than by
 * signed value. The power variant returns magnitudes, so it loses the sign that the other two
 * keep.
 */
#include "RVTensor3f.h"
#include "fixtures/RVTestExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using RVTestExpect::expectVecNear;

// R diag(l) Rᵀ for a fixed rotation R, so the eigen pairs are known.
static RVTensor3f rotatedDiagonal(float l0, float l1, float l2, RVVector3f axes[3]) {
    RVMatrix3f r;
    r.setRotationAroundAxis(RVVector3f(1, 2, 3), 0.7f);
    const float l[3] = {l0, l1, l2};
    RVTensor3f t;
    for (int k = 0; k < 3; k++) {
        // The columns of a rotation are orthonormal, so summing l[k] times the dyad of column k
        // gives a tensor whose eigen pairs are exactly (l[k], axes[k]), up to rounding.
        axes[k] = RVVector3f(r(0, k), r(1, k), r(2, k));
        t.addDyad(l[k], axes[k]);
    }
    return t;
}

TEST(RVTensor3f, ClosedFormEigenValues) {
    struct Case {
        const char* name;
        RVTensor3f t;
        double expected[3];
    };
    // The six arguments are xx, xy, xz, yy, yz, zz. In the last case the xy block {1, 1; 1, 1} has
    // eigenvalues 0 and 2, and zz adds 3.
    const Case cases[] = {
        {"isotropic", RVTensor3f(2, 0, 0, 2, 0, 2), {2, 2, 2}},
        {"diagonal, sorted by magnitude", RVTensor3f(3, 0, 0, -1, 0, 2), {-1, 2, 3}},
        {"double root, q >= 0, not reordered", RVTensor3f(1, 0, 0, 1, 0, 4), {1, 1, 4}},
        {"double root, q < 0", RVTensor3f(4, 0, 0, 1, 0, 4), {1, 4, 4}},
        {"zero", RVTensor3f(), {0, 0, 0}},
        {"off-diagonal pair", RVTensor3f(1, 1, 0, 1, 0, 3), {0, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double d[3];
        float f[3], g[3];
        c.t.computeEigenValues(d);
        c.t.computeEigenValues(f);
        c.t.getMatrix3f().symmetricComputeEigenValues(g);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(c.expected[k], d[k], 1e-12);
            EXPECT_NEAR(c.expected[k], f[k], 1e-6);
            EXPECT_NEAR(c.expected[k], g[k], 1e-5);
        }
    }
}

// Nearly isotropic tensors made p slightly negative (cancellation) or the cosine argument slightly
// beyond -1, which gave NaN.
TEST(RVTensor3f, ClosedFormNearIsotropicIsFinite) {
    // A fixed seed repeats the same tensors on each run, so the index printed by a failed
    // assertion identifies its input again.
    srand(7);
    auto noise = []() { return float(rand()) / float(RAND_MAX) - 0.5f; };
    for (int i = 0; i < 300; i++) {
        // Scales run from 1e-2 to 1e4 and relative noise from 1e-3 down to 1e-7. The periods 7 and
        // 5 share no factor, so 35 iterations meet each combination once.
        const float scale = std::pow(10.f, float(i % 7) - 2);
        const float rel = std::pow(10.f, -float(3 + i % 5));
        RVTensor3f t(scale * (1 + rel * noise()), scale * rel * noise(), scale * rel * noise(),
                     scale * (1 + rel * noise()), scale * rel * noise(), scale * (1 + rel * noise()));
        double d[3];
        float f[3], g[3];
        t.computeEigenValues(d);
        t.getMatrix3f().symmetricComputeEigenValues(f);
        t.getMatrix3f().symmetricComputeEigenValuesD(g);
        for (int k = 0; k < 3; k++) {
            ASSERT_TRUE(std::isfinite(d[k])) << i;
            ASSERT_TRUE(std::isfinite(f[k])) << i;
            ASSERT_TRUE(std::isfinite(g[k])) << i;
            // Each entry is off by at most half of scale * rel, so a row of the perturbation sums
            // to at most 1.5 * scale * rel, which bounds the eigenvalue shift. The factor 4 leaves
            // room for rounding.
            EXPECT_NEAR(scale, d[k], 4 * scale * rel);
            EXPECT_NEAR(scale, f[k], 4 * scale * rel + 1e-5f * scale);
        }
        // The eigenvalues must sum to the trace. The cast makes the whole sum run in double, as
        // float rounding would exceed the bound.
        EXPECT_NEAR(double(t.xx) + t.yy + t.zz, d[0] + d[1] + d[2], 1e-9 * scale);
    }
}

TEST(RVTensor3f, JacobiPairs) {
    RVEigenPair3f pairs[3];
    // With three equal eigenvalues nothing needs reordering, so the axes must come back in index
    // order.
    RVTensor3f(2, 0, 0, 2, 0, 2).computeEigenPairsJacobi(pairs, 50, 1e-20);
    for (int k = 0; k < 3; k++) {
        expectVecNear(RVVector3f::m_axis[k], pairs[k].vec);
        EXPECT_EQ(2.f, pairs[k].value);
    }
    RVTensor3f(3, 0, 0, -1, 0, 2).computeEigenPairsJacobi(pairs, 50, 1e-20);
    const float values[3] = {-1, 2, 3};
    const RVVector3f vecs[3] = {RVVector3f(0, 1, 0), RVVector3f(0, 0, 1), RVVector3f(1, 0, 0)};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(values[k], pairs[k].value);
        EXPECT_EQ(vecs[k], pairs[k].vec);
    }
    // No sweep: the diagonal and the axes, sorted by magnitude.
    RVTensor3f(5, 1, 1, -2, 1, 3).computeEigenPairsJacobi(pairs, 0, 1e-20);
    // The diagonal 5, -2, 3 has magnitudes 5, 2, 3, so the y entry comes first with its sign kept.
    EXPECT_EQ(-2.f, pairs[0].value);
    EXPECT_EQ(RVVector3f(0, 1, 0), pairs[0].vec);
    EXPECT_EQ(3.f, pairs[1].value);
    EXPECT_EQ(5.f, pairs[2].value);

    RVVector3f axes[3];
    const RVTensor3f t = rotatedDiagonal(4, -0.5f, 1.5f, axes);
    t.computeEigenPairsJacobi(pairs, 50, 1e-20);
    const float expected[3] = {-0.5f, 1.5f, 4};
    // Sorting 4, -0.5, 1.5 by magnitude gives -0.5, 1.5, 4, which were built on axes 1, 2 and 0.
    const int axis[3] = {1, 2, 0};
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(expected[k], pairs[k].value, 1e-5f);
        // An eigenvector is defined only up to its sign, hence the absolute value of the dot
        // product.
        EXPECT_NEAR(1.f, std::fabs(pairs[k].vec.dot(axes[axis[k]])), 1e-5f);
        EXPECT_NEAR(1.f, pairs[k].vec.length(), 1e-6f);
        EXPECT_NEAR(0.f, pairs[k].vec.dot(pairs[(k + 1) % 3].vec), 1e-6f);
    }
}

TEST(RVTensor3f, SubspacePairs) {
    RVEigenPair3f pairs[3];
    RVTensor3f(2, 0, 0, 2, 0, 2).computeEigenPairsPower(pairs, 10);
    for (int k = 0; k < 3; k++) {
        expectVecNear(RVVector3f::m_axis[k], pairs[k].vec);
        EXPECT_EQ(2.f, pairs[k].value);
    }
    RVTensor3f(3, 0, 0, -1, 0, 2).computeEigenPairsPower(pairs, 40);
    // The eigenvalue -1 is expected as 1 here, unlike in the Jacobi test.
    const float magnitudes[3] = {1, 2, 3};
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(magnitudes[k], pairs[k].value, 1e-6f);
    expectVecNear(RVVector3f(0, 1, 0), pairs[0].vec);
    // No iteration: the axes with the column lengths.
    RVTensor3f(3, 4, 0, 0, 0, 1).computeEigenPairsPower(pairs, 0);
    // The columns are (3, 4, 0), (4, 0, 0) and (0, 0, 1), with lengths 5, 4 and 1, returned in
    // increasing order.
    EXPECT_EQ(1.f, pairs[0].value);
    EXPECT_EQ(RVVector3f(0, 0, 1), pairs[0].vec);
    EXPECT_EQ(4.f, pairs[1].value);
    EXPECT_EQ(5.f, pairs[2].value);
}

TEST(RVTensor3f, Arithmetic) {
    RVTensor3f t;
    t.addDyad(2, RVVector3f(1, 2, 3));
    EXPECT_EQ(RVTensor3f(2, 4, 6, 8, 12, 18), t);
    EXPECT_EQ(RVTensor3f(4, 8, 12, 16, 24, 36), t + t);
    EXPECT_EQ(RVTensor3f(1, 2, 3, 4, 6, 9), t * 0.5f);
    EXPECT_EQ(RVTensor3f(), t - t);
    // With v = (1, 2, 3), t is 2 v vᵀ, so t v = 2 (v·v) v = 28 v. Small integers are exact in
    // float, which allows exact comparison.
    EXPECT_EQ(RVVector3f(28, 56, 84), t.multByVec(RVVector3f(1, 2, 3)));
    EXPECT_EQ(t.getMatrix3f().multByVec(RVVector3f(1, -1, 2)), t.multByVec(RVVector3f(1, -1, 2)));
}
