/*
 * Triangulates small 2D polygons and checks the index lists, the points made at crossings and
 * their edge parameters. Most cases go through run(), which uses a new triangulator each time and
 * gathers the four outputs in a Result. Correctness is judged by geometry instead of by a fixed
 * triangle list: triangle counts, areas and agreement between the two index lists, so the
 * tessellator may split a polygon as it likes. Refused input must leave earlier output as it was.
 */
#include "algo/RVGLTrianguler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

RVArray<RVVector2f> pointsOf(std::initializer_list<RVVector2f> list) {
    RVArray<RVVector2f> out;
    for (const RVVector2f& p : list)
        out.push_back(p);
    return out;
}

// Positive when a, b, c turn counter-clockwise, negative when clockwise and zero when collinear,
// so the sign shows the winding and the sum shows the coverage.
float signedArea(const RVVector2f& a, const RVVector2f& b, const RVVector2f& c) {
    return 0.5f * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

// Point of a triangle index: the caller's points, then the made points.
RVVector2f pointAt(int i, const RVArray<RVVector2f>& points, const RVArray<RVVector2f>& made) {
    // Made points are numbered straight after the caller's: with 4 points, index 4 is made[0].
    return i < points.size() ? points[i] : made[i - points.size()];
}

struct Result {
    RVArray<int> triangles, local;
    RVArray<RVVector2f> made;
    RVArray<float> params;
};

bool run(Result& r, const RVArray<int>& polygon, const RVArray<RVVector2f>& points) {
    RVGLTrianguler t;
    return t.triangulatePolygon2D(r.triangles, r.local, r.made, r.params, polygon, points);
}

} // namespace

TEST(RVGLTriangulerTest, LocalIndicesTravelAsPointersWithoutLoss) {
    // Index 0 becomes the null pointer, so a null pointer has to be read back as a valid index and
    // not as a missing one.
    EXPECT_EQ(nullptr, RVGLTrianguler::intToPtr(0));
    for (int l : {0, 1, 7, std::numeric_limits<int>::max(), -1})
        EXPECT_EQ(l, RVGLTrianguler::ptrToInt(RVGLTrianguler::intToPtr(l)));
}

// Convex and concave polygons without crossings: L - 2 triangles, none running against the polygon (GLU
// may return a flat one on collinear corners, as in the L shape), together
// covering it exactly, with both index lists consistent through the polygon.
TEST(RVGLTriangulerTest, SimplePolygonsGiveLMinusTwoTrianglesCoveringThem) {
    struct Case {
        const char* name;
        RVArray<RVVector2f> points;
        float area;
    };
    const Case cases[] = {
        {"convex pentagon", pointsOf({{0, 0}, {2, 0}, {3, 1}, {1, 3}, {-1, 1}}), 7.f},
        {"L shape", pointsOf({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), 3.f},
        {"arrow with a reflex tip", pointsOf({{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}), 10.f},
        {"comb",
         pointsOf({{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}),
         11.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A polygon over a subset of a larger point list, listed from a shifted start.
        RVArray<RVVector2f> points;
        // The unused point at index 0 shifts the polygon's points by one, so point indices and
        // local indices differ and a mix-up of the two lists shows.
        points.push_back(RVVector2f(100, 100));
        points.push_back(c.points);
        const int L = c.points.size();
        RVArray<int> polygon;
        // With L = 5 this gives 3, 4, 5, 1, 2: local index 0 stands for point 3, and the order
        // still runs round the polygon.
        for (int i = 0; i < L; i++)
            polygon.push_back(1 + (i + 2) % L);
        Result r;
        ASSERT_TRUE(run(r, polygon, points));
        EXPECT_EQ(0, r.made.size());
        EXPECT_EQ(0, r.params.size());
        // Splitting a polygon of L corners without new points takes L - 2 triangles, so the
        // 12-corner comb gives 10 triangles and 30 indices.
        ASSERT_EQ(3 * (L - 2), r.triangles.size());
        ASSERT_EQ(r.triangles.size(), r.local.size());
        float area = 0;
        for (int k = 0; k < r.triangles.size(); k++) {
            ASSERT_GE(r.local[k], 0);
            ASSERT_LT(r.local[k], L);
            EXPECT_EQ(polygon[r.local[k]], r.triangles[k]);
        }
        for (int t = 0; t < r.triangles.size() / 3; t++) {
            const float a =
                signedArea(points[r.triangles[3 * t]], points[r.triangles[3 * t + 1]], points[r.triangles[3 * t + 2]]);
            EXPECT_GE(a, 0.f) << "triangle " << t;
            area += a;
        }
        // With no negative triangle, a sum equal to the polygon's area rules out both gaps and
        // overlaps. The comb, for instance, is 5 x 3 less two notches of 1 x 2, which is 11.
        EXPECT_NEAR(c.area, area, 1e-5f);
    }
}

// A bow-tie whose edges (0, 1) and (2, 3) cross at (1, 1): one made point there, numbered after the
// points, placed half way along both edges, and the two lobes as one triangle each.
TEST(RVGLTriangulerTest, CrossingEdgesMakeANewPointWithItsEdgeParameters) {
    const RVArray<RVVector2f> points = pointsOf({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    RVArray<int> polygon;
    polygon.assignArithmeticalSuite(4, 0, 1);
    Result r;
    ASSERT_TRUE(run(r, polygon, points));
    ASSERT_EQ(1, r.made.size());
    EXPECT_NEAR(1.f, r.made[0].x, 1e-6f);
    EXPECT_NEAR(1.f, r.made[0].y, 1e-6f);
    // One parameter for each of the two crossing edges, written as edge number plus fraction along
    // it: half way along edge 0 is 0.5, half way along edge 2 is 2.5.
    ASSERT_EQ(2, r.params.size());
    // Either edge may come first in the combine call.
    const float lo = std::min(r.params[0], r.params[1]), hi = std::max(r.params[0], r.params[1]);
    EXPECT_NEAR(0.5f, lo, 1e-6f);
    EXPECT_NEAR(2.5f, hi, 1e-6f);
    ASSERT_EQ(6, r.triangles.size());
    float absArea = 0;
    int usesMade = 0;
    for (int t = 0; t < 2; t++) {
        bool hasMade = false;
        for (int k = 0; k < 3; k++) {
            if (r.triangles[3 * t + k] == 4) {
                hasMade = true;
                EXPECT_EQ(4, r.local[3 * t + k]);
            }
        }
        usesMade += hasMade;
        // The bow-tie runs counter-clockwise round one lobe and clockwise round the other, so
        // signed areas taken in its own order would be 1 and -1 and cancel. Absolute values add up
        // to 2 whichever way the triangles are wound.
        absArea += std::fabs(signedArea(pointAt(r.triangles[3 * t], points, r.made),
                                        pointAt(r.triangles[3 * t + 1], points, r.made),
                                        pointAt(r.triangles[3 * t + 2], points, r.made)));
    }
    EXPECT_EQ(2, usesMade);
    EXPECT_NEAR(2.f, absArea, 1e-5f);
}

TEST(RVGLTriangulerTest, OutputsAccumulateOverCalls) {
    const RVArray<RVVector2f> points = pointsOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    RVArray<int> triangles;
    RVArray<RVVector2f> made;
    {
        RVGLTrianguler t;
        ASSERT_TRUE(t.triangulatePolygon2D(triangles, made, points));
    }
    // Kept from before the second call, which appends to the same array; its six new indices must
    // repeat these six instead of being offset.
    RVArray<int> first = triangles;
    {
        RVGLTrianguler t;
        ASSERT_TRUE(t.triangulatePolygon2D(triangles, made, points));
    }
    ASSERT_EQ(12, triangles.size());
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(first[k], triangles[6 + k]);
    EXPECT_EQ(0, made.size());
}

TEST(RVGLTriangulerTest, BadPolygonsAreRefusedWithNothingAppended) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        RVArray<RVVector2f> points;
        RVArray<int> polygon;
    };
    RVArray<int> tri, outOfRange, negative;
    tri.assignArithmeticalSuite(3, 0, 1);
    // Three points allow indices 0 to 2, so 3 is the first one past the end.
    outOfRange.push_back(0, 1, 3);
    negative.push_back(0, -1, 2);
    const Case cases[] = {
        {"index past the points", pointsOf({{0, 0}, {1, 0}, {0, 1}}), outOfRange},
        {"negative index", pointsOf({{0, 0}, {1, 0}, {0, 1}}), negative},
        {"NaN point", pointsOf({{0, 0}, {nan, 0}, {0, 1}}), tri},
        {"infinite point", pointsOf({{0, 0}, {1, 0}, {0, inf}}), tri},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r;
        // Earlier output that the refused call must neither clear nor extend.
        r.triangles.push_back(9, 9, 9);
        EXPECT_FALSE(run(r, c.polygon, c.points));
        EXPECT_EQ(3, r.triangles.size());
        EXPECT_EQ(0, r.local.size());
        EXPECT_EQ(0, r.made.size());
        EXPECT_EQ(0, r.params.size());
    }
}
