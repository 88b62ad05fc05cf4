/*
 * Grows boxes and intervals around points, measures them, and answers overlap, distance and
 * segment queries. The 3D and 2D classes share templates that work on raw float pointers with the
 * number of axes as parameter; the class methods test for emptiness where needed and pass the
 * address of the x component. That relies on the coordinates of a vector lying one after another
 * in memory.
 */
#include "RVBBox.h"

#include <cmath>

namespace {
// Slab clipping of the segment a + s (b - a), s in [0, 1], against the box [lo, hi] over N axes: the
// entry parameter is the largest slab entry, the exit the smallest slab exit; a hit needs entry <= exit.
// An axis on which the segment does not move only tests that its coordinate lies in the slab.
template <int N> bool clipSegment(const float* lo, const float* hi, const float* a, const float* b, float& t) {
    // Starting from [0, 1] restricts the hit to the segment itself; a segment that starts inside
    // the box therefore reports t = 0.
    float enter = 0.f, leave = 1.f;
    for (int i = 0; i < N; i++) {
        // The negated comparison rejects NaN bounds as well as inverted ones, so an empty box
        // never reports a hit.
        if (!(lo[i] <= hi[i]) || !std::isfinite(a[i]) || !std::isfinite(b[i]))
            return false;
        const float d = b[i] - a[i];
        // Must come before the divisions, which would otherwise produce infinities or NaN.
        if (d == 0.f) {
            if (a[i] < lo[i] || a[i] > hi[i])
                return false;
            continue;
        }
        // Going from -1 to 3 through the slab [0, 1] gives 0.25 and 0.5; a segment running the
        // other way yields them in reverse, hence the swap.
        float s0 = (lo[i] - a[i]) / d, s1 = (hi[i] - a[i]) / d;
        if (s0 > s1)
            std::swap(s0, s1);
        if (s0 > enter)
            enter = s0;
        if (s1 < leave)
            leave = s1;
        if (enter > leave)
            return false;
    }
    t = enter;
    return true;
}

// The axis whose far and near distances differ most; ties go to the earlier axis.
template <int N> float nearestPointBound(const float* p, const float* lo, const float* hi, float& minD2) {
    float nearD[N], farD[N];
    minD2 = 0.f;
    for (int i = 0; i < N; i++) {
        // At most one of l and h is negative for a valid slab, and its sign tells on which side p
        // lies outside. For p = 5 and the slab [1, 3], l = 4 and h = -2, so the near distance is 2
        // and the far one 4.
        const float l = p[i] - lo[i], h = hi[i] - p[i];
        if (l < 0.f) {
            minD2 += l * l;
            nearD[i] = -l;
            farD[i] = h;
        } else if (h < 0.f) {
            minD2 += h * h;
            nearD[i] = -h;
            farD[i] = l;
        } else if (l < h) {
            nearD[i] = l;
            farD[i] = h;
        } else {
            nearD[i] = h;
            farD[i] = l;
        }
    }
    int k = 0;
    if constexpr (N == 2) {
        k = (farD[0] - nearD[0]) >= (farD[1] - nearD[1]) ? 0 : 1;
    } else {
        const float dx = farD[0] - nearD[0], dy = farD[1] - nearD[1], dz = farD[N - 1] - nearD[N - 1];
        if (dx >= dy)
            k = dx >= dz ? 0 : N - 1;
        else
            k = dy >= dz ? 1 : N - 1;
    }
    // Some content lies on the near face of axis k and is at most the far distance away along the
    // other axes, so this sum bounds the nearest content. For p (1, 1) in the box (0, 0)-(4, 2), x
    // is chosen and the bound is 1 + 1 = 2.
    float maxD2 = 0.f;
    for (int i = 0; i < N; i++)
        maxD2 += i == k ? nearD[i] * nearD[i] : farD[i] * farD[i];
    return maxD2;
}

// The axes are independent, so picking the smaller and larger square on each one finds the nearest
// and farthest corners without visiting them all. A point inside still has a positive minD2: at
// the centre of a cube of side 2 both results are 3.
template <int N> void cornerDistances(const float* p, const float* lo, const float* hi, float& minD2, float& maxD2) {
    minD2 = 0.f;
    maxD2 = 0.f;
    for (int i = 0; i < N; i++) {
        const float a = (p[i] - lo[i]) * (p[i] - lo[i]), b = (p[i] - hi[i]) * (p[i] - hi[i]);
        minD2 += a < b ? a : b;
        maxD2 += a < b ? b : a;
    }
}

} // namespace

// ---- BBox

void BBox::add(const BBox& other) {
    // The stored corners of an empty box are placeholders; adding them as points would stretch
    // this box towards them.
    if (other.isEmpty())
        return;
    if (isEmpty()) {
        *this = other;
        return;
    }
    // Two opposite corners carry the extremes of all three axes, so the other six need not be
    // added.
    add(other.min);
    add(other.max);
}

void BBox::add(const RVArray<RVVector3f>& points) {
    for (const RVVector3f& p : points)
        add(p);
}

// A default-constructed box has size (-1, 0, 0), so this gives 0 and getMinSize gives -1.
float BBox::getMaxSize() const {
    const RVVector3f d = max - min;
    return std::max(d.x, std::max(d.y, d.z));
}

float BBox::getMinSize() const {
    const RVVector3f d = max - min;
    return std::min(d.x, std::min(d.y, d.z));
}

// Surface area of the six faces: a 1 x 2 x 3 box gives 2 * (2 + 3 + 6) = 22.
float BBox::getArea() const {
    const RVVector3f d = max - min;
    return 2.f * (d.x * d.y + d.x * d.z + d.y * d.z);
}

bool BBox::intersectBBox(const BBox& o) const {
    return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y && min.z <= o.max.z &&
           o.min.z <= max.z;
}

bool BBox::getMinMaxDistance2(const RVVector3f& p, float& minD2, float& maxD2) const {
    if (isEmpty())
        return false;
    cornerDistances<3>(&p.x, &min.x, &max.x, minD2, maxD2);
    return true;
}

bool BBox::getNearestPointInBBoxMinMaxDistance2(const RVVector3f& p, float& minD2, float& maxD2) const {
    if (isEmpty())
        return false;
    // Unlike the corner distances, minD2 is 0 here when p is inside the box.
    maxD2 = nearestPointBound<3>(&p.x, &min.x, &max.x, minD2);
    return true;
}

bool BBox::intersectSegment(const RVVector3f& a, const RVVector3f& b, float& t) const {
    return clipSegment<3>(&min.x, &max.x, &a.x, &b.x, t);
}

// ---- BBox2D

void BBox2D::add(const BBox2D& other) {
    if (other.isEmpty())
        return;
    if (isEmpty()) {
        *this = other;
        return;
    }
    add(other.min);
    add(other.max);
}

void BBox2D::add(const RVArray<RVVector2f>& points) {
    for (const RVVector2f& p : points)
        add(p);
}

float BBox2D::getMaxSize() const {
    const RVVector2f d = max - min;
    return std::max(d.x, d.y);
}

float BBox2D::getMinSize() const {
    const RVVector2f d = max - min;
    return std::min(d.x, d.y);
}

bool BBox2D::intersectBBox(const BBox2D& o) const {
    return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
}

bool BBox2D::getMinMaxDistance2(const RVVector2f& p, float& minD2, float& maxD2) const {
    if (isEmpty())
        return false;
    cornerDistances<2>(&p.x, &min.x, &max.x, minD2, maxD2);
    return true;
}

bool BBox2D::getNearestPointInBBoxMinMaxDistance2(const RVVector2f& p, float& minD2, float& maxD2) const {
    if (isEmpty())
        return false;
    maxD2 = nearestPointBound<2>(&p.x, &min.x, &max.x, minD2);
    return true;
}

bool BBox2D::intersectSegment(const RVVector2f& a, const RVVector2f& b, float& t) const {
    return clipSegment<2>(&min.x, &max.x, &a.x, &b.x, t);
}

// ---- RVBBox1f

RVBBox1f& RVBBox1f::intersectWith(const RVBBox1f& o) {
    if (o.min > min)
        min = o.min;
    if (o.max < max)
        max = o.max;
    return *this;
}

RVBBox1f& RVBBox1f::add(float v) {
    // The first value added to an empty interval must set both ends, since the placeholder bounds
    // are not data.
    if (max < min) {
        min = v;
        max = v;
    } else if (v < min) {
        min = v;
    } else if (v > max) {
        max = v;
    }
    return *this;
}

RVBBox1f& RVBBox1f::add(const RVBBox1f& o) {
    // Skipped for the same reason as in the box version: the ends of an empty interval are not
    // values to include.
    if (o.max < o.min)
        return *this;
    if (max < min)
        *this = o;
    else
        add(o.min).add(o.max);
    return *this;
}

RVBBox1f& RVBBox1f::add(const RVArray<float>& values) {
    for (float v : values)
        add(v);
    return *this;
}
