/*
 * Builds, combines, applies, inverts and decomposes single-precision 4x4 transforms, choosing
 * which RVMatrixCode routine does the arithmetic. The choice often rests on the type word, so
 * setters and compositions must leave it in step with the values. Translate and scale steps turn
 * the affine kinds into affine and keep the rest, full products give general, and the rotation
 * setters restore rigid at their end. Larger operations come from smaller ones: a scale along a
 * direction is a rotation, an axis scale and the inverse rotation, while decompositions split
 * columns into lengths and directions. The type comparisons depend on the order of the enum
 * values.
 */
#include "RVMatrix4f.h"

#include <algorithm>
#include <cmath>

#include "RVMatrixCode.h"
#include "RVQuaternion.h"

const RVMatrix4f RVMatrix4f::m_identity(1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f);
bool RVMatrix4f::s_inversibleFlag = false;

namespace {
// The translate and scale compositions keep a projection or general matrix as it is.
int composedType(int type) {
    // A rigid matrix drops to affine because the step may be a scale. A projection stays one, so
    // isFront still answers after a translate.
    return type <= MatrixTypeAffine ? int(MatrixTypeAffine) : type;
}

RVVector3f column(const float* m, int c) {
    return RVVector3f(m[4 * c], m[4 * c + 1], m[4 * c + 2]);
}

// The fourth value of the column is left alone, so callers that need a proper bottom row write it
// themselves.
void setColumn(float* m, int c, const RVVector3f& v) {
    m[4 * c] = v.x;
    m[4 * c + 1] = v.y;
    m[4 * c + 2] = v.z;
}
} // namespace

RVMatrix4f::RVMatrix4f() : m_values{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, m_matrixType(MatrixTypeIdentity) {}

// ---- setters

void RVMatrix4f::setValue(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13,
                          float a20, float a21, float a22, float a23, float a30, float a31, float a32, float a33) {
    *this = RVMatrix4f(a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33);
}

// Only the bottom row is examined, which cannot tell a rotation from a scale.
void RVMatrix4f::updateMatrixType() {
    m_matrixType = typeOfBottomRow(m_values[3], m_values[7], m_values[11], m_values[15]);
}

void RVMatrix4f::setIdentity() {
    RVMatrixCode::setIdentity(m_values);
    m_matrixType = MatrixTypeIdentity;
}

void RVMatrix4f::setBase(const RVVector3f& x, const RVVector3f& y, const RVVector3f& z, const RVVector3f& o) {
    // setValue takes rows, so the axes are passed crosswise to end up as columns, with o as the
    // translation.
    setValue(x.x, y.x, z.x, o.x, x.y, y.y, z.y, o.y, x.z, y.z, z.z, o.z, 0.f, 0.f, 0.f, 1.f);
}

void RVMatrix4f::setTranslation(const RVVector3f& t) {
    RVMatrixCode::setTranslate(m_values, t.data());
    // getInverse relies on this type to take the rigid inverse; inverse() sends a translation
    // through the general one.
    m_matrixType = MatrixTypeTranslation;
}

RVMatrix4f RVMatrix4f::translation(const RVVector3f& t) {
    RVMatrix4f m;
    m.setTranslation(t);
    return m;
}

void RVMatrix4f::setScale(const RVVector3f& s) {
    // Resets the type along with the values. Without it an old projection type would survive
    // multLeftByScale.
    setIdentity();
    multLeftByScale(s);
}

void RVMatrix4f::setScale(const RVVector3f& s, const RVVector3f& centre) {
    // setTranslation overwrites whatever was held before. The centre then goes to the origin, is
    // unmoved by the scale and returns to its place.
    setTranslation(-centre);
    multLeftByScale(s);
    multLeftByTranslate(centre);
}

RVMatrix4f RVMatrix4f::scale(const RVVector3f& s) {
    RVMatrix4f m;
    m.setScale(s);
    return m;
}

RVMatrix4f RVMatrix4f::scale(const RVVector3f& s, const RVVector3f& centre) {
    RVMatrix4f m;
    m.setScale(s, centre);
    return m;
}

void RVMatrix4f::setScale(const RVVector3f& dir, float value) {
    RVMatrix4f r;
    // Turns dir onto x, and the four-argument form marks r rigid for the inverse below. Neither
    // the length nor the sign of dir affects the result.
    r.setRotationFromTo(dir, RVVector3f(1.f, 0.f, 0.f), RVVector3f::m_zero, RVVector3f::m_zero);
    RVMatrix4f rInv(r);
    rInv.inverse();
    *this = r;
    multLeftByScale(RVVector3f(value, 1.f, 1.f));
    // The product is now rInv S r. With dir (0, 0, 2) and value 3, (0, 0, 1) becomes (1, 0, 0),
    // (3, 0, 0) and finally (0, 0, 3), while (0, 1, 0) is unchanged.
    multLeftBy(rInv);
}

void RVMatrix4f::setRotation(const RVVector3f& axis, float angle) {
    float q[4];
    RVMatrixCode::axisToQuaternionU(q, axis.data(), angle);
    RVMatrixCode::quaternionToMatrix(m_values, q);
    m_matrixType = MatrixTypeRigid;
}

void RVMatrix4f::setRotation(const RVVector3f& axis, float angle, const RVVector3f& centre) {
    setIdentity();
    setRotation(axis, angle);
    multLeftByTranslate(centre);
    multRightByTranslate(-centre);
    // The translates left the type affine; turning about a centre is still a rigid motion, so
    // inverse may use the rigid routine.
    m_matrixType = MatrixTypeRigid;
}

void RVMatrix4f::setRotation(const RVQuaternion& q, const RVVector3f& centre) {
    RVMatrixCode::quaternionToMatrix(m_values, q.data());
    multLeftByTranslate(centre);
    multRightByTranslate(-centre);
    m_matrixType = MatrixTypeRigid;
}

void RVMatrix4f::setRotationFromTo(const RVVector3f& from, const RVVector3f& to) {
    RVVector3f axis;
    RVVector3f::cross(axis, from, to);
    const float angle = float(from.angleD(to));
    // Parallel when the cross product is short relative to the two lengths, so that short vectors at a
    // wide angle still rotate.
    const double axis2 = double(axis.length2());
    // The product is formed in double because squared lengths of 1e20 each would multiply past the
    // float range.
    const double scale2 = double(from.length2()) * double(to.length2());
    // The first test stops zero vectors, for which the second would read 0 >= 0. From (1, 0, 0) to
    // (1, 0.001, 0) the squared cross product is 1e-6 and the turn is made; to (1, 0.0001, 0) it
    // is 1e-8 and counts as parallel.
    if (axis2 > 0. && axis2 >= 1e-7 * scale2) {
        setRotation(axis, angle, RVVector3f::m_zero);
        return;
    }
    // Opposite vectors leave no usable cross product, so the half turn goes about any
    // perpendicular: (1, 0, 0) then reaches (-1, 0, 0). Aligned vectors fall through and the
    // matrix keeps its contents.
    if (angle > 1.5707963267948966) {
        RVVector3f w;
        from.findOrthogonalVector(w);
        setRotation(w, 3.1415927f);
    }
}

void RVMatrix4f::setRotationFromTo(const RVVector3f& from, const RVVector3f& to, const RVVector3f& c1,
                                   const RVVector3f& c2) {
    setRotationFromTo(from, to);
    // Applied before the rotation, this takes c1 to the origin; the left translate then carries
    // the origin to c2.
    multRightByTranslate(-c1);
    multLeftByTranslate(c2);
    m_matrixType = MatrixTypeRigid;
}

void RVMatrix4f::setRotationFromXYZToAxis(const RVVector3f& x, const RVVector3f& y, const RVVector3f& z,
                                          const RVVector3f& o) {
    setColumn(m_values, 0, x);
    setColumn(m_values, 1, y);
    setColumn(m_values, 2, z);
    setColumn(m_values, 3, o);
    // setColumn skips the bottom row, so it is set here. The type word stays as it was.
    m_values[3] = m_values[7] = m_values[11] = 0.f;
    m_values[15] = 1.f;
}

void RVMatrix4f::setRotationFromAxisToXYZ(const RVVector3f& x, const RVVector3f& y, const RVVector3f& z,
                                          const RVVector3f& o) {
    // Each column gathers one component of all three axes, making the axes the rows: the
    // transpose, which inverts an orthonormal set. The last column is chosen so that o maps to the
    // origin.
    setColumn(m_values, 0, RVVector3f(x.x, y.x, z.x));
    setColumn(m_values, 1, RVVector3f(x.y, y.y, z.y));
    setColumn(m_values, 2, RVVector3f(x.z, y.z, z.z));
    setColumn(m_values, 3, RVVector3f(-o.dot(x), -o.dot(y), -o.dot(z)));
    m_values[3] = m_values[7] = m_values[11] = 0.f;
    m_values[15] = 1.f;
}

void RVMatrix4f::setRotationFromAxisToAxis(const RVVector3f& x1, const RVVector3f& y1, const RVVector3f& z1,
                                           const RVVector3f& x2, const RVVector3f& y2, const RVVector3f& z2,
                                           const RVVector3f& o1, const RVVector3f& o2) {
    // Points are first expressed in the first frame, then those coordinates are laid out in the
    // second, so o1 lands on o2.
    setRotationFromAxisToXYZ(x1, y1, z1, o1);
    RVMatrix4f toFrame2;
    toFrame2.setRotationFromXYZToAxis(x2, y2, z2, o2);
    multLeftBy(toFrame2);
}

// ---- products

void RVMatrix4f::multLeftByTranslate(const RVVector3f& t) {
    RVMatrixCode::multLeftByTranslate(m_values, t.data());
    m_matrixType = composedType(m_matrixType);
}

void RVMatrix4f::multRightByTranslate(const RVVector3f& t) {
    // The translation acts before the matrix, so it is transformed by it: on a scale by 2, t = (1,
    // 0, 0) adds 2 to the x translation, where multLeftByTranslate adds 1.
    RVMatrixCode::multRightByTranslate(m_values, t.data());
    m_matrixType = composedType(m_matrixType);
}

void RVMatrix4f::multLeftByScale(const RVVector3f& s) {
    RVMatrixCode::multLeftByScale(m_values, s.data());
    m_matrixType = composedType(m_matrixType);
}

void RVMatrix4f::multRightBy(const RVMatrix4f& b) {
    // The result overwrites m_values, so the left operand needs its own copy.
    const RVMatrix4f a(*this);
    RVMatrixCode::multAffineMatrices(m_values, a.m_values, b.m_values);
    m_matrixType = MatrixTypeGeneral;
}

void RVMatrix4f::multLeftBy(const RVMatrix4f& a) {
    const RVMatrix4f b(*this);
    RVMatrixCode::multAffineMatrices(m_values, a.m_values, b.m_values);
    m_matrixType = MatrixTypeGeneral;
}

void RVMatrix4f::transpose3() {
    const RVMatrix4f a(*this);
    RVMatrixCode::transpose(m_values, a.m_values);
}

void RVMatrix4f::swap(RVMatrix4f& other) {
    std::swap(*this, other);
}

RVMatrix4f operator*(const RVMatrix4f& a, const RVMatrix4f& b) {
    RVMatrix4f out;
    // Uses the full product instead of the affine one in multRightBy. b is applied first, then a.
    RVMatrixCode::multMatrices(out.m_values, a.m_values, b.m_values);
    out.m_matrixType = MatrixTypeGeneral;
    return out;
}

// ---- transforms

RVVector3f RVMatrix4f::multVec3f(const RVVector3f& v) const {
    RVVector3f out;
    RVMatrixCode::multMatrixVec3f(out.data(), m_values, v.data());
    return out;
}

void RVMatrix4f::multVec3f(RVVector3f& out, const RVVector3f& v) const {
    // The result is complete before it is assigned, so out and v may be the same vector.
    out = multVec3f(v);
}

RVVector3f RVMatrix4f::multVec3fAsDir(const RVVector3f& v) const {
    RVVector3f out;
    RVMatrixCode::multAffineMatrixVec3fAsDir(out.data(), m_values, v.data());
    return out;
}

void RVMatrix4f::multVec3fAsDir(RVVector3f& out, const RVVector3f& v) const {
    out = multVec3fAsDir(v);
}

void RVMatrix4f::multVec4f(RVVector4f& out, const RVVector4f& v) const {
    // Writing to a temporary lets out be the same vector as v.
    RVVector4f r;
    RVMatrixCode::multMatrixVec4f(r.data(), m_values, v.data());
    out = r;
}

RVVector3f operator*(const RVMatrix4f& m, const RVVector3f& v) {
    // Projection and general matrices need the full product. One marked general by multRightBy
    // goes this way even if its bottom row is 0, 0, 0, 1.
    if (m.m_matrixType > MatrixTypeAffine)
        return m.multVec3f(v);
    RVVector3f out;
    RVMatrixCode::multAffineMatrixVec3f(out.data(), m.m_values, v.data());
    return out;
}

float RVMatrix4f::getCosAngle(const RVVector3f&, const RVVector3f& b) const {
    RVVector3f d = multVec3fAsDir(b);
    d.normalize();
    // The z of a unit vector is its cosine with the z axis. Under the identity, b = (0, 3, 4)
    // normalises to (0, 0.6, 0.8) and gives 0.8.
    return d.z;
}

bool RVMatrix4f::isFront(const RVVector3f& point, const RVVector3f& n) const {
    if (m_matrixType != MatrixTypeProjection)
        return false;
    RVVector4f t1, t2;
    // Builds two tangents at right angles to n, which must have unit length for this to hold.
    // Above 0.5 the first is n crossed with z, otherwise n crossed with x, so it is always longer
    // than 0.5.
    if (std::fabs(n.x) > 0.5f) {
        t1.set(n.y, -n.x, 0.f, 0.f);
        t2.set(n.z * n.x, n.z * n.y, n.z * n.z - 1.f, 0.f);
    } else {
        t1.set(0.f, n.z, -n.y, 0.f);
        t2.set(n.x * n.x - 1.f, n.x * n.y, n.x * n.z, 0.f);
    }
    RVVector4f q0, q1, q2;
    multVec4f(q0, RVVector4f(point, 1.f));
    multVec4f(q1, t1);
    multVec4f(q2, t2);
    // Determinant of the x, y and w parts, taken in double because the terms nearly cancel for a
    // surface seen almost edge-on. Exactly edge-on gives 0 and counts as not front.
    const double det = double(q0.x) * (double(q1.y) * q2.w - double(q1.w) * q2.y) -
                       double(q0.y) * (double(q1.x) * q2.w - double(q1.w) * q2.x) +
                       double(q0.w) * (double(q1.x) * q2.y - double(q1.y) * q2.x);
    return det < 0.;
}

// ---- inversion and decomposition

bool RVMatrix4f::inverse() {
    // The type alone decides this, without a look at the values.
    if (m_matrixType == MatrixTypeIdentity)
        return true;
    const RVMatrix4f a(*this);
    if (m_matrixType == MatrixTypeRigid)
        return RVMatrixCode::inverseRotateAndTr(m_values, a.m_values);
    return RVMatrixCode::inverseMatrix(m_values, a.m_values);
}

void RVMatrix4f::getInverse(RVMatrix4f& out, bool& ok) const {
    const RVMatrix4f a(*this); // out may be this matrix
    // A translation is a rigid motion without a turn, so it shares the rigid routine. Only the
    // values of out are written; its type word stays.
    if (m_matrixType == MatrixTypeTranslation || m_matrixType == MatrixTypeRigid)
        ok = RVMatrixCode::inverseRotateAndTr(out.m_values, a.m_values);
    else
        ok = RVMatrixCode::inverseMatrix(out.m_values, a.m_values);
}

bool RVMatrix4f::normalizeMatrix(RVMatrix4f& out, RVVector3f& scale) const {
    // The copy lets out be this matrix.
    const RVMatrix4f a(*this);
    for (int c = 0; c < 3; c++) {
        RVVector3f col = column(a.m_values, c);
        scale[c] = col.normalize();
        setColumn(out.m_values, c, col);
    }
    setColumn(out.m_values, 3, column(a.m_values, 3));
    out.m_matrixType = MatrixTypeGeneral;
    return true;
}

void RVMatrix4f::getTMSDecomp(RVVector3f& t, RVMatrix4f& m, RVVector3f& s) const {
    const RVMatrix4f a(*this);
    t = a.getTranslation();
    for (int c = 0; c < 3; c++) {
        const RVVector3f col = column(a.m_values, c);
        // Index 5c is the diagonal value. Column 1 = (0, -2, 0) gives s = -2 and direction (0, 1,
        // 0), so a flip is recorded in the scale.
        const float sign = a.m_values[5 * c] < 0.f ? -1.f : 1.f;
        s[c] = sign * col.length();
        setColumn(m.m_values, c, col / s[c]);
    }
    setColumn(m.m_values, 3, RVVector3f::m_zero);
    m.m_values[3] = m.m_values[7] = m.m_values[11] = 0.f;
    m.m_values[15] = 1.f;
}

bool RVMatrix4f::getRSDecomp(RVMatrix4f& r, RVVector3f& s) const {
    RVVector3f c0 = column(m_values, 0), c1 = column(m_values, 1), c2 = column(m_values, 2);
    const RVVector3f t = getTranslation();
    // Each normalize shortens its own column and returns the former length, so the order in which
    // the arguments are evaluated does not matter.
    s.set(c0.normalize(), c1.normalize(), c2.normalize());
    // Each test written so that a NaN in any column counts as not orthonormal.
    const bool orthonormal =
        std::fabs(c1.dot(c2)) <= 1e-5f && std::fabs(c2.dot(c0)) <= 1e-5f && std::fabs(c0.dot(c1)) <= 1e-5f;
    if (!orthonormal) {
        // c0 keeps its direction and the others are fitted to it. A sheared pair (1, 0, 0) and
        // (0.707, 0.707, 0) becomes (1, 0, 0) and (0, 1, 0), with c2 = (0, 0, 1).
        c1.makeOrthogonalTo(c0);
        c1.normalize();
        RVVector3f::cross(c2, c0, c1);
        c2.normalize();
    }
    r.setRotationFromXYZToAxis(c0, c1, c2, t);
    return orthonormal;
}

bool RVMatrix4f::getTRSDecomp(RVVector3f& t, RVMatrix4f& r, RVVector3f& s) const {
    if (!getRSDecomp(r, s))
        return false;
    // getRSDecomp fills only the values of r, so the type is set here.
    r.m_matrixType = MatrixTypeGeneral;
    // r still carries the translation from getRSDecomp; it must be read before the next step
    // clears it.
    t = r.getTranslation();
    setColumn(r.m_values, 3, RVVector3f::m_zero);
    return true;
}

bool RVMatrix4f::getTransform(RVVector3f& t, RVMatrix4f& r, RVVector3f& s, RVMatrix4f& u,
                              const RVVector3f* centre) const {
    RVMatrix4f a(*this);
    if (centre) {
        // The two steps give T(-centre) M T(centre). For a scale by 2 about (1, 0, 0) the x
        // translation goes from -1 to 1 and then to 0, so t reports no movement.
        a.multRightByTranslate(*centre);
        a.multLeftByTranslate(-*centre);
    }
    r.m_matrixType = MatrixTypeGeneral;
    u.m_matrixType = MatrixTypeGeneral;
    float proj[16];
    // factor hands back the stretch axes first and the rotation third.
    return RVMatrixCode::factor(u.m_values, s.data(), r.m_values, t.data(), proj, a.m_values);
}

bool RVMatrix4f::equals(const RVMatrix4f& b) const {
    // Compares values only, and a NaN anywhere makes the result false.
    for (int i = 0; i < 16; i++)
        if (!(m_values[i] == b.m_values[i]))
            return false;
    return true;
}

// A NaN difference fails, as it does under equals.
bool RVMatrix4f::equalsEps(const RVMatrix4f& b, float eps) const {
    for (int i = 0; i < 16; i++)
        if (!(std::fabs(m_values[i] - b.m_values[i]) <= eps))
            return false;
    return true;
}
