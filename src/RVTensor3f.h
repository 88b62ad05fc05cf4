// The symmetric 3x3 tensor of the curvature field: six floats xx, xy, xz, yy, yz, zz for the matrix with
// rows (xx, xy, xz), (xy, yy, yz), (xz, yz, zz), with its eigenvalues and eigen pairs.
#pragma once

#include "RVMatrix3f.h"

class RVTensor3f {
public:
    float xx, xy, xz, yy, yz, zz;

    RVTensor3f() : xx(0), xy(0), xz(0), yy(0), yz(0), zz(0) {}
    RVTensor3f(float xx_, float xy_, float xz_, float yy_, float yz_, float zz_)
        : xx(xx_), xy(xy_), xz(xz_), yy(yy_), yz(yz_), zz(zz_) {}

    float& operator[](int i) { return (&xx)[i]; }
    const float& operator[](int i) const { return (&xx)[i]; }
    bool operator==(const RVTensor3f& b) const {
        return xx == b.xx && xy == b.xy && xz == b.xz && yy == b.yy && yz == b.yz && zz == b.zz;
    }
    RVTensor3f operator+(const RVTensor3f& b) const {
        return RVTensor3f(xx + b.xx, xy + b.xy, xz + b.xz, yy + b.yy, yz + b.yz, zz + b.zz);
    }
    RVTensor3f operator-(const RVTensor3f& b) const {
        return RVTensor3f(xx - b.xx, xy - b.xy, xz - b.xz, yy - b.yy, yz - b.yz, zz - b.zz);
    }
    RVTensor3f operator*(float s) const { return RVTensor3f(xx * s, xy * s, xz * s, yy * s, yz * s, zz * s); }
    RVTensor3f& operator+=(const RVTensor3f& b) {
        for (int i = 0; i < 6; i++)
            (*this)[i] += b[i];
        return *this;
    }
    // Adds w d dᵀ.
    void addDyad(float w, const RVVector3f& d) {
        xx += w * d.x * d.x;
        xy += w * d.x * d.y;
        xz += w * d.x * d.z;
        yy += w * d.y * d.y;
        yz += w * d.y * d.z;
        zz += w * d.z * d.z;
    }
    RVVector3f multByVec(const RVVector3f& v) const {
        return RVVector3f(xx * v.x + xy * v.y + xz * v.z, xy * v.x + yy * v.y + yz * v.z,
                          xz * v.x + yz * v.y + zz * v.z);
    }
    RVMatrix3f getMatrix3f() const { return RVMatrix3f(xx, xy, xz, xy, yy, yz, xz, yz, zz); }

    // Closed form in double; three distinct values come by increasing magnitude.
    void computeEigenValues(double out[3]) const;
    void computeEigenValues(float out[3]) const;
    // Cyclic Jacobi in double: orthonormal vectors, signed values by increasing magnitude.
    void computeEigenPairsJacobi(RVEigenPair3f pairs[3], int maxSweeps, double eps) const;
    // Subspace iteration in double: values are magnitudes, by increasing value.
    void computeEigenPairsPower(RVEigenPair3f pairs[3], int iterations) const;
};
