/*
 * Implements quaternion arithmetic, rotation of vectors, conversions to and from axis-angle,
 * matrix and Euler form, and interpolation. The public overloads are thin: they forward to one
 * template per operation, so a change there reaches both precisions. Only quaternionToEuler chains
 * two conversions, going through a matrix. Nothing here normalises a quaternion argument, so the
 * formulas that assume unit length leave that to the caller. There is no shared state and no
 * required order of calls.
 */
#include "RVMatrixCode.h"

#include <cmath>

// Quaternion routines of the toolbox; (w, x, y, z), scalar part first. Float and double share the
// templates below.

namespace {

// Keeps std::acos in its domain when rounding carries a cosine just past ±1. A NaN fails both
// comparisons and passes through unchanged.
template <class T> T clampUnit(T v) {
    return v < T(-1) ? T(-1) : (v > T(1) ? T(1) : v);
}

template <class T> void tAdd(T* out, const T* a, const T* b) {
    for (int i = 0; i < 4; ++i)
        out[i] = a[i] + b[i];
}

template <class T> void tSub(T* out, const T* a, const T* b) {
    for (int i = 0; i < 4; ++i)
        out[i] = a[i] - b[i];
}

// The order of the factors matters: (0,1,0,0) times (0,0,1,0) gives (0,0,0,1), and swapping them
// gives (0,0,0,-1). All four results are held in locals first, so out may be a or b.
template <class T> void tMult(T* out, const T* a, const T* b) {
    const T w = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
    const T x = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
    const T y = a[0] * b[2] + a[2] * b[0] + a[3] * b[1] - a[1] * b[3];
    const T z = a[0] * b[3] + a[3] * b[0] + a[1] * b[2] - a[2] * b[1];
    out[0] = w;
    out[1] = x;
    out[2] = y;
    out[3] = z;
}

template <class T> void tConjugate(T* out, const T* q) {
    out[0] = q[0];
    out[1] = -q[1];
    out[2] = -q[2];
    out[3] = -q[3];
}

// Multiplies by the conjugate of b in place of its inverse. The two agree for unit b; otherwise
// the result is |b|² times the true quotient. With a = (1,0,0,0) and b = (2,0,0,0) it gives 2, not
// 0.5.
template <class T> void tDivU(T* out, const T* a, const T* b) {
    T c[4];
    tConjugate(c, b);
    tMult(out, a, c);
}

template <class T> void tInverse(T* out, const T* q) {
    // The squared length is taken before out is written, so out may be q. For q = (0,2,0,0), n = 4
    // and the result is (0,-0.5,0,0), whose product with q is the identity.
    const T n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    // A zero quaternion has no inverse; the caller gets all zeros instead of infinities and must
    // test for that itself, as no status is returned.
    if (n == T(0)) {
        out[0] = out[1] = out[2] = out[3] = T(0);
        return;
    }
    const T inv = T(1) / n;
    tConjugate(out, q);
    for (int i = 0; i < 4; ++i)
        out[i] *= inv;
}

template <class T> T tDot(const T* a, const T* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// Expands q v q* into (w² - u·u) v + 2(u·v) u + 2w (u × v), with u the vector part of q, which
// avoids two full products. A q that is not of unit length also scales v by |q|². For w = z = √½
// and v = (1,0,0) only the cross term remains, giving (0,1,0). The result is buffered, so out may
// be v.
template <class T> void tApply(T* out, const T* q, const T* v) {
    const T w = q[0];
    const T u[3] = {q[1], q[2], q[3]};
    const T uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    const T uv = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    const T cr[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const T a = w * w - uu;
    T r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = a * v[i] + T(2) * uv * u[i] + T(2) * w * cr[i];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

// The axis is used as given: the result has unit length only if the axis has.
template <class T> void tAxisToQuaternion(T* out, const T* axis, T angle) {
    const double h = double(angle) / 2.0;
    const double s = std::sin(h);
    out[0] = T(std::cos(h));
    out[1] = T(s * axis[0]);
    out[2] = T(s * axis[1]);
    out[3] = T(s * axis[2]);
}

template <class T> void tAxisToQuaternionU(T* out, const T* axis, T angle) {
    const T n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (n < T(1e-7)) {
        out[0] = T(1);
        out[1] = out[2] = out[3] = T(0);
        return;
    }
    const double h = double(angle) / 2.0;
    // Dividing by n here normalises the axis without storing it. Axis (0,0,2) with angle π gives n
    // = 2, s = 0.5 and the quaternion (0,0,0,1), up to rounding.
    const double s = std::sin(h) / double(n);
    out[0] = T(std::cos(h));
    out[1] = T(s * axis[0]);
    out[2] = T(s * axis[1]);
    out[3] = T(s * axis[2]);
}

// w is clamped in both precisions: a unit quaternion whose w rounds above 1 is a null rotation.
template <class T> void tToAxis(T* axis, T* angle, const T* q) {
    *angle = T(2) * std::acos(clampUnit(q[0]));
    // The axis is scaled by the vector part's own length, so it comes out as a unit vector even if
    // q is slightly off. The angle depends on w alone: a negative w gives an angle above π rather
    // than a flipped axis.
    const T n = std::sqrt(q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // With no vector part there is no axis to report. This also turns (-1,0,0,0), where the
    // arccosine gave 2π, into angle 0. Callers must expect the zero axis; axisToQuaternion maps
    // that pair back to the identity.
    if (n == T(0)) {
        *angle = T(0);
        axis[0] = axis[1] = axis[2] = T(0);
        return;
    }
    axis[0] = q[1] / n;
    axis[1] = q[2] / n;
    axis[2] = q[3] / n;
}

template <class T> void tToMatrix(T* m, const T* q) {
    const T w = q[0], x = q[1], y = q[2], z = q[3];
    // The diagonal uses w² + x² + y² + z² = 1 to drop two squares, so q must be of unit length; a
    // zero q would give -1 on the diagonal. For w = z = √½, m[0] = 0 and m[1] = 1: the x axis goes
    // to the y axis.
    m[0] = T(2) * (w * w + x * x) - T(1);
    m[1] = T(2) * (x * y + w * z);
    m[2] = T(2) * (x * z - w * y);
    m[3] = T(0);
    m[4] = T(2) * (x * y - w * z);
    m[5] = T(2) * (w * w + y * y) - T(1);
    m[6] = T(2) * (y * z + w * x);
    m[7] = T(0);
    m[8] = T(2) * (x * z + w * y);
    m[9] = T(2) * (y * z - w * x);
    m[10] = T(2) * (w * w + z * z) - T(1);
    m[11] = T(0);
    m[12] = m[13] = m[14] = T(0);
    m[15] = T(1);
}

// Pivots on the largest of w², x², y², z² (read from the trace and the diagonal): that component is at
// least 1/2, so the divisions stay well conditioned near half turns, where w alone would vanish.
template <class T> int tFromMatrix(T* q, const T* mat) {
    // Reads the 4x4 column-major layout; a packed 9-number matrix would be indexed wrongly.
    auto e = [mat](int r, int c) { return double(mat[4 * c + r]); };
    const double m00 = e(0, 0), m11 = e(1, 1), m22 = e(2, 2);
    const double trace = m00 + m11 + m22;
    double w, x, y, z;
    // For a rotation 4w² = 1 + trace and 4x² = 1 + 2·m00 - trace, so trace >= m00 means w² >= x²;
    // likewise for y and z.
    if (trace >= m00 && trace >= m11 && trace >= m22) {
        w = 0.5 * std::sqrt(1.0 + trace);
        // Differences of mirrored elements give 4wx, 4wy, 4wz and sums give 4xy, 4xz, 4yz, so
        // dividing by four times the pivot leaves the other components.
        const double f = 1.0 / (4.0 * w);
        x = (e(2, 1) - e(1, 2)) * f;
        y = (e(0, 2) - e(2, 0)) * f;
        z = (e(1, 0) - e(0, 1)) * f;
    } else if (m00 >= m11 && m00 >= m22) {
        // A half turn about x, diag(1, -1, -1), has trace -1 and lands here: x = 0.5·√4 = 1 and
        // the rest are 0.
        x = 0.5 * std::sqrt(1.0 + m00 - m11 - m22);
        const double f = 1.0 / (4.0 * x);
        w = (e(2, 1) - e(1, 2)) * f;
        y = (e(0, 1) + e(1, 0)) * f;
        z = (e(0, 2) + e(2, 0)) * f;
    } else if (m11 >= m22) {
        y = 0.5 * std::sqrt(1.0 - m00 + m11 - m22);
        const double f = 1.0 / (4.0 * y);
        w = (e(0, 2) - e(2, 0)) * f;
        x = (e(0, 1) + e(1, 0)) * f;
        z = (e(1, 2) + e(2, 1)) * f;
    } else {
        z = 0.5 * std::sqrt(1.0 - m00 - m11 + m22);
        const double f = 1.0 / (4.0 * z);
        w = (e(1, 0) - e(0, 1)) * f;
        x = (e(0, 2) + e(2, 0)) * f;
        y = (e(1, 2) + e(2, 1)) * f;
    }
    // Same hemisphere as the trace branch, which always gives w >= 0.
    if (w < 0.0) {
        // q and -q describe the same rotation, so all four signs must change together.
        w = -w;
        x = -x;
        y = -y;
        z = -z;
    }
    q[0] = T(w);
    q[1] = T(x);
    q[2] = T(y);
    q[3] = T(z);
    // The result is 0 for every input; it does not tell whether mat was a rotation.
    return 0;
}

template <class T> void tEulerToQuaternion(T* q, const T* angles) {
    const double cx = std::cos(angles[0] / 2.0), sx = std::sin(angles[0] / 2.0);
    const double cy = std::cos(angles[1] / 2.0), sy = std::sin(angles[1] / 2.0);
    const double cz = std::cos(angles[2] / 2.0), sz = std::sin(angles[2] / 2.0);
    // The product qz ⊗ qy ⊗ qx of the three half-angle quaternions written out, so the x rotation
    // acts first, in the same order as eulerToMatrix.
    q[0] = T(cx * cy * cz + sx * sy * sz);
    q[1] = T(sx * cy * cz - cx * sy * sz);
    q[2] = T(cx * sy * cz + sx * cy * sz);
    q[3] = T(cx * cy * sz - sx * sy * cz);
}

template <class T> void tLerp(T* out, const T* a, const T* b, T t) {
    // Of b and -b, the one nearer to a is used, so the blend takes the shorter way; at t = 1 the
    // result may therefore be -b. The result is not normalised: halfway between (1,0,0,0) and
    // (0,1,0,0) is (0.5,0.5,0,0), of length about 0.707.
    const T sb = tDot(a, b) >= T(0) ? t : -t;
    const T sa = T(1) - t;
    T r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = sa * a[i] + sb * b[i];
    for (int i = 0; i < 4; ++i)
        out[i] = r[i];
}

// Weights divided by sin θ so that unit inputs give a unit result; near θ = 0 the linear weights
// are their limit (equal inputs give the input back rather than zero).
template <class T> void tSlerp(T* out, const T* a, const T* b, T t) {
    double d = tDot(a, b);
    double sign = 1.0;
    if (d < 0.0) {
        d = -d;
        sign = -1.0;
    }
    // d is not negative here, so θ lies between 0 and 90° and sin θ gets small only when the
    // inputs nearly coincide, which is where the linear weights hold.
    const double theta = std::acos(clampUnit(d));
    const double st = std::sin(theta);
    double wa, wb;
    if (st > 1e-6) {
        // From the identity to a 90° turn about z at t = 0.5: θ = 45° and both weights are about
        // 0.541, giving (0.924, 0, 0, 0.383), the 45° turn.
        wa = std::sin((1.0 - t) * theta) / st;
        wb = std::sin(t * theta) / st;
    } else {
        wa = 1.0 - t;
        wb = t;
    }
    wb *= sign;
    T r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = T(wa * a[i] + wb * b[i]);
    for (int i = 0; i < 4; ++i)
        out[i] = r[i];
}

} // namespace

void RVMatrixCode::addQuaternions(float* out, const float* a, const float* b) {
    tAdd(out, a, b);
}
void RVMatrixCode::addQuaternions(double* out, const double* a, const double* b) {
    tAdd(out, a, b);
}
void RVMatrixCode::subQuaternions(float* out, const float* a, const float* b) {
    tSub(out, a, b);
}
void RVMatrixCode::subQuaternions(double* out, const double* a, const double* b) {
    tSub(out, a, b);
}
void RVMatrixCode::multQuaternions(float* out, const float* a, const float* b) {
    tMult(out, a, b);
}
void RVMatrixCode::multQuaternions(double* out, const double* a, const double* b) {
    tMult(out, a, b);
}
void RVMatrixCode::divQuaternionsU(float* out, const float* a, const float* b) {
    tDivU(out, a, b);
}
void RVMatrixCode::divQuaternionsU(double* out, const double* a, const double* b) {
    tDivU(out, a, b);
}
void RVMatrixCode::conjugateQuaternion(float* out, const float* q) {
    tConjugate(out, q);
}
void RVMatrixCode::conjugateQuaternion(double* out, const double* q) {
    tConjugate(out, q);
}
// Only the conjugate, hence an inverse for unit q alone; inverseQuaternion divides by the squared
// length as well.
void RVMatrixCode::inverseQuaternionU(float* out, const float* q) {
    tConjugate(out, q);
}
void RVMatrixCode::inverseQuaternionU(double* out, const double* q) {
    tConjugate(out, q);
}
void RVMatrixCode::inverseQuaternion(float* out, const float* q) {
    tInverse(out, q);
}
void RVMatrixCode::inverseQuaternion(double* out, const double* q) {
    tInverse(out, q);
}
// out receives a single number, not four.
void RVMatrixCode::dotQuaternions(float* out, const float* a, const float* b) {
    *out = tDot(a, b);
}
void RVMatrixCode::dotQuaternions(double* out, const double* a, const double* b) {
    *out = tDot(a, b);
}
void RVMatrixCode::applyQuatOn(float* out, const float* q, const float* v) {
    tApply(out, q, v);
}
void RVMatrixCode::applyQuatOn(double* out, const double* q, const double* v) {
    tApply(out, q, v);
}

void RVMatrixCode::axisToQuaternion(float* out, const float* axis, float angle) {
    tAxisToQuaternion(out, axis, angle);
}
void RVMatrixCode::axisToQuaternion(double* out, const double* axis, double angle) {
    tAxisToQuaternion(out, axis, angle);
}
// Here the U variant is the one that divides by the length, whereas in inverseQuaternionU and
// divQuaternionsU it is the one that leaves the division out.
void RVMatrixCode::axisToQuaternionU(float* out, const float* axis, float angle) {
    tAxisToQuaternionU(out, axis, angle);
}
void RVMatrixCode::axisToQuaternionU(double* out, const double* axis, double angle) {
    tAxisToQuaternionU(out, axis, angle);
}

void RVMatrixCode::quaternionToAxis(float* axis, float* angle, const float* q) {
    tToAxis(axis, angle, q);
}
void RVMatrixCode::quaternionToAxis(double* axis, double* angle, const double* q) {
    tToAxis(axis, angle, q);
}
void RVMatrixCode::quaternionToMatrix(float* m, const float* q) {
    tToMatrix(m, q);
}
void RVMatrixCode::quaternionToMatrix(double* m, const double* q) {
    tToMatrix(m, q);
}
int RVMatrixCode::RotMatrixToQuaternion(float* q, const float* m) {
    return tFromMatrix(q, m);
}
int RVMatrixCode::RotMatrixToQuaternion(double* q, const double* m) {
    return tFromMatrix(q, m);
}
void RVMatrixCode::eulerToQuaternion(float* q, const float* angles) {
    tEulerToQuaternion(q, angles);
}
void RVMatrixCode::eulerToQuaternion(double* q, const double* angles) {
    tEulerToQuaternion(q, angles);
}

// Needs a unit q, as the matrix step does, and passes on the 0 or -1 of matrixToEuler.
int RVMatrixCode::quaternionToEuler(float* angles, const float* q) {
    float m[16];
    quaternionToMatrix(m, q);
    return matrixToEuler(angles, m);
}

int RVMatrixCode::quaternionToEuler(double* angles, const double* q) {
    double m[16];
    quaternionToMatrix(m, q);
    return matrixToEuler(angles, m);
}

void RVMatrixCode::quaternionLERP(float* out, const float* a, const float* b, float t) {
    tLerp(out, a, b, t);
}
void RVMatrixCode::quaternionLERP(double* out, const double* a, const double* b, double t) {
    tLerp(out, a, b, t);
}
void RVMatrixCode::quaternionSLERP(float* out, const float* a, const float* b, float t) {
    tSlerp(out, a, b, t);
}
void RVMatrixCode::quaternionSLERP(double* out, const double* a, const double* b, double t) {
    tSlerp(out, a, b, t);
}
