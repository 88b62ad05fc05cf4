/*
 * Builds planes and lines and derives points and axes from them. Plane constructions pass through
 * setNormal, which must run before d is computed because d is measured along the unit normal.
 * Normal (0, 0, 2) through (0, 0, 3) gives normal (0, 0, 1) and d = -3, and findPoint returns (0,
 * 0, 3).
 */
#include "RVPlane.h"

RVPlane::RVPlane(const RVPlane& other) : normal(0.f, 0.f, 0.f), d(other.d) {
    setNormal(other.normal);
}

RVPlane& RVPlane::operator=(const RVPlane& other) {
    if (this != &other) {
        // setNormal ignores a zero vector, so without this reset copying a zero normal would keep
        // the old one.
        normal.set(0.f, 0.f, 0.f);
        setNormal(other.normal);
        d = other.d;
    }
    return *this;
}

void RVPlane::setNormal(const RVVector3f& n) {
    const float l = n.length();
    if (l == 0.f)
        return;
    normal = n / l;
}

void RVPlane::setFromNormalPoint(const RVVector3f& n, const RVVector3f& p) {
    setNormal(n);
    d = -p.dot(normal);
}

void RVPlane::setMediator(const RVVector3f& a, const RVVector3f& b) {
    setFromNormalPoint(b - a, (a + b) / 2.f);
}

void RVPlane::findPoint(RVVector3f& out) const {
    out = (-d / normal.dot(normal)) * normal;
}

void RVPlane::findUVAxis(RVLine& u, RVLine& v) const {
    // U = e x normal, e the unit axis of the normal's smallest component.
    RVVector3f U;
    normal.findOrthogonalVector(U);
    RVVector3f o;
    findPoint(o);
    u.point = o;
    u.setDir(U);
    RVVector3f V;
    RVVector3f::cross(V, normal, U);
    v.point = o;
    v.setDir(V);
}

void RVLine::setDir(const RVVector3f& direction) {
    const float l = direction.length();
    if (l < 1e-14f)
        return;
    dir = direction / l;
}

RVLine RVLine::getLineFrom2Points(const RVVector3f& a, const RVVector3f& b) {
    return RVLine(a, b - a);
}
