// The small fixed-size vectors of the library: positions, normals and colours (RVVector3f), UVs (RVVector2f),
// double work vectors (RVVector2d, RVVector3d) and the four-component vectors of the 4x4 matrix code.
// Plain values; the arithmetic is inline, the members that carry a tolerance or a clamp live in the source.
#pragma once

#include <cmath>

#include "RVArray.h"

// Declared ahead because the single-precision classes name the double ones in their narrowing
// constructors; the bodies of those constructors follow once the double classes are complete.
class RVVector2d;
class RVVector3d;

// Single-precision pair. Operators that return a value leave both operands alone, while set(), the
// compound assignments, normalize() and snapToIntegerValues() are non-const and work in place.
// Conversion to or from RVVector2d has to be spelled out, so a change of precision shows at the
// call site.
class RVVector2f {
public:
    // The order matters: operator[] reaches y as the float that follows x, so no member may be put
    // between them or before x.
    float x, y;

    // A default-constructed vector is zero, not uninitialised, so a local can start a sum
    // directly.
    constexpr RVVector2f() : x(0.f), y(0.f) {}
    constexpr RVVector2f(float x_, float y_) : x(x_), y(y_) {}
    explicit RVVector2f(const RVVector2d& v);

    void set(float x_, float y_) {
        x = x_;
        y = y_;
    }
    // i must be 0 or 1; it is not checked. The returned reference writes straight into the vector.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    RVVector2f operator+(const RVVector2f& b) const { return RVVector2f(x + b.x, y + b.y); }
    RVVector2f operator-(const RVVector2f& b) const { return RVVector2f(x - b.x, y - b.y); }
    RVVector2f operator-() const { return RVVector2f(-x, -y); }
    RVVector2f operator*(float s) const { return RVVector2f(x * s, y * s); }
    // Each component is divided by s itself, not multiplied by a rounded reciprocal. Nothing tests
    // for s == 0: under IEEE arithmetic the result is then infinite, or NaN where the component is
    // 0 too.
    RVVector2f operator/(float s) const { return RVVector2f(x / s, y / s); }
    RVVector2f& operator+=(const RVVector2f& b) {
        x += b.x;
        y += b.y;
        return *this;
    }
    RVVector2f& operator-=(const RVVector2f& b) {
        x -= b.x;
        y -= b.y;
        return *this;
    }
    RVVector2f& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    RVVector2f& operator/=(float s) {
        x /= s;
        y /= s;
        return *this;
    }
    // Exact comparison without tolerance: 0 equals -0, and a vector with a NaN component is not
    // equal even to itself.
    bool operator==(const RVVector2f& b) const { return x == b.x && y == b.y; }
    bool operator!=(const RVVector2f& b) const { return !(*this == b); }
    // Lexicographic with `<` only, so a NaN component passes the decision to the next one.
    bool operator<(const RVVector2f& b) const {
        // The x components decide unless neither is smaller. (1, 5) < (2, 0) is true on x alone;
        // (1, 5) < (1, 7) falls through to y and is true; (NaN, 1) < (3, 2) also reaches y,
        // because both tests on x fail.
        if (x < b.x)
            return true;
        if (b.x < x)
            return false;
        return y < b.y;
    }

    float dot(const RVVector2f& b) const { return x * b.x + y * b.y; }
    double dotD(const RVVector2f& b) const { return double(x * b.x + y * b.y); }
    // Signed: positive when b lies counterclockwise of this vector, and twice the signed area of
    // the triangle the two span. (1, 0) with (0, 1) gives 1, swapped it gives -1, and parallel
    // vectors give 0.
    float cross(const RVVector2f& b) const { return x * b.y - y * b.x; }
    // Saves the square root where lengths are only compared. The squares are floats, so a
    // component beyond about 1.8e19 already overflows to infinity; length() shares that limit.
    float length2() const { return x * x + y * y; }
    float length() const { return std::sqrt(x * x + y * y); }
    // Component by component, for example to go from texels to a 0..1 range: (256, 128) by (512,
    // 512) gives (0.5, 0.25). A zero component in b is not caught.
    RVVector2f divCoords(const RVVector2f& b) const { return RVVector2f(x / b.x, y / b.y); }

    // Below 1e-6 in length the vector is left as it is and 0 is returned.
    float normalize();
    void normalize(float L);
    double angleD(const RVVector2f& b) const;
    void snapToIntegerValues(float eps);

    static const RVVector2f m_zero;
};

// Lets the factor stand on the left, as weighted sums are usually written; the member operator
// covers only the factor on the right.
inline RVVector2f operator*(float s, const RVVector2f& v) {
    return RVVector2f(s * v.x, s * v.y);
}

// Double-precision counterpart of RVVector2f with the same conventions. It has no operator<, so it
// can't serve as a key in an ordered container without a comparator.
class RVVector2d {
public:
    double x, y;

    constexpr RVVector2d() : x(0.), y(0.) {}
    constexpr RVVector2d(double x_, double y_) : x(x_), y(y_) {}
    // Every float is exactly representable as a double, so this direction loses nothing; the way
    // back rounds.
    explicit RVVector2d(const RVVector2f& v) : x(v.x), y(v.y) {}

    void set(double x_, double y_) {
        x = x_;
        y = y_;
    }
    // Same layout rule as in the float class: y must directly follow x, and i must be 0 or 1.
    double& operator[](int i) { return (&x)[i]; }
    const double& operator[](int i) const { return (&x)[i]; }

    RVVector2d operator+(const RVVector2d& b) const { return RVVector2d(x + b.x, y + b.y); }
    RVVector2d operator-(const RVVector2d& b) const { return RVVector2d(x - b.x, y - b.y); }
    RVVector2d operator-() const { return RVVector2d(-x, -y); }
    RVVector2d operator*(double s) const { return RVVector2d(x * s, y * s); }
    RVVector2d operator/(double s) const { return RVVector2d(x / s, y / s); }
    RVVector2d& operator+=(const RVVector2d& b) {
        x += b.x;
        y += b.y;
        return *this;
    }
    RVVector2d& operator-=(const RVVector2d& b) {
        x -= b.x;
        y -= b.y;
        return *this;
    }
    RVVector2d& operator*=(double s) {
        x *= s;
        y *= s;
        return *this;
    }
    RVVector2d& operator/=(double s) {
        x /= s;
        y /= s;
        return *this;
    }
    bool operator==(const RVVector2d& b) const { return x == b.x && y == b.y; }
    bool operator!=(const RVVector2d& b) const { return !(*this == b); }

    double dot(const RVVector2d& b) const { return x * b.x + y * b.y; }
    // Same sign convention as the float version: positive when b is counterclockwise of this
    // vector.
    double cross(const RVVector2d& b) const { return x * b.y - y * b.x; }
    double length2() const { return x * x + y * y; }
    double length() const { return std::sqrt(x * x + y * y); }

    // Below 1e-6 in length the vector is left as it is.
    void normalize();
    void normalize(double L);
    void snapToIntegerValues(double eps);

    static const RVVector2d m_zero;
};

inline RVVector2d operator*(double s, const RVVector2d& v) {
    return RVVector2d(s * v.x, s * v.y);
}
// Defined here and not in the class because it reads v.x and v.y, which needs the complete
// RVVector2d. Each component is rounded to the nearest float on the usual platforms.
inline RVVector2f::RVVector2f(const RVVector2d& v) : x(float(v.x)), y(float(v.y)) {}

// Single-precision triple. The static cross, add and sub write into a vector supplied by the
// caller, while the operators return a new one; both forms compute the same components.
class RVVector3f {
public:
    // operator[] and data() walk from x through y to z, so these three must stay adjacent and in
    // this order.
    float x, y, z;

    constexpr RVVector3f() : x(0.f), y(0.f), z(0.f) {}
    constexpr RVVector3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    // The vector from a to b.
    RVVector3f(const RVVector3f& a, const RVVector3f& b) : x(b.x - a.x), y(b.y - a.y), z(b.z - a.z) {}
    // Places a UV in the plane z = 0. It is explicit so that a 2D value can't slip unnoticed into
    // a 3D parameter.
    explicit RVVector3f(const RVVector2f& v) : x(v.x), y(v.y), z(0.f) {}
    explicit RVVector3f(const RVVector3d& v);

    void set(float x_, float y_, float z_) {
        x = x_;
        y = y_;
        z = z_;
    }
    // Unchecked; i must be 0, 1 or 2.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    // Points into this object, so it is valid only as long as the vector lives and stays where it
    // is, for instance not across a reallocation of an array that holds it.
    float* data() { return &x; }
    const float* data() const { return &x; }

    RVVector3f operator+(const RVVector3f& b) const { return RVVector3f(x + b.x, y + b.y, z + b.z); }
    RVVector3f operator-(const RVVector3f& b) const { return RVVector3f(x - b.x, y - b.y, z - b.z); }
    RVVector3f operator-() const { return RVVector3f(-x, -y, -z); }
    RVVector3f operator*(float s) const { return RVVector3f(x * s, y * s, z * s); }
    RVVector3f operator/(float s) const { return RVVector3f(x / s, y / s, z / s); }
    RVVector3f& operator+=(const RVVector3f& b) {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    RVVector3f& operator-=(const RVVector3f& b) {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    RVVector3f& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    RVVector3f& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    // Exact on all three components; isEqualEps() is the test that takes a tolerance.
    bool operator==(const RVVector3f& b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(const RVVector3f& b) const { return !(*this == b); }
    // Lexicographic with `<` only, so a NaN component passes the decision to the next one.
    bool operator<(const RVVector3f& b) const {
        // Each component is tested in both directions before the next one counts. (1, 2, 9) < (1,
        // 3, 0) is true: x ties, y decides, and z is never looked at.
        if (x < b.x)
            return true;
        if (b.x < x)
            return false;
        if (y < b.y)
            return true;
        if (b.y < y)
            return false;
        return z < b.z;
    }

    float dot(const RVVector3f& b) const { return x * b.x + y * b.y + z * b.z; }
    // Each product is widened before it is formed, so small terms survive cancellation. For
    // (10000, 1, 10000) and (10000, 1, -10000) this gives 1, while pure float arithmetic loses the
    // 1 next to 1e8 and gives 0.
    double dotD(const RVVector3f& b) const { return double(x) * b.x + double(y) * b.y + double(z) * b.z; }
    float length2() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // Right-handed: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1). The length is twice the area of the
    // triangle spanned by the two vectors, and it is zero for parallel ones.
    RVVector3f cross(const RVVector3f& b) const {
        return RVVector3f(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
    }
    // out must not be one of the operands: its components are written one after another.
    static void cross(RVVector3f& out, const RVVector3f& a, const RVVector3f& b) {
        // If out were a, with a = (1, 0, 0) and b = (0, 1, 0), this line would set a.x to 0, and
        // the last line would then compute 0 * 1 - 0 * 0 = 0 in place of 1.
        out.x = a.y * b.z - a.z * b.y;
        out.y = a.z * b.x - a.x * b.z;
        out.z = a.x * b.y - a.y * b.x;
    }
    // Unlike cross, out may be a or b: each component reads only the operands' component of the
    // same index.
    static void add(RVVector3f& out, const RVVector3f& a, const RVVector3f& b) {
        out.x = a.x + b.x;
        out.y = a.y + b.y;
        out.z = a.z + b.z;
    }
    // Computes a - b, also with out being one of the operands. The two-point constructor goes the
    // other way and gives b - a.
    static void sub(RVVector3f& out, const RVVector3f& a, const RVVector3f& b) {
        out.x = a.x - b.x;
        out.y = a.y - b.y;
        out.z = a.z - b.z;
    }

    // Returns the length; a zero-length vector is left as it is and 0 is returned.
    float normalize();
    double angleD(const RVVector3f& b) const;
    // For unit vectors: the dot product is taken as the cosine.
    double angleDN(const RVVector3f& b) const;
    float cosAngle(const RVVector3f& b) const;
    // The angle between the two lines, in [0, pi/2].
    double angleLineD(const RVVector3f& b) const;
    void findOrthogonalVector(RVVector3f& out) const;
    void makeOrthogonalTo(const RVVector3f& n);

    // Tolerant tests are strict: a component c is within eps when -eps < c < eps.
    bool isZeroEps(float eps) const;
    bool isEqualEps(const RVVector3f& b, float eps) const;
    int compareEps(const RVVector3f& b, float eps) const;
    // Orders the points by compareEps, equal points by smaller index. The tolerant order is not transitive,
    // so the result is one valid-looking permutation, never an access outside the arrays.
    static void indexedSort(RVArray<int>& order, const RVArray<RVVector3f>& points, float eps);

    static const RVVector3f m_zero;
    static const RVVector3f* m_axis;
};

inline RVVector3f operator*(float s, const RVVector3f& v) {
    return RVVector3f(s * v.x, s * v.y, s * v.z);
}
float distPointPoint(const RVVector3f& a, const RVVector3f& b);

// The three-way tolerant comparator of RVVector3f for the indexed sort.
class RVVector3fComp {
public:
    // Handed to each compareEps() call. It must not change while a sort is running, or the
    // comparisons of that sort would no longer agree with one another.
    float m_eps;
    explicit RVVector3fComp(float eps = 0.f) : m_eps(eps) {}
    int operator()(const RVVector3f& a, const RVVector3f& b) const { return a.compareEps(b, m_eps); }
};

// Double-precision triple for intermediate results that would lose too much in float. It has no
// tolerant comparisons; those exist for RVVector3f only.
class RVVector3d {
public:
    double x, y, z;

    constexpr RVVector3d() : x(0.), y(0.), z(0.) {}
    constexpr RVVector3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    // The vector from a to b, so the argument order sets the direction: (1, 0, 0) and (4, 0, 0)
    // give (3, 0, 0).
    RVVector3d(const RVVector3d& a, const RVVector3d& b) : x(b.x - a.x), y(b.y - a.y), z(b.z - a.z) {}
    explicit RVVector3d(const RVVector3f& v) : x(v.x), y(v.y), z(v.z) {}

    void set(double x_, double y_, double z_) {
        x = x_;
        y = y_;
        z = z_;
    }
    // Unchecked; i must be 0, 1 or 2, and x, y, z must stay adjacent for it to work.
    double& operator[](int i) { return (&x)[i]; }
    const double& operator[](int i) const { return (&x)[i]; }
    double* data() { return &x; }
    const double* data() const { return &x; }

    RVVector3d operator+(const RVVector3d& b) const { return RVVector3d(x + b.x, y + b.y, z + b.z); }
    RVVector3d operator-(const RVVector3d& b) const { return RVVector3d(x - b.x, y - b.y, z - b.z); }
    RVVector3d operator-() const { return RVVector3d(-x, -y, -z); }
    RVVector3d operator*(double s) const { return RVVector3d(x * s, y * s, z * s); }
    RVVector3d operator/(double s) const { return RVVector3d(x / s, y / s, z / s); }
    RVVector3d& operator+=(const RVVector3d& b) {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    RVVector3d& operator-=(const RVVector3d& b) {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    RVVector3d& operator*=(double s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    RVVector3d& operator/=(double s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    bool operator==(const RVVector3d& b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(const RVVector3d& b) const { return !(*this == b); }

    double dot(const RVVector3d& b) const { return x * b.x + y * b.y + z * b.z; }
    double length2() const { return x * x + y * y + z * z; }
    double length() const { return std::sqrt(x * x + y * y + z * z); }
    RVVector3d cross(const RVVector3d& b) const {
        return RVVector3d(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
    }
    // out must not be one of the operands.
    static void cross(RVVector3d& out, const RVVector3d& a, const RVVector3d& b) {
        // Writing out.x first is what rules out aliasing: the two lines below still read a.x and
        // b.x.
        out.x = a.y * b.z - a.z * b.y;
        out.y = a.z * b.x - a.x * b.z;
        out.z = a.x * b.y - a.y * b.x;
    }
    // out may be one of the operands here, as no component depends on another.
    static void add(RVVector3d& out, const RVVector3d& a, const RVVector3d& b) {
        out.x = a.x + b.x;
        out.y = a.y + b.y;
        out.z = a.z + b.z;
    }
    static void sub(RVVector3d& out, const RVVector3d& a, const RVVector3d& b) {
        out.x = a.x - b.x;
        out.y = a.y - b.y;
        out.z = a.z - b.z;
    }

    // Returns the length; below 1e-24 the vector is left as it is and 1.0 is returned.
    double normalize();
    double angle(const RVVector3d& b) const;
    double angleLine(const RVVector3d& b) const;
    void findOrthogonalVector(RVVector3d& out) const;
    void makeOrthogonalTo(const RVVector3d& n);

    static const RVVector3d m_zero;
};

inline RVVector3d operator*(double s, const RVVector3d& v) {
    return RVVector3d(s * v.x, s * v.y, s * v.z);
}
// Placed after RVVector3d because it reads the members of that class. Differences below float
// resolution disappear, so subtract two nearby points in double first and narrow the difference.
inline RVVector3f::RVVector3f(const RVVector3d& v) : x(float(v.x)), y(float(v.y)), z(float(v.z)) {}

// Four floats in which w is treated like the other three: it takes part in the sums, the scaling,
// the equality, dot() and length().
class RVVector4f {
public:
    float x, y, z, w;

    constexpr RVVector4f() : x(0.f), y(0.f), z(0.f), w(0.f) {}
    constexpr RVVector4f(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // For homogeneous coordinates, w = 1 makes a point that an affine 4x4 matrix can translate,
    // and w = 0 makes a direction that ignores the translation.
    RVVector4f(const RVVector3f& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    void set(float x_, float y_, float z_, float w_) {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }
    // Unchecked; i runs from 0 to 3, with 3 being w.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* data() { return &x; }
    const float* data() const { return &x; }

    RVVector4f operator+(const RVVector4f& b) const { return RVVector4f(x + b.x, y + b.y, z + b.z, w + b.w); }
    // w is subtracted too, so the difference of two points with w = 1 has w = 0 and is a
    // direction. Adding the same two points gives w = 2, which is no longer a normalised point.
    RVVector4f operator-(const RVVector4f& b) const { return RVVector4f(x - b.x, y - b.y, z - b.z, w - b.w); }
    RVVector4f operator*(float s) const { return RVVector4f(x * s, y * s, z * s, w * s); }
    bool operator==(const RVVector4f& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    bool operator!=(const RVVector4f& b) const { return !(*this == b); }
    float dot(const RVVector4f& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
    // Includes w: (3, 4, 0, 12) has length 13, not 5. For the length of the spatial part, copy x,
    // y, z into an RVVector3f.
    float length() const { return std::sqrt(x * x + y * y + z * z + w * w); }

    void normalize();
};

// Double-precision counterpart of RVVector4f; w again counts as a full fourth component.
class RVVector4d {
public:
    double x, y, z, w;

    constexpr RVVector4d() : x(0.), y(0.), z(0.), w(0.) {}
    constexpr RVVector4d(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}
    RVVector4d(const RVVector3d& v, double w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    void set(double x_, double y_, double z_, double w_) {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }
    double& operator[](int i) { return (&x)[i]; }
    const double& operator[](int i) const { return (&x)[i]; }
    // Four consecutive doubles, x first and w last, owned by this object.
    double* data() { return &x; }
    const double* data() const { return &x; }

    RVVector4d operator+(const RVVector4d& b) const { return RVVector4d(x + b.x, y + b.y, z + b.z, w + b.w); }
    RVVector4d operator-(const RVVector4d& b) const { return RVVector4d(x - b.x, y - b.y, z - b.z, w - b.w); }
    RVVector4d operator*(double s) const { return RVVector4d(x * s, y * s, z * s, w * s); }
    bool operator==(const RVVector4d& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    bool operator!=(const RVVector4d& b) const { return !(*this == b); }
    double dot(const RVVector4d& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
    double length() const { return std::sqrt(x * x + y * y + z * z + w * w); }

    void normalize();
};
