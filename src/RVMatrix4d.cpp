/*
 * Builds, combines, inverts and decomposes double-precision 4x4 transforms, leaving most of the
 * arithmetic on the sixteen values to RVMatrixCode. Values and type word are kept separately:
 * translate, scale and product steps mark the matrix general, and the rotation setters built on
 * them restore the rigid type as their last step. That order matters because inverse picks its
 * routine from the type, and isFront answers only for a projection. The frame setters write values
 * alone, so what is built on them either overwrites the type or leaves it as it stood.
 */
#include "RVMatrix4d.h"

#include "RVMatrixCode.h"
#include "RVQuaternion.h"

#include <cmath>
#include <cstring>

// Built from constants, so they hold their values before any dynamic initialisation runs.
const RVMatrix4d RVMatrix4d::m_identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
const RVMatrix4d RVMatrix4d::m_zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
bool RVMatrix4d::s_inversibleFlag = false;

namespace {

const double s_pi = 3.141592653589793;

// The comparisons are exact, so a last value of 1.0000001 already gives general, as does a NaN. A
// rotation or a translation comes out as affine, since the upper rows are not looked at.
int typeOfBottomRow(const double* m) {
    return (m[3] == 0.0 && m[7] == 0.0 && m[11] == 0.0 && m[15] == 1.0) ? MatrixTypeAffine : MatrixTypeGeneral;
}

double det3(const RVVector3d& a, const RVVector3d& b, const RVVector3d& c) {
    return a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
}

} // namespace

// ---- setters

void RVMatrix4d::setValue(double a00, double a01, double a02, double a03, double a10, double a11, double a12,
                          double a13, double a20, double a21, double a22, double a23, double a30, double a31,
                          double a32, double a33) {
    // Arguments come row by row but storage is column by column, hence the transposed list: a03,
    // the x translation, lands at index 12.
    const double v[16] = {a00, a10, a20, a30, a01, a11, a21, a31, a02, a12, a22, a32, a03, a13, a23, a33};
    std::memcpy(m_values, v, sizeof(v));
    updateMatrixType();
}

void RVMatrix4d::updateMatrixType() {
    m_matrixType = typeOfBottomRow(m_values);
}

void RVMatrix4d::setBase(const RVVector3d& x, const RVVector3d& y, const RVVector3d& z, const RVVector3d& o) {
    // The axes become columns and o the translation. The type ends up affine even for orthonormal
    // axes, so inverse then takes the general route.
    setValue(x.x, y.x, z.x, o.x, x.y, y.y, z.y, o.y, x.z, y.z, z.z, o.z, 0, 0, 0, 1);
}

void RVMatrix4d::setTranslation(const RVVector3d& t) {
    RVMatrixCode::setTranslate(m_values, t.data());
    m_matrixType = MatrixTypeTranslation;
}

RVMatrix4d RVMatrix4d::translation(const RVVector3d& t) {
    RVMatrix4d m;
    m.setTranslation(t);
    return m;
}

void RVMatrix4d::setScale(const RVVector3d& s) {
    // multLeftByScale only multiplies what is already there, so the values must be reset first; it
    // also sets the type.
    RVMatrixCode::setIdentity(m_values);
    multLeftByScale(s);
}

void RVMatrix4d::setScale(const RVVector3d& s, const RVVector3d& centre) {
    // Moves centre to the origin, scales, then moves back. With s = (2, 2, 2) and centre (1, 0,
    // 0), x = 3 goes to 2, then 4, then 5.
    setTranslation(-centre);
    multLeftByScale(s);
    multLeftByTranslate(centre);
}

RVMatrix4d RVMatrix4d::scale(const RVVector3d& s) {
    RVMatrix4d m;
    m.setScale(s);
    return m;
}

RVMatrix4d RVMatrix4d::scale(const RVVector3d& s, const RVVector3d& centre) {
    RVMatrix4d m;
    m.setScale(s, centre);
    return m;
}

void RVMatrix4d::setScale(const RVVector3d& dir, double value) {
    // The identity start matters when dir already points along x: setRotationFromTo then writes no
    // rotation and r has to be the identity by itself.
    RVMatrix4d r;
    // The four-argument form marks r rigid in every case, which lets rInv.inverse() use the rigid
    // routine.
    r.setRotationFromTo(dir, RVVector3d(1, 0, 0), RVVector3d::m_zero, RVVector3d::m_zero);
    RVMatrix4d rInv = r;
    rInv.inverse();
    *this = r;
    // Together with the next step this gives rInv S r. For dir (0, 1, 0) and value 3, the vector
    // (0, 1, 0) turns to (1, 0, 0), stretches to (3, 0, 0) and turns back to (0, 3, 0).
    multLeftByScale(RVVector3d(value, 1, 1));
    multLeftBy(rInv);
}

// The angle is in radians; setRotationFromTo passes s_pi for a half turn.
void RVMatrix4d::setRotation(const RVVector3d& axis, double angle) {
    double q[4];
    RVMatrixCode::axisToQuaternionU(q, axis.data(), angle);
    RVMatrixCode::quaternionToMatrix(m_values, q);
    m_matrixType = MatrixTypeRigid;
}

void RVMatrix4d::setRotation(const RVVector3d& axis, double angle, const RVVector3d& centre) {
    RVMatrixCode::setIdentity(m_values);
    setRotation(axis, angle);
    multLeftByTranslate(centre);
    multRightByTranslate(-centre);
    // Both translate steps left the type general, yet a rotation about a point is still rigid, so
    // the type is put back last.
    m_matrixType = MatrixTypeRigid;
}

void RVMatrix4d::setRotation(const RVQuaternionD& q, const RVVector3d& centre) {
    RVMatrixCode::quaternionToMatrix(m_values, q.data());
    multLeftByTranslate(centre);
    multRightByTranslate(-centre);
    m_matrixType = MatrixTypeRigid;
}

// The parallel test is relative to the lengths, so short vectors at right angles still turn.
void RVMatrix4d::setRotationFromTo(const RVVector3d& from, const RVVector3d& to) {
    const RVVector3d axis = from.cross(to);
    const double angle = from.angle(to);
    const double scale2 = from.dot(from) * to.dot(to);
    // The squared cross product equals scale2 times the squared sine, so the limit means a sine of
    // about 3.2e-4. For a zero vector scale2 is 0; the fixed limit then sends it to the parallel
    // case instead of dividing by a zero axis length.
    const double limit = scale2 > 0.0 ? 1e-7 * scale2 : 1e-7;
    if (!(axis.dot(axis) < limit)) {
        // Unit length first: setRotation takes an axis shorter than 1e-7 for no rotation.
        setRotation(axis / axis.length(), angle, RVVector3d::m_zero);
        return;
    }
    // The vectors are now nearly aligned or nearly opposite. Opposite ones need a half turn, for
    // which any perpendicular axis serves; aligned ones write nothing.
    if (angle > s_pi / 2) {
        RVVector3d w;
        from.findOrthogonalVector(w);
        setRotation(w, s_pi);
    }
}

void RVMatrix4d::setRotationFromTo(const RVVector3d& from, const RVVector3d& to, const RVVector3d& c1,
                                   const RVVector3d& c2) {
    setRotationFromTo(from, to);
    // c1 goes to the origin before the turn and the origin goes to c2 after it, so c1 maps to c2.
    multRightByTranslate(-c1);
    multLeftByTranslate(c2);
    m_matrixType = MatrixTypeRigid;
}

void RVMatrix4d::setRotationFromXYZToAxis(const RVVector3d& x, const RVVector3d& y, const RVVector3d& z,
                                          const RVVector3d& o) {
    const double v[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, o.x, o.y, o.z, 1};
    std::memcpy(m_values, v, sizeof(v));
}

void RVMatrix4d::setRotationFromAxisToXYZ(const RVVector3d& x, const RVVector3d& y, const RVVector3d& z,
                                          const RVVector3d& o) {
    // The axes become rows, which inverts an orthonormal frame, and the translation is minus o
    // measured along each axis. With o = (5, 0, 0) and y = (-1, 0, 0), the point (4, 0, 0) gets y
    // coordinate -4 + 5 = 1.
    const double v[16] = {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -o.dot(x), -o.dot(y), -o.dot(z), 1};
    std::memcpy(m_values, v, sizeof(v));
}

void RVMatrix4d::setRotationFromAxisToAxis(const RVVector3d& x1, const RVVector3d& y1, const RVVector3d& z1,
                                           const RVVector3d& x2, const RVVector3d& y2, const RVVector3d& z2,
                                           const RVVector3d& o1, const RVVector3d& o2) {
    setRotationFromAxisToXYZ(x1, y1, z1, o1);
    RVMatrix4d toFrame2;
    // toFrame2 keeps its identity type here; multLeftBy reads only its values and marks the
    // product general.
    toFrame2.setRotationFromXYZToAxis(x2, y2, z2, o2);
    multLeftBy(toFrame2);
}

// ---- products

void RVMatrix4d::multLeftByTranslate(const RVVector3d& t) {
    RVMatrixCode::multLeftByTranslate(m_values, t.data());
    // A projection loses its type here as well, so isFront returns false from then on.
    m_matrixType = MatrixTypeGeneral;
}

void RVMatrix4d::multRightByTranslate(const RVVector3d& t) {
    RVMatrixCode::multRightByTranslate(m_values, t.data());
    m_matrixType = MatrixTypeGeneral;
}

void RVMatrix4d::multLeftByScale(const RVVector3d& s) {
    RVMatrixCode::multLeftByScale(m_values, s.data());
    m_matrixType = MatrixTypeGeneral;
}

void RVMatrix4d::multRightBy(const RVMatrix4d& b) {
    // The product is written over m_values, and b may be this very matrix, so both operands are
    // copied first.
    const RVMatrix4d a = *this;
    const RVMatrix4d bb = b;
    RVMatrixCode::multAffineMatrices(m_values, a.m_values, bb.m_values);
    m_matrixType = MatrixTypeGeneral;
}

void RVMatrix4d::multLeftBy(const RVMatrix4d& a) {
    const RVMatrix4d aa = a;
    const RVMatrix4d b = *this;
    RVMatrixCode::multAffineMatrices(m_values, aa.m_values, b.m_values);
    m_matrixType = MatrixTypeGeneral;
}

void RVMatrix4d::transpose3() {
    const RVMatrix4d a = *this;
    RVMatrixCode::transpose(m_values, a.m_values);
}

// ---- transforms and tests

void RVMatrix4d::multRightVec4d(RVVector4d& out, const RVVector4d& v) const {
    RVMatrixCode::multMatrixVec4d(out.data(), m_values, v.data());
}

bool RVMatrix4d::isFront(const RVVector3d& point, const RVVector3d& n) const {
    if (m_matrixType != MatrixTypeProjection)
        return false;
    const RVVector4d p(point, 1.0);
    RVVector4d t1, t2;
    // t1 and t2 span the surface and, with a unit n, form a right-handed set with it. Choosing by
    // n.x keeps t1 from shrinking towards zero. Their fourth value is 0, so translation does not
    // affect them.
    if (n.x > 0.5 || n.x < -0.5) {
        t1.set(n.y, -n.x, 0, 0);
        t2.set(n.z * n.x, n.z * n.y, n.z * n.z - 1, 0);
    } else {
        t1.set(0, n.z, -n.y, 0);
        t2.set(n.x * n.x - 1, n.x * n.y, n.x * n.z, 0);
    }
    RVVector4d q0, q1, q2;
    multRightVec4d(q0, p);
    multRightVec4d(q1, t1);
    multRightVec4d(q2, t2);
    // The sign tells which way the projected tangents turn. If a projection keeps x and y and sets
    // w = z, point (0, 0, 2) with normal (0, 0, -1) gives -2, hence front.
    return det3(RVVector3d(q0.x, q0.y, q0.w), RVVector3d(q1.x, q1.y, q1.w), RVVector3d(q2.x, q2.y, q2.w)) < 0.0;
}

// ---- inversion and decomposition

bool RVMatrix4d::inverse() {
    if (m_matrixType == MatrixTypeIdentity)
        return true;
    const RVMatrix4d a = *this;
    if (m_matrixType == MatrixTypeRigid)
        return RVMatrixCode::inverseRotateAndTr(m_values, a.m_values);
    return RVMatrixCode::inverseMatrix(m_values, a.m_values);
}

bool RVMatrix4d::normalizeMatrix(RVMatrix4d& out, RVVector3d& scale) const {
    for (int c = 0; c < 3; ++c) {
        // Each column is read before it is written, so out may be this matrix.
        RVVector3d col = column(c);
        scale[c] = col.normalize();
        out.m_values[4 * c] = col.x;
        out.m_values[4 * c + 1] = col.y;
        out.m_values[4 * c + 2] = col.z;
    }
    out.m_values[12] = m_values[12];
    out.m_values[13] = m_values[13];
    out.m_values[14] = m_values[14];
    out.m_matrixType = MatrixTypeGeneral;
    return true;
}

void RVMatrix4d::getTMSDecomp(RVVector3d& t, RVMatrix4d& m, RVVector3d& s) const {
    t = getTranslation();
    for (int c = 0; c < 3; ++c) {
        const RVVector3d col = column(c);
        // The sign follows the diagonal value, so the divided column has a non-negative diagonal.
        // Column 0 = (-3, 0, 4) gives s = -5 and (0.6, 0, -0.8). Columns must not be zero, as they
        // are divided by s[c].
        s[c] = (m_values[5 * c] < 0.0 ? -1.0 : 1.0) * col.length();
        for (int r = 0; r < 3; ++r)
            m.m_values[4 * c + r] = col[r] / s[c];
        m.m_values[4 * c + 3] = 0.0;
    }
    m.m_values[12] = m.m_values[13] = m.m_values[14] = 0.0;
    m.m_values[15] = 1.0;
}

bool RVMatrix4d::getRSDecomp(RVMatrix4d& r, RVVector3d& s) const {
    RVVector3d c0 = column(0), c1 = column(1), c2 = column(2);
    const RVVector3d t = getTranslation();
    // Lengths are positive, so a mirrored matrix keeps its reflection in r: diag(-1, 1, 1) gives s
    // = (1, 1, 1) and returns true.
    s.set(c0.length(), c1.length(), c2.length());
    c0 /= s.x;
    c1 /= s.y;
    c2 /= s.z;
    // Each test written so that a NaN frame counts as not orthonormal.
    const bool orthonormal =
        std::fabs(c1.dot(c2)) <= 1e-5 && std::fabs(c2.dot(c0)) <= 1e-5 && std::fabs(c0.dot(c1)) <= 1e-5;
    if (!orthonormal) {
        // The repair trusts c0 most: c1 is bent to fit it and c2 is rebuilt from both, always
        // right-handed. s still holds the original lengths.
        c1.makeOrthogonalTo(c0);
        c1.normalize();
        c2 = c0.cross(c1);
        c2.normalize();
    }
    r.setRotationFromXYZToAxis(c0, c1, c2, t);
    return orthonormal;
}

bool RVMatrix4d::getTRSDecomp(RVVector3d& t, RVMatrix4d& r, RVVector3d& s) const {
    // On failure t is not written, but r and s already are.
    if (!getRSDecomp(r, s))
        return false;
    r.m_matrixType = MatrixTypeGeneral;
    t = r.getTranslation();
    r.m_values[12] = r.m_values[13] = r.m_values[14] = 0.0;
    return true;
}

bool RVMatrix4d::getTransform(RVVector3d& t, RVMatrix4d& rotation, RVVector3d& s, RVMatrix4d& scaleAxes,
                              const RVVector3d* centre) const {
    rotation.m_matrixType = MatrixTypeGeneral;
    scaleAxes.m_matrixType = MatrixTypeGeneral;
    RVMatrix4d x = *this;
    if (centre) {
        // Forms T(-centre) M T(centre), so a pure scale about centre comes out with zero
        // translation.
        x = translation(-*centre);
        x.multRightBy(*this);
        x.multRightBy(translation(*centre));
    }
    double proj[16];
    return RVMatrixCode::factor(scaleAxes.m_values, s.data(), rotation.m_values, t.data(), proj, x.m_values);
}

bool RVMatrix4d::equals(const RVMatrix4d& b) const {
    // A NaN is unequal even to itself, while 0.0 and -0.0 match.
    for (int i = 0; i < 16; ++i)
        if (!(m_values[i] == b.m_values[i]))
            return false;
    return true;
}

bool RVMatrix4d::equalsEps(const RVMatrix4d& b, double eps) const {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(m_values[i] - b.m_values[i]) > eps)
            return false;
    return true;
}
