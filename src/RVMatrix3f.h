// The 3x3 matrices of the curvature code in float and double: nine values in column-major order
// (element (r, c) at 3c + r) and a type word that only the free operators write. RVMatrix3f also carries
// the symmetric eigen solvers (closed form, Jacobi, power and subspace iterations) and the rotations.
#pragma once

#include "RVMatrix4f.h"
#include "RVVector.h"

struct RVEigenPair3f {
    RVVector3f vec;
    float value = 0.f;

    // Vectors equal within eps per component and values closer than eps, all strict.
    bool isEqualEps(const RVEigenPair3f& other, float eps) const;
};

struct RVEigenPair3d {
    RVVector3d vec;
    double value = 0.0;
};

class RVMatrix3d;

class RVMatrix3f {
public:
    float m_values[9];
    int m_matrixType;

    // The identity, type MatrixTypeIdentity.
    constexpr RVMatrix3f() : m_values{1, 0, 0, 0, 1, 0, 0, 0, 1}, m_matrixType(MatrixTypeIdentity) {}
    // Values given row by row, stored column-major; the type word is not derived from them.
    constexpr RVMatrix3f(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21,
                         float a22)
        : m_values{a00, a10, a20, a01, a11, a21, a02, a12, a22}, m_matrixType(MatrixTypeIdentity) {}

    float& operator[](int i) { return m_values[i]; }
    const float& operator[](int i) const { return m_values[i]; }
    float& operator()(int r, int c) { return m_values[3 * c + r]; }
    const float& operator()(int r, int c) const { return m_values[3 * c + r]; }
    float* data() { return m_values; }
    const float* data() const { return m_values; }

    void setValue(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21, float a22);
    // The nine values row by row.
    void getValue(float& a00, float& a01, float& a02, float& a10, float& a11, float& a12, float& a20, float& a21,
                  float& a22) const;
    RVMatrix3d getMatrix3d() const;
    RVVector3f multByVec(const RVVector3f& v) const;
    // M = u vᵀ.
    void setBilinearForm(const RVVector3f& u, const RVVector3f& v);
    // Gauss-Jordan with partial pivoting in double; an exactly zero pivot leaves the matrix and answers false.
    bool inverse();
    void updateMatrixType() {}

    // An axis shorter than 1e-7 gives the identity; the axis need not be unit length.
    void setRotationAroundAxis(const RVVector3f& axis, float angle);
    // The rotation taking the direction of from onto that of to; opposite vectors turn by pi about
    // fallbackAxis (or an axis orthogonal to from).
    void setRotationFromTo(const RVVector3f& from, const RVVector3f& to);
    void setRotationFromTo(const RVVector3f& from, const RVVector3f& to, const RVVector3f& fallbackAxis);
    // dir turned by the rotation that takes from onto to.
    static RVVector3f reorientDir(const RVVector3f& dir, const RVVector3f& from, const RVVector3f& to);

    // Eigen solvers; the symmetric ones read the diagonal and the elements below it. Pairs come by
    // increasing absolute value (the closed form orders only its three-distinct-roots case).
    void symmetricComputeEigenValuesD(double out[3]) const;
    void symmetricComputeEigenValuesD(float out[3]) const;
    void symmetricComputeEigenValues(float out[3]) const;
    void symmetricComputeEigenPairs_Jacobi(RVEigenPair3f pairs[3], int maxSweeps, double eps) const;
    // Subspace iteration on the full matrix; values are magnitudes.
    void computeEigenPairs_GramSchmidt(RVEigenPair3f pairs[3], int iterations) const;
    // Float power iteration with Gram-Schmidt; values are magnitudes.
    void computeEigenPairs_Power(RVEigenPair3f pairs[3], int iterations) const;

    static const RVMatrix3f m_identity;
    static bool s_inversibleFlag;

private:
    void setRotation(const RVVector3f& from, const RVVector3f& to, const RVVector3f* fallbackAxis);
};

RVMatrix3f operator-(const RVMatrix3f& a, const RVMatrix3f& b);
RVMatrix3f operator*(float s, const RVMatrix3f& a);
RVMatrix3f operator*(const RVMatrix3f& a, const RVMatrix3f& b);

class RVMatrix3d {
public:
    double m_values[9];
    int m_matrixType;

    constexpr RVMatrix3d() : m_values{1, 0, 0, 0, 1, 0, 0, 0, 1}, m_matrixType(MatrixTypeIdentity) {}
    // Values given row by row, stored column-major; the type word keeps the identity's.
    constexpr RVMatrix3d(double a00, double a01, double a02, double a10, double a11, double a12, double a20, double a21,
                         double a22)
        : m_values{a00, a10, a20, a01, a11, a21, a02, a12, a22}, m_matrixType(MatrixTypeIdentity) {}

    double& operator[](int i) { return m_values[i]; }
    const double& operator[](int i) const { return m_values[i]; }
    double& operator()(int r, int c) { return m_values[3 * c + r]; }
    const double& operator()(int r, int c) const { return m_values[3 * c + r]; }

    void setValue(double a00, double a01, double a02, double a10, double a11, double a12, double a20, double a21,
                  double a22);
    bool equals(const RVMatrix3d& b) const;
    bool equalsEps(const RVMatrix3d& b, double eps) const;
    // Columns normalised into out, their lengths into scale (1 for a column shorter than 1e-24).
    bool normalizeMatrix(RVMatrix3d& out, RVVector3d& scale) const;

    // Kept for the interface: fixed answers, nothing computed.
    bool isValid() const { return true; }
    bool orthoNormalizeMatrix(RVMatrix3d&) const { return true; }
    bool getRSDecomp(RVMatrix3d&, RVVector3d&) const { return false; }
    void getTransform(RVMatrix3d&, RVVector3d&, RVMatrix3d&) const {}
    void updateMatrixType() {}
    void computeEigenPairs_Power(RVEigenPair3d*, int) const {}
    void computeEigenPairs_GramSchmidt(RVEigenPair3d*, int) const {}

    static const RVMatrix3d m_identity;
    static bool s_inversibleFlag;
};

RVMatrix3d operator*(const RVMatrix3f& a, const RVMatrix3d& b);
RVMatrix3d operator*(const RVMatrix3d& a, const RVMatrix3f& b);
