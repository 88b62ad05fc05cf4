// Axis-aligned boxes: BBox bounds 3D point sets (meshes, sub-meshes, box-tree nodes), BBox2D bounds UV
// charts, RVBBox1f is the interval of the same family. A box is empty while max.x < min.x; only the x
// components decide. The distance bounds serve nearest-neighbour search in box trees.
#pragma once

#include "RVArray.h"
#include "RVVector.h"

namespace RVBBoxDetail {
// A coordinate below min lowers it, otherwise one above max raises it.
inline void growAxis(float& lo, float& hi, float v) {
    if (v < lo)
        lo = v;
    else if (v > hi)
        hi = v;
}
} // namespace RVBBoxDetail

class BBox {
public:
    RVVector3f min, max;

    BBox() : min(0.f, 0.f, 0.f), max(-1.f, 0.f, 0.f) {}
    BBox(const RVVector3f& mn, const RVVector3f& mx) : min(mn), max(mx) {}

    bool isInitialized() const { return max.x >= min.x; }
    bool isEmpty() const { return max.x < min.x; }
    // Only the x components are reset.
    void clear() {
        min.x = 0.f;
        max.x = -1.f;
    }

    void add(const RVVector3f& p) {
        if (max.x < min.x) {
            min = p;
            max = p;
            return;
        }
        RVBBoxDetail::growAxis(min.x, max.x, p.x);
        RVBBoxDetail::growAxis(min.y, max.y, p.y);
        RVBBoxDetail::growAxis(min.z, max.z, p.z);
    }
    // An empty other leaves this box as it is.
    void add(const BBox& other);
    void add(const RVArray<RVVector3f>& points);

    RVVector3f getCenter() const { return (min + max) / 2.f; }
    RVVector3f getSize() const { return max - min; }
    float getMaxSize() const;
    float getMinSize() const;
    float getDiameter() const { return (max - min).length(); }
    float getArea() const;
    bool contains(const RVVector3f& p) const {
        return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
    }

    // Closed intervals: boxes that only touch intersect.
    bool intersectBBox(const BBox& other) const;
    // Squared distances to the nearest and the farthest corner; false (outputs untouched) on an empty box.
    bool getMinMaxDistance2(const RVVector3f& p, float& minD2, float& maxD2) const;
    // minD2: squared distance from p to the box; maxD2: a bound on the squared distance to the nearest
    // point of the contents, given that every face of the box touches them.
    bool getNearestPointInBBoxMinMaxDistance2(const RVVector3f& p, float& minD2, float& maxD2) const;
    // True when the segment ab meets the box; t is the parameter (0 at a, 1 at b) of its first point
    // inside. On false t is untouched.
    bool intersectSegment(const RVVector3f& a, const RVVector3f& b, float& t) const;
};

class BBox2D {
public:
    RVVector2f min, max;

    BBox2D() : min(0.f, 0.f), max(-1.f, 0.f) {}
    BBox2D(const RVVector2f& mn, const RVVector2f& mx) : min(mn), max(mx) {}

    bool isInitialized() const { return max.x >= min.x; }
    bool isEmpty() const { return max.x < min.x; }
    void clear() {
        min.x = 0.f;
        max.x = -1.f;
    }

    void add(const RVVector2f& p) {
        if (max.x < min.x) {
            min = p;
            max = p;
            return;
        }
        RVBBoxDetail::growAxis(min.x, max.x, p.x);
        RVBBoxDetail::growAxis(min.y, max.y, p.y);
    }
    void add(const BBox2D& other);
    void add(const RVArray<RVVector2f>& points);

    RVVector2f getCenter() const { return (min + max) / 2.f; }
    RVVector2f getSize() const { return max - min; }
    float getMaxSize() const;
    float getMinSize() const;
    float getDiameter() const { return (max - min).length(); }
    bool contains(const RVVector2f& p) const { return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y; }

    bool intersectBBox(const BBox2D& other) const;
    bool getMinMaxDistance2(const RVVector2f& p, float& minD2, float& maxD2) const;
    bool getNearestPointInBBoxMinMaxDistance2(const RVVector2f& p, float& minD2, float& maxD2) const;
    bool intersectSegment(const RVVector2f& a, const RVVector2f& b, float& t) const;
};

class RVBBox1f {
public:
    float min, max;

    RVBBox1f() : min(0.f), max(-1.f) {}
    RVBBox1f(float mn, float mx) : min(mn), max(mx) {}

    bool isInitialized() const { return max >= min; }
    bool contains(float v) const { return min <= v && v <= max; }
    bool intersects(const RVBBox1f& o) const { return !(min > o.max || o.min > max); }
    // The result may be empty.
    RVBBox1f& intersectWith(const RVBBox1f& o);
    RVBBox1f& add(float v);
    RVBBox1f& add(const RVBBox1f& o);
    RVBBox1f& add(const RVArray<float>& values);
};
