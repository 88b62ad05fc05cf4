/*
 * Implements rotations, inversion, products and eigen solvers on nine values indexed flat by
 * column. Rotations between two vectors are reduced to an axis and an angle, which
 * setRotationAroundAxis turns into a matrix through a quaternion. The closed-form, Jacobi and
 * subspace solvers repack the elements and pass them to RVSymEigen3, while the power iteration
 * runs here in float. Methods that rewrite a matrix in place, such as setValue, inverse and the
 * rotations, leave its m_matrixType as it was.
 */
#include "RVMatrix3f.h"
#include "RVMatrixCode.h"
#include "RVSymEigen3.h"

#include <cmath>

const RVMatrix3f RVMatrix3f::m_identity;
bool RVMatrix3f::s_inversibleFlag = false;
const RVMatrix3d RVMatrix3d::m_identity;
bool RVMatrix3d::s_inversibleFlag = false;

// Since the value bounds are strict, an eps of 0 rejects even identical pairs, and a NaN value
// matches nothing.
bool RVEigenPair3f::isEqualEps(const RVEigenPair3f& other, float eps) const {
    const float d = value - other.value;
    return vec.isEqualEps(other.vec, eps) && -eps < d && d < eps;
}

void RVMatrix3f::setValue(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21,
                          float a22) {
    // Reorders the row-wise arguments into columns: a01, the second argument, lands in
    // m_values[3].
    const float v[9] = {a00, a10, a20, a01, a11, a21, a02, a12, a22};
    for (int i = 0; i < 9; i++)
        m_values[i] = v[i];
}

void RVMatrix3f::getValue(float& a00, float& a01, float& a02, float& a10, float& a11, float& a12, float& a20,
                          float& a21, float& a22) const {
    a00 = m_values[0];
    a10 = m_values[1];
    a20 = m_values[2];
    a01 = m_values[3];
    a11 = m_values[4];
    a21 = m_values[5];
    a02 = m_values[6];
    a12 = m_values[7];
    a22 = m_values[8];
}

RVMatrix3d RVMatrix3f::getMatrix3d() const {
    RVMatrix3d m;
    for (int i = 0; i < 9; i++)
        m.m_values[i] = m_values[i];
    // The values are not examined, so the copy is marked general even when they form the identity.
    m.m_matrixType = MatrixTypeGeneral;
    return m;
}

RVVector3f RVMatrix3f::multByVec(const RVVector3f& v) const {
    const float* m = m_values;
    return RVVector3f(m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                      m[2] * v.x + m[5] * v.y + m[8] * v.z);
}

// Column c is u scaled by v[c], so the result times x is u times the dot product of v and x. It
// has rank one at most.
void RVMatrix3f::setBilinearForm(const RVVector3f& u, const RVVector3f& v) {
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 3; r++)
            m_values[3 * c + r] = u[r] * v[c];
}

bool RVMatrix3f::inverse() {
    // The left half holds the matrix and the right half the identity; row steps that turn the left
    // into the identity leave the inverse on the right. Working on a copy keeps m_values intact if
    // a pivot fails.
    double a[3][6];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            a[r][c] = m_values[3 * c + r];
            a[r][3 + c] = r == c ? 1.0 : 0.0;
        }
    for (int k = 0; k < 3; k++) {
        // Picks the largest entry of column k from row k down. With a first column of (0, 2, 1),
        // row 1 moves up; without the swap the pivot 0 would report an invertible matrix as
        // singular.
        int best = k;
        for (int r = k + 1; r < 3; r++)
            if (std::fabs(a[r][k]) > std::fabs(a[best][k]))
                best = r;
        if (best != k)
            for (int c = 0; c < 6; c++) {
                const double t = a[k][c];
                a[k][c] = a[best][c];
                a[best][c] = t;
            }
        const double pivot = a[k][k];
        if (pivot == 0)
            return false;
        for (int c = 0; c < 6; c++)
            a[k][c] /= pivot;
        for (int r = 0; r < 3; r++) {
            if (r == k)
                continue;
            // f is saved because the loop clears a[r][k] while later columns still need it. Rows
            // above k are reduced too, so no back substitution follows.
            const double f = a[r][k];
            if (f != 0)
                for (int c = 0; c < 6; c++)
                    a[r][c] -= f * a[k][c];
        }
    }
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            m_values[3 * c + r] = float(a[r][3 + c]);
    return true;
}

void RVMatrix3f::setRotationAroundAxis(const RVVector3f& axis, float angle) {
    const double len = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
    // These are the quaternion of no rotation, which the formulas below turn into the identity
    // when the axis is too short.
    double w = 1, x = 0, y = 0, z = 0;
    // Written as a negation so that a NaN length enters the branch and shows up in the result
    // instead of passing for the identity.
    if (!(len < 1e-7)) {
        // Dividing by len here normalises the axis. For axis (0, 0, 2) and a quarter turn, z and w
        // both become about 0.707, so m[0] is 0 and m[1] is 1: x turns onto y.
        const double s = std::sin(double(angle) / 2) / len;
        w = std::cos(double(angle) / 2);
        x = axis.x * s;
        y = axis.y * s;
        z = axis.z * s;
    }
    float* m = m_values;
    m[0] = float(2 * (w * w + x * x) - 1);
    m[1] = float(2 * (w * z + x * y));
    m[2] = float(2 * (x * z - w * y));
    m[3] = float(2 * (x * y - w * z));
    m[4] = float(2 * (w * w + y * y) - 1);
    m[5] = float(2 * (w * x + y * z));
    m[6] = float(2 * (w * y + x * z));
    m[7] = float(2 * (y * z - w * x));
    m[8] = float(2 * (w * w + z * z) - 1);
}

// Axis and angle come from the cross and dot products in double, the angle as atan2 of the two: the
// cosine alone loses it near 0 and pi. Only vectors whose cross product is lost in rounding, relative
// to their lengths, count as parallel (identity) or opposite (half turn); nearly parallel ones turn by
// their small angle. Near a half turn the cross product's direction is the weaker estimate, hence the
// larger bound there.
void RVMatrix3f::setRotation(const RVVector3f& from, const RVVector3f& to, const RVVector3f* fallbackAxis) {
    const RVVector3d f(from), t(to);
    RVVector3d axis;
    RVVector3d::cross(axis, f, t);
    const double dot = f.dot(t);
    const double lengths = f.length() * t.length();
    // A zero vector makes lengths 0; sin2 and dot are then 0 as well, and the identity results.
    const double sin2 = lengths > 0 ? axis.length2() / (lengths * lengths) : 0.0;
    const bool opposite = dot < 0;
    // As angles, the bounds are about 1e-6 from parallel and 3e-4 from a half turn.
    if (sin2 >= (opposite ? 1e-7 : 1e-12)) {
        // Dividing by lengths leaves an axis as long as the sine, above the 1e-7 cutoff of
        // setRotationAroundAxis. For two perpendicular vectors of length 1e-4 the raw cross
        // product, 1e-8 long, would fall under it and give the identity.
        setRotationAroundAxis(RVVector3f(axis / lengths), float(std::atan2(axis.length(), dot)));
        return;
    }
    if (!opposite) {
        setRotationAroundAxis(RVVector3f(), 0.f);
        return;
    }
    // The cross product gives no usable direction here. A fallbackAxis is taken as it is: from
    // lands on its opposite only if that axis is perpendicular to it.
    RVVector3f halfTurnAxis;
    if (fallbackAxis)
        halfTurnAxis = *fallbackAxis;
    else
        from.findOrthogonalVector(halfTurnAxis);
    setRotationAroundAxis(halfTurnAxis, 3.1415927f);
}

void RVMatrix3f::setRotationFromTo(const RVVector3f& from, const RVVector3f& to) {
    setRotation(from, to, nullptr);
}

void RVMatrix3f::setRotationFromTo(const RVVector3f& from, const RVVector3f& to, const RVVector3f& fallbackAxis) {
    setRotation(from, to, &fallbackAxis);
}

RVVector3f RVMatrix3f::reorientDir(const RVVector3f& dir, const RVVector3f& from, const RVVector3f& to) {
    const double angle = from.angleD(to);
    RVVector3f axis;
    RVVector3f::cross(axis, from, to);
    // When from and to are nearly parallel or opposite, the axis comes from dir and to instead.
    // The bound is absolute; for unit vectors it means a sine below about 0.003. With from = (0,
    // 0, 1), to = (0, 0, -1) and dir = (1, 0, 0) the axis is y, and a half turn gives (-1, 0, 0).
    if (axis.length2() < 1e-5f)
        RVVector3f::cross(axis, dir, to);
    RVMatrix3f m;
    m.setRotationAroundAxis(axis, float(angle));
    return m.multByVec(dir);
}

// Entries 3, 6 and 7, above the diagonal, are not read, so a matrix that is not symmetric is
// treated as if its lower half were mirrored.
static void s_lowerSymmetric(const float* m, double s[6]) {
    // Element (r, c) with r >= c: xx, yx, zx, yy, zy, zz.
    s[0] = m[0];
    s[1] = m[1];
    s[2] = m[2];
    s[3] = m[4];
    s[4] = m[5];
    s[5] = m[8];
}

void RVMatrix3f::symmetricComputeEigenValuesD(double out[3]) const {
    double s[6];
    s_lowerSymmetric(m_values, s);
    RVSymEigen3::closedForm(s, out);
}

void RVMatrix3f::symmetricComputeEigenValuesD(float out[3]) const {
    double d[3];
    symmetricComputeEigenValuesD(d);
    for (int k = 0; k < 3; k++)
        out[k] = float(d[k]);
}

void RVMatrix3f::symmetricComputeEigenValues(float out[3]) const {
    // Same packing as s_lowerSymmetric, but kept in float for the closed form's input and output.
    const float s[6] = {m_values[0], m_values[1], m_values[2], m_values[4], m_values[5], m_values[8]};
    RVSymEigen3::closedForm(s, out);
}

void RVMatrix3f::symmetricComputeEigenPairs_Jacobi(RVEigenPair3f pairs[3], int maxSweeps, double eps) const {
    double s[6];
    s_lowerSymmetric(m_values, s);
    RVSymEigen3::jacobi(s, pairs, maxSweeps, eps);
}

void RVMatrix3f::computeEigenPairs_GramSchmidt(RVEigenPair3f pairs[3], int iterations) const {
    // All nine elements are passed, so here the upper triangle counts too.
    double a[9];
    for (int i = 0; i < 9; i++)
        a[i] = m_values[i];
    RVSymEigen3::subspace(a, pairs, iterations);
}

// Each iterate loses its components along the iterates before it, so the three stay orthogonal and
// converge to different eigenvectors.
void RVMatrix3f::computeEigenPairs_Power(RVEigenPair3f pairs[3], int iterations) const {
    // The axes are independent starting vectors. With no iterations they are returned as the
    // vectors, with the column lengths as values.
    RVVector3f e[3] = {RVVector3f(1, 0, 0), RVVector3f(0, 1, 0), RVVector3f(0, 0, 1)};
    for (int it = 0; it < iterations; it++) {
        for (int k = 0; k < 3; k++)
            e[k] = multByVec(e[k]);
        for (int k = 1; k < 3; k++)
            for (int j = 0; j < k; j++) {
                // The iterates are not unit length yet, hence the division by n; a zero iterate,
                // as a singular matrix can produce, is skipped. For e[0] = (2, 0, 0) and e[1] =
                // (3, 1, 0) the factor is 6 / 4, leaving (0, 1, 0).
                const float n = e[j].dot(e[j]);
                if (n > 0)
                    e[k] -= (e[k].dot(e[j]) / n) * e[j];
            }
        // Rescaling on each pass keeps repeated multiplication from overflowing or fading to zero.
        for (int k = 0; k < 3; k++)
            e[k].normalize();
    }
    for (int k = 0; k < 3; k++) {
        const float len = e[k].length();
        pairs[k].vec = e[k];
        // The value is the stretch of the vector, so an eigenvalue of -3 is reported as 3. A
        // collapsed vector gets 0 instead of a division by its length.
        pairs[k].value = (-1e-5f < len && len < 1e-5f) ? 0.f : multByVec(e[k]).length() / len;
    }
    // Insertion sort into increasing size, as the iteration tends to find the largest first: 5, 2,
    // 1 becomes 1, 2, 5.
    for (int i = 1; i < 3; i++) {
        const RVEigenPair3f x = pairs[i];
        int j = i - 1;
        while (j >= 0 && std::fabs(pairs[j].value) > std::fabs(x.value)) {
            pairs[j + 1] = pairs[j];
            j--;
        }
        pairs[j + 1] = x;
    }
}

RVMatrix3f operator-(const RVMatrix3f& a, const RVMatrix3f& b) {
    RVMatrix3f m;
    for (int i = 0; i < 9; i++)
        m.m_values[i] = a.m_values[i] - b.m_values[i];
    return m;
}

RVMatrix3f operator*(float s, const RVMatrix3f& a) {
    RVMatrix3f m;
    for (int i = 0; i < 9; i++)
        m.m_values[i] = s * a.m_values[i];
    return m;
}

RVMatrix3f operator*(const RVMatrix3f& a, const RVMatrix3f& b) {
    RVMatrix3f m;
    RVMatrixCode::multMatrices3x3(m.m_values, a.m_values, b.m_values);
    return m;
}

void RVMatrix3d::setValue(double a00, double a01, double a02, double a10, double a11, double a12, double a20,
                          double a21, double a22) {
    const double v[9] = {a00, a10, a20, a01, a11, a21, a02, a12, a22};
    for (int i = 0; i < 9; i++)
        m_values[i] = v[i];
}

// A NaN element makes a matrix unequal even to itself; the type words are not compared.
bool RVMatrix3d::equals(const RVMatrix3d& b) const {
    for (int i = 0; i < 9; i++)
        if (!(m_values[i] == b.m_values[i]))
            return false;
    return true;
}

// A NaN difference is never within eps.
bool RVMatrix3d::equalsEps(const RVMatrix3d& b, double eps) const {
    // The bound is inclusive, so with eps 0 equal finite values still pass.
    for (int i = 0; i < 9; i++)
        if (!(std::fabs(m_values[i] - b.m_values[i]) <= eps))
            return false;
    return true;
}

bool RVMatrix3d::normalizeMatrix(RVMatrix3d& out, RVVector3d& scale) const {
    for (int c = 0; c < 3; c++) {
        // Each column is copied before out is written, so out may be this matrix itself. A column
        // (0, 3, 4) becomes (0, 0.6, 0.8) with scale 5.
        RVVector3d col(m_values[3 * c], m_values[3 * c + 1], m_values[3 * c + 2]);
        scale[c] = col.normalize();
        for (int r = 0; r < 3; r++)
            out.m_values[3 * c + r] = col[r];
    }
    out.m_matrixType = MatrixTypeGeneral;
    return true;
}

template <class A, class B> static RVMatrix3d s_multMixed(const A& a, const B& b) {
    RVMatrix3d m;
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 3; r++) {
            double sum = 0;
            for (int k = 0; k < 3; k++)
                sum += double(a.m_values[3 * k + r]) * double(b.m_values[3 * c + k]);
            m.m_values[3 * c + r] = sum;
        }
    m.m_matrixType = MatrixTypeIdentity;
    return m;
}

RVMatrix3d operator*(const RVMatrix3f& a, const RVMatrix3d& b) {
    return s_multMixed(a, b);
}

RVMatrix3d operator*(const RVMatrix3d& a, const RVMatrix3f& b) {
    return s_multMixed(a, b);
}
