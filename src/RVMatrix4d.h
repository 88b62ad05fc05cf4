#pragma once

// The double 4x4 transform, twin of RVMatrix4f: sixteen values in column-major order (element (r, c) at
// 4c + r, translation at 12..14) and a type word. The type word is a hint each operation sets by its own
// rule (most compositions make it general); inverse and isFront trust it.

#include "RVMatrix4f.h"
#include "RVVector.h"

class RVQuaternionD;

class RVMatrix4d {
public:
    double m_values[16];
    int m_matrixType;

    // The identity with type MatrixTypeIdentity.
    constexpr RVMatrix4d()
        : m_values{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, m_matrixType(MatrixTypeIdentity) {}
    // Values given row by row (the last four are the bottom row); the type is general whatever the values.
    constexpr RVMatrix4d(double a00, double a01, double a02, double a03, double a10, double a11, double a12, double a13,
                         double a20, double a21, double a22, double a23, double a30, double a31, double a32, double a33)
        : m_values{a00, a10, a20, a30, a01, a11, a21, a31, a02, a12, a22, a32, a03, a13, a23, a33},
          m_matrixType(MatrixTypeGeneral) {}

    double& operator[](int i) { return m_values[i]; }
    const double& operator[](int i) const { return m_values[i]; }
    double& operator()(int r, int c) { return m_values[4 * c + r]; }
    const double& operator()(int r, int c) const { return m_values[4 * c + r]; }
    double* data() { return m_values; }
    const double* data() const { return m_values; }
    int getMatrixType() const { return m_matrixType; }
    RVVector3d getTranslation() const { return RVVector3d(m_values[12], m_values[13], m_values[14]); }

    // ---- setters
    // Row by row; affine when the bottom row is exactly (0, 0, 0, 1), general otherwise.
    void setValue(double a00, double a01, double a02, double a03, double a10, double a11, double a12, double a13,
                  double a20, double a21, double a22, double a23, double a30, double a31, double a32, double a33);
    void updateMatrixType();
    void setBase(const RVVector3d& x, const RVVector3d& y, const RVVector3d& z, const RVVector3d& o);
    void setTranslation(const RVVector3d& t);
    static RVMatrix4d translation(const RVVector3d& t);
    void setScale(const RVVector3d& s);
    // T(centre) S(s) T(-centre).
    void setScale(const RVVector3d& s, const RVVector3d& centre);
    static RVMatrix4d scale(const RVVector3d& s);
    static RVMatrix4d scale(const RVVector3d& s, const RVVector3d& centre);
    // A scale by value along dir and by 1 across it.
    void setScale(const RVVector3d& dir, double value);
    // An axis shorter than 1e-7 gives the identity.
    void setRotation(const RVVector3d& axis, double angle);
    // T(centre) R T(-centre).
    void setRotation(const RVVector3d& axis, double angle, const RVVector3d& centre);
    void setRotation(const RVQuaternionD& q, const RVVector3d& centre);
    // The rotation turning from onto to; same-direction vectors leave the matrix exactly as it was.
    void setRotationFromTo(const RVVector3d& from, const RVVector3d& to);
    // T(c2) R T(-c1).
    void setRotationFromTo(const RVVector3d& from, const RVVector3d& to, const RVVector3d& c1, const RVVector3d& c2);
    // Maps the standard frame onto (x, y, z) at o; the type word is untouched.
    void setRotationFromXYZToAxis(const RVVector3d& x, const RVVector3d& y, const RVVector3d& z, const RVVector3d& o);
    // The inverse mapping for an orthonormal frame; the type word is untouched.
    void setRotationFromAxisToXYZ(const RVVector3d& x, const RVVector3d& y, const RVVector3d& z, const RVVector3d& o);
    void setRotationFromAxisToAxis(const RVVector3d& x1, const RVVector3d& y1, const RVVector3d& z1,
                                   const RVVector3d& x2, const RVVector3d& y2, const RVVector3d& z2,
                                   const RVVector3d& o1, const RVVector3d& o2);

    // ---- products: each makes the type general
    void multLeftByTranslate(const RVVector3d& t);
    void multRightByTranslate(const RVVector3d& t);
    void multLeftByScale(const RVVector3d& s);
    // Affine products (bottom rows taken as 0, 0, 0, 1).
    void multRightBy(const RVMatrix4d& b);
    void multLeftBy(const RVMatrix4d& a);
    // All sixteen values; the type word is untouched.
    void transpose3();

    // ---- transforms and tests
    void multRightVec4d(RVVector4d& out, const RVVector4d& v) const;
    // Orientation of a surface point under a projection matrix; false unless the type is projection.
    bool isFront(const RVVector3d& point, const RVVector3d& normal) const;

    // ---- inversion and decomposition
    // In place; the type chooses the rigid or the general inverse and is kept. False (matrix unchanged)
    // when the general inverse meets a zero pivot.
    bool inverse();
    // A column shorter than 1e-24 is copied unchanged with length 1.0; out's bottom row is not written.
    bool normalizeMatrix(RVMatrix4d& out, RVVector3d& scale) const;
    void getTMSDecomp(RVVector3d& t, RVMatrix4d& m, RVVector3d& s) const;
    // False when the normalised columns are not orthogonal within 1e-5; r then holds a repaired frame.
    bool getRSDecomp(RVMatrix4d& r, RVVector3d& s) const;
    bool getTRSDecomp(RVVector3d& t, RVMatrix4d& r, RVVector3d& s) const;
    // Polar factorisation, about centre when one is given; false when the upper 3x3 is singular.
    bool getTransform(RVVector3d& t, RVMatrix4d& rotation, RVVector3d& s, RVMatrix4d& scaleAxes,
                      const RVVector3d* centre) const;
    bool isValid() const { return true; }
    bool orthoNormalizeMatrix(RVMatrix4d&) const { return true; }
    // Values only; the type words are not compared.
    bool equals(const RVMatrix4d& b) const;
    // A difference equal to eps, or a NaN difference, passes.
    bool equalsEps(const RVMatrix4d& b, double eps) const;

    static const RVMatrix4d m_identity;
    static const RVMatrix4d m_zero;
    static bool s_inversibleFlag;

private:
    RVVector3d column(int c) const { return RVVector3d(m_values[4 * c], m_values[4 * c + 1], m_values[4 * c + 2]); }
};
