// Plane and line value types of the geometric functions and of the symmetry code. A plane is the set of
// points p with normal.p + d = 0; setNormal and setDir keep the normal and the direction at unit length
// and ignore a zero vector.
#pragma once

#include "RVVector.h"

class RVLine;

class RVPlane {
public:
    RVVector3f normal;
    float d;

    RVPlane() : normal(0.f, 0.f, 1.f), d(0.f) {}
    RVPlane(const RVVector3f& n, float d_) : normal(0.f, 0.f, 1.f), d(d_) { setNormal(n); }
    // The copy normalises the normal again; a zero normal stays zero.
    RVPlane(const RVPlane& other);
    RVPlane& operator=(const RVPlane& other);

    void setNormal(const RVVector3f& n);
    void setFromNormalPoint(const RVVector3f& n, const RVVector3f& p);
    // The bisector plane of the segment ab, its normal pointing from a to b.
    void setMediator(const RVVector3f& a, const RVVector3f& b);
    // The point of the plane nearest to the origin.
    void findPoint(RVVector3f& out) const;
    // Two orthogonal lines through findPoint spanning the plane.
    void findUVAxis(RVLine& u, RVLine& v) const;
};

class RVLine {
public:
    RVVector3f point;
    RVVector3f dir;

    RVLine() : point(0.f, 0.f, 0.f), dir(0.f, 0.f, 1.f) {}
    // A direction shorter than 1e-14 leaves dir at (0, 0, 0).
    RVLine(const RVVector3f& p, const RVVector3f& direction) : point(p), dir(0.f, 0.f, 0.f) { setDir(direction); }

    void setDir(const RVVector3f& direction);
    static RVLine getLineFrom2Points(const RVVector3f& a, const RVVector3f& b);
};
