/*
 * Normalization, angles, orthogonal directions and tolerant comparison for float and double
 * vectors, plus a sort of point indices. Most angle members compute the product of the lengths and
 * the cosine, then leave zero lengths and rounding overshoot to two shared helpers. Normalizing
 * leaves a vector of zero or near-zero length unchanged, but the threshold and the returned value
 * differ between types.
 */
#include "RVVector.h"

#include <cstddef>

namespace {
constexpr double s_pi = 3.141592653589793;

// Shared by the angle members: p is the product of the two lengths, c the cosine when p is not 0.
// A NaN fails every comparison and reaches acos.
double angleFromCos(double p, double c) {
    // Callers have already divided by p, so c is meaningless when p is 0; testing p first discards
    // it and gives angle 0 for a zero vector.
    if (p == 0.)
        return 0.;
    // Rounding can carry the cosine of parallel vectors just past -1 or 1, where acos would return
    // NaN.
    if (c <= -1.)
        return s_pi;
    if (c >= 1.)
        return 0.;
    return std::acos(c);
}

double lineAngleFromCos(double p, double c) {
    if (p == 0.)
        return 0.;
    // Dropping the sign makes opposite directions the same line, so results stay within 0 to pi/2:
    // a cosine of -0.5 gives pi/3, not 2 pi/3.
    const double a = std::fabs(c);
    if (a >= 1.)
        return 0.;
    return std::acos(a);
}

// Index of the unit axis along the smallest absolute component.
int smallestAxis(double ax, double ay, double az) {
    // Ties go to the lower axis: (3, 1, 1) gives 1 and (2, 2, 2) gives 0.
    if (ax > ay)
        return ay > az ? 2 : 1;
    return ax > az ? 2 : 0;
}
} // namespace

// Being constexpr, the array is ready before any dynamic initialization, so m_axis can already be
// used by other static constructors.
static constexpr RVVector3f RV__axis__[3] = {RVVector3f(1.f, 0.f, 0.f), RVVector3f(0.f, 1.f, 0.f),
                                             RVVector3f(0.f, 0.f, 1.f)};

const RVVector2f RVVector2f::m_zero(0.f, 0.f);
const RVVector2d RVVector2d::m_zero(0., 0.);
const RVVector3f RVVector3f::m_zero(0.f, 0.f, 0.f);
const RVVector3f* RVVector3f::m_axis = RV__axis__;
const RVVector3d RVVector3d::m_zero(0., 0., 0.);

float distPointPoint(const RVVector3f& a, const RVVector3f& b) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// ---- RVVector2f

float RVVector2f::normalize() {
    const float l = length();
    if (std::fabs(l) <= 1e-6f)
        return 0.f;
    x /= l;
    y /= l;
    return l;
}

void RVVector2f::normalize(float L) {
    const float l = length();
    if (std::fabs(l) <= 1e-6f)
        return;
    // A negative L reverses the direction.
    const float s = L / l;
    x *= s;
    y *= s;
}

double RVVector2f::angleD(const RVVector2f& b) const {
    const double ax = x, ay = y, bx = b.x, by = b.y;
    const double p = std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by);
    return angleFromCos(p, double(dot(b)) / p);
}

static float snapComponent(float c, float eps) {
    const float t = std::trunc(c);
    const float d = c - t;
    return (-eps < d && d < eps) ? t : c;
}

static double snapComponent(double c, double eps) {
    const double t = std::trunc(c);
    const double d = c - t;
    return (-eps < d && d < eps) ? t : c;
}

void RVVector2f::snapToIntegerValues(float eps) {
    x = snapComponent(x, eps);
    y = snapComponent(y, eps);
}

// ---- RVVector2d

void RVVector2d::normalize() {
    const double l = length();
    if (std::fabs(l) <= 1e-6)
        return;
    x /= l;
    y /= l;
}

void RVVector2d::normalize(double L) {
    const double l = length();
    if (std::fabs(l) <= 1e-6)
        return;
    const double s = L / l;
    x *= s;
    y *= s;
}

void RVVector2d::snapToIntegerValues(double eps) {
    x = snapComponent(x, eps);
    y = snapComponent(y, eps);
}

// ---- RVVector3f

float RVVector3f::normalize() {
    const float l = length();
    // Only a length of exactly 0 is refused here, whereas the 2D versions already stop at 1e-6.
    if (l == 0.f)
        return 0.f;
    const double dl = l;
    x = float(x / dl);
    y = float(y / dl);
    z = float(z / dl);
    return l;
}

double RVVector3f::angleD(const RVVector3f& b) const {
    const double p = std::sqrt(double(length2())) * std::sqrt(double(b.length2()));
    return angleFromCos(p, double(dot(b)) / p);
}

double RVVector3f::angleDN(const RVVector3f& b) const {
    // Both vectors must have unit length, since nothing is divided out. With (2, 0, 0) and a unit
    // vector 60 degrees away the dot product is 1 and the result 0.
    const double c = dot(b);
    if (c <= -1.)
        return s_pi;
    if (c >= 1.)
        return 0.;
    return std::acos(c);
}

float RVVector3f::cosAngle(const RVVector3f& b) const {
    const double p = std::sqrt(double(length2())) * std::sqrt(double(b.length2()));
    // A cosine of 1 for a zero vector agrees with the angle 0 that angleD returns.
    if (p == 0.)
        return 1.f;
    const double c = double(dot(b)) / p;
    if (c <= -1.)
        return -1.f;
    if (c >= 1.)
        return 1.f;
    return float(c);
}

double RVVector3f::angleLineD(const RVVector3f& b) const {
    const double p = std::sqrt(double(length2())) * std::sqrt(double(b.length2()));
    return lineAngleFromCos(p, double(dot(b)) / p);
}

void RVVector3f::findOrthogonalVector(RVVector3f& out) const {
    // The axis least aligned with this vector keeps the cross product away from zero unless the
    // vector itself is zero. The result is not normalized.
    const RVVector3f& e = m_axis[smallestAxis(std::fabs(x), std::fabs(y), std::fabs(z))];
    cross(out, e, *this);
}

void RVVector3f::makeOrthogonalTo(const RVVector3f& n) {
    // n must have unit length: with n = (0, 0, 2), the vector (0, 0, 1) would become (0, 0, -3)
    // instead of zero. The dot product is taken before any component changes.
    const float d = n.dot(*this);
    x -= d * n.x;
    y -= d * n.y;
    z -= d * n.z;
}

bool RVVector3f::isZeroEps(float eps) const {
    // Each component is tested on its own with strict bounds, so eps = 0 rejects even the zero
    // vector.
    return -eps < x && x < eps && -eps < y && y < eps && -eps < z && z < eps;
}

bool RVVector3f::isEqualEps(const RVVector3f& b, float eps) const {
    const float dx = x - b.x, dy = y - b.y, dz = z - b.z;
    return -eps < dx && dx < eps && -eps < dy && dy < eps && -eps < dz && dz < eps;
}

int RVVector3f::compareEps(const RVVector3f& b, float eps) const {
    const float d[3] = {x - b.x, y - b.y, z - b.z};
    // The first component differing by more than eps decides. Equality is not transitive: with eps
    // 1, x values 0 and 0.8 tie, as do 0.8 and 1.6, yet 0 comes before 1.6.
    for (float di : d) {
        if (di < -eps)
            return -1;
        if (di > eps)
            return 1;
    }
    return 0;
}

// Bottom-up merge sort of the indices: every read and write stays inside the two buffers whatever the
// comparator answers, which a quicksort-based sort does not promise for an inconsistent order.
void RVVector3f::indexedSort(RVArray<int>& order, const RVArray<RVVector3f>& points, float eps) {
    const int n = points.size();
    order.resize(size_t(n));
    for (int k = 0; k < n; k++)
        order[k] = k;
    if (n < 2)
        return;
    const RVVector3fComp cmp(eps);
    auto before = [&](int i, int j) {
        const int c = cmp(points[i], points[j]);
        // Points that compare equal are ordered by index, which makes the result repeatable.
        return c < 0 || (c == 0 && i < j);
    };
    RVArray<int> buffer(n);
    int* src = order.data();
    int* dst = buffer.data();
    for (int width = 1; width < n; width *= 2) {
        for (int lo = 0; lo < n; lo += 2 * width) {
            // Clipping to n handles incomplete runs. With n = 5 and width 2, the block at 4 has
            // mid = hi = 5 and is simply copied, so dst is complete before the swap.
            const int mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            int a = lo, b = mid, o = lo;
            while (a < mid && b < hi)
                dst[o++] = before(src[b], src[a]) ? src[b++] : src[a++];
            while (a < mid)
                dst[o++] = src[a++];
            while (b < hi)
                dst[o++] = src[b++];
        }
        std::swap(src, dst);
    }
    // After an odd number of passes the result lies in the buffer: n = 5 takes widths 1, 2 and 4
    // and needs the copy, n = 4 takes two passes and does not.
    if (src != order.data())
        std::copy(src, src + n, order.data());
}

// ---- RVVector3d

double RVVector3d::normalize() {
    const double l = length();
    // Returns 1 rather than the tiny length, so a caller may divide by the result; the float
    // version returns 0 for a zero vector.
    if (std::fabs(l) < 1e-24)
        return 1.;
    x /= l;
    y /= l;
    z /= l;
    return l;
}

double RVVector3d::angle(const RVVector3d& b) const {
    const double p = length() * b.length();
    return angleFromCos(p, dot(b) / p);
}

double RVVector3d::angleLine(const RVVector3d& b) const {
    const double p = length() * b.length();
    return lineAngleFromCos(p, dot(b) / p);
}

void RVVector3d::findOrthogonalVector(RVVector3d& out) const {
    // Local to the function, so the axes exist whenever it is called, even during static
    // initialization.
    static const RVVector3d axes[3] = {RVVector3d(1., 0., 0.), RVVector3d(0., 1., 0.), RVVector3d(0., 0., 1.)};
    cross(out, axes[smallestAxis(std::fabs(x), std::fabs(y), std::fabs(z))], *this);
}

void RVVector3d::makeOrthogonalTo(const RVVector3d& n) {
    // As in the float version, n must have unit length.
    const double d = n.dot(*this);
    x -= d * n.x;
    y -= d * n.y;
    z -= d * n.z;
}

// ---- 4D

void RVVector4f::normalize() {
    const float l = length();
    // Nothing reports this case to the caller, who keeps a vector that is not of unit length.
    if (std::fabs(l) < 1e-24f)
        return;
    x /= l;
    y /= l;
    z /= l;
    w /= l;
}

void RVVector4d::normalize() {
    const double l = length();
    if (std::fabs(l) < 1e-24)
        return;
    x /= l;
    y /= l;
    z /= l;
    w /= l;
}
