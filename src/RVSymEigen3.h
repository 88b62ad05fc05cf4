// The eigen solvers shared by RVTensor3f and RVMatrix3f, on symmetric elements (xx, xy, xz, yy, yz, zz)
// or on a full column-major 3x3: the closed form of the characteristic cubic, cyclic Jacobi and the
// subspace iteration with Gram-Schmidt.
#pragma once

#include "RVMatrix3f.h"

class RVSymEigen3 {
public:
    // Three eigenvalues; three distinct roots come by increasing magnitude, a double root is not reordered.
    static void closedForm(const double sym[6], double out[3]);
    // The same steps in float, the cosines in double.
    static void closedForm(const float sym[6], float out[3]);
    static void jacobi(const double sym[6], RVEigenPair3f pairs[3], int maxSweeps, double eps);
    // a: nine values, column-major; values are the magnitudes |A x| / |x|.
    static void subspace(const double a[9], RVEigenPair3f pairs[3], int iterations);
};
