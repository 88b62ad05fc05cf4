/*
 * Pins down the 2D, 3D and 4D vector types in float and double: conversions, products,
 * normalisation, angles, tolerant comparison, snapping and sorting. Most tests walk a table of
 * named cases, with a trace that names the failing row. Where float and double versions are both
 * tested, their outcomes can differ, notably for lengths close to zero. The sorting tests fill an
 * array of indices and leave the points in place, so ties show up as the order of equal indices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RVIndexedSort.h"
#include "RVVector.h"
#include "fixtures/RVTestExpect.h"

using RVTestExpect::expectVecEq;

namespace {
const double kPi = 3.141592653589793;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST(RVVectorTest, StaticsHoldTheirValuesFromLoadTime) {
    EXPECT_EQ(RVVector3f(0, 1, 0), RVVector3f::m_axis[1]);
    EXPECT_EQ(RVVector3f(1, 0, 0), RVVector3f::m_axis[0]);
    EXPECT_EQ(RVVector3f(0, 0, 1), RVVector3f::m_axis[2]);
    EXPECT_EQ(RVVector3f(0, 0, 0), RVVector3f::m_zero);
    EXPECT_EQ(RVVector2f(0, 0), RVVector2f::m_zero);
    EXPECT_EQ(RVVector3d(0, 0, 0), RVVector3d::m_zero);
    EXPECT_EQ(RVVector2d(0, 0), RVVector2d::m_zero);
}

TEST(RVVectorTest, ConstructorsAndArithmetic) {
    // The two-point constructor gives the second point minus the first: (4 - 1, 5 - 2, 2 - 3).
    expectVecEq(RVVector3f(3, 3, -1), RVVector3f(RVVector3f(1, 2, 3), RVVector3f(4, 5, 2)));
    expectVecEq(RVVector3f(1, 2, 0), RVVector3f(RVVector2f(1, 2)));
    expectVecEq(RVVector3f(0.1f, 0, 0), RVVector3f(RVVector3d(0.1, 0, 0)));
    // Widening keeps the value already rounded to float, so the result equals double(0.1f) and not
    // 0.1.
    EXPECT_EQ(double(0.1f), RVVector3d(RVVector3f(0.1f, 0, 0)).x);
    EXPECT_EQ(RVVector2f(2, 4), 2.f * RVVector2f(1, 2));
    EXPECT_EQ(RVVector3d(2, 4, 6), 2.0 * RVVector3d(1, 2, 3));
    EXPECT_EQ(RVVector3f(0.5f, 1, 1.5f), RVVector3f(1, 2, 3) / 2.f);
    RVVector3d d(2, 4, 6);
    d /= 2.0;
    EXPECT_EQ(RVVector3d(1, 2, 3), d);
    RVVector3f out;
    RVVector3f::cross(out, RVVector3f(1, 0, 0), RVVector3f(0, 1, 0));
    EXPECT_EQ(RVVector3f(0, 0, 1), out);
    EXPECT_EQ(RVVector3d(0, 0, -1), RVVector3d(0, 1, 0).cross(RVVector3d(1, 0, 0)));
    // In 2D the cross product is a scalar: 1 * -2 - 0 * 3 = -2.
    EXPECT_EQ(-2.f, RVVector2f(1, 0).cross(RVVector2f(3, -2)));
    EXPECT_EQ(RVVector2f(2, -3), RVVector2f(4, 9).divCoords(RVVector2f(2, -3)));
    EXPECT_EQ(5.f, distPointPoint(RVVector3f(1, 1, 1), RVVector3f(1, 4, 5)));
}

TEST(RVVectorTest, NormalizeThresholdsPerType) {
    struct Case3f {
        const char* name;
        RVVector3f v;
        float length;
        RVVector3f after;
    };
    // Squaring 1e-30f gives 1e-60, below the smallest float, so the length reads as 0 and the
    // vector must stay as it was instead of being divided by zero.
    const Case3f cases3f[] = {
        {"zero", RVVector3f(0, 0, 0), 0.f, RVVector3f(0, 0, 0)},
        {"squared length underflows", RVVector3f(1e-30f, 0, 0), 0.f, RVVector3f(1e-30f, 0, 0)},
        {"3-4-5", RVVector3f(0, 3, 4), 5.f, RVVector3f(0, 0.6f, 0.8f)},
    };
    for (const Case3f& c : cases3f) {
        SCOPED_TRACE(c.name);
        RVVector3f v = c.v;
        EXPECT_EQ(c.length, v.normalize());
        expectVecEq(c.after, v);
    }

    // The square, 1e-14, still fits in a float, so it is a length threshold and not underflow that
    // leaves this vector alone. The overload taking a target length obeys the same threshold.
    RVVector2f small2f(1e-7f, 0);
    EXPECT_EQ(0.f, small2f.normalize());
    EXPECT_EQ(RVVector2f(1e-7f, 0), small2f);
    small2f.normalize(3.f);
    EXPECT_EQ(RVVector2f(1e-7f, 0), small2f);
    RVVector2f v2f(3, 4);
    EXPECT_EQ(5.f, v2f.normalize());
    EXPECT_FLOAT_EQ(0.6f, v2f.x);
    RVVector2f scaled(3, 4);
    // The argument is the wanted length: 3 * 10 / 5 = 6 and 4 * 10 / 5 = 8.
    scaled.normalize(10.f);
    EXPECT_FLOAT_EQ(6.f, scaled.x);
    EXPECT_FLOAT_EQ(8.f, scaled.y);

    RVVector2d small2d(1e-7, 0);
    small2d.normalize();
    EXPECT_EQ(RVVector2d(1e-7, 0), small2d);
    RVVector2d v2d(0, -2);
    v2d.normalize(3.0);
    EXPECT_EQ(RVVector2d(0, -3), v2d);

    RVVector3d zero3d;
    // The double 3D version returns 1 for a zero vector where the float one returns 0, so its
    // result cannot serve as a test for zero length.
    EXPECT_EQ(1.0, zero3d.normalize());
    EXPECT_EQ(RVVector3d(0, 0, 0), zero3d);
    RVVector3d tiny3d(1e-20, 0, 0); // above the 1e-24 bound: still normalised
    EXPECT_EQ(1e-20, tiny3d.normalize());
    EXPECT_EQ(RVVector3d(1, 0, 0), tiny3d);

    RVVector4d zero4d;
    zero4d.normalize();
    EXPECT_EQ(RVVector4d(0, 0, 0, 0), zero4d);
    RVVector4f v4f(0, 0, 3, 4);
    v4f.normalize();
    EXPECT_FLOAT_EQ(0.8f, v4f.w);
}

TEST(RVVectorTest, AnglesAndTheirClamps) {
    struct Case {
        const char* name;
        RVVector3f a, b;
        double angle, lineAngle;
        float cosine;
    };
    // The line angle ignores direction, so 135 degrees folds to 45 and opposite vectors give 0. A
    // zero vector has no direction; by convention it yields angle 0 and cosine 1.
    const Case cases[] = {
        {"same vector", RVVector3f(1, 2, 3), RVVector3f(1, 2, 3), 0., 0., 1.f},
        {"opposite", RVVector3f(1, 0, 0), RVVector3f(-2, 0, 0), kPi, 0., -1.f},
        {"perpendicular", RVVector3f(1, 0, 0), RVVector3f(0, 5, 0), kPi / 2, kPi / 2, 0.f},
        {"with a zero vector", RVVector3f(1, 0, 0), RVVector3f(0, 0, 0), 0., 0., 1.f},
        {"45 degrees", RVVector3f(1, 0, 0), RVVector3f(1, 1, 0), kPi / 4, kPi / 4, float(std::sqrt(0.5))},
        {"135 degrees", RVVector3f(1, 0, 0), RVVector3f(-1, 1, 0), 3 * kPi / 4, kPi / 4, -float(std::sqrt(0.5))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.angle, c.a.angleD(c.b), 1e-7);
        EXPECT_NEAR(c.lineAngle, c.a.angleLineD(c.b), 1e-7);
        EXPECT_NEAR(c.cosine, c.a.cosAngle(c.b), 1e-7);
        const RVVector3d a(c.a), b(c.b);
        EXPECT_NEAR(c.angle, a.angle(b), 1e-12);
        EXPECT_NEAR(c.lineAngle, a.angleLine(b), 1e-12);
        const RVVector2f a2(c.a.x, c.a.y), b2(c.b.x, c.b.y);
        // Dropping z keeps the angle only when both vectors lie in the xy plane, so the row with
        // (1, 2, 3) skips the 2D check.
        if (c.a.z == 0 && c.b.z == 0) {
            EXPECT_NEAR(c.angle, a2.angleD(b2), 1e-7);
        }
    }
    EXPECT_EQ(kPi, RVVector3f(1, 0, 0).angleDN(RVVector3f(-1, 0, 0)));
    // angleDN does not divide by the lengths: the dot product here is 2, and it must be clamped to
    // 1 before the arc cosine, which would otherwise give NaN.
    EXPECT_EQ(0., RVVector3f(1, 0, 0).angleDN(RVVector3f(2, 0, 0)));
    // Clamping must let NaN through instead of turning it into one of the bounds.
    EXPECT_TRUE(std::isnan(RVVector3f(kNaN, 0, 0).angleD(RVVector3f(1, 0, 0))));
}

TEST(RVVectorTest, FindOrthogonalVectorUsesTheSmallestComponentsAxis) {
    struct Case {
        const char* name;
        RVVector3f v;
        RVVector3f expected;
    };
    // The result is the cross product of the chosen axis with v, not normalised. For (0.5, 2, 0.1)
    // the z axis gives (-2, 0.5, 0). On a tie the earlier axis wins: (0, 0, 1) takes X and (1, 0,
    // 0) takes Y.
    const Case cases[] = {
        {"z vector uses X", RVVector3f(0, 0, 1), RVVector3f(0, -1, 0)},
        {"x vector uses Y", RVVector3f(1, 0, 0), RVVector3f(0, 0, -1)},
        {"y largest, z smallest uses Z", RVVector3f(0.5f, 2, 0.1f), RVVector3f(-2, 0.5f, 0)},
        {"x largest, z smallest uses Z", RVVector3f(3, 1, 0), RVVector3f(-1, 3, 0)},
        {"x largest, y smallest uses Y", RVVector3f(3, 0, 1), RVVector3f(1, 0, -3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVVector3f out;
        c.v.findOrthogonalVector(out);
        expectVecEq(c.expected, out);
        RVVector3d outd;
        RVVector3d(c.v).findOrthogonalVector(outd);
        expectVecEq(c.expected, RVVector3f(outd));
    }
    RVVector3f v(1, 2, 3);
    // Subtracts the part of v along the given unit vector: (1, 2, 3) - 3 * (0, 0, 1) = (1, 2, 0).
    v.makeOrthogonalTo(RVVector3f(0, 0, 1));
    EXPECT_EQ(RVVector3f(1, 2, 0), v);
    RVVector3d vd(1, 2, 3);
    vd.makeOrthogonalTo(RVVector3d(1, 0, 0));
    EXPECT_EQ(RVVector3d(0, 2, 3), vd);
}

TEST(RVVectorTest, TolerantTestsAreStrict) {
    EXPECT_TRUE(RVVector3f(0.05f, -0.05f, 0).isZeroEps(0.1f));
    // 0.25 is exact in binary, so this hits the bound itself. The test is strictly less than eps,
    // which is why even the zero vector fails with eps 0 below.
    EXPECT_FALSE(RVVector3f(0.25f, 0, 0).isZeroEps(0.25f));
    EXPECT_FALSE(RVVector3f(0, 0, 0).isZeroEps(0.f));
    EXPECT_TRUE(RVVector3f(1, 2, 3).isEqualEps(RVVector3f(1.05f, 2, 2.95f), 0.1f));
    EXPECT_FALSE(RVVector3f(1, 2, 3).isEqualEps(RVVector3f(1, 2.5f, 3), 0.5f));

    struct Case {
        const char* name;
        RVVector3f a, b;
        float eps;
        int expected;
    };
    // Components are compared in order, and the first one that differs by more than the tolerance
    // decides. In the first row x differs by 0.05 and is passed over, then 5 against 2 gives 1.
    // Unlike isEqualEps, equal vectors compare as equal even with eps 0.
    const Case cases[] = {
        {"x within eps, y greater", RVVector3f(1, 5, 0), RVVector3f(1.05f, 2, 0), 0.1f, 1},
        {"x decides", RVVector3f(0, 5, 0), RVVector3f(1, 2, 0), 0.1f, -1},
        {"z decides", RVVector3f(1, 2, 3), RVVector3f(1, 2, 4), 0.1f, -1},
        {"all within eps", RVVector3f(1, 2, 3), RVVector3f(1.01f, 1.99f, 3.05f), 0.1f, 0},
        {"exact zero eps", RVVector3f(1, 2, 3), RVVector3f(1, 2, 3), 0.f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, c.a.compareEps(c.b, c.eps));
        EXPECT_EQ(c.expected, RVVector3fComp(c.eps)(c.a, c.b));
    }
}

TEST(RVVectorTest, SnapToIntegerValuesMovesOnlyValuesJustAboveAnInteger) {
    struct Case {
        const char* name;
        RVVector2d v, expected;
    };
    // Values move only towards zero: 3.004 becomes 3 and -2.004 becomes -2, while 2.996 stays
    // although it is just as close to 3.
    const Case cases[] = {
        {"just above and small negative", RVVector2d(3.004, -0.005), RVVector2d(3, 0)},
        {"just below stays", RVVector2d(2.996, 1.5), RVVector2d(2.996, 1.5)},
        {"negative just below a negative integer", RVVector2d(-2.004, 7), RVVector2d(-2, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVVector2d d = c.v;
        d.snapToIntegerValues(0.01);
        EXPECT_EQ(c.expected, d);
        RVVector2f f(c.v);
        f.snapToIntegerValues(0.01f);
        EXPECT_EQ(RVVector2f(c.expected), f);
    }
}

TEST(RVVectorTest, TolerantIndexedSortKeepsEqualPointsInIndexOrder) {
    // Starts with the wrong size and stale values, which the sort must replace with exactly one
    // index per point.
    RVArray<int> order(5, 77);
    RVArray<RVVector3f> points;
    points.push_back(RVVector3f(2, 0, 0));
    points.push_back(RVVector3f(1, 0, 0));
    points.push_back(RVVector3f(2.01f, 0, 0)); // equal to point 0 within eps
    points.push_back(RVVector3f(1, 0, -1));
    RVVector3f::indexedSort(order, points, 0.1f);
    // Points 3 and 1 share x = 1, and z = -1 puts 3 first. Points 0 and 2 are equal within eps and
    // keep their index order.
    EXPECT_EQ((std::vector<int>{3, 1, 0, 2}), static_cast<const std::vector<int>&>(order));

    RVArray<RVVector3f> none;
    RVVector3f::indexedSort(order, none, 0.1f);
    EXPECT_EQ(0, order.size());
}

// A chain of points each within eps of the next makes the tolerant order intransitive; the sort must
// still return a permutation of all indices and stay in bounds (checked under the sanitizers).
TEST(RVVectorTest, TolerantIndexedSortOfAnIntransitiveChainIsAPermutation) {
    RVArray<RVVector3f> points;
    // 7919 and 2000 share no factor, so x takes each multiple of 0.05 from 0 to 1999 steps once,
    // in scattered order. Neighbours count as equal under eps 0.1, but points three steps apart do
    // not. The y values differ by at most 0.08 and never decide.
    for (int i = 0; i < 2000; i++)
        points.push_back(RVVector3f(float((i * 7919) % 2000) * 0.05f, float(i % 3) * 0.04f, 0));
    RVArray<int> order;
    RVVector3f::indexedSort(order, points, 0.1f);
    ASSERT_EQ(points.size(), order.size());
    // Counts how often each index occurs; with the range checks, a count of one everywhere proves
    // a permutation.
    std::vector<int> seen(points.size(), 0);
    for (int i : order) {
        ASSERT_GE(i, 0);
        ASSERT_LT(i, points.size());
        seen[size_t(i)]++;
    }
    for (int s : seen)
        EXPECT_EQ(1, s);
}

TEST(RVVectorTest, LexicographicLessPassesNaNToTheNextComponent) {
    EXPECT_TRUE(RVVector3f(1, 5, 0) < RVVector3f(1, 6, -9));
    EXPECT_FALSE(RVVector3f(1, 6, 0) < RVVector3f(1, 6, 0));
    // NaN is neither less nor greater than 0, so x decides nothing and y = 1 against 2 does.
    EXPECT_TRUE(RVVector3f(kNaN, 1, 0) < RVVector3f(0, 2, 0));
    EXPECT_TRUE(RVVector3f(1, 2, 3) < RVVector3f(1, 2, 4));
    EXPECT_TRUE(RVVector2f(kNaN, 1) < RVVector2f(-5, 2));
    EXPECT_FALSE(RVVector2f(0, 3) < RVVector2f(0, 2));
}

TEST(RVVectorTest, VectorsSortLexicographicallyInTheIndexedSort) {
    RVArray<RVVector3f> points;
    points.push_back(RVVector3f(1, 2, 5));
    points.push_back(RVVector3f(1, 2, 3));
    points.push_back(RVVector3f(0, 9, 9));
    points.push_back(RVVector3f(1, 2, 3));
    points.push_back(RVVector3f(kNaN, 0, 0)); // x undecided: y = 0 puts it first
    RVArray<int> order;
    indexedSort(order, points);
    // After the NaN point comes x = 0, then the equal points 1 and 3 in index order, then point 0
    // with its larger z.
    EXPECT_EQ((std::vector<int>{4, 2, 1, 3, 0}), static_cast<const std::vector<int>&>(order));

    RVArray<RVVector3f> finite(points);
    // Drops the NaN point, which was added last, so that the tolerant sort is compared on finite
    // values only.
    finite.pop_back();
    RVArray<int> tolerant;
    RVVector3f::indexedSort(tolerant, finite, 0.f);
    // With eps 0 the comparator passed to the general sort must give the same order as the static
    // tolerant sort.
    indexedSort(order, finite, RVVector3fComp(0.f));
    EXPECT_EQ(order, tolerant);
    EXPECT_EQ((std::vector<int>{2, 1, 3, 0}), static_cast<const std::vector<int>&>(tolerant));

    RVArray<RVVector2f> uvs;
    uvs.push_back(RVVector2f(0.5f, 1));
    uvs.push_back(RVVector2f(0.5f, 0));
    uvs.push_back(RVVector2f(0.25f, 7));
    indexedSort(order, uvs);
    EXPECT_EQ((std::vector<int>{2, 1, 0}), static_cast<const std::vector<int>&>(order));
}
