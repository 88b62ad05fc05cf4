/*
 * Computes intersections, projections and distances between points, lines, segments, planes,
 * triangles and boxes, in 2D and 3D. Intersection routines return a code and write points and
 * parameters through references, which in general hold a result only when the code reports one.
 * Segment routines mostly build a line from the end points, call the line version and then test or
 * clamp the parameter. In 3D that parameter is treated as a length along the line, so several
 * routines divide by the segment length or compare with it. Tolerances differ between functions
 * and some apply to squared distances.
 */
#include "RVBasicGeometricFunc.h"

#include <cfloat>
#include <cmath>

// Twice the signed area of the triangle o, a, b: positive for a counter-clockwise turn, as 1 for
// (0, 0), (1, 0), (0, 1), and zero when the points are collinear.
static float s_cross2(const float* o, const float* a, const float* b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// c1 and c2 are not strictly of the same sign.
static bool s_notSameSide(float c1, float c2) {
    return (c1 >= 0 && c2 <= 0) || (c1 <= 0 && c2 >= 0);
}

// The segments cross when each one has its ends on opposite sides of the other's line. A zero
// counts as either side, so touching at an end point is a hit.
int inter2dSegmentSegment(const float* a0, const float* a1, const float* b0, const float* b1) {
    if (s_notSameSide(s_cross2(a0, a1, b0), s_cross2(a0, a1, b1)) &&
        s_notSameSide(s_cross2(b0, b1, a0), s_cross2(b0, b1, a1)))
        return RVOneIntersection;
    return RVNoIntersection;
}

// The parallel test is on the sine of the angle between the directions, so short segments are not
// taken for parallel ones; zero directions and NaN count as parallel.
int inter2dLineLine(float* out, float& t1, float& t2, const float* o1, const float* d1, const float* o2,
                    const float* d2) {
    const double g = double(d2[1]) * d1[0] - double(d2[0]) * d1[1];
    const double l1 = std::sqrt(double(d1[0]) * d1[0] + double(d1[1]) * d1[1]);
    const double l2 = std::sqrt(double(d2[0]) * d2[0] + double(d2[1]) * d2[1]);
    if (!(std::fabs(g) > 1e-5 * l1 * l2))
        return RVParallel;
    const double wx = double(o2[0]) - o1[0], wy = double(o2[1]) - o1[1];
    // Solves o1 + t1 * d1 = o2 + t2 * d2 by Cramer's rule. With o1 (0, 0), d1 (2, 0), o2 (1, -1)
    // and d2 (0, 2), g is 4, both parameters are 0.5 and the point is (1, 0). For parallel lines
    // none of the outputs is written.
    t1 = float((d2[1] * wx - d2[0] * wy) / g);
    t2 = float((wx * d1[1] - wy * d1[0]) / g);
    out[0] = o1[0] + t1 * d1[0];
    out[1] = o1[1] + t1 * d1[1];
    return RVOneIntersection;
}

int inter2dSegmentSegment(float* out, float& t1, float& t2, const float* a0, const float* a1, const float* b0,
                          const float* b1) {
    const float da[2] = {a1[0] - a0[0], a1[1] - a0[1]};
    const float db[2] = {b1[0] - b0[0], b1[1] - b0[1]};
    const int code = inter2dLineLine(out, t1, t2, a0, da, b0, db);
    if (code != RVOneIntersection)
        return code;
    // The directions are the full end-point differences, so 0 to 1 spans each segment, ends
    // included. On RVNoIntersection the outputs still describe where the extended lines meet.
    return (t1 >= 0 && t1 <= 1 && t2 >= 0 && t2 <= 1) ? RVOneIntersection : RVNoIntersection;
}

// Crossing of segment ab with the line at coordinate c of axis k; the other axis' value goes to out.
static int s_interAxisLine(const float* a, const float* b, int k, float c, float& out, bool& written) {
    const int o = 1 - k;
    written = false;
    // A segment parallel to the line has no single crossing, and the interpolation below would
    // divide by zero; out is left unwritten.
    if (a[k] == b[k])
        return a[k] == c ? RVOnLine : RVNoIntersection;
    // Either end may have the smaller coordinate, so both orders are tested; a segment that just
    // touches the line counts.
    if (!((a[k] <= c && c <= b[k]) || (b[k] <= c && c <= a[k])))
        return RVNoIntersection;
    // Linear interpolation along the segment: from (0, 0) to (4, 2) with k = 0 and c = 1, out is 2
    // * 1 / 4 = 0.5.
    out = a[o] + (b[o] - a[o]) * (c - a[k]) / (b[k] - a[k]);
    written = true;
    return RVOneIntersection;
}

int inter2dSegmentVerticalLine(const float* a, const float* b, float x, float& y) {
    bool written;
    return s_interAxisLine(a, b, 0, x, y, written);
}

int inter2dSegmentHorizontalLine(const float* a, const float* b, float y, float& x) {
    bool written;
    return s_interAxisLine(a, b, 1, y, x, written);
}

int inter2dSegmentVerticalSegment(const float* a, const float* b, float x, float yMin, float yMax, float& y) {
    bool written;
    const int code = s_interAxisLine(a, b, 0, x, y, written);
    if (code != RVOneIntersection)
        return code;
    // The crossing stays in y even when it falls outside yMin..yMax, so the code must be checked
    // before y is used.
    return (yMin <= y && y <= yMax) ? RVOneIntersection : RVNoIntersection;
}

int inter2dSegmentHorizontalSegment(const float* a, const float* b, float y, float xMin, float xMax, float& x) {
    bool written;
    const int code = s_interAxisLine(a, b, 1, y, x, written);
    if (code != RVOneIntersection)
        return code;
    return (xMin <= x && x <= xMax) ? RVOneIntersection : RVNoIntersection;
}

static bool s_inBox2D(const float* p, const BBox& box) {
    return box.min.x <= p[0] && p[0] <= box.max.x && box.min.y <= p[1] && p[1] <= box.max.y;
}

// Only the x and y extents of the box matter. When both ends are inside without touching an edge
// the result is RVNoIntersection, and aIn and bIn are what tell that case from a segment wholly
// outside.
int inter2dSegmentBBox(const float* a, const float* b, const BBox& box, bool& aIn, bool& bIn) {
    aIn = s_inBox2D(a, box);
    bIn = s_inBox2D(b, box);
    if (aIn != bIn)
        return RVOneIntersection;
    // Both ends beyond the same side rules out a crossing cheaply; the remaining cases, such as a
    // segment cutting a corner, need the edge tests.
    if ((a[0] < box.min.x && b[0] < box.min.x) || (a[0] > box.max.x && b[0] > box.max.x) ||
        (a[1] < box.min.y && b[1] < box.min.y) || (a[1] > box.max.y && b[1] > box.max.y))
        return RVNoIntersection;
    float c;
    if (inter2dSegmentVerticalSegment(a, b, box.min.x, box.min.y, box.max.y, c) == RVOneIntersection ||
        inter2dSegmentVerticalSegment(a, b, box.max.x, box.min.y, box.max.y, c) == RVOneIntersection ||
        inter2dSegmentHorizontalSegment(a, b, box.min.y, box.min.x, box.max.x, c) == RVOneIntersection ||
        inter2dSegmentHorizontalSegment(a, b, box.max.y, box.min.x, box.max.x, c) == RVOneIntersection)
        return RVOneIntersection;
    return RVNoIntersection;
}

int sqrDistPointSegment2D(float&, float*, const float*, const float*, const float*) {
    return -12000;
}

bool pointIn2DTriangle(float& u, float& v, const float* p, const float* a, const float* b, const float* c) {
    const float det = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    // A triangle without area has no barycentric coordinates, so both are set to 0 and the point
    // is rejected.
    if (det == 0) {
        u = v = 0;
        return false;
    }
    const float wx = p[0] - a[0], wy = p[1] - a[1];
    // Solves p = a + u (b - a) + v (c - a). Dividing by the signed det makes the winding
    // irrelevant. For a (0, 0), b (4, 0), c (0, 4) and p (1, 2), det is 16, u is 0.25 and v is
    // 0.5; their sum is at most 1, so p is inside. Edges count as inside.
    const float nu = (c[1] - a[1]) * wx - (c[0] - a[0]) * wy;
    const float nv = (b[0] - a[0]) * wy - (b[1] - a[1]) * wx;
    const double du = double(nu) / det, dv = double(nv) / det;
    u = float(du);
    v = float(dv);
    return du >= 0 && dv >= 0 && du + dv <= 1;
}

template <class V> static bool s_pointIn2DPolygon(const V& p, const V* first, const V* last) {
    // last points at the final vertex, not past it, so a difference below 1 means fewer than two
    // vertices.
    if (!first || !last || last - first < 1)
        return false;
    int count = 0;
    // Beginning with the last vertex as predecessor adds the closing edge, so the first vertex
    // need not be repeated at the end.
    const V* prev = last;
    for (const V* cur = first; cur <= last; prev = cur, cur++) {
        // Counting x equal to p.x as right on both ends makes a vertex exactly on the vertical
        // line belong to one side only, so it is not counted twice. Skipping edges with equal
        // flags also keeps vertical edges from dividing by zero.
        const bool prevRight = prev->x >= p.x, curRight = cur->x >= p.x;
        if (prevRight == curRight)
            continue;
        const float y = prev->y + (cur->y - prev->y) * (p.x - prev->x) / (cur->x - prev->x);
        // Counts the edges met going up from p; an odd count means inside. For p (1, 1) in the
        // square (0, 0)-(2, 2) only the top edge at y = 2 counts.
        if (y >= p.y)
            count++;
    }
    return (count & 1) != 0;
}

bool pointIn2DPolygon(const RVVector3f& p, const RVVector3f* first, const RVVector3f* last) {
    return s_pointIn2DPolygon(p, first, last);
}

bool pointIn2DPolygon(const RVVector2f& p, const RVVector2f* first, const RVVector2f* last) {
    return s_pointIn2DPolygon(p, first, last);
}

template <class V>
static bool s_pointIn2DPolygonRange(const V& p, const RVArray<V>& vertices, int firstIndex, int lastIndex) {
    // Both indices are inclusive, which allows several polygons to share one vertex array; the
    // range must hold at least two vertices.
    if (firstIndex < 0 || lastIndex >= vertices.size() || lastIndex <= firstIndex)
        return false;
    return s_pointIn2DPolygon(p, &vertices[firstIndex], &vertices[lastIndex]);
}

bool pointIn2DPolygon(const RVVector3f& p, const RVArray<RVVector3f>& vertices, int firstIndex, int lastIndex) {
    return s_pointIn2DPolygonRange(p, vertices, firstIndex, lastIndex);
}

bool pointIn2DPolygon(const RVVector2f& p, const RVArray<RVVector2f>& vertices, int firstIndex, int lastIndex) {
    return s_pointIn2DPolygonRange(p, vertices, firstIndex, lastIndex);
}

bool pointInTriangle(const RVVector3f&, const RVVector3f&, const RVVector3f&, const RVVector3f&) {
    return false;
}

bool pointOnPlane(const RVVector3f& p, const RVPlane& plane, float eps) {
    // The value is not divided by the length of the normal, so eps is a distance only for a unit
    // normal.
    return std::fabs(plane.normal.dot(p) + plane.d) < eps;
}

bool pointOnLine(const RVVector3f& p, const RVLine& line, float eps) {
    // Compares a squared length: with a unit direction, an eps of 0.01 accepts points less than
    // 0.1 from the line.
    return (line.point - p).cross(line.dir).length2() < eps;
}

bool pointOnSegment(const RVVector3f& p, const RVSegment& segment, float eps) {
    const RVVector3f d = segment.s1 - segment.s0;
    const RVVector3f w = p - segment.s0;
    const float a = w.dot(d);
    const float len2 = d.length2();
    if (a < -eps || a > len2)
        return false;
    // A segment of zero length has no direction, and the scaled test below could never succeed
    // with len2 = 0, so the distance to s0 is used.
    if (len2 == 0)
        return w.length2() < eps;
    // The squared cross product is the squared distance to the line times len2; scaling eps by
    // len2 compares squared distances without a division.
    return w.cross(d).length2() < eps * len2;
}

static bool s_isZeroEps(const RVVector3f& v, float eps) {
    return -eps < v.x && v.x < eps && -eps < v.y && v.y < eps && -eps < v.z && v.z < eps;
}

bool areCoplanar(const RVLine& l1, const RVLine& l2, float eps) {
    const RVVector3f w = l1.point - l2.point;
    // Each cross product with w is the normal of the plane through one line and the connecting
    // vector. The lines are coplanar when these normals are parallel, that is when their own cross
    // product vanishes.
    return s_isZeroEps(l1.dir.cross(w).cross(w.cross(l2.dir)), eps);
}

int interLinePlane(RVVector3f& point, float& t, const RVLine& line, const RVPlane& plane) {
    const float denom = plane.normal.dot(line.dir);
    const float num = plane.normal.dot(line.point) + plane.d;
    // A direction almost perpendicular to the normal never crosses at a usable parameter; num then
    // tells whether the line lies in the plane. point and t are not written in this case.
    if (std::fabs(denom) < 1e-5f)
        return std::fabs(num) < 1e-5f ? RVLineInPlane : RVParallel;
    // Solves normal . (point + t * dir) + d = 0. For the normal (0, 0, 1), d = -2 and a line from
    // the origin along z, denom is 1, num is -2 and t is 2.
    t = -num / denom;
    point = line.point + t * line.dir;
    return RVOneIntersection;
}

// The plane fixes coordinate k at c, so only that component of the line is needed. t is written
// only on RVOneIntersection.
static int s_interLineAxisPlane(float& t, const RVLine& line, int k, float c, float eps) {
    if (std::fabs(line.dir[k]) < eps)
        return std::fabs(line.point[k] - c) < eps ? RVLineInPlane : RVParallel;
    t = (c - line.point[k]) / line.dir[k];
    return RVOneIntersection;
}

int interLinePlaneYZ(float& t, const RVLine& line, float x, float eps) {
    return s_interLineAxisPlane(t, line, 0, x, eps);
}

int interLinePlaneXZ(float& t, const RVLine& line, float y, float eps) {
    return s_interLineAxisPlane(t, line, 1, y, eps);
}

int interLinePlaneXY(float& t, const RVLine& line, float z, float eps) {
    return s_interLineAxisPlane(t, line, 2, z, eps);
}

bool interLineBoundingBox(float& t0, float& t1, int& faceX, int& faceY, int& faceZ, const RVLine& line,
                          const BBox& box) {
    // Plane parameters per axis: [axis][0] at min, [axis][1] at max.
    float planeT[3][2];
    // An axis the line runs parallel to adds no limit and leaves its planeT entries unset; cut
    // keeps the face search below from reading them.
    bool cut[3] = {false, false, false};
    t0 = -FLT_MAX;
    t1 = FLT_MAX;
    for (int k : {0, 2, 1}) {
        float a, b;
        if (s_interLineAxisPlane(a, line, k, box.min[k], 1e-7f) != RVOneIntersection ||
            s_interLineAxisPlane(b, line, k, box.max[k], 1e-7f) != RVOneIntersection)
            continue;
        cut[k] = true;
        planeT[k][0] = a;
        planeT[k][1] = b;
        // The line is inside the box where the intervals of the crossed axes overlap: t0 is the
        // latest entry and t1 the earliest exit.
        t0 = std::fmax(t0, std::fmin(a, b));
        t1 = std::fmin(t1, std::fmax(a, b));
    }
    int* faces[3] = {&faceX, &faceY, &faceZ};
    faceX = faceY = faceZ = 0;
    bool found = false;
    // Finds the face the line enters by: -1 for the min face, 1 for the max face, 0 on the other
    // axes. The exact comparison works because t0 is a copy of one of the plane parameters. At an
    // edge or corner the first axis in x, y, z order wins.
    for (int k = 0; k < 3 && !found; k++)
        for (int side = 0; side < 2 && !found; side++)
            if (cut[k] && planeT[k][side] == t0) {
                *faces[k] = side == 0 ? -1 : 1;
                found = true;
            }
    // An empty overlap collapses to 0, 0, so the return value is false. The faces were chosen
    // before this and mean nothing on a miss. A line that only grazes a corner also returns false.
    if (t0 > t1)
        t0 = t1 = 0;
    return std::fabs(t0 - t1) >= 1e-7f;
}

void interLineBoundingBox(float& t0, float& t1, const RVLine& line, const BBox& box) {
    int fx, fy, fz;
    interLineBoundingBox(t0, t1, fx, fy, fz, line, box);
}

int interSegmentPlane(RVVector3f& point, float& t, const RVSegment& segment, const RVPlane& plane, float eps) {
    const RVVector3f d = segment.s1 - segment.s0;
    const float len = d.length();
    // Returns before the division by len further down.
    if (len == 0)
        return RVNoIntersection;
    const int code = interLinePlane(point, t, RVLine(segment.s0, d), plane);
    t /= len;
    if (code != RVOneIntersection)
        return code;
    if (t <= -eps || t > 1 + eps)
        return RVNoIntersection;
    // A crossing accepted within eps beyond an end is moved onto that end: with eps 0.01, t =
    // 1.005 becomes 1 and point becomes s1. Callers therefore see t between 0 and 1 on a hit.
    if (t < 0) {
        t = 0;
        point = segment.s0;
    } else if (t > 1) {
        t = 1;
        point = segment.s1;
    }
    return RVOneIntersection;
}

int interPlanePlane(RVLine& line, const RVPlane& plane1, const RVPlane& plane2) {
    const RVVector3f& n1 = plane1.normal;
    const RVVector3f& n2 = plane2.normal;
    const RVVector3f dir = n1.cross(n2);
    if (dir.length2() < 1e-5f)
        return std::fabs(plane1.d - plane2.d) < 1e-5f ? RVOnLine : RVParallel;
    const float l1 = n1.length2(), l2 = n2.length2(), k = n1.dot(n2);
    // By Lagrange's identity det equals the squared length of the cross product of the normals, so
    // the parallel test above already keeps it away from zero.
    const float det = l1 * l2 - k * k;
    const float c1 = (-plane1.d * l2 + plane2.d * k) / det;
    const float c2 = (-plane2.d * l1 + plane1.d * k) / det;
    // Looks for the point as a combination of both normals, which fixes one point of the common
    // line. For the planes x = 1 and y = 2, c1 is 1 and c2 is 2, giving the point (1, 2, 0) and
    // the direction (0, 0, 1).
    line.point = c1 * n1 + c2 * n2;
    line.dir = dir;
    return RVOneIntersection;
}

int interLineLine(RVVector3f& point, float& t1, float& t2, const RVLine& l1, const RVLine& l2) {
    const RVVector3f c = l1.dir.cross(l2.dir);
    if (s_isZeroEps(c, 1e-5f))
        return RVParallel;
    const RVVector3f w = l1.point - l2.point;
    const RVVector3f& d1 = l1.dir;
    const RVVector3f& d2 = l2.dir;
    const float ax = std::fabs(c.x), ay = std::fabs(c.y), az = std::fabs(c.z);
    // Dropping the axis with the largest cross component leaves a 2D problem with the largest
    // available divisor. This keeps the division stable and cannot hit zero after the parallel
    // test.
    if (az >= ax && az >= ay) {
        t1 = (d2.x * w.y - d2.y * w.x) / c.z;
        t2 = (d1.x * w.y - d1.y * w.x) / c.z;
    } else if (ax >= ay) {
        t1 = (d2.y * w.z - d2.z * w.y) / c.x;
        t2 = (d1.y * w.z - d1.z * w.y) / c.x;
    } else {
        t1 = (d2.z * w.x - d2.x * w.z) / c.y;
        t2 = (d1.z * w.x - d1.x * w.z) / c.y;
    }
    point = l1.point + t1 * d1;
    const RVVector3f other = l2.point + t2 * d2;
    // The 2D solution ignores one axis, so skew lines also get here. They meet only if the points
    // found on both lines agree; otherwise point is just the one on l1.
    return point.isEqualEps(other, 1e-5f) ? RVOneIntersection : RVNoIntersection;
}

// Solves in x and y only and takes z from l1, so the caller must ensure that the lines lie in one
// plane.
int interTwoCoplanarLines(RVVector3f& point, float& t, const RVLine& l1, const RVLine& l2) {
    const RVVector3f& d1 = l1.dir;
    const RVVector3f& d2 = l2.dir;
    const float g = d2.y * d1.x - d2.x * d1.y;
    if (std::fabs(g) < 1e-5f)
        return RVParallel;
    t = (d2.y * (l2.point.x - l1.point.x) - d2.x * (l2.point.y - l1.point.y)) / g;
    point = l1.point + t * d1;
    return RVOneIntersection;
}

int interSegmentSegment(RVVector3f& point, float& t, const RVSegment& s1, const RVSegment& s2) {
    const RVVector3f d1 = s1.s1 - s1.s0, d2 = s2.s1 - s2.s0;
    float t2;
    const int code = interLineLine(point, t, t2, RVLine(s1.s0, d1), RVLine(s2.s0, d2));
    if (code != RVOneIntersection)
        return code;
    // The parameters are compared with the segment lengths, not with 1, and the ends have a margin
    // of 1e-5.
    if (t < -1e-5f || t > d1.length() + 1e-5f || t2 < -1e-5f || t2 > d2.length() + 1e-5f)
        return RVNoIntersection;
    return RVOneIntersection;
}

// The scalar triple product, which is the determinant of the three vectors and is zero when they
// lie in one plane.
static double s_det3(const RVVector3d& x, const RVVector3d& y, const RVVector3d& z) {
    return x.dot(y.cross(z));
}

int interLineTriangle(RVVector3f& point, float& u, float& v, bool& inside, const RVLine& line, const RVVector3f& a,
                      const RVVector3f& b, const RVVector3f& c) {
    const RVVector3d e1(b - a), e2(c - a), dir(line.dir), w(line.point - a);
    // Zero when the line is parallel to the triangle's plane or the triangle has no area; only
    // inside is then written.
    const double det = s_det3(e1, e2, dir);
    if (det == 0) {
        inside = false;
        return RVNoIntersection;
    }
    // Cramer's rule for the plane hit written as a + u e1 + v e2. For a at the origin, b (1, 0,
    // 0), c (0, 1, 0) and a line through (0.25, 0.5, 1) along -z, det is -1 and the result is u =
    // 0.25, v = 0.5. A hit outside the triangle still returns RVOneIntersection, with inside
    // false.
    const double du = s_det3(w, e2, dir) / det;
    const double dv = s_det3(e1, w, dir) / det;
    u = float(du);
    v = float(dv);
    point = a + u * (b - a) + v * (c - a);
    inside = du >= 0 && dv >= 0 && du + dv <= 1;
    return RVOneIntersection;
}

// Shoots a line from p along the triangle's normal, so the hit is the perpendicular foot of p;
// inside tells whether it falls within the triangle.
int projectPointOnTrianglePlane(RVVector3f& point, float& u, float& v, bool& inside, const RVVector3f& p,
                                const RVVector3f& a, const RVVector3f& b, const RVVector3f& c) {
    RVVector3f n = (b - a).cross(c - a);
    n.normalize();
    RVLine line;
    line.point = p;
    line.dir = n;
    return interLineTriangle(point, u, v, inside, line, a, b, c);
}

static void s_clipByPlanePair(float& t0, float& t1, const RVLine& line, const RVPlane& pa, const RVPlane& pb) {
    RVVector3f q;
    float a, b;
    // The interval shrinks only if the line crosses both planes; a parallel pair leaves it alone.
    // Taking the smaller and larger parameter makes the order within a pair irrelevant.
    if (interLinePlane(q, a, line, pa) == RVOneIntersection && interLinePlane(q, b, line, pb) == RVOneIntersection) {
        t0 = std::fmax(t0, std::fmin(a, b));
        t1 = std::fmin(t1, std::fmax(a, b));
    }
}

// The planes must come as facing pairs: 1 with 2, 3 with 4, 5 with 6. No code is returned, so an
// empty overlap shows only as t0 > t1, and the interval stays at the FLT_MAX limits when no pair
// is crossed.
void interLineViewingVolume(RVVector3f& p0, RVVector3f& p1, float& t0, float& t1, const RVLine& line,
                            const RVPlane& plane1, const RVPlane& plane2, const RVPlane& plane3, const RVPlane& plane4,
                            const RVPlane& plane5, const RVPlane& plane6) {
    t0 = -FLT_MAX;
    t1 = FLT_MAX;
    s_clipByPlanePair(t0, t1, line, plane1, plane2);
    s_clipByPlanePair(t0, t1, line, plane3, plane4);
    s_clipByPlanePair(t0, t1, line, plane5, plane6);
    p0 = line.point + t0 * line.dir;
    p1 = line.point + t1 * line.dir;
}

int projection(RVVector3f& out, const RVVector3f& p, const RVPlane& plane, const RVVector3f& dir) {
    float t;
    return interLinePlane(out, t, RVLine(p, dir), plane);
}

int projectionOrtho(RVVector3f& out, const RVVector3f& p, const RVPlane& plane) {
    return projection(out, p, plane, plane.normal);
}

int projectionOrtho(RVVector3f& out, float& t, const RVVector3f& p, const RVLine& line) {
    // There is no division by the squared length of the direction, so the foot is perpendicular
    // only when line.dir has unit length.
    t = (p - line.point).dot(line.dir);
    out = line.point + t * line.dir;
    return RVProjectionDone;
}

void cameraProjPoint(RVVector3f& out, const RVVector3f& p, const RVMatrix4f& m, float zLimit) {
    m.multVec3f(out, p);
    // Beyond zLimit the point is mirrored through the origin in x and y while z is kept: with
    // zLimit 1, a projected (0.5, 0.2, 1.5) becomes (-0.5, -0.2, 1.5).
    if (zLimit < out.z) {
        out.x = -out.x;
        out.y = -out.y;
    }
}

// A local scratch point: the function stays reentrant.
void cameraProjPoint(RVVector2f& out, const RVVector3f& p, const RVMatrix4f& m, float zLimit) {
    RVVector3f q;
    cameraProjPoint(q, p, m, zLimit);
    out.x = q.x;
    out.y = q.y;
}

float sqrDistPointLine(const RVVector3f& p, const RVLine& line, RVVector3f& foot) {
    // Normalises a copy, so this overload accepts a direction of other than unit length; the one
    // returning t uses the direction as given.
    RVVector3f dir = line.dir;
    dir.normalize();
    const RVVector3f w = p - line.point;
    const RVVector3f v = w - w.dot(dir) * dir;
    foot = p - v;
    return v.length2();
}

float sqrDistPointLine(const RVVector3f& p, const RVLine& line, float& t) {
    const RVVector3f w = p - line.point;
    t = w.dot(line.dir);
    return (w - t * line.dir).length2();
}

float distPointLine(const RVVector3f& p, const RVLine& line, RVVector3f& foot) {
    const RVVector3f w = p - line.point;
    // Removing the part of w along the line leaves the perpendicular part, whose length is the
    // distance. This needs a unit direction.
    const RVVector3f v = w - w.dot(line.dir) * line.dir;
    foot = p - v;
    return v.length();
}

float distPointLine(const RVVector3f& p, const RVLine& line, float& t) {
    return std::sqrt(sqrDistPointLine(p, line, t));
}

float distPointPlane(const RVVector3f& p, const RVPlane& plane) {
    // The division makes the distance right for a normal of any non-zero length.
    return std::fabs(plane.normal.dot(p) + plane.d) / plane.normal.length();
}

float distLineLine(const RVLine& l1, const RVLine& l2) {
    const RVVector3f n = l1.dir.cross(l2.dir);
    const RVVector3f w = l2.point - l1.point;
    const float len = n.length();
    // Skew lines are separated along their common normal, so the connecting vector is projected on
    // it: the x axis and a line along y through (0, 0, 3) give 3. For parallel lines the cross
    // product with one unit direction measures the gap instead.
    if (len >= 1e-5f)
        return std::fabs(n.dot(w)) / len;
    return l1.dir.cross(w).length();
}

// 1 - k^2 is taken as the squared cross product in double: the float form rounds to 0 for lines a hair
// short of the parallel bound.
float distLineLine(const RVLine& l1, const RVLine& l2, float& s, float& t) {
    const float dist = distLineLine(l1, l2);
    const RVVector3d d1(l1.dir), d2(l2.dir), w(l2.point - l1.point);
    const double k = d1.dot(d2), A = d1.dot(w), G = d2.dot(w);
    const double den = d1.cross(d2).length2();
    // Repeats the float test of the two-argument version so that the parameters follow the same
    // case as dist. For the x axis and a line along y through (2, -1, 3), k = 0, A = 2 and G = -1
    // give s = 2 and t = 1. Parallel lines have no unique pair, so l2's own point is used with t =
    // 0.
    if (l1.dir.cross(l2.dir).length() >= 1e-5f && den > 0) {
        s = float((A - k * G) / den);
        t = float((k * A - G) / den);
    } else {
        s = float(A);
        t = 0;
    }
    return dist;
}

float distLineSegment(const RVLine& line, const RVSegment& segment, float& s, float& t) {
    const RVVector3f d = segment.s1 - segment.s0;
    const float len = d.length();
    if (len == 0) {
        t = 0;
        return distPointLine(segment.s0, line, s);
    }
    const float dist = distLineLine(line, RVLine(segment.s0, d), s, t);
    t /= len;
    // When the nearest point of the extended line lies before the segment, the end point is the
    // closest one, and both the distance and s must be computed again for it.
    if (t < 0) {
        t = 0;
        return distPointLine(segment.s0, line, s);
    }
    if (t > 1) {
        t = 1;
        return distPointLine(segment.s1, line, s);
    }
    return dist;
}

float distPointPointSet(const RVVector3f& p, const RVArray<RVVector3f>& points, int& index) {
    // An empty set returns 0 and leaves index unwritten, so the caller must check for it. Among
    // equal distances the first point wins.
    if (points.empty())
        return 0;
    float best = distPointPoint(p, points[0]);
    index = 0;
    for (int i = 1; i < points.size(); i++) {
        const float d = distPointPoint(p, points[i]);
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return best;
}

// The end-point margins are relative to the squared segment length (a parameter within 1e-4 of an
// end), so a short segment is not always nearest at its start.
static float s_distPointSegment(const RVVector3f& p, const RVVector3f& a, const RVVector3f& b, RVVector3f& closest,
                                float& t) {
    const RVVector3f ab = b - a;
    const float g = (p - a).dot(ab);
    const float h = (b - p).dot(ab);
    const float len2 = ab.length2();
    const double margin = 1e-4 * double(len2);
    // g and h are the projections measured from either end and add up to len2. For zero length, g
    // and margin are both 0 and the comparison alone would fail, so the explicit test is what
    // prevents g / len2 from dividing by zero.
    if (len2 == 0 || double(g) < margin) {
        closest = a;
        t = 0;
        return distPointPoint(p, a);
    }
    if (double(h) < margin) {
        closest = b;
        t = 1;
        return distPointPoint(p, b);
    }
    t = g / len2;
    // Away from the ends the closest point is the foot on the line, which this call writes into
    // closest.
    return distPointLine(p, RVLine(a, ab), closest);
}

float distPointSegment(const RVVector3f& p, const RVVector3f& a, const RVVector3f& b, RVVector3f& closest) {
    float t;
    return s_distPointSegment(p, a, b, closest, t);
}

float distPointSegment(const RVVector3f& p, const RVSegment& segment, RVVector3f& closest) {
    float t;
    return s_distPointSegment(p, segment.s0, segment.s1, closest, t);
}

float distPointSegment(const RVVector3f& p, const RVSegment& segment, float& t) {
    RVVector3f closest;
    return s_distPointSegment(p, segment.s0, segment.s1, closest, t);
}

void normal3Pts(RVVector3f& out, const RVVector3f& p0, const RVVector3f& p1, const RVVector3f& p2, bool normalizeEdges,
                bool normalizeResult) {
    // The edges are copied before out is written, so out may be one of the three points.
    RVVector3f e1 = p1 - p0, e2 = p2 - p1;
    if (normalizeEdges) {
        e1.normalize();
        e2.normalize();
    }
    // With unscaled edges the length of the result is twice the triangle's area; with unit edges
    // it is the sine of the angle between them. The direction follows the winding p0, p1, p2.
    RVVector3f::cross(out, e1, e2);
    if (normalizeResult)
        out.normalize();
}

void normal3Pts(RVVector3f& out, const RVArray<RVVector3f>& points, int i0, int i1, int i2, bool normalizeEdges,
                bool normalizeResult) {
    normal3Pts(out, points[i0], points[i1], points[i2], normalizeEdges, normalizeResult);
}

void spherisePoint(RVVector3f& out, const RVVector3f& p, float radius) {
    const float len = p.length();
    // Moves p along its ray from the origin: (3, 0, 4) has length 5, so radius 10 gives (6, 0, 8).
    // The origin has no direction and is returned as it is.
    out = len > 0 ? p * (radius / len) : p;
}

// Powers of the absolute components: a negative coordinate with a fractional k has no real power.
void spherisePoint(RVVector3f& out, const RVVector3f& p, float radius, float k) {
    const double sum = std::pow(std::fabs(double(p.x)), double(k)) + std::pow(std::fabs(double(p.y)), double(k)) +
                       std::pow(std::fabs(double(p.z)), double(k));
    // The norm of order k: for k = 1, p (1, 1, 2) has norm 4, so radius 8 gives (2, 2, 4), while k
    // = 2 is the ordinary length. A zero or non-finite norm leaves p unchanged.
    const double norm = std::pow(sum, 1.0 / double(k));
    out = norm > 0 && std::isfinite(norm) ? p * float(double(radius) / norm) : p;
}

void spherisePoint(RVVector3f& out, const RVVector3f& p, float radius, const RVVector3f& k) {
    const double sum = std::pow(std::fabs(double(p.x)), double(k.x)) + std::pow(std::fabs(double(p.y)), double(k.y)) +
                       std::pow(std::fabs(double(p.z)), double(k.z));
    out = sum > 0 && std::isfinite(sum) ? p * float(double(radius) / sum) : p;
}

float Cote(const RVVector3f& a, const RVVector3f& b, float x, float& halfAngle) {
    halfAngle = float(a.angleD(b) / 2);
    const float tanHalf = std::tan(halfAngle);
    // The tangent is near zero for almost parallel vectors and blows up near a half angle of pi/2;
    // both cases return 0. A half angle of pi/4 has tangent 1 and returns x itself. halfAngle is
    // written in either case.
    if (std::fabs(halfAngle - 1.5707964f) >= 0.01f && std::fabs(tanHalf) >= 0.01f)
        return x / tanHalf;
    return 0;
}
