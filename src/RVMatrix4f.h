// The 4x4 float transform: sixteen values in column-major order (element (r, c) at 4c + r, translation at
// 12..14) and a type word that each operation keeps as a hint and that chooses the inversion and the
// point transform. The arithmetic runs through RVMatrixCode on the flat values.
#pragma once

#include "RVVector.h"

class RVQuaternion;

// Values of RVMatrix4f::m_matrixType; 3 is not used.
enum RVMatrixType {
    MatrixTypeIdentity = 0,
    MatrixTypeTranslation = 1,
    MatrixTypeRigid = 2,
    MatrixTypeAffine = 4,
    MatrixTypeProjection = 5,
    MatrixTypeGeneral = 6
};

class RVMatrix4f {
public:
    float m_values[16];
    int m_matrixType;

    // The identity with type MatrixTypeIdentity.
    RVMatrix4f();
    // Values given row by row (the last four are the bottom row), stored column-major; the type is affine
    // when the bottom row is exactly (0, 0, 0, 1), general otherwise.
    constexpr RVMatrix4f(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13,
                         float a20, float a21, float a22, float a23, float a30, float a31, float a32, float a33)
        : m_values{a00, a10, a20, a30, a01, a11, a21, a31, a02, a12, a22, a32, a03, a13, a23, a33},
          m_matrixType(typeOfBottomRow(a30, a31, a32, a33)) {}

    float& operator[](int i) { return m_values[i]; }
    const float& operator[](int i) const { return m_values[i]; }
    float& operator()(int r, int c) { return m_values[4 * c + r]; }
    const float& operator()(int r, int c) const { return m_values[4 * c + r]; }
    float* data() { return m_values; }
    const float* data() const { return m_values; }
    int getMatrixType() const { return m_matrixType; }
    RVVector3f getTranslation() const { return RVVector3f(m_values[12], m_values[13], m_values[14]); }

    // ---- setters
    void setValue(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13, float a20,
                  float a21, float a22, float a23, float a30, float a31, float a32, float a33);
    // Affine or general from the stored bottom row; never yields identity, translation or rigid.
    void updateMatrixType();
    void setIdentity();
    void setBase(const RVVector3f& x, const RVVector3f& y, const RVVector3f& z, const RVVector3f& o);
    void setTranslation(const RVVector3f& t);
    static RVMatrix4f translation(const RVVector3f& t);
    void setScale(const RVVector3f& s);
    // T(centre) S(s) T(-centre).
    void setScale(const RVVector3f& s, const RVVector3f& centre);
    static RVMatrix4f scale(const RVVector3f& s);
    static RVMatrix4f scale(const RVVector3f& s, const RVVector3f& centre);
    // A scale by value along dir and by 1 across it.
    void setScale(const RVVector3f& dir, float value);
    // An axis shorter than 1e-7 gives the identity.
    void setRotation(const RVVector3f& axis, float angle);
    void setRotation(const RVVector3f& axis, float angle, const RVVector3f& centre);
    void setRotation(const RVQuaternion& q, const RVVector3f& centre);
    // The rotation turning from onto to. Same-direction vectors leave the matrix exactly as it was.
    void setRotationFromTo(const RVVector3f& from, const RVVector3f& to);
    // T(c2) R T(-c1).
    void setRotationFromTo(const RVVector3f& from, const RVVector3f& to, const RVVector3f& c1, const RVVector3f& c2);
    // Maps the standard frame onto (x, y, z) at o; the type word is untouched.
    void setRotationFromXYZToAxis(const RVVector3f& x, const RVVector3f& y, const RVVector3f& z, const RVVector3f& o);
    // The inverse mapping for an orthonormal frame; the type word is untouched.
    void setRotationFromAxisToXYZ(const RVVector3f& x, const RVVector3f& y, const RVVector3f& z, const RVVector3f& o);
    void setRotationFromAxisToAxis(const RVVector3f& x1, const RVVector3f& y1, const RVVector3f& z1,
                                   const RVVector3f& x2, const RVVector3f& y2, const RVVector3f& z2,
                                   const RVVector3f& o1, const RVVector3f& o2);

    // ---- products: a type of 4 or less becomes affine under the translate and scale compositions
    void multLeftByTranslate(const RVVector3f& t);
    void multRightByTranslate(const RVVector3f& t);
    void multLeftByScale(const RVVector3f& s);
    // Affine products (bottom rows taken as 0, 0, 0, 1); the type becomes general.
    void multRightBy(const RVMatrix4f& b);
    void multLeftBy(const RVMatrix4f& a);
    void transpose3();
    void swap(RVMatrix4f& other);

    // ---- transforms
    // The point (v, 1) with division by w; (0, 0, 0) when w is exactly 0.
    RVVector3f multVec3f(const RVVector3f& v) const;
    void multVec3f(RVVector3f& out, const RVVector3f& v) const;
    RVVector3f multVec3fAsDir(const RVVector3f& v) const;
    void multVec3fAsDir(RVVector3f& out, const RVVector3f& v) const;
    void multVec4f(RVVector4f& out, const RVVector4f& v) const;
    // The z component of b transformed as a direction and normalised; a is not used.
    float getCosAngle(const RVVector3f& a, const RVVector3f& b) const;
    // Orientation of a surface point under a projection matrix; false unless the type is projection.
    bool isFront(const RVVector3f& point, const RVVector3f& normal) const;

    // ---- inversion and decomposition
    // In place; the type chooses the rigid or the general inverse and is kept.
    bool inverse();
    // Writes only out's values (on the rigid path not its bottom row), never its type word.
    void getInverse(RVMatrix4f& out, bool& ok) const;
    bool normalizeMatrix(RVMatrix4f& out, RVVector3f& scale) const;
    void getTMSDecomp(RVVector3f& t, RVMatrix4f& m, RVVector3f& s) const;
    // False when the normalised columns are not orthogonal within 1e-5; r then holds a repaired frame.
    bool getRSDecomp(RVMatrix4f& r, RVVector3f& s) const;
    bool getTRSDecomp(RVVector3f& t, RVMatrix4f& r, RVVector3f& s) const;
    // Polar factorisation, about centre when one is given; false when the upper 3x3 is singular.
    bool getTransform(RVVector3f& t, RVMatrix4f& r, RVVector3f& s, RVMatrix4f& u, const RVVector3f* centre) const;
    bool isValid() const { return true; }
    bool orthoNormalizeMatrix(RVMatrix4f&) const { return true; }
    // Values only; the type words are not compared.
    bool equals(const RVMatrix4f& b) const;
    bool equalsEps(const RVMatrix4f& b, float eps) const;

    static const RVMatrix4f m_identity;
    static bool s_inversibleFlag;

private:
    static constexpr int typeOfBottomRow(float a30, float a31, float a32, float a33) {
        return (a30 == 0.f && a31 == 0.f && a32 == 0.f && a33 == 1.f) ? MatrixTypeAffine : MatrixTypeGeneral;
    }
};

// Full 4x4 product; the type is general.
RVMatrix4f operator*(const RVMatrix4f& a, const RVMatrix4f& b);
// The point transform chosen by the type: with division by w above affine, the affine product otherwise.
RVVector3f operator*(const RVMatrix4f& m, const RVVector3f& v);
