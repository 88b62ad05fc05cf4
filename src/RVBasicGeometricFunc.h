// Free functions for 2D and 3D intersection, containment, projection and distance tests on points,
// segments, lines, planes, triangles and boxes. Each reads its arguments, writes its out-parameters only
// on the paths that say so and returns a code, a bool or a distance; nothing is allocated or kept.
// 2D points are two floats (x, y); the vector overloads read x and y only. Line directions are unit length.
#pragma once

#include "RVArray.h"
#include "RVBBox.h"
#include "RVMatrix4f.h"
#include "RVPlane.h"
#include "RVVector.h"

// Results of the intersection functions.
enum RVIntersectionCode {
    RVNoIntersection = 1, // none, or outside the segments or ranges tested
    RVOneIntersection = 2,
    RVParallel = 3,
    RVOnLine = 4, // a 2D segment on the tested line; coincident planes
    RVLineInPlane = 5,
    RVProjectionDone = 6
};

struct RVSegment {
    RVVector3f s0, s1;

    RVSegment() {}
    RVSegment(const RVVector3f& a, const RVVector3f& b) : s0(a), s1(b) {}
};

// ---- 2D segments and lines
// 2 when the closed segments meet (touching ends count; collinear segments always meet), else 1.
int inter2dSegmentSegment(const float* a0, const float* a1, const float* b0, const float* b1);
// Lines o + t d. Parallel (3, nothing written) when the sine of their angle is below 1e-5.
int inter2dLineLine(float* out, float& t1, float& t2, const float* o1, const float* d1, const float* o2,
                    const float* d2);
// 2 when both parameters lie in [0, 1]; out, t1 and t2 are written whenever the lines cross.
int inter2dSegmentSegment(float* out, float& t1, float& t2, const float* a0, const float* a1, const float* b0,
                          const float* b1);
int inter2dSegmentVerticalLine(const float* a, const float* b, float x, float& y);
int inter2dSegmentHorizontalLine(const float* a, const float* b, float y, float& x);
int inter2dSegmentVerticalSegment(const float* a, const float* b, float x, float yMin, float yMax, float& y);
int inter2dSegmentHorizontalSegment(const float* a, const float* b, float y, float xMin, float xMax, float& x);
// Uses the x and y of the box only.
int inter2dSegmentBBox(const float* a, const float* b, const BBox& box, bool& aIn, bool& bIn);
// Kept for the interface: writes nothing and returns -12000.
int sqrDistPointSegment2D(float& sqrDist, float* closest, const float* p, const float* a, const float* b);

// ---- containment
// u along b - a, v along c - a; a degenerate triangle gives u = v = 0 and false.
bool pointIn2DTriangle(float& u, float& v, const float* p, const float* a, const float* b, const float* c);
// Crossing parity of an upward ray; the polygon is first..last, both included. Points on the upper and
// right edges count as inside, on the lower and left edges as outside.
bool pointIn2DPolygon(const RVVector3f& p, const RVVector3f* first, const RVVector3f* last);
bool pointIn2DPolygon(const RVVector2f& p, const RVVector2f* first, const RVVector2f* last);
bool pointIn2DPolygon(const RVVector3f& p, const RVArray<RVVector3f>& vertices, int firstIndex, int lastIndex);
bool pointIn2DPolygon(const RVVector2f& p, const RVArray<RVVector2f>& vertices, int firstIndex, int lastIndex);
// Kept for the interface: always false.
bool pointInTriangle(const RVVector3f& p, const RVVector3f& a, const RVVector3f& b, const RVVector3f& c);
bool pointOnPlane(const RVVector3f& p, const RVPlane& plane, float eps);
// The squared distance to the line is below eps.
bool pointOnLine(const RVVector3f& p, const RVLine& line, float eps);
// Projected within the segment (margin eps before s0) and at a squared distance below eps from its line.
bool pointOnSegment(const RVVector3f& p, const RVSegment& segment, float eps);
bool areCoplanar(const RVLine& l1, const RVLine& l2, float eps);

// ---- 3D intersections
int interLinePlane(RVVector3f& point, float& t, const RVLine& line, const RVPlane& plane);
int interLinePlaneYZ(float& t, const RVLine& line, float x, float eps);
int interLinePlaneXZ(float& t, const RVLine& line, float y, float eps);
int interLinePlaneXY(float& t, const RVLine& line, float z, float eps);
// Slab clipping; faces tell which box face t0 enters through (-1 min side, +1 max side, 0 none).
bool interLineBoundingBox(float& t0, float& t1, int& faceX, int& faceY, int& faceZ, const RVLine& line,
                          const BBox& box);
void interLineBoundingBox(float& t0, float& t1, const RVLine& line, const BBox& box);
int interSegmentPlane(RVVector3f& point, float& t, const RVSegment& segment, const RVPlane& plane, float eps);
// The direction of the line is N1 x N2, not normalised.
int interPlanePlane(RVLine& line, const RVPlane& plane1, const RVPlane& plane2);
int interLineLine(RVVector3f& point, float& t1, float& t2, const RVLine& l1, const RVLine& l2);
int interTwoCoplanarLines(RVVector3f& point, float& t, const RVLine& l1, const RVLine& l2);
// t is a length along s1.
int interSegmentSegment(RVVector3f& point, float& t, const RVSegment& s1, const RVSegment& s2);
int interLineTriangle(RVVector3f& point, float& u, float& v, bool& inside, const RVLine& line, const RVVector3f& a,
                      const RVVector3f& b, const RVVector3f& c);
int projectPointOnTrianglePlane(RVVector3f& point, float& u, float& v, bool& inside, const RVVector3f& p,
                                const RVVector3f& a, const RVVector3f& b, const RVVector3f& c);
// The interval of the line inside three pairs of planes; t0 may exceed t1.
void interLineViewingVolume(RVVector3f& p0, RVVector3f& p1, float& t0, float& t1, const RVLine& line,
                            const RVPlane& plane1, const RVPlane& plane2, const RVPlane& plane3, const RVPlane& plane4,
                            const RVPlane& plane5, const RVPlane& plane6);

// ---- projections
int projection(RVVector3f& out, const RVVector3f& p, const RVPlane& plane, const RVVector3f& dir);
int projectionOrtho(RVVector3f& out, const RVVector3f& p, const RVPlane& plane);
int projectionOrtho(RVVector3f& out, float& t, const RVVector3f& p, const RVLine& line);
// p through m with division by w; x and y are negated when the point lies beyond zLimit.
void cameraProjPoint(RVVector3f& out, const RVVector3f& p, const RVMatrix4f& m, float zLimit);
void cameraProjPoint(RVVector2f& out, const RVVector3f& p, const RVMatrix4f& m, float zLimit);

// ---- distances
float sqrDistPointLine(const RVVector3f& p, const RVLine& line, RVVector3f& foot);
float sqrDistPointLine(const RVVector3f& p, const RVLine& line, float& t);
float distPointLine(const RVVector3f& p, const RVLine& line, RVVector3f& foot);
float distPointLine(const RVVector3f& p, const RVLine& line, float& t);
float distPointPlane(const RVVector3f& p, const RVPlane& plane);
float distLineLine(const RVLine& l1, const RVLine& l2);
// s and t: the closest points o1 + s dir1 and o2 + t dir2.
float distLineLine(const RVLine& l1, const RVLine& l2, float& s, float& t);
// t in [0, 1] along the segment.
float distLineSegment(const RVLine& line, const RVSegment& segment, float& s, float& t);
// Empty set: 0, index untouched.
float distPointPointSet(const RVVector3f& p, const RVArray<RVVector3f>& points, int& index);
float distPointSegment(const RVVector3f& p, const RVVector3f& a, const RVVector3f& b, RVVector3f& closest);
float distPointSegment(const RVVector3f& p, const RVSegment& segment, RVVector3f& closest);
float distPointSegment(const RVVector3f& p, const RVSegment& segment, float& t);

// ---- others
// The normal (p1 - p0) x (p2 - p1) of the triangle, edges and result optionally normalised.
void normal3Pts(RVVector3f& out, const RVVector3f& p0, const RVVector3f& p1, const RVVector3f& p2, bool normalizeEdges,
                bool normalizeResult);
void normal3Pts(RVVector3f& out, const RVArray<RVVector3f>& points, int i0, int i1, int i2, bool normalizeEdges,
                bool normalizeResult);
// p pushed onto the sphere (or the k-norm ball) of the radius; the zero vector stays zero.
void spherisePoint(RVVector3f& out, const RVVector3f& p, float radius);
void spherisePoint(RVVector3f& out, const RVVector3f& p, float radius, float k);
void spherisePoint(RVVector3f& out, const RVVector3f& p, float radius, const RVVector3f& k);
float Cote(const RVVector3f& a, const RVVector3f& b, float x, float& halfAngle);

// ---- vector forms of the 2D tests (x and y only)
inline int inter2dSegmentSegment(const RVVector2f& a0, const RVVector2f& a1, const RVVector2f& b0,
                                 const RVVector2f& b1) {
    return inter2dSegmentSegment(&a0.x, &a1.x, &b0.x, &b1.x);
}
inline int inter2dSegmentSegment(const RVVector3f& a0, const RVVector3f& a1, const RVVector3f& b0,
                                 const RVVector3f& b1) {
    return inter2dSegmentSegment(&a0.x, &a1.x, &b0.x, &b1.x);
}
inline int inter2dSegmentSegment(RVVector2f& out, float& t1, float& t2, const RVVector2f& a0, const RVVector2f& a1,
                                 const RVVector2f& b0, const RVVector2f& b1) {
    return inter2dSegmentSegment(&out.x, t1, t2, &a0.x, &a1.x, &b0.x, &b1.x);
}
inline int inter2dSegmentSegment(RVVector3f& out, float& t1, float& t2, const RVVector3f& a0, const RVVector3f& a1,
                                 const RVVector3f& b0, const RVVector3f& b1) {
    return inter2dSegmentSegment(&out.x, t1, t2, &a0.x, &a1.x, &b0.x, &b1.x);
}
inline int inter2dLineLine(RVVector2f& out, float& t1, float& t2, const RVVector2f& o1, const RVVector2f& d1,
                           const RVVector2f& o2, const RVVector2f& d2) {
    return inter2dLineLine(&out.x, t1, t2, &o1.x, &d1.x, &o2.x, &d2.x);
}
inline int inter2dLineLine(RVVector3f& out, float& t1, float& t2, const RVVector3f& o1, const RVVector3f& d1,
                           const RVVector3f& o2, const RVVector3f& d2) {
    return inter2dLineLine(&out.x, t1, t2, &o1.x, &d1.x, &o2.x, &d2.x);
}
inline int inter2dSegmentVerticalLine(const RVVector2f& a, const RVVector2f& b, float x, float& y) {
    return inter2dSegmentVerticalLine(&a.x, &b.x, x, y);
}
inline int inter2dSegmentHorizontalLine(const RVVector2f& a, const RVVector2f& b, float y, float& x) {
    return inter2dSegmentHorizontalLine(&a.x, &b.x, y, x);
}
inline int inter2dSegmentVerticalSegment(const RVVector2f& a, const RVVector2f& b, float x, float yMin, float yMax,
                                         float& y) {
    return inter2dSegmentVerticalSegment(&a.x, &b.x, x, yMin, yMax, y);
}
inline int inter2dSegmentHorizontalSegment(const RVVector2f& a, const RVVector2f& b, float y, float xMin, float xMax,
                                           float& x) {
    return inter2dSegmentHorizontalSegment(&a.x, &b.x, y, xMin, xMax, x);
}
inline int inter2dSegmentBBox(const RVVector2f& a, const RVVector2f& b, const BBox& box, bool& aIn, bool& bIn) {
    return inter2dSegmentBBox(&a.x, &b.x, box, aIn, bIn);
}
inline int inter2dSegmentBBox(const RVVector3f& a, const RVVector3f& b, const BBox& box, bool& aIn, bool& bIn) {
    return inter2dSegmentBBox(&a.x, &b.x, box, aIn, bIn);
}
inline bool pointIn2DTriangle(float& u, float& v, const RVVector2f& p, const RVVector2f& a, const RVVector2f& b,
                              const RVVector2f& c) {
    return pointIn2DTriangle(u, v, &p.x, &a.x, &b.x, &c.x);
}
inline bool pointIn2DTriangle(float& u, float& v, const RVVector3f& p, const RVVector3f& a, const RVVector3f& b,
                              const RVVector3f& c) {
    return pointIn2DTriangle(u, v, &p.x, &a.x, &b.x, &c.x);
}
