/*
 * Checks 3D, 2D and 1D boxes against hand-worked values: growing from the empty state, sizes,
 * overlap, squared distances to a point and the entry point of a segment. Each test builds its own
 * boxes and then reads min and max or the query results, so the tests do not depend on one
 * another. Inside a test the steps do build on each other, because a box keeps what was added
 * before. Queries that must fail get preset outputs, which shows that returning false leaves them
 * untouched.
 */
#include <gtest/gtest.h>

#include <limits>

#include "RVBBox.h"

namespace {
BBox unitCube() {
    return BBox(RVVector3f(0, 0, 0), RVVector3f(1, 1, 1));
}
} // namespace

TEST(RVBBoxTest, AddPointsGrowsFromAnEmptyBox) {
    BBox box;
    EXPECT_FALSE(box.isInitialized());
    // The first point has to become both corners. Merging it with a box that started at zero would
    // leave min at (0, 0, 0).
    box.add(RVVector3f(1, 2, 3));
    EXPECT_EQ(RVVector3f(1, 2, 3), box.min);
    EXPECT_EQ(RVVector3f(1, 2, 3), box.max);
    // Each axis moves on its own: x lowers min, y raises max and z changes neither.
    box.add(RVVector3f(0, 5, 3));
    EXPECT_EQ(RVVector3f(0, 2, 3), box.min);
    EXPECT_EQ(RVVector3f(1, 5, 3), box.max);

    RVArray<RVVector3f> pts;
    pts.push_back(RVVector3f(-1, 0, 9));
    pts.push_back(RVVector3f(4, 1, -2));
    // The array extends the box instead of replacing it: max.y stays 5 from the earlier point,
    // although the largest y in the array is 1.
    box.add(pts);
    EXPECT_EQ(RVVector3f(-1, 0, -2), box.min);
    EXPECT_EQ(RVVector3f(4, 5, 9), box.max);

    // After clear, x runs from 0 to -1. This inverted range is what reads as empty, while y and z
    // still hold old bounds, so check isInitialized before using the corners.
    box.clear();
    EXPECT_FALSE(box.isInitialized());
    EXPECT_EQ(RVVector3f(0, 0, -2), box.min); // only x is reset
    EXPECT_EQ(RVVector3f(-1, 5, 9), box.max);
}

TEST(RVBBoxTest, AddBoxCopiesIntoAnEmptyBoxAndIgnoresAnEmptyOne) {
    BBox filled(RVVector3f(5, 5, 5), RVVector3f(6, 6, 6));
    BBox empty;
    // An empty box has to be skipped as a whole, since merging its corners like points could move
    // the bounds of filled.
    filled.add(empty);
    EXPECT_EQ(RVVector3f(5, 5, 5), filled.min);
    EXPECT_EQ(RVVector3f(6, 6, 6), filled.max);

    BBox target;
    target.add(filled);
    EXPECT_EQ(RVVector3f(5, 5, 5), target.min);
    EXPECT_EQ(RVVector3f(6, 6, 6), target.max);
    // This box has no thickness in y and still takes part in the merge. It lowers min.x to 0 and
    // raises max.z to 8, and its y of 5.5 already lies within 5 to 6.
    target.add(BBox(RVVector3f(0, 5.5f, 7), RVVector3f(1, 5.5f, 8)));
    EXPECT_EQ(RVVector3f(0, 5, 5), target.min);
    EXPECT_EQ(RVVector3f(6, 6, 8), target.max);

    BBox2D f2(RVVector2f(1, 1), RVVector2f(2, 2));
    f2.add(BBox2D());
    EXPECT_EQ(RVVector2f(1, 1), f2.min);
    EXPECT_EQ(RVVector2f(2, 2), f2.max);
    BBox2D t2;
    t2.add(f2);
    EXPECT_EQ(RVVector2f(2, 2), t2.max);

    RVBBox1f i(5, 6);
    i.add(RVBBox1f());
    EXPECT_EQ(5.f, i.min);
    EXPECT_EQ(6.f, i.max);
}

TEST(RVBBoxTest, SizesOfABox) {
    // With sides 1, 2 and 2 the diagonal is sqrt(1 + 4 + 4) = 3 and the surface is 2 * (1*2 + 2*2
    // + 1*2) = 16.
    const BBox box(RVVector3f(0, 0, 0), RVVector3f(1, 2, 2));
    EXPECT_EQ(RVVector3f(0.5f, 1, 1), box.getCenter());
    EXPECT_EQ(2.f, box.getMaxSize());
    EXPECT_EQ(1.f, box.getMinSize());
    EXPECT_EQ(3.f, box.getDiameter());
    EXPECT_EQ(16.f, box.getArea());
    const BBox2D b2(RVVector2f(0, 1), RVVector2f(3, 5));
    EXPECT_EQ(5.f, b2.getDiameter());
    EXPECT_EQ(4.f, b2.getMaxSize());
    EXPECT_EQ(RVVector2f(1.5f, 3), b2.getCenter());
}

TEST(RVBBoxTest, IntersectBBoxCountsTouching) {
    const BBox a = unitCube();
    // The boxes share just the face x = 1, so the comparison has to include equality. The next box
    // starts 0.01 further on and misses.
    EXPECT_TRUE(a.intersectBBox(BBox(RVVector3f(1, 0, 0), RVVector3f(2, 1, 1))));
    EXPECT_FALSE(a.intersectBBox(BBox(RVVector3f(1.01f, 0, 0), RVVector3f(2, 1, 1))));
    // x and y coincide here, so z alone must be enough to separate the boxes.
    EXPECT_FALSE(a.intersectBBox(BBox(RVVector3f(0, 0, -3), RVVector3f(1, 1, -2))));
    const BBox2D b(RVVector2f(0, 0), RVVector2f(1, 1));
    EXPECT_TRUE(b.intersectBBox(BBox2D(RVVector2f(1, 1), RVVector2f(2, 2))));
    EXPECT_FALSE(b.intersectBBox(BBox2D(RVVector2f(0, 1.5f), RVVector2f(1, 2))));
}

TEST(RVBBoxTest, DistanceBounds) {
    struct Case {
        const char* name;
        RVVector3f p;
        // Squared distances. nearMin is the distance to the solid box, 0 for a point inside.
        // nearMax takes the near side on one axis and the far side on the others, choosing the
        // axis that gives the smallest sum: for the off-centre point z gives 0.90, where x would
        // give 1.10.
        float nearMin, nearMax;     // getNearestPointInBBoxMinMaxDistance2
        // Squared distances to the nearest and the farthest corner, so cornerMin is above 0 even
        // for a point inside the box.
        float cornerMin, cornerMax; // getMinMaxDistance2
    };
    const Case cases[] = {
        {"centre", RVVector3f(0.5f, 0.5f, 0.5f), 0.f, 0.75f, 0.75f, 0.75f},
        // near (0.2, 0.5, 0.1), far (0.8, 0.5, 0.9); x and z differ by 0.6 and 0.8: z is chosen.
        {"inside, off centre", RVVector3f(0.2f, 0.5f, 0.1f), 0.f, 0.64f + 0.25f + 0.01f, 0.04f + 0.25f + 0.01f,
         0.64f + 0.25f + 0.81f},
        // x below: near 1, far 2; y and z inside at 0.5: x is chosen.
        {"outside along x", RVVector3f(-1, 0.5f, 0.5f), 1.f, 1.f + 0.25f + 0.25f, 1.f + 0.25f + 0.25f,
         4.f + 0.25f + 0.25f},
    };
    const BBox box = unitCube();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float lo = -1, hi = -1;
        ASSERT_TRUE(box.getNearestPointInBBoxMinMaxDistance2(c.p, lo, hi));
        EXPECT_FLOAT_EQ(c.nearMin, lo);
        EXPECT_FLOAT_EQ(c.nearMax, hi);
        ASSERT_TRUE(box.getMinMaxDistance2(c.p, lo, hi));
        EXPECT_FLOAT_EQ(c.cornerMin, lo);
        EXPECT_FLOAT_EQ(c.cornerMax, hi);
    }

    // The same two values pass through all four failing calls, so a write by one of them shows up
    // at the end.
    float lo = 7, hi = 8;
    EXPECT_FALSE(BBox().getMinMaxDistance2(RVVector3f(0, 0, 0), lo, hi));
    EXPECT_FALSE(BBox().getNearestPointInBBoxMinMaxDistance2(RVVector3f(0, 0, 0), lo, hi));
    EXPECT_FALSE(BBox2D().getMinMaxDistance2(RVVector2f(0, 0), lo, hi));
    EXPECT_FALSE(BBox2D().getNearestPointInBBoxMinMaxDistance2(RVVector2f(0, 0), lo, hi));
    EXPECT_EQ(7.f, lo);
    EXPECT_EQ(8.f, hi);

    // 2D: near (0.1, 0.4), far (0.9, 0.6): x differs more and takes the near distance.
    const BBox2D b2(RVVector2f(0, 0), RVVector2f(1, 1));
    ASSERT_TRUE(b2.getNearestPointInBBoxMinMaxDistance2(RVVector2f(0.1f, 0.6f), lo, hi));
    EXPECT_FLOAT_EQ(0.f, lo);
    EXPECT_FLOAT_EQ(0.01f + 0.36f, hi);
    ASSERT_TRUE(b2.getMinMaxDistance2(RVVector2f(2, 0.5f), lo, hi));
    EXPECT_FLOAT_EQ(1.f + 0.25f, lo);
    EXPECT_FLOAT_EQ(4.f + 0.25f, hi);
}

TEST(RVBBoxTest, IntersectSegmentHitsOnlySegmentsThatMeetTheBox) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        RVVector3f a, b;
        bool hit;
        // Where the segment enters the box, as a fraction of the way from a to b, or 0 when it
        // starts inside. Going from x = 3 to 0.5 it reaches x = 1 after 2 of 2.5 units, hence 0.8.
        float t;
    };
    const Case cases[] = {
        {"through the middle", RVVector3f(-1, 0.5f, 0.5f), RVVector3f(1, 0.5f, 0.5f), true, 0.5f},
        {"starting inside", RVVector3f(0.5f, 0.5f, 0.5f), RVVector3f(3, 3, 3), true, 0.f},
        {"ending inside", RVVector3f(3, 0.5f, 0.5f), RVVector3f(0.5f, 0.5f, 0.5f), true, 0.8f},
        {"inside entirely", RVVector3f(0.2f, 0.2f, 0.2f), RVVector3f(0.8f, 0.3f, 0.4f), true, 0.f},
        {"one side of a slab", RVVector3f(-2, 0.5f, 0.5f), RVVector3f(-1, 0.5f, 0.5f), false, 0.f},
        {"above the box", RVVector3f(-1, 2, 0.5f), RVVector3f(2, 2, 0.5f), false, 0.f},
        // Crosses the x and y slabs at disjoint parameters: passes beside a corner.
        {"beside a corner", RVVector3f(-1, 0.5f, 0.5f), RVVector3f(0.5f, 2.5f, 0.5f), false, 0.f},
        {"touching an edge", RVVector3f(-1, 1, 0.5f), RVVector3f(1, -1, 0.5f), true, 0.5f},
        {"diagonal through", RVVector3f(-1, -1, -1), RVVector3f(2, 2, 2), true, 1.f / 3.f},
        {"stops before the box", RVVector3f(-3, 0.5f, 0.5f), RVVector3f(-0.5f, 0.5f, 0.5f), false, 0.f},
        {"a point inside", RVVector3f(0.5f, 0.5f, 0.5f), RVVector3f(0.5f, 0.5f, 0.5f), true, 0.f},
        {"NaN end", RVVector3f(0.5f, 0.5f, 0.5f), RVVector3f(kNaN, 0.5f, 0.5f), false, 0.f},
    };
    const BBox box = unitCube();
    const BBox2D box2(RVVector2f(0, 0), RVVector2f(1, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // -5 lies outside the range 0 to 1 of a real hit, so it can stand for an untouched output.
        float t = -5;
        EXPECT_EQ(c.hit, box.intersectSegment(c.a, c.b, t));
        EXPECT_FLOAT_EQ(c.hit ? c.t : -5.f, t);
        t = -5;
        // z does not decide the outcome in these cases, so dropping it must give the 2D box the
        // same answer and the same t.
        EXPECT_EQ(c.hit, box2.intersectSegment(RVVector2f(c.a.x, c.a.y), RVVector2f(c.b.x, c.b.y), t));
        EXPECT_FLOAT_EQ(c.hit ? c.t : -5.f, t);
    }
    float t = -5;
    EXPECT_FALSE(BBox().intersectSegment(RVVector3f(-2, 0, 0), RVVector3f(2, 0, 0), t));
    EXPECT_EQ(-5.f, t);
}

TEST(RVBBoxTest, IntervalOperations) {
    RVBBox1f a(0, 1);
    EXPECT_TRUE(a.contains(1.f));
    EXPECT_FALSE(a.contains(1.5f));
    EXPECT_TRUE(a.intersects(RVBBox1f(1, 2)));
    EXPECT_FALSE(a.intersects(RVBBox1f(2, 3)));
    // The larger min and the smaller max are kept even if they cross. Disjoint intervals thus give
    // 2 to 1, an inverted range that counts as empty.
    a.intersectWith(RVBBox1f(2, 3));
    EXPECT_EQ(2.f, a.min);
    EXPECT_EQ(1.f, a.max);
    EXPECT_FALSE(a.isInitialized());

    RVBBox1f b;
    // add must return the interval itself for the chain to work; with a copy, b would stop at 3 to
    // 3.
    b.add(3.f).add(1.f).add(2.f);
    EXPECT_EQ(1.f, b.min);
    EXPECT_EQ(3.f, b.max);
    RVBBox1f c;
    c.add(b);
    EXPECT_EQ(1.f, c.min);
    c.add(RVBBox1f(-1, 0.5f));
    EXPECT_EQ(-1.f, c.min);
    EXPECT_EQ(3.f, c.max);
    RVArray<float> values;
    values.push_back(7.f);
    values.push_back(-4.f);
    c.add(values);
    EXPECT_EQ(-4.f, c.min);
    EXPECT_EQ(7.f, c.max);
}
