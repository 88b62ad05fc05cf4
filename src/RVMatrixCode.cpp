/*
 * Computes matrix arithmetic on flat column-major arrays, 16 values for a 4x4 and 9 for a packed
 * 3x3. The public float and double overloads mostly forward to templates in the unnamed namespace,
 * while the rotations about a given axis build a temporary matrix and pass it to the affine
 * product. Inverses that can fail return false before they write, so the output keeps its old
 * values. Several affine routines leave the bottom row unread or unwritten, so a caller must know
 * what its array already holds there. The only mutable shared state is the table behind the fast
 * square roots, filled once and then only read.
 */
#include "RVMatrixCode.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Float and double overloads share these templates; T is the element type of the arrays. Products,
// sums and compositions run in T; transforms, rotations, inverses and determinants run in double.

namespace {

const double s_pi = 3.141592653589793;

// Held in double and cast to T on use; it also seeds the right half of the elimination in
// tInverse. Being symmetric, it reads the same by rows or by columns.
const double s_identity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const double s_identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

template <class T> void tSetIdentity(T* m) {
    for (int i = 0; i < 16; ++i)
        m[i] = T(s_identity4[i]);
}

template <class T> void tAdd(T* out, const T* a, const T* b) {
    for (int i = 0; i < 16; ++i)
        out[i] = a[i] + b[i];
}

template <class T> void tSub(T* out, const T* a, const T* b) {
    for (int i = 0; i < 16; ++i)
        out[i] = a[i] - b[i];
}

// The bottom row is scaled too: an affine matrix with m[15] = 1 comes out with m[15] = s.
template <class T> void tMultScalar(T* out, const T* m, T s) {
    for (int i = 0; i < 16; ++i)
        out[i] = s * m[i];
}

// Products go through a local so that an output aliasing an input still gives the right result.
template <class T> void tMult(T* out, const T* a, const T* b) {
    T r[16];
    // Element (row, c) is row of a times column c of b, so applying the result to a point applies
    // b first and then a.
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r[4 * c + row] =
                a[row] * b[4 * c] + a[4 + row] * b[4 * c + 1] + a[8 + row] * b[4 * c + 2] + a[12 + row] * b[4 * c + 3];
    std::memcpy(out, r, sizeof(r));
}

// Takes both bottom rows as (0, 0, 0, 1) without reading them, and writes that row to the result.
// It must not be used where either input carries a projective row.
template <class T> void tMultAffine(T* out, const T* a, const T* b) {
    T r[16];
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r[4 * c + row] = a[row] * b[4 * c] + a[4 + row] * b[4 * c + 1] + a[8 + row] * b[4 * c + 2];
    // The translation of b passes through the 3x3 part of a before a's own is added: with a
    // scaling x by 2 and moving it by 5, and b moving it by 3, the result is 2 * 3 + 5 = 11.
    for (int row = 0; row < 3; ++row)
        r[12 + row] = a[row] * b[12] + a[4 + row] * b[13] + a[8 + row] * b[14] + a[12 + row];
    r[3] = r[7] = r[11] = T(0);
    r[15] = T(1);
    std::memcpy(out, r, sizeof(r));
}

template <class T> void tMult3x3(T* out, const T* a, const T* b) {
    T r[9];
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r[3 * c + row] = a[row] * b[3 * c] + a[3 + row] * b[3 * c + 1] + a[6 + row] * b[3 * c + 2];
    std::memcpy(out, r, sizeof(r));
}

// Outer product of column a and row b in the upper 3x3, with the border of an identity around it.
// For a = (1, 2, 3) and b = (4, 5, 6), element (2, 1) at out[6] is 3 * 5 = 15. There is no local
// copy here, so out must not overlap a or b.
template <class T> void tMultColRow(T* out, const T* a, const T* b) {
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row)
            out[4 * c + row] = a[row] * b[c];
        out[4 * c + 3] = T(0);
    }
    out[12] = out[13] = out[14] = T(0);
    out[15] = T(1);
}

template <class T> void tTranspose(T* out, const T* m) {
    T r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r[4 * row + c] = m[4 * c + row];
    std::memcpy(out, r, sizeof(r));
}

// Writes only the upper 3x3 of out; elements 3, 7, 11 and 12 to 15 keep whatever they held. The
// packed local makes out == m work, and a separate out needs its border set by the caller.
template <class T> void tTransposeAffine(T* out, const T* m) {
    T r[9];
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r[3 * row + c] = m[4 * c + row];
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            out[4 * c + row] = r[3 * c + row];
}

template <class T> void tTranspose3x3(T* out, const T* m) {
    T r[9];
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r[3 * row + c] = m[3 * c + row];
    std::memcpy(out, r, sizeof(r));
}

// ---- transforms, in double whatever the element types ----

template <class TM, class TV> void tMultVec3(TV* out, const TM* m, const TV* v) {
    const double x = v[0], y = v[1], z = v[2];
    const double w = m[3] * x + m[7] * y + m[11] * z + double(m[15]);
    // Only an exact zero is caught here; a tiny w still divides and gives very large coordinates.
    if (w == 0.0) {
        out[0] = out[1] = out[2] = TV(0);
        return;
    }
    double r[3];
    for (int row = 0; row < 3; ++row)
        r[row] = (m[row] * x + m[4 + row] * y + m[8 + row] * z + double(m[12 + row])) / w;
    out[0] = TV(r[0]);
    out[1] = TV(r[1]);
    out[2] = TV(r[2]);
}

// Keeps the homogeneous result as it is: w is returned in out[3] and nothing is divided by it.
template <class T> void tMultVec4(T* out, const T* m, const T* v) {
    const double x = v[0], y = v[1], z = v[2], w = v[3];
    double r[4];
    for (int row = 0; row < 4; ++row)
        r[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row] * w;
    for (int row = 0; row < 4; ++row)
        out[row] = T(r[row]);
}

// Never reads the bottom row and never divides. With asPoint false the translation is left out, as
// suits a direction; the result is not normalised.
template <class TM, class TV> void tMultAffineVec3(TV* out, const TM* m, const TV* v, bool asPoint) {
    const double x = v[0], y = v[1], z = v[2];
    double r[3];
    for (int row = 0; row < 3; ++row)
        r[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + (asPoint ? double(m[12 + row]) : 0.0);
    out[0] = TV(r[0]);
    out[1] = TV(r[1]);
    out[2] = TV(r[2]);
}

// ---- builders ----

template <class T> void tSetScale(T* out, const T* s) {
    // The whole of out is overwritten before s is read, so s must not point into out. The same
    // order, and the same rule for t, holds in tSetTranslate.
    tSetIdentity(out);
    out[0] = s[0];
    out[5] = s[1];
    out[10] = s[2];
}

template <class T> void tSetTranslate(T* out, const T* t) {
    tSetIdentity(out);
    out[12] = t[0];
    out[13] = t[1];
    out[14] = t[2];
}

// Builds Rz * Ry * Rx, so a point is turned about x first, then y, then z. Angles are in radians;
// (0, 0, pi/2) puts about 1 in out[1], which sends the x axis to the y axis. tMatrixToEuler solves
// these same expressions backwards, so the two must change together.
void eulerToMatrixD(double* out, double x, double y, double z) {
    const double cx = std::cos(x), sx = std::sin(x);
    const double cy = std::cos(y), sy = std::sin(y);
    const double cz = std::cos(z), sz = std::sin(z);
    out[0] = cy * cz;
    out[1] = cy * sz;
    out[2] = -sy;
    out[3] = 0;
    out[4] = sx * sy * cz - cx * sz;
    out[5] = sx * sy * sz + cx * cz;
    out[6] = cy * sx;
    out[7] = 0;
    out[8] = cx * sy * cz + sx * sz;
    out[9] = cx * sy * sz - sx * cz;
    out[10] = cx * cy;
    out[11] = 0;
    out[12] = out[13] = out[14] = 0;
    out[15] = 1;
}

template <class T> void tEulerToMatrix(T* out, const T* angles) {
    double r[16];
    eulerToMatrixD(r, angles[0], angles[1], angles[2]);
    for (int i = 0; i < 16; ++i)
        out[i] = T(r[i]);
}

// Projects along dir onto the plane n.p + d = 0, as p - dir * (n.p + d) / k. The length of dir
// cancels out, and so does a common factor of n and d. For n = dir = (0, 0, 1) and d = -2, out[10]
// becomes 0 and out[14] becomes 2, flattening every point to z = 2.
template <class T> void tSetProjection(T* out, const T* n, T d, const T* dir) {
    const T k = dir[0] * n[0] + dir[1] * n[1] + dir[2] * n[2];
    // A direction parallel to the plane never meets it. The routine then returns with out
    // unchanged and gives the caller no signal, so out should hold something meaningful
    // beforehand.
    if (k == T(0))
        return;
    const T a[3] = {-dir[0] / k, -dir[1] / k, -dir[2] / k};
    // This must precede the lines below: it sets the border and stores -dir * n / k, to which the
    // identity diagonal and the translation are then added. Both n and dir are read after out has
    // been partly written, so neither may overlap it.
    tMultColRow(out, a, n);
    out[0] += T(1);
    out[5] += T(1);
    out[10] += T(1);
    out[12] = -d * dir[0] / k;
    out[13] = -d * dir[1] / k;
    out[14] = -d * dir[2] / k;
}

// ---- in-place compositions ----

template <class T> void tMultLeftByTranslate(T* m, const T* t) {
    m[12] += t[0];
    m[13] += t[1];
    m[14] += t[2];
}

// m * T(t): t is expressed in the matrix's own frame, so it is carried through the 3x3 part before
// being added. Element 15 is not updated, which again assumes an affine bottom row.
template <class T> void tMultRightByTranslate(T* m, const T* t) {
    for (int r = 0; r < 3; ++r)
        m[12 + r] += m[r] * t[0] + m[4 + r] * t[1] + m[8 + r] * t[2];
}

template <class T> void tMultLeftByScale(T* m, const T* s) {
    // Scaling from the left multiplies rows, so the translation column is included: a translation
    // of 3 in x under a scale of 2 becomes 6. tMultRightByScale multiplies columns instead and
    // leaves that 3 alone.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            m[4 * c + r] *= s[r];
}

template <class T> void tMultRightByScale(T* m, const T* s) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m[4 * c + r] *= s[c];
}

// Rows i and j of every column become (c·mi - s·mj, s·mi + c·mj).
template <class T> void tRotateRows(T* m, int i, int j, double a) {
    const double c = std::cos(a), s = std::sin(a);
    for (int col = 0; col < 4; ++col) {
        // Both old values are needed for both results, so they are saved before either element is
        // overwritten. All four columns take part, which turns the translation along with the
        // axes.
        const double mi = m[4 * col + i], mj = m[4 * col + j];
        m[4 * col + i] = T(c * mi - s * mj);
        m[4 * col + j] = T(s * mi + c * mj);
    }
}

// Columns i and j of every row become (c·Mi + s·Mj, c·Mj - s·Mi).
template <class T> void tRotateCols(T* m, int i, int j, double a) {
    const double c = std::cos(a), s = std::sin(a);
    // The bottom row is included because a column operation reaches it too; the translation column
    // is not among the columns i and j passed by the callers here.
    for (int row = 0; row < 4; ++row) {
        const double mi = m[4 * i + row], mj = m[4 * j + row];
        m[4 * i + row] = T(c * mi + s * mj);
        m[4 * j + row] = T(c * mj - s * mi);
    }
}

// ---- inverses ----

template <class T> bool tInverse(T* out, const T* m) {
    double work[4][8];
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j) {
            // Row k of the work array is column k of m, so the transpose is being inverted. The
            // result is stored with the same indexing, and since the inverse of a transpose is the
            // transpose of the inverse, the two swaps cancel.
            work[k][j] = m[4 * k + j];
            work[k][4 + j] = s_identity4[4 * k + j];
        }
    // Rows are exchanged through these pointers, so no row data moves. Code below must use r and
    // not work, whose order may be out of date.
    double* r[4] = {work[0], work[1], work[2], work[3]};
    // Walks upwards from the last row, carrying the largest magnitude to row first. A column of
    // (1, 2, -5, 3) ends as (-5, 1, 2, 3). The result tells whether a usable pivot was found.
    auto pivot = [&r](int col, int first) {
        for (int k = 3; k > first; --k)
            if (std::fabs(r[k][col]) > std::fabs(r[k - 1][col])) {
                double* tmp = r[k];
                r[k] = r[k - 1];
                r[k - 1] = tmp;
            }
        return r[first][col] != 0.0;
    };
    // Left columns after col always; right-half columns only where the pivot row is non-zero.
    auto eliminate = [&r](int col, int row) {
        const double f = r[row][col] / r[col][col];
        // The eliminated element itself is not set to zero: later steps start further right and
        // never read it again.
        for (int j = col + 1; j < 4; ++j)
            r[row][j] -= f * r[col][j];
        for (int j = 4; j < 8; ++j)
            if (r[col][j] != 0.0)
                r[row][j] -= f * r[col][j];
    };
    if (!pivot(0, 0))
        return false;
    eliminate(0, 1);
    eliminate(0, 2);
    eliminate(0, 3);
    if (!pivot(1, 1))
        return false;
    eliminate(1, 2);
    eliminate(1, 3);
    if (!pivot(2, 2))
        return false;
    eliminate(2, 3);
    // Only one row is left for the last column, so there is nothing to exchange and its pivot is
    // tested directly.
    if (r[3][3] == 0.0)
        return false;

    // Back substitution from the bottom row up, applied to the right half only. Each row is
    // divided by its pivot once the rows below have been subtracted, so the order matters: a row
    // may be used by those above it only when it is final.
    double s = 1.0 / r[3][3];
    for (int j = 4; j < 8; ++j)
        r[3][j] *= s;
    double m2 = r[2][3];
    s = 1.0 / r[2][2];
    for (int j = 4; j < 8; ++j)
        r[2][j] = s * (r[2][j] - r[3][j] * m2);
    for (int k = 1; k >= 0; --k) {
        const double m3 = r[k][3];
        for (int j = 4; j < 8; ++j)
            r[k][j] -= r[3][j] * m3;
    }
    double m1 = r[1][2];
    s = 1.0 / r[1][1];
    for (int j = 4; j < 8; ++j)
        r[1][j] = s * (r[1][j] - r[2][j] * m1);
    double m0 = r[0][2];
    for (int j = 4; j < 8; ++j)
        r[0][j] -= r[2][j] * m0;
    m0 = r[0][1];
    s = 1.0 / r[0][0];
    for (int j = 4; j < 8; ++j)
        r[0][j] = s * (r[0][j] - r[1][j] * m0);

    // Nothing is written before this point, so out may be m and a failed inversion leaves it
    // intact.
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            out[4 * k + j] = T(r[k][4 + j]);
    return true;
}

// The 3x3 counterpart of tInverse on nine packed values, with the same transposed reading and
// writing and the same exact zero tests.
bool inverse3x3D(double* out, const double* m) {
    double work[3][6];
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) {
            work[k][j] = m[3 * k + j];
            work[k][3 + j] = s_identity3[3 * k + j];
        }
    double* r[3] = {work[0], work[1], work[2]};
    auto swapIfLarger = [&r](int col, int k) {
        if (std::fabs(r[k][col]) > std::fabs(r[k - 1][col])) {
            double* tmp = r[k];
            r[k] = r[k - 1];
            r[k - 1] = tmp;
        }
    };
    // The lower pair must be compared first. For a column of (1, 2, 5) this gives (1, 5, 2) and
    // then (5, 1, 2); in the opposite order 5 would stop in the middle row.
    swapIfLarger(0, 2);
    swapIfLarger(0, 1);
    if (r[0][0] == 0.0)
        return false;
    for (int row = 1; row < 3; ++row) {
        const double f = r[row][0] / r[0][0];
        for (int j = 1; j < 3; ++j)
            r[row][j] -= f * r[0][j];
        for (int j = 3; j < 6; ++j)
            if (r[0][j] != 0.0)
                r[row][j] -= f * r[0][j];
    }
    swapIfLarger(1, 2);
    if (r[1][1] == 0.0)
        return false;
    const double f = r[2][1] / r[1][1];
    r[2][2] -= f * r[1][2];
    for (int j = 3; j < 6; ++j)
        r[2][j] -= f * r[1][j];
    if (r[2][2] == 0.0)
        return false;

    double s = 1.0 / r[2][2];
    for (int j = 3; j < 6; ++j)
        r[2][j] *= s;
    double m1 = r[1][2];
    s = 1.0 / r[1][1];
    for (int j = 3; j < 6; ++j)
        r[1][j] = s * (r[1][j] - r[2][j] * m1);
    double m0 = r[0][2];
    for (int j = 3; j < 6; ++j)
        r[0][j] -= r[2][j] * m0;
    m0 = r[0][1];
    s = 1.0 / r[0][0];
    for (int j = 3; j < 6; ++j)
        r[0][j] = s * (r[0][j] - r[1][j] * m0);

    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            out[3 * k + j] = r[k][3 + j];
    return true;
}

// Inverts only the upper 3x3 of a 4x4. The translation of m is dropped and out gets a zero
// translation and the bottom row (0, 0, 0, 1).
template <class T> bool tInverse3(T* out, const T* m) {
    double a[9], inv[9];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            a[3 * c + r] = m[4 * c + r];
    if (!inverse3x3D(inv, a))
        return false;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r)
            out[4 * c + r] = T(inv[3 * c + r]);
        out[4 * c + 3] = T(0);
    }
    out[12] = out[13] = out[14] = T(0);
    out[15] = T(1);
    return true;
}

template <class T> bool tInverseAffine(T* out, const T* m) {
    // Saved first because tInverse3 clears the translation of out, which may be the same array as
    // m.
    const T t[3] = {m[12], m[13], m[14]};
    if (!tInverse3(out, m))
        return false;
    T r[3];
    // The new translation is minus the inverted 3x3 times the old one. A scale of 2 with a
    // translation of 6 inverts to a scale of 0.5 with a translation of -3. This step runs in T, on
    // the inverse already rounded to T.
    for (int row = 0; row < 3; ++row)
        r[row] = -(out[row] * t[0] + out[4 + row] * t[1] + out[8 + row] * t[2]);
    out[12] = r[0];
    out[13] = r[1];
    out[14] = r[2];
    return true;
}

// Relies on the 3x3 being orthonormal, where the transpose is the inverse. That is not checked and
// the return is always true: a uniform scale of 2 would come back as 2, not 0.5. The bottom row of
// out is not written.
template <class T> bool tInverseRotateAndTr(T* out, const T* m) {
    T t[3];
    // Each value is minus the dot product of column i with the translation. It has to be taken
    // before the transpose, which would overwrite those columns when out is m.
    for (int i = 0; i < 3; ++i)
        t[i] = -(m[4 * i] * m[12] + m[4 * i + 1] * m[13] + m[4 * i + 2] * m[14]);
    tTransposeAffine(out, m);
    out[12] = t[0];
    out[13] = t[1];
    out[14] = t[2];
    return true;
}

// Reads only the diagonal elements 0, 5 and 10, and clears everything else in the result. An exact
// zero in any of them fails.
template <class T> bool tInverseScale(T* out, const T* m) {
    if (m[0] == T(0) || m[5] == T(0) || m[10] == T(0))
        return false;
    // Taken before out is cleared, so that out may be m.
    const T d[3] = {T(1) / m[0], T(1) / m[5], T(1) / m[10]};
    for (int i = 0; i < 16; ++i)
        out[i] = T(0);
    out[0] = d[0];
    out[5] = d[1];
    out[10] = d[2];
    out[15] = T(1);
    return true;
}

// Unlike the version with a separate output, this leaves the off-diagonal elements, the
// translation and the bottom row as they are. All three factors are tested before the first write,
// so a failure changes nothing.
template <class T> bool tInverseScaleInPlace(T* m) {
    if (m[0] == T(0) || m[5] == T(0) || m[10] == T(0))
        return false;
    m[0] = T(1) / m[0];
    m[5] = T(1) / m[5];
    m[10] = T(1) / m[10];
    return true;
}

// Treats m as a pure translation: its 3x3 part is ignored and the result has an identity there.
template <class T> bool tInverseTranslate(T* out, const T* m) {
    const T t[3] = {-m[12], -m[13], -m[14]};
    tSetIdentity(out);
    out[12] = t[0];
    out[13] = t[1];
    out[14] = t[2];
    return true;
}

// Determinant of the 3x3 of rows r0..r2 and columns c0..c2 of a 4x4, along its first row.
double minor3(const double* m, int r0, int r1, int r2, int c0, int c1, int c2) {
    auto e = [m](int r, int c) { return m[4 * c + r]; };
    return e(r0, c0) * (e(r1, c1) * e(r2, c2) - e(r1, c2) * e(r2, c1)) -
           e(r0, c1) * (e(r1, c0) * e(r2, c2) - e(r1, c2) * e(r2, c0)) +
           e(r0, c2) * (e(r1, c0) * e(r2, c1) - e(r1, c1) * e(r2, c0));
}

template <class T> double tDet4(const T* src) {
    double m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = src[i];
    // Expands along the top row, whose elements sit at 0, 4, 8 and 12, with alternating signs. The
    // bottom row takes full part, so this also holds for projective matrices.
    return m[0] * minor3(m, 1, 2, 3, 1, 2, 3) - m[4] * minor3(m, 1, 2, 3, 0, 2, 3) +
           m[8] * minor3(m, 1, 2, 3, 0, 1, 3) - m[12] * minor3(m, 1, 2, 3, 0, 1, 2);
}

// A NaN quotient (0 / 0 at gimbal lock) counts as 0 so that no NaN angle can be taken.
double clampUnit(double v) {
    if (!(v == v))
        return 0.0;
    // Rounding can leave a sine slightly beyond 1, for which asin would return NaN. An infinite
    // quotient is also brought to 1 or -1.
    return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v);
}

// Rebuilds the matrix from the angles and sums the absolute differences on and above the diagonal.
// The elements below it, 1, 2 and 6, are the ones the candidate angles were solved from.
double eulerFitError(const double* m, const double* angles) {
    double e[16];
    eulerToMatrixD(e, angles[0], angles[1], angles[2]);
    const int idx[6] = {0, 4, 8, 5, 9, 10};
    double err = 0.0;
    for (int i : idx)
        err += std::fabs(e[i] - m[i]);
    return err;
}

// Recovers x, y and z angles for eulerToMatrixD by trying every combination the arcsines allow and
// keeping a good fit. The angles are written even when the return is -1, which means that the
// chosen fit differs by more than 0.01 in total, as with a scaled matrix.
template <class T> int tMatrixToEuler(T* angles, const T* src) {
    double m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = src[i];
    // Element 2 is -sin y, which two angles satisfy: y1 and pi - y1, with cosines c and -c.
    // Dividing elements 6 and 1 by that cosine gives sin x and sin z, each again with two angles.
    // That makes 2 * 2 * 2 = 8 candidates, of which only the rebuilt matrix can tell the right
    // ones.
    const double y1 = -std::asin(clampUnit(m[2]));
    const double y2 = s_pi - y1;
    const double c = std::cos(y1);
    const double x1 = std::asin(clampUnit(m[6] / c)), x2 = std::asin(clampUnit(m[6] / -c));
    const double z1 = std::asin(clampUnit(m[1] / c)), z2 = std::asin(clampUnit(m[1] / -c));
    const double x1b = s_pi - x1, x2b = s_pi - x2, z1b = s_pi - z1, z2b = s_pi - z2;
    // The ninth row is a placeholder; it is filled and counted only near gimbal lock.
    double cands[9][3] = {{x1, y1, z1},  {x1b, y1, z1}, {x1, y1, z1b},  {x1b, y1, z1b}, {x2, y2, z2},
                          {x2b, y2, z2}, {x2, y2, z2b}, {x2b, y2, z2b}, {0, 0, 0}};
    int count = 8;
    // At gimbal lock only x - z (or x + z) is defined: the frame with x = 0 recovers the rotation.
    if (std::fabs(c) < 1e-6) {
        cands[8][0] = 0.0;
        cands[8][1] = y1;
        // With x = 0 the builder gives element 4 as -sin z and element 5 as cos z, so atan2 finds
        // z over the full circle.
        cands[8][2] = std::atan2(-m[4], m[5]);
        count = 9;
    }
    double best[3] = {cands[0][0], cands[0][1], cands[0][2]};
    double bestErr = eulerFitError(m, cands[0]);
    for (int k = 1; k < count; ++k) {
        const double err = eulerFitError(m, cands[k]);
        const double sqBest = best[0] * best[0] + best[1] * best[1] + best[2] * best[2];
        const double sqCand = cands[k][0] * cands[k][0] + cands[k][1] * cands[k][1] + cands[k][2] * cands[k][2];
        // Among comparable fits the smaller angles win, measured by the sum of their squares.
        // While the best error is above 0.001 that preference is waived, so a poor first candidate
        // can be replaced by larger angles. The 1e-21 lets a candidate with zero error compete
        // when the best error is itself 0, where a plain 1.5 * 0 bound would shut it out.
        if (err < 1.5 * bestErr + 1e-21 && (sqBest > sqCand || bestErr > 0.001)) {
            best[0] = cands[k][0];
            best[1] = cands[k][1];
            best[2] = cands[k][2];
            bestErr = err;
        }
    }
    angles[0] = T(best[0]);
    angles[1] = T(best[1]);
    angles[2] = T(best[2]);
    return bestErr <= 0.01 ? 0 : -1;
}

// Copying the bytes is the defined way to view a float as an integer; a pointer cast would break
// the aliasing rules. bitsFloat is the reverse.
uint32_t floatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

float bitsFloat(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof(f));
    return f;
}

// Looks up a first guess for 1 / sqrt(x) and refines it by Newton steps. It is meant for positive,
// normal x: the lookup ignores the sign bit, and 0 gives about 2e19 after one step, not infinity.
float invSqrtEstimate(const unsigned char* table, float x, int newtonSteps) {
    const uint32_t b = floatBits(x);
    const uint32_t e = (b >> 23) & 255u;
    // Halves and negates the biased exponent. For x = 4, e is 129 and (380 - 129) >> 1 is 125, the
    // exponent of values from 0.25 up to 0.5; the table mantissa 255 then makes the guess 0.49902.
    const uint32_t exponent = uint32_t((380 - int(e)) >> 1) & 255u;
    // The index is the lowest exponent bit followed by the top six mantissa bits. The exponent bit
    // is needed because odd and even powers of two have different mantissas after the root. The
    // 8-bit entry goes to the top of the result's mantissa.
    float a = bitsFloat((exponent << 23) | (uint32_t(table[(b >> 17) & 127u]) << 15));
    for (int i = 0; i < newtonSteps; ++i) {
        // One step for a root of 1/a^2 - x. From 0.49902 for x = 4 it reaches about 0.499997,
        // roughly doubling the number of correct digits.
        const float xa2 = x * a * a;
        a = float((3.0 - xa2) * a / 2.0);
    }
    return a;
}

} // namespace

// Static storage is zero before this initialiser runs, so the null test inside the call is
// reliable. If another static initialiser asks for a root earlier, the table is built then and
// this line receives the same pointer.
unsigned char* RVMatrixCode::m_invSqrtTable = RVMatrixCode::initInvSqrtTable();

// ---- element-wise and products ----

void RVMatrixCode::setIdentity(float* m) {
    tSetIdentity(m);
}
void RVMatrixCode::setIdentity(double* m) {
    tSetIdentity(m);
}
void RVMatrixCode::addMatrices(float* out, const float* a, const float* b) {
    tAdd(out, a, b);
}
void RVMatrixCode::addMatrices(double* out, const double* a, const double* b) {
    tAdd(out, a, b);
}
void RVMatrixCode::subMatrices(float* out, const float* a, const float* b) {
    tSub(out, a, b);
}
void RVMatrixCode::subMatrices(double* out, const double* a, const double* b) {
    tSub(out, a, b);
}
void RVMatrixCode::multMatrixScalar(float* out, const float* m, float s) {
    tMultScalar(out, m, s);
}
void RVMatrixCode::multMatrixScalar(double* out, const double* m, double s) {
    tMultScalar(out, m, s);
}

// Flips the sign bit directly, so 0 becomes -0 and a NaN also changes sign.
void RVMatrixCode::neg(float* out, const float* m) {
    for (int i = 0; i < 16; ++i)
        out[i] = bitsFloat(floatBits(m[i]) ^ 0x80000000u);
}

// Clears the sign bit, so -0 becomes 0.
void RVMatrixCode::abs(float* out, const float* m) {
    for (int i = 0; i < 16; ++i)
        out[i] = bitsFloat(floatBits(m[i]) & 0x7FFFFFFFu);
}

void RVMatrixCode::multMatrices(float* out, const float* a, const float* b) {
    tMult(out, a, b);
}
void RVMatrixCode::multMatrices(double* out, const double* a, const double* b) {
    tMult(out, a, b);
}
void RVMatrixCode::multAffineMatrices(float* out, const float* a, const float* b) {
    tMultAffine(out, a, b);
}
void RVMatrixCode::multAffineMatrices(double* out, const double* a, const double* b) {
    tMultAffine(out, a, b);
}
void RVMatrixCode::multMatrices3x3(float* out, const float* a, const float* b) {
    tMult3x3(out, a, b);
}
void RVMatrixCode::multMatrices3x3(double* out, const double* a, const double* b) {
    tMult3x3(out, a, b);
}
void RVMatrixCode::multColRow(float* out, const float* a, const float* b) {
    tMultColRow(out, a, b);
}
void RVMatrixCode::multColRow(double* out, const double* a, const double* b) {
    tMultColRow(out, a, b);
}

// Outer product in the packed nine-value layout, without the border that multColRow adds. It
// writes directly, so out must not overlap a or b.
void RVMatrixCode::multColRow3x3(double* out, const double* a, const double* b) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out[3 * c + r] = a[r] * b[c];
}

void RVMatrixCode::transpose(float* out, const float* m) {
    tTranspose(out, m);
}
void RVMatrixCode::transpose(double* out, const double* m) {
    tTranspose(out, m);
}
void RVMatrixCode::transposeAffine(float* out, const float* m) {
    tTransposeAffine(out, m);
}
void RVMatrixCode::transposeAffine(double* out, const double* m) {
    tTransposeAffine(out, m);
}
void RVMatrixCode::transposeMatrix3x3(float* out, const float* m) {
    tTranspose3x3(out, m);
}
void RVMatrixCode::transposeMatrix3x3(double* out, const double* m) {
    tTranspose3x3(out, m);
}

// ---- vector transforms ----

void RVMatrixCode::multMatrixVec3f(float* out, const float* m, const float* v) {
    tMultVec3(out, m, v);
}
void RVMatrixCode::multMatrixVec3d(double* out, const double* m, const double* v) {
    tMultVec3(out, m, v);
}
void RVMatrixCode::multMatrixVec3d(double* out, const float* m, const double* v) {
    tMultVec3(out, m, v);
}
void RVMatrixCode::multMatrixVec4f(float* out, const float* m, const float* v) {
    tMultVec4(out, m, v);
}
void RVMatrixCode::multMatrixVec4d(double* out, const double* m, const double* v) {
    tMultVec4(out, m, v);
}

void RVMatrixCode::multAffineMatrixVec3f(float* out, const float* m, const float* v) {
    tMultAffineVec3(out, m, v, true);
}
void RVMatrixCode::multAffineMatrixVec3d(double* out, const double* m, const double* v) {
    tMultAffineVec3(out, m, v, true);
}
void RVMatrixCode::multAffineMatrixVec3d(double* out, const float* m, const double* v) {
    tMultAffineVec3(out, m, v, true);
}
void RVMatrixCode::multAffineMatrixVec3fAsDir(float* out, const float* m, const float* v) {
    tMultAffineVec3(out, m, v, false);
}
void RVMatrixCode::multAffineMatrixVec3dAsDir(double* out, const double* m, const double* v) {
    tMultAffineVec3(out, m, v, false);
}
void RVMatrixCode::multAffineMatrixVec3dAsDir(double* out, const float* m, const double* v) {
    tMultAffineVec3(out, m, v, false);
}

// ---- builders ----

void RVMatrixCode::setScale(float* out, const float* s) {
    tSetScale(out, s);
}
void RVMatrixCode::setScale(double* out, const double* s) {
    tSetScale(out, s);
}
void RVMatrixCode::setTranslate(float* out, const float* t) {
    tSetTranslate(out, t);
}
void RVMatrixCode::setTranslate(double* out, const double* t) {
    tSetTranslate(out, t);
}
void RVMatrixCode::eulerToMatrix(float* out, const float* angles) {
    tEulerToMatrix(out, angles);
}
void RVMatrixCode::eulerToMatrix(double* out, const double* angles) {
    tEulerToMatrix(out, angles);
}
// With three angles this is the same operation as eulerToMatrix; the overloads taking an axis and
// one angle go through a quaternion instead.
void RVMatrixCode::setRotate(float* out, const float* angles) {
    tEulerToMatrix(out, angles);
}
void RVMatrixCode::setRotate(double* out, const double* angles) {
    tEulerToMatrix(out, angles);
}

void RVMatrixCode::setRotate(float* out, const float* axis, float angle) {
    float q[4];
    axisToQuaternionU(q, axis, angle);
    quaternionToMatrix(out, q);
}

void RVMatrixCode::setRotate(double* out, const double* axis, double angle) {
    double q[4];
    axisToQuaternionU(q, axis, angle);
    quaternionToMatrix(out, q);
}

void RVMatrixCode::setProjection(float* out, const float* n, float d, const float* dir) {
    tSetProjection(out, n, d, dir);
}
void RVMatrixCode::setProjection(double* out, const double* n, double d, const double* dir) {
    tSetProjection(out, n, d, dir);
}

// ---- in-place compositions ----

void RVMatrixCode::multLeftByTranslate(float* m, const float* t) {
    tMultLeftByTranslate(m, t);
}
void RVMatrixCode::multLeftByTranslate(double* m, const double* t) {
    tMultLeftByTranslate(m, t);
}
void RVMatrixCode::multRightByTranslate(float* m, const float* t) {
    tMultRightByTranslate(m, t);
}
void RVMatrixCode::multRightByTranslate(double* m, const double* t) {
    tMultRightByTranslate(m, t);
}
void RVMatrixCode::multLeftByScale(float* m, const float* s) {
    tMultLeftByScale(m, s);
}
void RVMatrixCode::multLeftByScale(double* m, const double* s) {
    tMultLeftByScale(m, s);
}
void RVMatrixCode::multRightByScale(float* m, const float* s) {
    tMultRightByScale(m, s);
}
void RVMatrixCode::multRightByScale(double* m, const double* s) {
    tMultRightByScale(m, s);
}

void RVMatrixCode::multLeftByRotateX(float* m, float a) {
    tRotateRows(m, 1, 2, a);
}
void RVMatrixCode::multLeftByRotateX(double* m, double a) {
    tRotateRows(m, 1, 2, a);
}
// About y the sine enters with the opposite sign: rows 0, 2 become (c·m0 + s·m2, c·m2 - s·m0).
void RVMatrixCode::multLeftByRotateY(float* m, float a) {
    tRotateRows(m, 0, 2, -double(a));
}
void RVMatrixCode::multLeftByRotateY(double* m, double a) {
    tRotateRows(m, 0, 2, -a);
}
void RVMatrixCode::multLeftByRotateZ(float* m, float a) {
    tRotateRows(m, 0, 1, a);
}
void RVMatrixCode::multLeftByRotateZ(double* m, double a) {
    tRotateRows(m, 0, 1, a);
}
void RVMatrixCode::multRightByRotateX(float* m, float a) {
    tRotateCols(m, 1, 2, a);
}
void RVMatrixCode::multRightByRotateX(double* m, double a) {
    tRotateCols(m, 1, 2, a);
}
// The sign is turned here for the same reason as on the left: columns 0 and 2 become (c·M0 - s·M2,
// s·M0 + c·M2).
void RVMatrixCode::multRightByRotateY(float* m, float a) {
    tRotateCols(m, 0, 2, -double(a));
}
void RVMatrixCode::multRightByRotateY(double* m, double a) {
    tRotateCols(m, 0, 2, -a);
}
void RVMatrixCode::multRightByRotateZ(float* m, float a) {
    tRotateCols(m, 0, 1, a);
}
void RVMatrixCode::multRightByRotateZ(double* m, double a) {
    tRotateCols(m, 0, 1, a);
}

// m * R, so the rotation acts before m and the translation of m is unchanged. The affine product
// works through a local, so out may be m, and its bottom row becomes (0, 0, 0, 1).
void RVMatrixCode::multRightByRotate(float* out, const float* m, const float* axis, float angle) {
    float r[16];
    setRotate(r, axis, angle);
    tMultAffine(out, m, r);
}

void RVMatrixCode::multRightByRotate(double* out, const double* m, const double* axis, double angle) {
    double r[16];
    setRotate(r, axis, angle);
    tMultAffine(out, m, r);
}

// R * m, so the rotation acts after m and turns its translation about the origin as well.
void RVMatrixCode::multLeftByRotate(float* out, const float* m, const float* axis, float angle) {
    float r[16];
    setRotate(r, axis, angle);
    tMultAffine(out, r, m);
}

void RVMatrixCode::multLeftByRotate(double* out, const double* m, const double* axis, double angle) {
    double r[16];
    setRotate(r, axis, angle);
    tMultAffine(out, r, m);
}

// ---- copies between sizes and precisions ----

void RVMatrixCode::copyMat4fToMat4d(double* out, const float* m) {
    for (int i = 0; i < 16; ++i)
        out[i] = m[i];
}

void RVMatrixCode::copyMat4dToMat4f(float* out, const double* m) {
    for (int i = 0; i < 16; ++i)
        out[i] = float(m[i]);
}

void RVMatrixCode::copyMat3fToMat3d(double* out, const float* m) {
    for (int i = 0; i < 9; ++i)
        out[i] = m[i];
}

void RVMatrixCode::copyMat3dToMat3f(float* out, const double* m) {
    for (int i = 0; i < 9; ++i)
        out[i] = float(m[i]);
}

namespace {

// Keeps the upper 3x3 only; the translation and the bottom row are lost, and tCopy3To4 fills them
// with those of an identity.
template <class TO, class TI> void tCopy4To3(TO* out, const TI* m) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out[3 * c + r] = TO(m[4 * c + r]);
}

// Must not run in place: out[3] is set to 0 before m[3], the start of the second packed column,
// has been read.
template <class TO, class TI> void tCopy3To4(TO* out, const TI* m) {
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r)
            out[4 * c + r] = TO(m[3 * c + r]);
        out[4 * c + 3] = TO(0);
    }
    out[12] = out[13] = out[14] = TO(0);
    out[15] = TO(1);
}

} // namespace

void RVMatrixCode::copyMat4fToMat3f(float* out, const float* m) {
    tCopy4To3(out, m);
}
void RVMatrixCode::copyMat4fToMat3d(double* out, const float* m) {
    tCopy4To3(out, m);
}
void RVMatrixCode::copyMat4dToMat3d(double* out, const double* m) {
    tCopy4To3(out, m);
}
void RVMatrixCode::copyMat3fToMat4f(float* out, const float* m) {
    tCopy3To4(out, m);
}
void RVMatrixCode::copyMat3dToMat4f(float* out, const double* m) {
    tCopy3To4(out, m);
}
void RVMatrixCode::copyMat3dToMat4d(double* out, const double* m) {
    tCopy3To4(out, m);
}

// ---- inverses and determinant ----

bool RVMatrixCode::inverseMatrix(float* out, const float* m) {
    return tInverse(out, m);
}
bool RVMatrixCode::inverseMatrix(double* out, const double* m) {
    return tInverse(out, m);
}
// Takes nine packed values, while inverse3 below takes the sixteen-value layout and fills its
// border.
bool RVMatrixCode::inverseMatrix3x3(double* out, const double* m) {
    return inverse3x3D(out, m);
}
bool RVMatrixCode::inverse3(float* out, const float* m) {
    return tInverse3(out, m);
}
bool RVMatrixCode::inverse3(double* out, const double* m) {
    return tInverse3(out, m);
}
bool RVMatrixCode::inverseAffine(float* out, const float* m) {
    return tInverseAffine(out, m);
}
bool RVMatrixCode::inverseAffine(double* out, const double* m) {
    return tInverseAffine(out, m);
}
bool RVMatrixCode::inverseRotateAndTr(float* out, const float* m) {
    return tInverseRotateAndTr(out, m);
}
bool RVMatrixCode::inverseRotateAndTr(double* out, const double* m) {
    return tInverseRotateAndTr(out, m);
}

// Only the upper 3x3 of out is written, so its translation and bottom row stay as they were. The
// result is an inverse only for an orthonormal 3x3, and the return value does not report
// otherwise.
bool RVMatrixCode::inverseRotate(float* out, const float* m) {
    tTransposeAffine(out, m);
    return true;
}

bool RVMatrixCode::inverseRotate(double* out, const double* m) {
    tTransposeAffine(out, m);
    return true;
}

bool RVMatrixCode::inverseScale(float* out, const float* m) {
    return tInverseScale(out, m);
}
bool RVMatrixCode::inverseScale(double* out, const double* m) {
    return tInverseScale(out, m);
}
bool RVMatrixCode::inverseScale(float* m) {
    return tInverseScaleInPlace(m);
}
bool RVMatrixCode::inverseScale(double* m) {
    return tInverseScaleInPlace(m);
}
bool RVMatrixCode::inverseTranslate(float* out, const float* m) {
    return tInverseTranslate(out, m);
}
bool RVMatrixCode::inverseTranslate(double* out, const double* m) {
    return tInverseTranslate(out, m);
}

// Negates the translation where it stands and keeps the 3x3 part, whereas the two-array form
// resets that part to an identity.
bool RVMatrixCode::inverseTranslate(float* m) {
    m[12] = -m[12];
    m[13] = -m[13];
    m[14] = -m[14];
    return true;
}

bool RVMatrixCode::inverseTranslate(double* m) {
    m[12] = -m[12];
    m[13] = -m[13];
    m[14] = -m[14];
    return true;
}

// The expansion runs in double and is rounded to float only at the end, which limits the loss when
// large terms cancel.
float RVMatrixCode::det4(const float* m) {
    return float(tDet4(m));
}
double RVMatrixCode::det4(const double* m) {
    return tDet4(m);
}
int RVMatrixCode::matrixToEuler(float* angles, const float* m) {
    return tMatrixToEuler(angles, m);
}
int RVMatrixCode::matrixToEuler(double* angles, const double* m) {
    return tMatrixToEuler(angles, m);
}

// ---- fast square roots ----

unsigned char* RVMatrixCode::initInvSqrtTable() {
    if (m_invSqrtTable)
        return m_invSqrtTable;
    // Static storage: a library unloaded by its host must not leave the table behind.
    static unsigned char table[128];
    // Setting seven bits from bit 17 up on top of 0.5 covers [0.5, 2) in 128 steps: entries 0 to
    // 63 lie below 1, and entries from 64 on also set the lowest exponent bit. This matches the
    // index taken in invSqrtEstimate.
    const uint32_t half = floatBits(0.5f);
    for (uint32_t i = 0; i < 128; ++i) {
        const float f = bitsFloat(half | (i << 17));
        const float r = float(1.0 / std::sqrt(double(f)));
        // Keeps the top eight mantissa bits of the root. Adding 8192 before the 15-bit shift
        // carries up values in the last quarter of a step. For entry 0 the root is 1.41421 and the
        // stored value is 106, since 1 + 106/256 is 1.41406.
        table[i] = (unsigned char)(((floatBits(r) + 8192u) >> 15) & 255u);
    }
    // 1/√1 rounds up to the next power of two, whose mantissa bits would wrap to 0.
    table[64] = 255;
    // Set only after the table is complete, so that a later call which finds the pointer non-null
    // gets finished entries.
    m_invSqrtTable = table;
    return table;
}

float RVMatrixCode::invSqrt(float x) {
    return invSqrtEstimate(initInvSqrtTable(), x, 1);
}
// With newtonSteps of 0 or less the loop does not run and the bare table estimate is returned;
// each further step costs a few multiplications.
float RVMatrixCode::invSqrt(float x, int newtonSteps) {
    return invSqrtEstimate(initInvSqrtTable(), x, newtonSteps);
}
// Takes the reciprocal of the estimate, so 4 gives about 2.00001 rather than exactly 2, and 0
// gives a tiny positive value of about 5e-20 instead of 0. Callers should not compare the result
// for equality.
float RVMatrixCode::msqrt(float x) {
    return 1.0f / invSqrt(x);
}
float RVMatrixCode::msqrt(float x, int newtonSteps) {
    return 1.0f / invSqrt(x, newtonSteps);
}
