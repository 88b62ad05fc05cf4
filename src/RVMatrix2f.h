// 2x2 matrices in float and double for the flattening solvers (per-triangle Jacobians, rotations, the
// symmetric eigen pairs of ARAP's fitting) and the packer's chart rotations. Four values in column-major
// order (m00, m10, m01, m11); matrices act on column vectors. Plain values, no type word.
#pragma once

#include "RVVector.h"

struct RVEigenPair2f {
    RVVector2f vec;
    float value;
};

struct RVEigenPair2d {
    RVVector2d vec;
    double value;
};

class RVMatrix2f {
public:
    float m00, m10, m01, m11;

    RVMatrix2f();
    // Values in storage order: column 0 then column 1.
    constexpr RVMatrix2f(float a00, float a10, float a01, float a11) : m00(a00), m10(a10), m01(a01), m11(a11) {}

    float& operator[](int i) { return (&m00)[i]; }
    const float& operator[](int i) const { return (&m00)[i]; }
    float& operator()(int r, int c) { return (&m00)[2 * c + r]; }
    const float& operator()(int r, int c) const { return (&m00)[2 * c + r]; }
    bool operator==(const RVMatrix2f& b) const { return m00 == b.m00 && m10 == b.m10 && m01 == b.m01 && m11 == b.m11; }

    // Counter-clockwise rotation; the float angle uses the float cosine and sine, the double one computes
    // in double and stores floats.
    void setRotation(float angle);
    void setRotation(double angle);
    static RVMatrix2f rotation(double angle);

    RVVector2f multByVec(const RVVector2f& v) const { return RVVector2f(m00 * v.x + m01 * v.y, m10 * v.x + m11 * v.y); }
    float getDeterminant() const { return m00 * m11 - m10 * m01; }
    // det receives the determinant; an exactly zero determinant leaves the matrix unchanged and answers false.
    bool inverse(double& det);

    // The two eigenvalues of the symmetric matrix (m10 as the off-diagonal), larger first, in double.
    void symmetricComputeEigenValuesD(double out[2]) const;
    void symmetricComputeEigenValuesD(float out[2]) const;
    // Stubs kept for the interface: they write nothing.
    void symmetricComputeEigenValues(float* out) const;
    void symmetricComputeEigenPairs_Jacobi(RVEigenPair2f* out, int maxIter, double eps) const;
    void computeEigenPairs_Power(RVEigenPair2f* out, int maxIter) const;
    void computeEigenPairs_GramSchmidt(RVEigenPair2f* out, int maxIter) const;

    static const RVMatrix2f m_identity;
    static bool s_inversibleFlag;
    static double s_inversionDet;
};

RVMatrix2f operator*(const RVMatrix2f& a, const RVMatrix2f& b);

class RVMatrix2d {
public:
    double m00, m10, m01, m11;

    RVMatrix2d();
    // Values in storage order: column 0 then column 1.
    constexpr RVMatrix2d(double a00, double a10, double a01, double a11) : m00(a00), m10(a10), m01(a01), m11(a11) {}
    explicit RVMatrix2d(const RVMatrix2f& m) : m00(m.m00), m10(m.m10), m01(m.m01), m11(m.m11) {}

    double& operator[](int i) { return (&m00)[i]; }
    const double& operator[](int i) const { return (&m00)[i]; }
    double& operator()(int r, int c) { return (&m00)[2 * c + r]; }
    const double& operator()(int r, int c) const { return (&m00)[2 * c + r]; }
    bool operator==(const RVMatrix2d& b) const { return m00 == b.m00 && m10 == b.m10 && m01 == b.m01 && m11 == b.m11; }

    void setRotation(double angle);
    static RVMatrix2d rotation(double angle);
    static RVMatrix2d scale(const RVVector2f& s) { return RVMatrix2d(s.x, 0., 0., s.y); }

    // Computed in double, rounded to float.
    RVVector2f multByVec(const RVVector2f& v) const {
        return RVVector2f(float(m00 * v.x + m01 * v.y), float(m10 * v.x + m11 * v.y));
    }
    RVVector2d multByVec(const RVVector2d& v) const { return RVVector2d(m00 * v.x + m01 * v.y, m10 * v.x + m11 * v.y); }
    double getDeterminant() const { return m00 * m11 - m10 * m01; }
    RVMatrix2d getTranspose() const { return RVMatrix2d(m00, m01, m10, m11); }
    bool inverse(double& det);

    // Closed form, larger value first; the vectors are not normalised.
    void symmetricComputeEigenPairs(RVEigenPair2d out[2]) const;
    void symmetricComputeEigenValues(double out[2]) const;
    // Stubs kept for the interface: they write nothing.
    void symmetricComputeEigenPairs_Jacobi(RVEigenPair2f* out, int maxIter, double eps) const;
    void computeEigenPairs_Power(RVEigenPair2f* out, int maxIter) const;
    void computeEigenPairs_GramSchmidt(RVEigenPair2f* out, int maxIter) const;

    static const RVMatrix2d m_identity;
    static bool s_inversibleFlag;
    static double s_inversionDet;
};

// Inline: the per-triangle fitting of ARAP multiplies several of these per triangle and iteration.
inline RVMatrix2d operator*(const RVMatrix2d& a, const RVMatrix2d& b) {
    return RVMatrix2d(a.m00 * b.m00 + a.m01 * b.m10, a.m10 * b.m00 + a.m11 * b.m10, a.m00 * b.m01 + a.m01 * b.m11,
                      a.m10 * b.m01 + a.m11 * b.m11);
}

inline RVMatrix2d operator-(const RVMatrix2d& a, const RVMatrix2d& b) {
    return RVMatrix2d(a.m00 - b.m00, a.m10 - b.m10, a.m01 - b.m01, a.m11 - b.m11);
}

inline RVMatrix2d operator+(const RVMatrix2d& a, const RVMatrix2d& b) {
    return RVMatrix2d(a.m00 + b.m00, a.m10 + b.m10, a.m01 + b.m01, a.m11 + b.m11);
}
