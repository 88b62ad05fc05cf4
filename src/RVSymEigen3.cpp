/*
 * Finds the eigenvalues of a 3x3 matrix, and on two of its three routes the eigenvectors too,
 * working in small local arrays with no shared state, so calls are independent. The closed form
 * solves for values alone; the other two routes iterate, carry their vectors along with the
 * values, and sort both together by increasing magnitude before writing the caller's pairs. The
 * iterative routes report no convergence status: when the sweep or iteration count runs out, they
 * return the approximation reached so far.
 */
#include "RVSymEigen3.h"

#include <cmath>

template <class T> static T s_abs(T v) {
    return v < 0 ? -v : v;
}

// Insertion sort by increasing magnitude; strict comparisons keep equal magnitudes in their order.
template <class T> static void s_sortByMagnitude(T v[3]) {
    for (int i = 1; i < 3; i++) {
        const T x = v[i];
        int j = i - 1;
        while (j >= 0 && s_abs(v[j]) > s_abs(x)) {
            v[j + 1] = v[j];
            j--;
        }
        v[j + 1] = x;
    }
}

// Roots tr/3 + y of y^3 - 3 p y - 2 q = 0, with p and q taken from the deviator B = A - (tr/3) I:
// p = |B|^2 / 6 is a sum of squares, never negative through cancellation, and q = det(B) / 2. The cosine
// argument is clamped, so nearly isotropic tensors give three close values instead of NaN.
template <class T> static void s_closedForm(const T s[6], T out[3], T twoPiOver3) {
    const T xx = s[0], xy = s[1], xz = s[2], yy = s[3], yz = s[4], zz = s[5];
    const T m = (xx + yy + zz) / 3;
    const T b1 = xx - m, b2 = yy - m, b3 = zz - m;
    const T p = (b1 * b1 + b2 * b2 + b3 * b3 + 2 * (xy * xy + xz * xz + yz * yz)) / 6;
    const T q = (b1 * b2 * b3 + 2 * xy * xz * yz - b1 * yz * yz - b2 * xz * xz - b3 * xy * xy) / 2;
    if (p == 0 && q == 0) {
        out[0] = out[1] = out[2] = m;
        return;
    }
    const T sq = std::sqrt(p);
    // Equality means a double root, and rounding can push q * q past p^3, where acos would have no
    // valid argument. For diag(1, 1, 4), m = 2, p = 1 and q = 1, which gives 1, 1, 4.
    if (q * q >= p * p * p) {
        if (q >= 0) {
            out[0] = m - sq;
            out[1] = m - sq;
            out[2] = m + 2 * sq;
        } else {
            out[0] = m - 2 * sq;
            out[1] = m + sq;
            out[2] = m + sq;
        }
        return;
    }
    T r = -q / (p * sq);
    // Written as a negation so that a NaN ratio also becomes 1; a plain r > 1 would let it
    // through.
    if (!(r <= 1))
        r = 1;
    if (r < -1)
        r = -1;
    // With y = -2 sqrt(p) cos(a), the cubic becomes cos(3a) = -q / p^1.5. For diag(1, 2, 3), r = 0
    // and a is 30 degrees, so the three lines give 1, 3, 2 before sorting.
    const T angle = std::acos(r) / 3;
    out[0] = m - 2 * sq * T(std::cos(double(angle)));
    out[1] = m - 2 * sq * T(std::cos(double(angle + twoPiOver3)));
    out[2] = m - 2 * sq * T(std::cos(double(angle - twoPiOver3)));
    s_sortByMagnitude(out);
}

void RVSymEigen3::closedForm(const double sym[6], double out[3]) {
    s_closedForm(sym, out, 2.0943951023931953);
}

void RVSymEigen3::closedForm(const float sym[6], float out[3]) {
    s_closedForm(sym, out, 2.0943952f);
}

// Same as x' = c x - s y and y' = s x + c y, because s * tau = 1 - c. Both old values are copied
// first, since the second line needs the x that the first overwrites.
static void s_rotate(double& x, double& y, double s, double tau) {
    const double g = x, h = y;
    x = g - s * (h + g * tau);
    y = h + s * (g - h * tau);
}

// Jacobi updates just the upper triangle, so an element must be reached with its smaller index
// first.
static double& s_upper(double a[3][3], int i, int j) {
    return i < j ? a[i][j] : a[j][i];
}

// Three compare-and-swap steps sort three pairs: magnitudes 3, 2, 1 become 2, 3, 1, then 2, 1, 3,
// then 1, 2, 3.
static void s_orderPairs(RVEigenPair3f pairs[3]) {
    const int steps[3][2] = {{0, 1}, {1, 2}, {0, 1}};
    for (const auto& st : steps) {
        RVEigenPair3f& a = pairs[st[0]];
        RVEigenPair3f& b = pairs[st[1]];
        if (s_abs(a.value) > s_abs(b.value)) {
            const RVEigenPair3f t = a;
            a = b;
            b = t;
        }
    }
}

void RVSymEigen3::jacobi(const double sym[6], RVEigenPair3f pairs[3], int maxSweeps, double eps) {
    double a[3][3] = {{sym[0], sym[1], sym[2]}, {sym[1], sym[3], sym[4]}, {sym[2], sym[4], sym[5]}};
    double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double d[3] = {a[0][0], a[1][1], a[2][2]};
    // b keeps the diagonal from the start of the sweep and z sums the sweep's changes. Rebuilding
    // d from them after each sweep limits the rounding error gathered in d.
    double b[3] = {d[0], d[1], d[2]};
    double z[3] = {0, 0, 0};
    const int pq[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int sweep = 1; sweep <= maxSweeps; sweep++) {
        const double sm = s_abs(a[0][1]) + s_abs(a[0][2]) + s_abs(a[1][2]);
        if (sm <= eps)
            break;
        // The first three sweeps rotate only the larger off-diagonal elements; later ones take
        // whatever is not zero.
        const double threshold = sweep < 4 ? 0.2 * sm / 9 : 0.0;
        for (const auto& ij : pq) {
            const int p = ij[0], q = ij[1], r = 3 - p - q;
            const double apq = a[p][q];
            const double g = 100 * s_abs(apq);
            if (sweep > 4 && g <= eps) {
                a[p][q] = 0;
                continue;
            }
            // The threshold is at least zero, so a zero apq stops here and cannot reach the
            // division by 2 * apq below.
            if (!(s_abs(apq) > threshold))
                continue;
            double h = d[q] - d[p];
            double t;
            // The quotient form only where it cannot divide by zero (equal diagonal entries).
            if (h != 0 && (g <= eps || s_abs(h) + g == s_abs(h))) {
                t = apq / h;
            } else {
                const double theta = h / (2 * apq);
                // The smaller root of t^2 + 2 theta t - 1 = 0, which keeps the rotation within 45
                // degrees. With diagonal 2, 2 and apq = 1, theta = 0 and t = 1, so the diagonal
                // becomes 1, 3.
                t = 1 / (s_abs(theta) + std::sqrt(theta * theta + 1));
                if (theta < 0)
                    t = -t;
            }
            const double c = 1 / std::sqrt(t * t + 1);
            const double s = t * c;
            const double tau = s / (1 + c);
            h = t * apq;
            z[p] -= h;
            z[q] += h;
            d[p] -= h;
            d[q] += h;
            a[p][q] = 0;
            s_rotate(s_upper(a, r, p), s_upper(a, r, q), s, tau);
            // Applying the same rotation to the columns of v keeps column k the eigenvector for
            // d[k].
            for (int j = 0; j < 3; j++)
                s_rotate(v[j][p], v[j][q], s, tau);
        }
        for (int k = 0; k < 3; k++) {
            b[k] += z[k];
            d[k] = b[k];
            z[k] = 0;
        }
    }
    for (int k = 0; k < 3; k++) {
        pairs[k].vec.set(float(v[0][k]), float(v[1][k]), float(v[2][k]));
        pairs[k].value = float(d[k]);
    }
    s_orderPairs(pairs);
}

// Column-major product; out must not be x, because x is still read after out[0] is written.
static void s_mult(double out[3], const double a[9], const double x[3]) {
    for (int r = 0; r < 3; r++)
        out[r] = a[r] * x[0] + a[3 + r] * x[1] + a[6 + r] * x[2];
}

static double s_dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The limit is on the squared length, so vectors shorter than about 0.003 stay unscaled instead of
// being divided by almost nothing.
static void s_normalizeIfLong(double x[3]) {
    const double l2 = s_dot(x, x);
    if (l2 >= 1e-5) {
        const double l = std::sqrt(l2);
        for (int k = 0; k < 3; k++)
            x[k] /= l;
    }
}

static void s_removeComponent(double x[3], const double u[3], double c) {
    for (int k = 0; k < 3; k++)
        x[k] -= c * u[k];
}

void RVSymEigen3::subspace(const double a[9], RVEigenPair3f pairs[3], int iterations) {
    double u[3] = {1, 0, 0}, v[3] = {0, 1, 0}, w[3] = {0, 0, 1};
    double au[3], av[3], aw[3];
    for (int it = 0; it < iterations; it++) {
        s_mult(au, a, u);
        for (int k = 0; k < 3; k++)
            u[k] = au[k];
        s_normalizeIfLong(u);
        // Order matters: v is cleaned against the u just updated, and w against both, so the three
        // do not all drift to the dominant direction.
        s_mult(av, a, v);
        s_removeComponent(av, u, s_dot(u, av));
        for (int k = 0; k < 3; k++)
            v[k] = av[k];
        s_normalizeIfLong(v);
        s_mult(aw, a, w);
        s_removeComponent(aw, u, s_dot(u, aw));
        s_removeComponent(aw, v, s_dot(v, aw));
        for (int k = 0; k < 3; k++)
            w[k] = aw[k];
        s_normalizeIfLong(w);
    }
    double* vecs[3] = {u, v, w};
    double values[3];
    for (int k = 0; k < 3; k++) {
        const double l2 = s_dot(vecs[k], vecs[k]);
        double ax[3];
        s_mult(ax, a, vecs[k]);
        // Dividing by l2 allows for vectors left unscaled; one that has collapsed gets the value
        // 0.
        values[k] = l2 >= 1e-5 ? std::sqrt(s_dot(ax, ax) / l2) : 0.0;
    }
    // Sorting indices instead of values keeps each vector with its own value.
    int order[3] = {0, 1, 2};
    for (int i = 1; i < 3; i++) {
        const int x = order[i];
        int j = i - 1;
        while (j >= 0 && values[order[j]] > values[x]) {
            order[j + 1] = order[j];
            j--;
        }
        order[j + 1] = x;
    }
    for (int k = 0; k < 3; k++) {
        const double* x = vecs[order[k]];
        pairs[k].vec.set(float(x[0]), float(x[1]), float(x[2]));
        pairs[k].value = float(values[order[k]]);
    }
}
