/*
 * Widens the six stored floats to double and hands them to RVSymEigen3, which does the eigenvalue
 * work; the float overload runs the double one and rounds last.
 */
#include "RVTensor3f.h"
#include "RVSymEigen3.h"

void RVTensor3f::computeEigenValues(double out[3]) const {
    const double s[6] = {xx, xy, xz, yy, yz, zz};
    RVSymEigen3::closedForm(s, out);
}

void RVTensor3f::computeEigenValues(float out[3]) const {
    double d[3];
    computeEigenValues(d);
    for (int k = 0; k < 3; k++)
        out[k] = float(d[k]);
}

void RVTensor3f::computeEigenPairsJacobi(RVEigenPair3f pairs[3], int maxSweeps, double eps) const {
    const double s[6] = {xx, xy, xz, yy, yz, zz};
    RVSymEigen3::jacobi(s, pairs, maxSweeps, eps);
}

void RVTensor3f::computeEigenPairsPower(RVEigenPair3f pairs[3], int iterations) const {
    // The full matrix row by row, so each off-diagonal value appears twice.
    const double a[9] = {xx, xy, xz, xy, yy, yz, xz, yz, zz};
    RVSymEigen3::subspace(a, pairs, iterations);
}
