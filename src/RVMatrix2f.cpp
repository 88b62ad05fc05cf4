/*
 * Builds, inverts and multiplies 2x2 matrices in float and double, and finds the eigenvalues of
 * symmetric ones in closed form. Both classes hand m00, m10 and m11 to symmetricEigenValues, which
 * works in double whatever the element type. Inversion happens in place, whereas rotation and the
 * product return new matrices.
 */
#include "RVMatrix2f.h"

#include <cmath>

// The constexpr constructor gives this its value before any dynamic initialisation, so the default
// constructor, which copies it, also works in static objects of other files.
const RVMatrix2f RVMatrix2f::m_identity(1.f, 0.f, 0.f, 1.f);
bool RVMatrix2f::s_inversibleFlag = false;
double RVMatrix2f::s_inversionDet = 0.;
const RVMatrix2d RVMatrix2d::m_identity(1., 0., 0., 1.);
bool RVMatrix2d::s_inversibleFlag = false;
double RVMatrix2d::s_inversionDet = 0.;

namespace {
// Closed-form eigenvalues of the symmetric 2x2 [[a, b], [b, d]], larger first.
void symmetricEigenValues(double a, double b, double d, double& l1, double& l2, double& root) {
    // As a sum of squares the radicand cannot be negative, and root equals l1 - l2. For a = d = 2
    // and b = 1, root is 2 and the values are 3 and 1.
    root = std::sqrt((a - d) * (a - d) + 4. * b * b);
    l1 = (a + d + root) / 2.;
    l2 = (a + d - root) / 2.;
}
} // namespace

// ---- RVMatrix2f

RVMatrix2f::RVMatrix2f() : RVMatrix2f(m_identity) {}

void RVMatrix2f::setRotation(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    m00 = c;
    m10 = s;
    m01 = -s;
    m11 = c;
}

void RVMatrix2f::setRotation(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    m00 = float(c);
    m10 = float(s);
    m01 = float(-s);
    m11 = float(c);
}

RVMatrix2f RVMatrix2f::rotation(double angle) {
    RVMatrix2f m(m_identity);
    m.setRotation(angle);
    return m;
}

bool RVMatrix2f::inverse(double& det) {
    // The determinant is rounded to float before the zero test, so diag(1e-30, 1e-30) underflows
    // to 0 and is refused.
    const float d = m00 * m11 - m10 * m01;
    det = d;
    if (d == 0.f)
        return false;
    // m00 is overwritten first, yet m11 needs its old value. diag(2, 4) has determinant 8 and
    // becomes diag(0.5, 0.25).
    const float a = m00;
    m00 = m11 / d;
    m11 = a / d;
    m10 = float(-m10 / det);
    m01 = float(-m01 / det);
    return true;
}

void RVMatrix2f::symmetricComputeEigenValuesD(double out[2]) const {
    double root;
    symmetricEigenValues(m00, m10, m11, out[0], out[1], root);
}

void RVMatrix2f::symmetricComputeEigenValuesD(float out[2]) const {
    double v[2];
    symmetricComputeEigenValuesD(v);
    out[0] = float(v[0]);
    out[1] = float(v[1]);
}

void RVMatrix2f::symmetricComputeEigenValues(float*) const {}
void RVMatrix2f::symmetricComputeEigenPairs_Jacobi(RVEigenPair2f*, int, double) const {}
void RVMatrix2f::computeEigenPairs_Power(RVEigenPair2f*, int) const {}
void RVMatrix2f::computeEigenPairs_GramSchmidt(RVEigenPair2f*, int) const {}

// The product applies b first, then a; the arguments follow storage order, column 0 before column
// 1.
RVMatrix2f operator*(const RVMatrix2f& a, const RVMatrix2f& b) {
    return RVMatrix2f(a.m00 * b.m00 + a.m01 * b.m10, a.m10 * b.m00 + a.m11 * b.m10, a.m00 * b.m01 + a.m01 * b.m11,
                      a.m10 * b.m01 + a.m11 * b.m11);
}

// ---- RVMatrix2d

RVMatrix2d::RVMatrix2d() : RVMatrix2d(m_identity) {}

void RVMatrix2d::setRotation(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    m00 = c;
    m10 = s;
    m01 = -s;
    m11 = c;
}

RVMatrix2d RVMatrix2d::rotation(double angle) {
    RVMatrix2d m(m_identity);
    m.setRotation(angle);
    return m;
}

bool RVMatrix2d::inverse(double& det) {
    det = m00 * m11 - m10 * m01;
    if (det == 0.)
        return false;
    const double a = m00;
    m00 = m11 / det;
    m11 = a / det;
    m10 = -m10 / det;
    m01 = -m01 / det;
    return true;
}

void RVMatrix2d::symmetricComputeEigenValues(double out[2]) const {
    double root;
    symmetricEigenValues(m00, m10, m11, out[0], out[1], root);
}

void RVMatrix2d::symmetricComputeEigenPairs(RVEigenPair2d out[2]) const {
    double l1, l2, root;
    symmetricEigenValues(m00, m10, m11, l1, l2, root);
    out[0].value = l1;
    out[1].value = l2;
    // With equal eigenvalues any orthogonal pair serves, so the axes are taken. Past this test,
    // m00 - l1 and m11 - l1 add up to -root, so the larger one, used as divisor below, is at least
    // root / 2 in size. [[2, 1], [1, 2]] gives l1 = 3 and the vector (1, 1).
    if (root < 1e-11) {
        out[0].vec = RVVector2d(1., 0.);
        out[1].vec = RVVector2d(0., 1.);
        return;
    }
    // The better conditioned row of (M - l1 I) gives the first vector.
    if (std::fabs(m00 - l1) > std::fabs(m11 - l1))
        out[0].vec = RVVector2d(-m01 / (m00 - l1), 1.);
    else
        out[0].vec = RVVector2d(1., -m10 / (m11 - l1));
    // Eigenvectors of a symmetric matrix are perpendicular, so a quarter turn of the first gives
    // the second, with the same length.
    out[1].vec = RVVector2d(-out[0].vec.y, out[0].vec.x);
}

void RVMatrix2d::symmetricComputeEigenPairs_Jacobi(RVEigenPair2f*, int, double) const {}
void RVMatrix2d::computeEigenPairs_Power(RVEigenPair2f*, int) const {}
void RVMatrix2d::computeEigenPairs_GramSchmidt(RVEigenPair2f*, int) const {}
