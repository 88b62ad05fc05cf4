/*
 * Splits the linear part A of a 4x4 transform into scale factors and a remaining matrix by way of
 * AᵀA, and solves symmetric 3x3 eigenproblems by two independent methods. Both factor overloads
 * run tFactor, which picks the eigenStep overload by precision; the float path widens to double in
 * jacobi4x4f and then meets the double path in jacobi3d_. The closed form and the cyclic Jacobi
 * solver stand apart from that path: factor calls neither. No state is kept between calls.
 */
#include "RVMatrixCode.h"

#include <cmath>
#include <utility>

// Polar factorisation of a 4x4 transform and the symmetric 3x3 eigen routines of the toolbox.

namespace {

// Expanded along row 0, whose elements sit at 0, 4 and 8 in column-major order.
double det3Upper(const double* a) {
    return a[0] * (a[5] * a[10] - a[9] * a[6]) - a[4] * (a[1] * a[10] - a[9] * a[2]) +
           a[8] * (a[1] * a[6] - a[5] * a[2]);
}

void eigenStep(float values[3], float vectors[3][3], const float* b) {
    float v4[4], vec4[4][3];
    int rotations = 0;
    RVMatrixCode::jacobi4x4f(v4, vec4, rotations, b);
    for (int k = 0; k < 3; ++k) {
        values[k] = v4[k];
        for (int j = 0; j < 3; ++j)
            vectors[k][j] = vec4[k][j];
    }
}

// Takes the columns of b as rows, which is the same thing only because b = AᵀA is symmetric.
void eigenStep(double values[3], double vectors[3][3], const double* b) {
    const double* rows[3] = {b, b + 4, b + 8};
    int rotations = 0;
    RVMatrixCode::jacobi3d_(values, vectors, rotations, rows);
}

template <class T> bool tFactor(T* r, T* s, T* u, T* t, T* proj, const T* m) {
    // proj is written before m is read, so the two must not share storage. proj and t are filled
    // even when the routine then returns false.
    RVMatrixCode::setIdentity(proj);
    t[0] = m[12];
    t[1] = m[13];
    t[2] = m[14];
    T a[16];
    for (int i = 0; i < 16; ++i)
        a[i] = m[i];
    // Only the upper 3x3 takes part from here on; a bottom row of m other than (0, 0, 0, 1) is
    // dropped, not reported.
    a[3] = a[7] = a[11] = a[12] = a[13] = a[14] = T(0);
    a[15] = T(1);

    double ad[16];
    for (int i = 0; i < 16; ++i)
        ad[i] = a[i];
    // The limit below is absolute, not relative to the size of m: a uniform scale of 1e-5 has
    // determinant 1e-15 and is refused.
    const double det = det3Upper(ad);
    const double sign = det < 0.0 ? -1.0 : 1.0;
    // Written so that a NaN determinant fails too rather than factoring into NaNs.
    if (!(sign * det >= 1e-12))
        return false;

    T at[16], b[16];
    RVMatrixCode::transpose(at, a);
    RVMatrixCode::multMatrices(b, at, a);

    T values[3], vectors[3][3];
    eigenStep(values, vectors, b);

    RVMatrixCode::setIdentity(r);
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r[4 * c + row] = vectors[c][row];

    T sInv[16];
    RVMatrixCode::setIdentity(sInv);
    for (int k = 0; k < 3; ++k) {
        // A negative determinant makes all three factors negative, and since three sign changes
        // flip a determinant, u keeps a positive one. For A = diag(-1, 1, 1), s is (-1, -1, -1)
        // and u is diag(1, -1, -1).
        s[k] = T(sign * std::sqrt(double(values[k])));
        sInv[5 * k] = T(1) / s[k];
    }

    // u = A rᵀ S⁻¹ r. For orthogonal r, rᵀ S⁻¹ r is the inverse of rᵀ S r, so multiplying u by rᵀ
    // S r gives A back. Each product needs its own buffer because multMatrices must not write over
    // an input.
    T rt[16], p1[16], p2[16];
    RVMatrixCode::transpose(rt, r);
    RVMatrixCode::multMatrices(p1, a, rt);
    RVMatrixCode::multMatrices(p2, p1, sInv);
    RVMatrixCode::multMatrices(u, p2, r);
    return true;
}

// (x, y) <- (x - s·(y + x·τ), y + s·(x - y·τ)).
inline void rotatePair(double& x, double& y, double s, double tau) {
    // Both old values are saved because each result needs both. With τ = s / (1 + c) the updates
    // equal c·x - s·y and s·x + c·y, written as small corrections to limit rounding.
    const double g = x, h = y;
    x = g - s * (h + g * tau);
    y = h + s * (g - h * tau);
}

} // namespace

bool RVMatrixCode::factor(float* r, float* s, float* u, float* t, float* proj, const float* m) {
    return tFactor(r, s, u, t, proj, m);
}

bool RVMatrixCode::factor(double* r, double* s, double* u, double* t, double* proj, const double* m) {
    return tFactor(r, s, u, t, proj, m);
}

void RVMatrixCode::jacobi3d_(double values[3], double vectors[3][3], int& rotations, const double* const rows[3]) {
    for (int i = 0; i < 3; ++i) {
        values[i] = rows[i][i];
        for (int j = 0; j < 3; ++j)
            vectors[i][j] = i == j ? 1.0 : 0.0;
    }
    rotations = 0;
}

void RVMatrixCode::jacobi4x4f(float values[4], float vectors[4][3], int& rotations, const float* m) {
    double d[16];
    for (int i = 0; i < 16; ++i)
        d[i] = m[i];
    const double* rows[3] = {d, d + 4, d + 8};
    double vals[3], vecs[3][3];
    jacobi3d_(vals, vecs, rotations, rows);
    for (int k = 0; k < 3; ++k) {
        values[k] = float(vals[k]);
        for (int j = 0; j < 3; ++j)
            vectors[k][j] = float(vecs[k][j]);
        vectors[3][k] = float(vals[k]);
    }
    values[3] = 0.0f;
}

// Trigonometric closed form. Q and R are taken from the deviator A - mean·I, whose squares cannot
// cancel below zero, and the cosine argument is clamped: near-isotropic tensors give finite roots.
void RVMatrixCode::computeEigenValuesSymmetric3x3(double a00, double a01, double a02, double a11, double a12,
                                                  double a22, double& lambda1, double& lambda2, double& lambda3) {
    const double mean = (a00 + a11 + a22) / 3.0;
    const double d00 = a00 - mean, d11 = a11 - mean, d22 = a22 - mean;
    const double offSq = a01 * a01 + a02 * a02 + a12 * a12;
    // With μ = λ - mean, the characteristic equation becomes μ³ - 3qμ - 2r = 0, which the cosine
    // formula below solves.
    const double q = (d00 * d00 + d11 * d11 + d22 * d22 + 2.0 * offSq) / 6.0;
    const double detDev = d00 * (d11 * d22 - a12 * a12) - a01 * (a01 * d22 - a12 * a02) + a02 * (a01 * a12 - d11 * a02);
    const double r = detDev / 2.0;

    if (q == 0.0 && r == 0.0) {
        lambda1 = lambda2 = lambda3 = mean;
        return;
    }
    const double s = std::sqrt(q);
    // Two roots coincide here, and rounding can also push r² past q³. For diag(1, 1, 4): mean 2, q
    // = 1, r = 1, giving 1, 1, 4. Past this branch q is above zero, so the division by s³ is
    // defined.
    if (r * r >= q * q * q) {
        if (r < 0.0) {
            lambda1 = mean - 2.0 * s;
            lambda2 = lambda3 = mean + s;
        } else {
            lambda1 = lambda2 = mean - s;
            lambda3 = mean + 2.0 * s;
        }
        return;
    }
    double c = r / (-s * s * s);
    c = c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
    const double theta = std::acos(c) / 3.0;
    const double third = 2.0943951023931953;
    // The three roots lie a third of a turn apart. For diag(1, 2, 3): mean 2, q = 1/3, r = 0, θ =
    // 30°, giving 1, 3, 2, which the swaps below reorder to 1, 2, 3.
    lambda1 = mean - 2.0 * s * std::cos(theta);
    lambda2 = mean - 2.0 * s * std::cos(theta + third);
    lambda3 = mean - 2.0 * s * std::cos(theta - third);
    if (std::fabs(lambda1) > std::fabs(lambda2))
        std::swap(lambda1, lambda2);
    if (std::fabs(lambda2) > std::fabs(lambda3)) {
        std::swap(lambda2, lambda3);
        if (std::fabs(lambda1) > std::fabs(lambda2))
            std::swap(lambda1, lambda2);
    }
}

void RVMatrixCode::computeEigenPairsSymmetric3x3_Jacobi(double values[3], double vectors[3][3], int& rotations,
                                                        const double* const rows[3], bool sort, int maxSweeps,
                                                        double eps) {
    double a[3][3], v[3][3], b[3], d[3], z[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            a[i][j] = rows[i][j];
            v[i][j] = i == j ? 1.0 : 0.0;
        }
        // d is the working diagonal, b its value at the start of the sweep and z the sum of
        // changes during it. Setting values here means that a diagonal input, or maxSweeps of 0,
        // still returns the diagonal with unit vectors.
        b[i] = d[i] = values[i] = a[i][i];
        z[i] = 0.0;
    }
    rotations = 0;

    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int sweep = 1; sweep <= maxSweeps; ++sweep) {
        const double sm = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        if (sm < eps)
            break;
        // The first three sweeps rotate only the larger elements; later ones take whatever is not
        // exactly zero.
        const double threshold = sweep < 4 ? 0.2 * sm / 9.0 : 0.0;
        for (const auto& pq : pairs) {
            const int p = pq[0], q = pq[1];
            const double g = 100.0 * std::fabs(a[p][q]);
            if (sweep > 4 && g < eps) {
                a[p][q] = 0.0;
                continue;
            }
            // Also skips an exact zero, which would otherwise be a divisor in theta.
            if (!(std::fabs(a[p][q]) > threshold))
                continue;
            double h = d[q] - d[p];
            double t;
            // The small-angle shortcut only where h dominates: with equal diagonals it would divide by 0.
            if (g < eps && std::fabs(h) + g == std::fabs(h)) {
                t = a[p][q] / h;
            } else {
                const double theta = h / (2.0 * a[p][q]);
                // The smaller root of t² + 2θt - 1 = 0, so the turn is at most 45°. For diagonal
                // 2, 2 and off-diagonal 1: θ = 0, t = 1, and the diagonal becomes 1, 3.
                t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                if (theta < 0.0)
                    t = -t;
            }
            const double c = 1.0 / std::sqrt(t * t + 1.0);
            const double s = t * c;
            const double tau = s / (1.0 + c);
            h = t * a[p][q];
            z[p] -= h;
            z[q] += h;
            d[p] -= h;
            d[q] += h;
            a[p][q] = 0.0;
            // The three loops reach the other elements of rows and columns p and q through the
            // upper triangle alone; the lower one goes stale after the first rotation and must not
            // be read.
            for (int j = 0; j < p; ++j)
                rotatePair(a[j][p], a[j][q], s, tau);
            for (int j = p + 1; j < q; ++j)
                rotatePair(a[p][j], a[j][q], s, tau);
            for (int j = q + 1; j < 3; ++j)
                rotatePair(a[p][j], a[q][j], s, tau);
            for (int j = 0; j < 3; ++j)
                rotatePair(v[j][p], v[j][q], s, tau);
            ++rotations;
        }
        // Rebuilding d from b plus the summed changes keeps rounding from piling up over the
        // single rotations.
        for (int i = 0; i < 3; ++i) {
            b[i] += z[i];
            d[i] = b[i];
            values[i] = d[i];
            z[i] = 0.0;
        }
    }

    // v holds the eigenvectors as columns, the output as rows.
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            vectors[k][j] = v[j][k];

    if (!sort)
        return;
    // values and vectors are array parameters, hence pointers: the lambda copies the pointers and
    // swaps the caller's data. The calls (0,1), (1,2), (0,1) leave the smallest magnitude first.
    auto orderPair = [values, vectors](int i, int j) {
        if (std::fabs(values[i]) > std::fabs(values[j])) {
            std::swap(values[i], values[j]);
            for (int k = 0; k < 3; ++k)
                std::swap(vectors[i][k], vectors[j][k]);
        }
    };
    orderPair(0, 1);
    orderPair(1, 2);
    orderPair(0, 1);
}
