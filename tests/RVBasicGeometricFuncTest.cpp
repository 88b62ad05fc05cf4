/*
 * Checks free functions on points, lines, segments, planes, triangles and boxes against
 * hand-worked answers, largely from tables of named cases. Intersection functions return an int
 * code: as a rule 2 means an intersection was found, 1 none, 3 parallel inputs, and 4 or 5 inputs
 * that lie in each other. Points and parameters come back through reference arguments, which are
 * often preset to values such as -9 to tell a written result from an untouched one. The RVLine
 * constructor normalises its direction, so parameters along such lines are lengths, while several
 * segment functions return a fraction from 0 to 1.
 */
#include "RVBasicGeometricFunc.h"
#include "fixtures/RVTestExpect.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using RVTestExpect::expectVecNear;

// Builds the plane through p. The normal need not have unit length, because setFromNormalPoint
// normalises it; PlanePlane relies on this when it passes (1, 1, 0).
static RVPlane plane(const RVVector3f& n, const RVVector3f& p) {
    RVPlane pl;
    pl.setFromNormalPoint(n, p);
    return pl;
}

static const BBox s_unitBox(RVVector3f(0, 0, 0), RVVector3f(1, 1, 1));

TEST(RVBasicGeometricFunc, PointIn2DTriangle) {
    struct Case {
        const char* name;
        RVVector2f p, a, b, c;
        bool inside;
        // Weights of the edges a to b and a to c, so p = a + u * (b - a) + v * (c - a). With the
        // corners o, x and y they equal the coordinates of p. Inside means that neither is
        // negative and u + v is at most 1: (0.6, 0.6) adds up to 1.2 and is outside.
        float u, v;
    };
    const RVVector2f o(0, 0), x(1, 0), y(0, 1);
    const Case cases[] = {
        {"on the hypotenuse", RVVector2f(0.5f, 0.5f), o, x, y, true, 0.5f, 0.5f},
        {"at a corner", RVVector2f(0, 0), o, x, y, true, 0, 0},
        {"outside", RVVector2f(0.6f, 0.6f), o, x, y, false, 0.6f, 0.6f},
        {"inside", RVVector2f(0.25f, 0.5f), o, x, y, true, 0.25f, 0.5f},
        {"degenerate", RVVector2f(0.5f, 0), o, x, RVVector2f(2, 0), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The weights are written even when the answer is false: the outside case expects 0.6 for
        // both, and the degenerate triangle expects 0 in place of -7.
        float u = -7, v = -7;
        EXPECT_EQ(c.inside, pointIn2DTriangle(u, v, c.p, c.a, c.b, c.c));
        EXPECT_FLOAT_EQ(c.u, u);
        EXPECT_FLOAT_EQ(c.v, v);
    }
}

TEST(RVBasicGeometricFunc, PointIn2DPolygon) {
    const RVVector2f square[4] = {RVVector2f(0, 0), RVVector2f(1, 0), RVVector2f(1, 1), RVVector2f(0, 1)};
    RVArray<RVVector3f> square3;
    for (const RVVector2f& v : square)
        square3.push_back(RVVector3f(v));
    struct Case {
        const char* name;
        RVVector2f p;
        bool inside;
    };
    // Top and right edges count as inside, bottom and left ones as outside. With such a half-open
    // rule, a point on the border between two adjoining squares belongs to one of them, not to
    // both.
    const Case cases[] = {
        {"centre", RVVector2f(0.5f, 0.5f), true},  {"top edge", RVVector2f(0.5f, 1), true},
        {"right edge", RVVector2f(1, 0.5f), true}, {"bottom edge", RVVector2f(0.5f, 0), false},
        {"left edge", RVVector2f(0, 0.5f), false}, {"outside", RVVector2f(1.5f, 0.5f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The end of the range is inclusive: square + 3 points at the last vertex, not one past
        // it. The pointer and index overloads below follow the same convention.
        EXPECT_EQ(c.inside, pointIn2DPolygon(c.p, square, square + 3));
        EXPECT_EQ(c.inside, pointIn2DPolygon(RVVector3f(c.p), &square3[0], &square3[3]));
        EXPECT_EQ(c.inside, pointIn2DPolygon(RVVector3f(c.p), square3, 0, 3));
    }
    // A range of a single vertex encloses nothing, not even the vertex itself.
    EXPECT_FALSE(pointIn2DPolygon(RVVector2f(0, 0), square, square));
    // Index 9 is beyond the four vertices, so the range has to be rejected before any element is
    // read.
    EXPECT_FALSE(pointIn2DPolygon(RVVector3f(0.5f, 0.5f, 0), square3, 2, 9));
    // A range inside a larger array: the triangle of the last three vertices.
    EXPECT_TRUE(pointIn2DPolygon(RVVector3f(0.8f, 0.5f, 0), square3, 1, 3));
    // That triangle is (1, 0), (1, 1), (0, 1), the part of the square where x + y exceeds 1. This
    // point adds up to 0.7 and is outside, although the whole square contains it; the one before
    // adds up to 1.3.
    EXPECT_FALSE(pointIn2DPolygon(RVVector3f(0.2f, 0.5f, 0), square3, 1, 3));
}

TEST(RVBasicGeometricFunc, SegmentSegment2D) {
    struct Case {
        const char* name;
        RVVector2f a0, a1, b0, b1;
        int code;
    };
    const Case cases[] = {
        {"crossing", RVVector2f(0, 0), RVVector2f(1, 1), RVVector2f(0, 1), RVVector2f(1, 0), 2},
        {"touching ends", RVVector2f(0, 0), RVVector2f(1, 0), RVVector2f(1, 0), RVVector2f(1, 1), 2},
        {"collinear, disjoint", RVVector2f(0, 0), RVVector2f(1, 0), RVVector2f(2, 0), RVVector2f(3, 0), 2},
        {"apart", RVVector2f(0, 0), RVVector2f(1, 0), RVVector2f(0, 1), RVVector2f(1, 2), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.code, inter2dSegmentSegment(c.a0, c.a1, c.b0, c.b1));
    }
    RVVector2f out;
    float t1 = -1, t2 = -1;
    EXPECT_EQ(
        2, inter2dSegmentSegment(out, t1, t2, RVVector2f(0, 0), RVVector2f(1, 0), RVVector2f(1, 0), RVVector2f(1, 1)));
    // The touching point is the end of the first segment and the start of the second. Both ends
    // have to be part of the segment for this to count as a hit.
    EXPECT_EQ(1.f, t1);
    EXPECT_EQ(0.f, t2);
    EXPECT_EQ(RVVector2f(1, 0), out);
    EXPECT_EQ(
        3, inter2dSegmentSegment(out, t1, t2, RVVector2f(0, 0), RVVector2f(1, 0), RVVector2f(0, 1), RVVector2f(1, 1)));
    EXPECT_EQ(
        1, inter2dSegmentSegment(out, t1, t2, RVVector2f(0, 0), RVVector2f(1, 0), RVVector2f(2, -1), RVVector2f(2, 1)));
    // The lines meet at x = 2, twice the length of the first segment. t1 is written although the
    // segments miss, so it is the code, not t1, that tells whether they meet.
    EXPECT_EQ(2.f, t1);
    // Short segments crossing at right angles are not parallel.
    EXPECT_EQ(2, inter2dSegmentSegment(out, t1, t2, RVVector2f(0, 0), RVVector2f(1e-3f, 0), RVVector2f(5e-4f, -5e-4f),
                                       RVVector2f(5e-4f, 5e-4f)));
    // The cross product of the two directions is just 1e-3 * 1e-3 = 1e-6, while for the long pair
    // below it is about 1000 * 0.001 = 1. A fixed bound on it would therefore sort the pairs the
    // wrong way round. Divided by both lengths it becomes the sine of the angle, 1 here and about
    // 1e-6 there.
    EXPECT_FLOAT_EQ(0.5f, t1);
    EXPECT_FLOAT_EQ(0.5f, t2);
    // Long nearly parallel ones are.
    EXPECT_EQ(3, inter2dSegmentSegment(out, t1, t2, RVVector2f(0, 0), RVVector2f(1000, 0), RVVector2f(0, 1),
                                       RVVector2f(1000, 1.001f)));
    // A zero-length segment has no direction: parallel, nothing divided by zero.
    EXPECT_EQ(
        3, inter2dSegmentSegment(out, t1, t2, RVVector2f(0, 0), RVVector2f(0, 0), RVVector2f(0, 1), RVVector2f(1, 0)));
}

TEST(RVBasicGeometricFunc, AxisLinesAndSegments) {
    struct Case {
        const char* name;
        RVVector2f a, b;
        // x places the vertical line, and yMin to yMax limits it for the segment version. The
        // version for the whole line ignores these limits.
        float x, yMin, yMax;
        int line, segment;
        // Height of the crossing, or the preset -9 where nothing may be written. A crossing
        // outside yMin to yMax is still written: the second case returns 1 for the segment and yet
        // yields y = 1.
        float y;
    };
    const Case cases[] = {
        {"crossing", RVVector2f(0, 0), RVVector2f(2, 2), 1, 0, 3, 2, 2, 1},
        {"crossing out of range", RVVector2f(0, 0), RVVector2f(2, 2), 1, 2, 3, 2, 1, 1},
        {"at an end", RVVector2f(0, 0), RVVector2f(2, 2), 2, 0, 3, 2, 2, 2},
        {"missing", RVVector2f(0, 0), RVVector2f(2, 2), 3, 0, 3, 1, 1, -9},
        {"vertical on the line", RVVector2f(1, 5), RVVector2f(1, 6), 1, 0, 3, 4, 4, -9},
        {"vertical beside", RVVector2f(1, 5), RVVector2f(1, 6), 2, 0, 3, 1, 1, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float y = -9, ys = -9, x = -9, xs = -9;
        EXPECT_EQ(c.line, inter2dSegmentVerticalLine(c.a, c.b, c.x, y));
        EXPECT_EQ(c.segment, inter2dSegmentVerticalSegment(c.a, c.b, c.x, c.yMin, c.yMax, ys));
        EXPECT_EQ(c.y, y);
        EXPECT_EQ(c.y, ys);
        // Swapping x and y mirrors the case, so a vertical line becomes a horizontal one. One
        // table can then check both pairs of functions, with equal codes and equal coordinates.
        const RVVector2f a(c.a.y, c.a.x), b(c.b.y, c.b.x);
        EXPECT_EQ(c.line, inter2dSegmentHorizontalLine(a, b, c.x, x));
        EXPECT_EQ(c.segment, inter2dSegmentHorizontalSegment(a, b, c.x, c.yMin, c.yMax, xs));
        EXPECT_EQ(c.y, x);
        EXPECT_EQ(c.y, xs);
    }
}

TEST(RVBasicGeometricFunc, SegmentBBox2D) {
    // z runs from 5 to 6, away from 0, and must play no part: the test works in x and y alone.
    const BBox box(RVVector3f(0, 0, 5), RVVector3f(1, 1, 6));
    struct Case {
        const char* name;
        RVVector2f a, b;
        // 2 when the segment meets a side of the box, 1 when it meets none. A segment entirely
        // inside also gives 1, so aIn and bIn are needed to tell it from one entirely outside. An
        // end lying on a side counts as inside and as meeting that side.
        int code;
        bool aIn, bIn;
    };
    const Case cases[] = {
        {"both inside", RVVector2f(0.2f, 0.2f), RVVector2f(0.8f, 0.8f), 1, true, true},
        {"one inside", RVVector2f(0.5f, 0.5f), RVVector2f(3, 0.5f), 2, true, false},
        {"crossing through", RVVector2f(-1, 0.5f), RVVector2f(2, 0.5f), 2, false, false},
        {"both left", RVVector2f(-1, 0), RVVector2f(-0.5f, 3), 1, false, false},
        {"diagonal miss", RVVector2f(-1, 1.5f), RVVector2f(0.4f, 3), 1, false, false},
        {"inside touching a side", RVVector2f(0.5f, 0.5f), RVVector2f(1, 0.5f), 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags start as the opposite of the expected answer, so a call that failed to set
        // one would be noticed.
        bool aIn = !c.aIn, bIn = !c.bIn;
        EXPECT_EQ(c.code, inter2dSegmentBBox(c.a, c.b, box, aIn, bIn));
        EXPECT_EQ(c.aIn, aIn);
        EXPECT_EQ(c.bIn, bIn);
    }
    float d = 3, q[2] = {0, 0};
    EXPECT_EQ(-12000, sqrDistPointSegment2D(d, q, q, q, q));
    EXPECT_EQ(3.f, d);
}

TEST(RVBasicGeometricFunc, PointTests) {
    const RVPlane pl = plane(RVVector3f(0, 0, 1), RVVector3f(0, 0, 2));
    EXPECT_TRUE(pointOnPlane(RVVector3f(5, 5, 2.05f), pl, 0.1f));
    EXPECT_FALSE(pointOnPlane(RVVector3f(5, 5, 2.2f), pl, 0.1f));
    const RVLine line(RVVector3f(0, 0, 0), RVVector3f(1, 0, 0));
    // The tolerance is compared with the squared distance. The point is 0.1 away, which squares to
    // 0.01 and falls between 0.011 and 0.009. Passing a plain length here would accept far more or
    // far less than intended.
    EXPECT_TRUE(pointOnLine(RVVector3f(7, 0.1f, 0), line, 0.011f));
    EXPECT_FALSE(pointOnLine(RVVector3f(7, 0.1f, 0), line, 0.009f));
    const RVSegment seg(RVVector3f(0, 0, 0), RVVector3f(2, 0, 0));
    struct Case {
        RVVector3f p;
        bool on;
    };
    // A point can lie on the supporting line and still be off the segment, as x = -0.5 and x = 2.5
    // show. Both end points belong to it.
    const Case cases[] = {{RVVector3f(1, 0.01f, 0), true},  {RVVector3f(1, 0.2f, 0), false},
                          {RVVector3f(-0.5f, 0, 0), false}, {RVVector3f(2.5f, 0, 0), false},
                          {RVVector3f(2, 0, 0), true},      {RVVector3f(0, 0, 0), true}};
    for (const Case& c : cases)
        EXPECT_EQ(c.on, pointOnSegment(c.p, seg, 0.01f)) << c.p.x << " " << c.p.y;
    // A segment of zero length acts as a point. The gap of 0.05 passes with 0.01 because its
    // square, 0.0025, is what counts.
    EXPECT_TRUE(pointOnSegment(RVVector3f(1, 1, 0.05f), RVSegment(RVVector3f(1, 1, 0), RVVector3f(1, 1, 0)), 0.01f));
    EXPECT_FALSE(pointInTriangle(RVVector3f(), RVVector3f(), RVVector3f(1, 0, 0), RVVector3f(0, 1, 0)));
    const RVLine l2(RVVector3f(0, 1, 0), RVVector3f(0, 0, 1));
    const RVLine l3(RVVector3f(0, 1, 1), RVVector3f(1, 0, 0));
    // The x axis and l2 are skew: neither parallel nor meeting. l3 is parallel to the x axis, and
    // two parallel lines always share a plane.
    EXPECT_FALSE(areCoplanar(line, l2, 1e-5f));
    EXPECT_TRUE(areCoplanar(line, l3, 1e-5f));
}

TEST(RVBasicGeometricFunc, LinePlane) {
    const RVPlane pl = plane(RVVector3f(0, 0, 1), RVVector3f(0, 0, 2));
    RVVector3f point(-9, -9, -9);
    float t = -9;
    EXPECT_EQ(2, interLinePlane(point, t, RVLine(RVVector3f(1, 1, 0), RVVector3f(0, 0, 1)), pl));
    EXPECT_EQ(2.f, t);
    EXPECT_EQ(RVVector3f(1, 1, 2), point);
    // Neither a line lying in the plane (5) nor a parallel one beside it (3) has a single
    // crossing, so t must still be -9 after both calls.
    t = -9;
    EXPECT_EQ(5, interLinePlane(point, t, RVLine(RVVector3f(1, 1, 2), RVVector3f(1, 0, 0)), pl));
    EXPECT_EQ(3, interLinePlane(point, t, RVLine(RVVector3f(1, 1, 0), RVVector3f(1, 0, 0)), pl));
    EXPECT_EQ(-9.f, t);
    // The planes x = 1, y = 2 and z = 4 all cut this line at (1, 2, 4). The direction is
    // normalised, so each call gives the length sqrt(1 + 4 + 16) = sqrt(21), where a raw direction
    // would give 1.
    const RVLine diag(RVVector3f(0, 0, 0), RVVector3f(1, 2, 4));
    EXPECT_EQ(2, interLinePlaneYZ(t, diag, 1, 1e-6f));
    EXPECT_FLOAT_EQ(std::sqrt(21.f), t);
    EXPECT_EQ(2, interLinePlaneXZ(t, diag, 2, 1e-6f));
    EXPECT_FLOAT_EQ(std::sqrt(21.f), t);
    EXPECT_EQ(2, interLinePlaneXY(t, diag, 4, 1e-6f));
    EXPECT_FLOAT_EQ(std::sqrt(21.f), t);
    const RVLine alongX(RVVector3f(0, 3, 0), RVVector3f(1, 0, 0));
    EXPECT_EQ(5, interLinePlaneXZ(t, alongX, 3, 1e-6f));
    EXPECT_EQ(3, interLinePlaneXZ(t, alongX, 2, 1e-6f));

    RVVector3f out;
    EXPECT_EQ(2, projectionOrtho(out, RVVector3f(3, 4, 7), pl));
    EXPECT_EQ(RVVector3f(3, 4, 2), out);
    // This projection follows the given direction, not the normal. From the origin along (1, 0,
    // 1), z reaches 2 at (2, 0, 2), whereas the orthogonal one would end at (0, 0, 2).
    EXPECT_EQ(2, projection(out, RVVector3f(0, 0, 0), pl, RVVector3f(1, 0, 1)));
    expectVecNear(RVVector3f(2, 0, 2), out);
    // Projecting onto a line reports success as 6, where projecting onto a plane uses 2, so
    // callers cannot share one check. t is the length from the line's point to the foot.
    EXPECT_EQ(6, projectionOrtho(out, t, RVVector3f(3, 4, 7), alongX));
    EXPECT_EQ(3.f, t);
    EXPECT_EQ(RVVector3f(3, 3, 0), out);
}

TEST(RVBasicGeometricFunc, LineBoundingBox) {
    float t0, t1;
    int fx, fy, fz;
    EXPECT_TRUE(
        interLineBoundingBox(t0, t1, fx, fy, fz, RVLine(RVVector3f(-1, 0.5f, 0.5f), RVVector3f(1, 0, 0)), s_unitBox));
    // Starting at x = -1, the line enters at x = 0 after length 1 and leaves at x = 1 after length
    // 2.
    EXPECT_EQ(1.f, t0);
    EXPECT_EQ(2.f, t1);
    // The face values name the side of entry: -1 for the min side, 1 for the max side and 0 for
    // the axes that are not involved. A line running towards negative x enters at the max side and
    // gives 1.
    EXPECT_EQ(-1, fx);
    EXPECT_EQ(0, fy);
    EXPECT_EQ(0, fz);
    // Parallel slabs do not limit the interval, even beside the box.
    EXPECT_TRUE(interLineBoundingBox(t0, t1, fx, fy, fz, RVLine(RVVector3f(3, 5, 5), RVVector3f(-1, 0, 0)), s_unitBox));
    EXPECT_EQ(2.f, t0);
    EXPECT_EQ(3.f, t1);
    EXPECT_EQ(1, fx);
    EXPECT_FALSE(interLineBoundingBox(t0, t1, fx, fy, fz, RVLine(RVVector3f(5, 0, 0), RVVector3f(1, 1, 1)), s_unitBox));
    // A miss overwrites both parameters with 0, so the 2 and 3 of the previous call do not
    // survive. Zeros alone do not prove a hit, and the return value has to be checked.
    EXPECT_EQ(0.f, t0);
    EXPECT_EQ(0.f, t1);
    interLineBoundingBox(t0, t1, RVLine(RVVector3f(0.5f, 0.5f, -2), RVVector3f(0, 0, 1)), s_unitBox);
    EXPECT_EQ(2.f, t0);
    EXPECT_EQ(3.f, t1);
    EXPECT_TRUE(
        interLineBoundingBox(t0, t1, fx, fy, fz, RVLine(RVVector3f(0.5f, 0.5f, 3), RVVector3f(0, 0, -1)), s_unitBox));
    EXPECT_EQ(1, fz);
}

TEST(RVBasicGeometricFunc, SegmentPlane) {
    const RVPlane pl = plane(RVVector3f(1, 0, 0), RVVector3f(1, 0, 0));
    // 0.125 is exact in binary, as are 1.125 and 2.125, so the parameter of the case at -eps lands
    // exactly on the bound.
    const float eps = 0.125f;
    struct Case {
        const char* name;
        float x0, x1;
        int code;
        float t;
    };
    // The plane is x = 1, so t = (1 - x0) / (x1 - x0). Ending at 1 / 1.125 gives about 1.125,
    // which is still accepted and clamped to 1. Ending at 0.8 gives 1.25 and is rejected. Starting
    // at 1.125 gives exactly -0.125, and the lower bound itself is excluded.
    const Case cases[] = {
        {"middle", 0, 2, 2, 0.5f},        {"just past the end", 0, 1.f / (1 + eps), 2, 1},
        {"past the end", 0, 0.8f, 1, -1}, {"at -eps", 1.f + 1.f / 8.f, 9.f / 8.f + 1, 1, -1},
        {"at the start", 1, 3, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVVector3f point(-9, -9, -9);
        float t = -9;
        const int code =
            interSegmentPlane(point, t, RVSegment(RVVector3f(c.x0, 0, 0), RVVector3f(c.x1, 0, 0)), pl, eps);
        EXPECT_EQ(c.code, code);
        if (code == 2) {
            EXPECT_FLOAT_EQ(c.t, t);
            // When t is clamped to 1, the point is the end of the segment, which lies slightly
            // short of the plane. In the other hits it lies on the plane, at x = 1.
            EXPECT_FLOAT_EQ(c.t == 1 ? c.x1 : 1.f, point.x);
        }
    }
    RVVector3f point;
    float t = 5;
    // A segment of zero length has no direction to divide by. It is reported as no intersection
    // even though its point lies in the plane, and t is left alone.
    EXPECT_EQ(1, interSegmentPlane(point, t, RVSegment(RVVector3f(1, 1, 1), RVVector3f(1, 1, 1)), pl, eps));
    EXPECT_EQ(5.f, t);
}

TEST(RVBasicGeometricFunc, PlanePlane) {
    RVLine line;
    EXPECT_EQ(2, interPlanePlane(line, plane(RVVector3f(1, 0, 0), RVVector3f(2, 0, 0)),
                                 plane(RVVector3f(0, 1, 0), RVVector3f(0, 3, 0))));
    expectVecNear(RVVector3f(2, 3, 0), line.point);
    EXPECT_EQ(RVVector3f(0, 0, 1), line.dir);
    EXPECT_EQ(2, interPlanePlane(line, plane(RVVector3f(1, 0, 0), RVVector3f(2, 0, 0)),
                                 plane(RVVector3f(1, 1, 0), RVVector3f(0, 3, 0))));
    // The direction is the cross product of the two unit normals and is not normalised. Its length
    // is the sine of the angle between the planes, here sin 45 degrees = sqrt(0.5), so normalise
    // it before using parameters along this line as lengths.
    EXPECT_NEAR(std::sqrt(0.5f), line.dir.z, 1e-6f);
    // The two planes are built from different points, but both lie at z = 1 and so coincide: 4.
    // The next pair is one unit apart, which gives 3.
    EXPECT_EQ(4, interPlanePlane(line, plane(RVVector3f(0, 0, 1), RVVector3f(0, 0, 1)),
                                 plane(RVVector3f(0, 0, 1), RVVector3f(5, 5, 1))));
    EXPECT_EQ(3, interPlanePlane(line, plane(RVVector3f(0, 0, 1), RVVector3f(0, 0, 1)),
                                 plane(RVVector3f(0, 0, 1), RVVector3f(5, 5, 2))));
}

TEST(RVBasicGeometricFunc, LineLine) {
    RVVector3f point;
    float t1, t2;
    const RVLine lx(RVVector3f(-1, 0, 0), RVVector3f(1, 0, 0));
    EXPECT_EQ(2, interLineLine(point, t1, t2, lx, RVLine(RVVector3f(0, -2, 0), RVVector3f(0, 1, 0))));
    expectVecNear(RVVector3f(0, 0, 0), point);
    // Each parameter is measured from its own line's point: 1 from (-1, 0, 0) and 2 from (0, -2,
    // 0) to the crossing at the origin.
    EXPECT_FLOAT_EQ(1, t1);
    EXPECT_FLOAT_EQ(2, t2);
    // One unit apart in z, these lines are skew, which counts as no intersection rather than as
    // parallel.
    EXPECT_EQ(1, interLineLine(point, t1, t2, lx, RVLine(RVVector3f(0, -2, 1), RVVector3f(0, 1, 0))));
    EXPECT_EQ(3, interLineLine(point, t1, t2, lx, RVLine(RVVector3f(0, 5, 0), RVVector3f(-1, 0, 0))));
    float t;
    // The second line runs 7 above the first, yet a crossing is reported. The function takes
    // coplanarity for granted, so a caller that is not sure of it has to test with areCoplanar or
    // call interLineLine.
    EXPECT_EQ(2, interTwoCoplanarLines(point, t, lx, RVLine(RVVector3f(0, -2, 7), RVVector3f(0, 1, 0))));
    EXPECT_FLOAT_EQ(1, t);
    EXPECT_EQ(3, interTwoCoplanarLines(point, t, lx, RVLine(RVVector3f(0, -2, 7), RVVector3f(0, 0, 1))));

    const RVSegment s1(RVVector3f(-1, 0, 0), RVVector3f(1, 0, 0));
    EXPECT_EQ(2, interSegmentSegment(point, t, s1, RVSegment(RVVector3f(0, -1, 0), RVVector3f(0, 1, 0))));
    // t is a length from s0, not a fraction: the crossing is 1 along a segment of length 2.
    EXPECT_FLOAT_EQ(1, t);
    // The crossing of the supporting lines has to lie within both segments. Here it falls before
    // the start of the second one, and in the next call beyond the end of the first.
    EXPECT_EQ(1, interSegmentSegment(point, t, s1, RVSegment(RVVector3f(0, 0.5f, 0), RVVector3f(0, 1, 0))));
    EXPECT_EQ(1, interSegmentSegment(point, t, s1, RVSegment(RVVector3f(3, -1, 0), RVVector3f(3, 1, 0))));
    EXPECT_EQ(3, interSegmentSegment(point, t, s1, RVSegment(RVVector3f(0, 1, 0), RVVector3f(1, 1, 0))));
}

TEST(RVBasicGeometricFunc, LineTriangle) {
    const RVVector3f a(0, 0, 1), b(2, 0, 1), c(0, 2, 1);
    RVVector3f point;
    float u, v;
    bool inside;
    EXPECT_EQ(2,
              interLineTriangle(point, u, v, inside, RVLine(RVVector3f(0.5f, 0.5f, 0), RVVector3f(0, 0, 1)), a, b, c));
    // The edges from a have length 2, so an offset of 0.5 along each gives a weight of 0.25.
    EXPECT_FLOAT_EQ(0.25f, u);
    EXPECT_FLOAT_EQ(0.25f, v);
    EXPECT_TRUE(inside);
    expectVecNear(RVVector3f(0.5f, 0.5f, 1), point);
    // The code speaks of the triangle's plane, and inside speaks of the triangle. This point
    // projects to weights 1.5 and 0.5, which add up to 2, so the result is 2 with inside set to
    // false.
    EXPECT_EQ(2, projectPointOnTrianglePlane(point, u, v, inside, RVVector3f(3, 1, -4), a, b, c));
    expectVecNear(RVVector3f(3, 1, 1), point);
    EXPECT_FLOAT_EQ(1.5f, u);
    EXPECT_FLOAT_EQ(0.5f, v);
    EXPECT_FALSE(inside);
    // The presets show how outputs are treated when the line is parallel to the plane: inside is
    // forced to false, while u and v keep their values.
    u = v = -9;
    inside = true;
    EXPECT_EQ(1, interLineTriangle(point, u, v, inside, RVLine(RVVector3f(0, 0, 0), RVVector3f(1, 0, 0)), a, b, c));
    EXPECT_FALSE(inside);
    EXPECT_EQ(-9.f, u);
    // With two equal corners the triangle has no normal and so no plane to project onto.
    EXPECT_EQ(1, projectPointOnTrianglePlane(point, u, v, inside, RVVector3f(3, 1, -4), a, b, b));
}

TEST(RVBasicGeometricFunc, ViewingVolumeAndCamera) {
    RVVector3f p0, p1;
    float t0, t1;
    const RVLine line(RVVector3f(0, 0, -5), RVVector3f(0, 0, 1));
    // The planes act as three pairs. Along the line the first pair is met at lengths 6 and 8, the
    // last at 7 and 12, and the x pair is parallel and sets no limit. The latest entry, 7, and the
    // earliest exit, 8, bound the visible part from z = 2 to z = 3.
    interLineViewingVolume(p0, p1, t0, t1, line, plane(RVVector3f(0, 0, 1), RVVector3f(0, 0, 1)),
                           plane(RVVector3f(0, 0, 1), RVVector3f(0, 0, 3)), plane(RVVector3f(1, 0, 0), RVVector3f()),
                           plane(RVVector3f(1, 0, 0), RVVector3f(1, 0, 0)),
                           plane(RVVector3f(0, 0, -1), RVVector3f(0, 0, 2)),
                           plane(RVVector3f(0, 0, 1), RVVector3f(0, 0, 7)));
    EXPECT_FLOAT_EQ(7, t0);
    EXPECT_FLOAT_EQ(8, t1);
    expectVecNear(RVVector3f(0, 0, 2), p0);
    expectVecNear(RVVector3f(0, 0, 3), p1);

    const RVMatrix4f m = RVMatrix4f::translation(RVVector3f(1, 2, 3));
    RVVector3f out;
    cameraProjPoint(out, RVVector3f(1, 1, 1), m, 10);
    EXPECT_EQ(RVVector3f(2, 3, 4), out);
    // The matrix moves the point to (2, 3, 4). With 10 as the last argument it stays there; with
    // 3, which is less than its z, x and y change sign and z is kept. The 2D overload gives the
    // same x and y.
    cameraProjPoint(out, RVVector3f(1, 1, 1), m, 3);
    EXPECT_EQ(RVVector3f(-2, -3, 4), out);
    RVVector2f out2;
    cameraProjPoint(out2, RVVector3f(1, 1, 1), m, 3);
    EXPECT_EQ(RVVector2f(-2, -3), out2);
}

TEST(RVBasicGeometricFunc, PointDistances) {
    const RVLine line(RVVector3f(1, 0, 0), RVVector3f(1, 0, 0));
    RVVector3f foot;
    float t;
    // The fields are set directly because the constructor would normalise the direction. With a
    // direction of length 3, the function has to divide by the squared length, or the foot would
    // not land at (4, 0, 0).
    RVLine unnormalised;
    unnormalised.point = RVVector3f(1, 0, 0);
    unnormalised.dir = RVVector3f(3, 0, 0);
    EXPECT_EQ(25.f, sqrDistPointLine(RVVector3f(4, 3, 4), unnormalised, foot));
    EXPECT_EQ(RVVector3f(4, 0, 0), foot);
    EXPECT_EQ(25.f, sqrDistPointLine(RVVector3f(4, 3, 4), line, t));
    EXPECT_EQ(3.f, t);
    EXPECT_EQ(5.f, distPointLine(RVVector3f(4, 3, 4), line, foot));
    EXPECT_EQ(5.f, distPointLine(RVVector3f(4, 3, 4), line, t));
    RVPlane pl = plane(RVVector3f(0, 0, 1), RVVector3f(0, 0, 2));
    // The point lies at z = -1, on the side the normal points away from, and the result is still
    // positive: this distance carries no sign.
    EXPECT_EQ(3.f, distPointPlane(RVVector3f(7, 7, -1), pl));

    RVArray<RVVector3f> points;
    int index = 42;
    // An empty set gives 0 and leaves index unchanged. 0 is also the distance to a coinciding
    // point, so callers have to check for an empty array themselves.
    EXPECT_EQ(0.f, distPointPointSet(RVVector3f(), points, index));
    EXPECT_EQ(42, index);
    points.push_back(RVVector3f(3, 0, 0));
    points.push_back(RVVector3f(0, 2, 0));
    points.push_back(RVVector3f(0, 0, 2));
    EXPECT_EQ(2.f, distPointPointSet(RVVector3f(), points, index));
    // The points at index 1 and 2 are both 2 away. The first one found is kept, so only a strictly
    // smaller distance may replace it.
    EXPECT_EQ(1, index);
}

// Short segments were always nearest at their start: the end margins were absolute dot products.
TEST(RVBasicGeometricFunc, DistPointSegment) {
    struct Case {
        const char* name;
        // Length of the segment. The positions and distances in the table are given in units of it
        // and multiplied in the loop, while t is a fraction and stays the same at every scale.
        float scale;
        RVVector3f p;
        RVVector3f closest;
        float t, dist;
    };
    const Case cases[] = {
        {"middle", 1, RVVector3f(0.5f, 1, 0), RVVector3f(0.5f, 0, 0), 0.5f, 1},
        {"before the start", 1, RVVector3f(-1, 1, 0), RVVector3f(0, 0, 0), 0, std::sqrt(2.f)},
        {"past the end", 1, RVVector3f(2, 0, 0), RVVector3f(1, 0, 0), 1, 1},
        {"short, near the end", 1e-3f, RVVector3f(1.2f, 0, 0), RVVector3f(1, 0, 0), 1, 0.2f},
        {"short, middle", 1e-3f, RVVector3f(0.25f, 1, 0), RVVector3f(0.25f, 0, 0), 0.25f, 1},
        {"long, middle", 1e4f, RVVector3f(0.25f, 1, 0), RVVector3f(0.25f, 0, 0), 0.25f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float s = c.scale;
        const RVSegment seg(RVVector3f(0, 0, 0), RVVector3f(s, 0, 0));
        const RVVector3f p = c.p * s;
        RVVector3f closest;
        float t = -9;
        // The tolerance grows with the segment. A fixed 1e-6 would be loose for a length of 1e-3
        // and finer than float can resolve for one of 1e4.
        EXPECT_NEAR(c.dist * s, distPointSegment(p, seg.s0, seg.s1, closest), 1e-6f * s);
        expectVecNear(c.closest * s, closest, 1e-6f * s);
        EXPECT_NEAR(c.dist * s, distPointSegment(p, seg, closest), 1e-6f * s);
        EXPECT_NEAR(c.dist * s, distPointSegment(p, seg, t), 1e-6f * s);
        EXPECT_NEAR(c.t, t, 1e-6f);
    }
    RVVector3f closest;
    // Both ends coincide, so the answer is the distance to that point, sqrt(9 + 16) = 5, with no
    // division by the zero length.
    EXPECT_EQ(5.f, distPointSegment(RVVector3f(3, 4, 0), RVVector3f(), RVVector3f(), closest));
    EXPECT_EQ(RVVector3f(), closest);
}

TEST(RVBasicGeometricFunc, LineDistances) {
    const RVLine lx(RVVector3f(0, 0, 0), RVVector3f(1, 0, 0));
    const RVLine ly(RVVector3f(2, 5, 3), RVVector3f(0, 1, 0));
    float s, t;
    EXPECT_EQ(3.f, distLineLine(lx, ly));
    EXPECT_EQ(3.f, distLineLine(lx, ly, s, t));
    // The closest points are (2, 0, 0) and (2, 0, 3). The second line starts at y = 5 and has to
    // go back 5 to reach y = 0, hence the negative t.
    EXPECT_FLOAT_EQ(2, s);
    EXPECT_FLOAT_EQ(-5, t);
    const RVLine px(RVVector3f(4, 0, 2), RVVector3f(-1, 0, 0));
    // Parallel lines have no unique closest pair. The one chosen is the second line's own point,
    // with t = 0, and its projection onto the first line at x = 4.
    EXPECT_EQ(2.f, distLineLine(lx, px, s, t));
    EXPECT_EQ(4.f, s);
    EXPECT_EQ(0.f, t);
    // Just past the parallel bound 1 - k^2 rounds to 0 in float; the closest points stay finite.
    const float a = 2e-5f;
    // With k = cos(a), 1 - k^2 is about a^2 = 4e-10, far below the step of about 6e-8 that float
    // has just under 1.
    const RVLine nearly(RVVector3f(0, 1, 0), RVVector3f(std::cos(a), std::sin(a), 0));
    distLineLine(lx, nearly, s, t);
    EXPECT_TRUE(std::isfinite(s));
    EXPECT_TRUE(std::isfinite(t));
    // The second line starts 1 above the x axis and rises with slope tan(a), so they meet at x =
    // -1 / tan(a), about -50000. The tolerance 0.01 / a is 500, or one percent, because so small
    // an angle leaves few exact digits.
    EXPECT_NEAR(-1 / std::tan(a), s, 0.01 / a);

    struct Case {
        const char* name;
        RVSegment seg;
        // s is a length along the line, but t is a fraction of the segment, clamped to 0 to 1.
        // Crossing at the middle of a segment of length 2 gives 0.5, not 1. Before the start, t
        // stays at 0 and the distance is sqrt(1 + 1).
        float dist, s, t;
    };
    const Case cases[] = {
        {"crossing", RVSegment(RVVector3f(2, -1, 1), RVVector3f(2, 1, 1)), 1, 2, 0.5f},
        {"before the start", RVSegment(RVVector3f(2, 1, 1), RVVector3f(2, 3, 1)), std::sqrt(2.f), 2, 0},
        {"past the end", RVSegment(RVVector3f(2, -3, 1), RVVector3f(2, -1, 1)), std::sqrt(2.f), 2, 1},
        {"zero length", RVSegment(RVVector3f(5, 0, 4), RVVector3f(5, 0, 4)), 4, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.dist, distLineSegment(lx, c.seg, s, t));
        EXPECT_FLOAT_EQ(c.s, s);
        EXPECT_FLOAT_EQ(c.t, t);
    }
}

// The triangle normal was the sum of two edges.
TEST(RVBasicGeometricFunc, Normal3Pts) {
    RVArray<RVVector3f> pts;
    pts.push_back(RVVector3f(0, 0, 0));
    pts.push_back(RVVector3f(2, 0, 0));
    pts.push_back(RVVector3f(0, 3, 0));
    struct Case {
        // edges normalises the two edges before the cross product, and result normalises the
        // product itself.
        bool edges, result;
        RVVector3f expected;
    };
    // The third row shows which edges are used. From (2, 0, 0) and (-2, 3, 0), the edges into and
    // out of the second point, normalising gives 3 / sqrt(13); two edges from the first point are
    // perpendicular and would give 1. The raw product is 6 either way.
    const Case cases[] = {{false, false, RVVector3f(0, 0, 6)},
                          {false, true, RVVector3f(0, 0, 1)},
                          {true, false, RVVector3f(0, 0, 3 / std::sqrt(13.f))},
                          {true, true, RVVector3f(0, 0, 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edges * 2 + c.result);
        RVVector3f out;
        normal3Pts(out, pts[0], pts[1], pts[2], c.edges, c.result);
        expectVecNear(c.expected, out);
        // Rotating the order keeps the orientation, so z must stay positive. The length can
        // differ, since normalised edges meet at another corner with another angle, so only the
        // sign is checked.
        normal3Pts(out, pts, 2, 0, 1, c.edges, c.result);
        EXPECT_GT(out.z, 0.f);
        EXPECT_EQ(0.f, out.x);
    }
}

TEST(RVBasicGeometricFunc, SpherisePointAndCote) {
    RVVector3f out;
    spherisePoint(out, RVVector3f(0, 3, 4), 10);
    expectVecNear(RVVector3f(0, 6, 8), out);
    // Exponent 2 is the ordinary length, so the point is scaled from 5 to 10 as without an
    // exponent, and the sign of y survives.
    spherisePoint(out, RVVector3f(0, -3, 4), 10, 2.f);
    expectVecNear(RVVector3f(0, -6, 8), out, 1e-5f);
    // Negative components with a fractional exponent.
    spherisePoint(out, RVVector3f(-1, -1, 0), 1, 1.5f);
    // The norm is (|x|^1.5 + |y|^1.5)^(1/1.5) = 2^(1/1.5). Absolute values are needed because pow
    // gives NaN for a negative base with a fractional exponent; the signs have to be kept
    // separately.
    const float n = std::pow(2.f, 1 / 1.5f);
    expectVecNear(RVVector3f(-1 / n, -1 / n, 0), out);
    spherisePoint(out, RVVector3f(-2, 0, 0), 4, RVVector3f(1, 1, 1));
    expectVecNear(RVVector3f(-4, 0, 0), out);
    // The zero vector has no direction and a norm of 0. It is returned as zero, since scaling by
    // radius / norm would divide by zero.
    spherisePoint(out, RVVector3f(), 4, 2.f);
    EXPECT_EQ(RVVector3f(), out);
    spherisePoint(out, RVVector3f(), 4);
    EXPECT_EQ(RVVector3f(), out);

    float half = 0;
    EXPECT_NEAR(2.f, Cote(RVVector3f(1, 0, 0), RVVector3f(0, 1, 0), 2, half), 1e-6f);
    // half receives half the angle between the two directions: 90 degrees gives pi / 4.
    EXPECT_FLOAT_EQ(float(M_PI / 4), half);
    // Opposite and equal directions are the limits of the angle, 180 and 0 degrees, where the
    // tangent of the half angle is unbounded or zero. Both are expected to give 0 instead of a
    // huge or infinite length.
    EXPECT_EQ(0.f, Cote(RVVector3f(1, 0, 0), RVVector3f(-1, 0, 0), 2, half));
    EXPECT_EQ(0.f, Cote(RVVector3f(1, 0, 0), RVVector3f(1, 0, 0), 2, half));
}
