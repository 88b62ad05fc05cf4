/*
 * Checks that planes and lines keep unit directions and handle zero or tiny vectors. A plane holds
 * the points p with normal . p + d = 0, so its point nearest the origin is -d times the normal,
 * and several expectations follow from that.
 */
#include <gtest/gtest.h>

#include "RVPlane.h"
#include "fixtures/RVTestExpect.h"

using RVTestExpect::expectVecEq;

TEST(RVPlaneTest, SettersKeepAUnitNormal) {
    RVPlane p;
    EXPECT_EQ(RVVector3f(0, 0, 1), p.normal);
    EXPECT_EQ(0.f, p.d);
    p.setNormal(RVVector3f(0, 3, 0));
    EXPECT_EQ(RVVector3f(0, 1, 0), p.normal);
    // A zero vector has no direction, so the previous normal stays in place.
    p.setNormal(RVVector3f(0, 0, 0));
    EXPECT_EQ(RVVector3f(0, 1, 0), p.normal);

    // The normal is scaled to (0, 0, 1) first, and d = -(0 + 0 + 1) = -1 is computed from the
    // scaled one.
    p.setFromNormalPoint(RVVector3f(0, 0, 2), RVVector3f(0, 0, 1));
    EXPECT_EQ(RVVector3f(0, 0, 1), p.normal);
    EXPECT_EQ(-1.f, p.d);
    RVVector3f o;
    p.findPoint(o);
    EXPECT_EQ(RVVector3f(0, 0, 1), o);

    // The mediator passes through the midpoint (1, 0, 0) at right angles to the segment, which
    // gives d = -1.
    p.setMediator(RVVector3f(0, 0, 0), RVVector3f(2, 0, 0));
    EXPECT_EQ(RVVector3f(1, 0, 0), p.normal);
    EXPECT_EQ(-1.f, p.d);
}

TEST(RVPlaneTest, CopyNormalisesAgainAndKeepsAZeroNormal) {
    RVPlane p;
    p.normal = RVVector3f(0, 0, 4);
    p.d = 2;
    // Copying rescales the normal from length 4 to 1 but takes d as it is, so 2 does not become
    // 0.5.
    const RVPlane copy(p);
    EXPECT_EQ(RVVector3f(0, 0, 1), copy.normal);
    EXPECT_EQ(2.f, copy.d);
    p.normal = RVVector3f(0, 0, 0);
    const RVPlane zero(p);
    EXPECT_EQ(RVVector3f(0, 0, 0), zero.normal);
    RVPlane assigned;
    assigned = p;
    EXPECT_EQ(RVVector3f(0, 0, 0), assigned.normal);
    EXPECT_EQ(2.f, assigned.d);
}

TEST(RVPlaneTest, FindUVAxisSpansThePlaneThroughItsNearestPoint) {
    struct Case {
        const char* name;
        RVVector3f normal;
        float d;
        RVVector3f origin, u, v;
    };
    const Case cases[] = {
        // e = X: U = X x Z = (0, -1, 0), V = Z x U = (1, 0, 0).
        {"z plane", RVVector3f(0, 0, 1), -2, RVVector3f(0, 0, 2), RVVector3f(0, -1, 0), RVVector3f(1, 0, 0)},
        // e = Y: U = Y x X = (0, 0, -1), V = X x U = (0, 1, 0).
        {"x plane", RVVector3f(1, 0, 0), 3, RVVector3f(-3, 0, 0), RVVector3f(0, 0, -1), RVVector3f(0, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVPlane p;
        p.setNormal(c.normal);
        p.d = c.d;
        RVLine u, v;
        p.findUVAxis(u, v);
        expectVecEq(c.origin, u.point);
        expectVecEq(c.origin, v.point);
        expectVecEq(c.u, u.dir);
        expectVecEq(c.v, v.dir);
    }
}

TEST(RVPlaneTest, LineDirectionIgnoresTinyVectors) {
    RVLine line;
    EXPECT_EQ(RVVector3f(0, 0, 1), line.dir);
    // The setter keeps the old direction for a vector this short, whereas the constructor below
    // has no earlier one and stores zero.
    line.setDir(RVVector3f(1e-15f, 0, 0));
    EXPECT_EQ(RVVector3f(0, 0, 1), line.dir);
    const RVLine tiny(RVVector3f(1, 2, 3), RVVector3f(1e-15f, 0, 0));
    EXPECT_EQ(RVVector3f(0, 0, 0), tiny.dir);
    EXPECT_EQ(RVVector3f(1, 2, 3), tiny.point);
    const RVLine l = RVLine::getLineFrom2Points(RVVector3f(1, 1, 1), RVVector3f(1, 4, 5));
    EXPECT_EQ(RVVector3f(1, 1, 1), l.point);
    // The difference (0, 3, 4) has length 5, which gives (0, 0.6, 0.8).
    expectVecEq(RVVector3f(0, 0.6f, 0.8f), l.dir);
}
