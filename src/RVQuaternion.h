#pragma once

// Rotations as quaternions (w, x, y, z), scalar part first, identity (1, 0, 0, 0): RVQuaternion in float,
// RVQuaternionD in double. Plain values over RVMatrixCode's quaternion routines; a ⊗ b is the rotation b
// followed by a. Members that overwrite this work from a copy, so the argument may be this itself.

#include "RVMatrixCode.h"

#include <cmath>

class RVMatrix4f;
class RVMatrix4d;
class RVVector3f;
class RVVector3d;

// The arithmetic shared by both precisions; Q is the derived quaternion class.
template <class T, class Q> class RVQuaternionOps {
public:
    T w, x, y, z;

    T* data() { return &w; }
    const T* data() const { return &w; }

    // Returns the length; a zero quaternion is left as it is and 0 is returned.
    T normalize() {
        const T n = std::sqrt(w * w + x * x + y * y + z * z);
        if (n == T(0))
            return n;
        w /= n;
        x /= n;
        y /= n;
        z /= n;
        return n;
    }

    // this = q ⊗ this.
    void multLeftBy(const Q& q) {
        const Q a = q, b = self();
        RVMatrixCode::multQuaternions(data(), a.data(), b.data());
    }
    // this = this ⊗ q.
    void multRightBy(const Q& q) {
        const Q a = self(), b = q;
        RVMatrixCode::multQuaternions(data(), a.data(), b.data());
    }
    // this = this ⊗ conj(q).
    void div(const Q& q) {
        const Q a = self(), b = q;
        RVMatrixCode::divQuaternionsU(data(), a.data(), b.data());
    }
    Q& operator*=(const Q& q) {
        multRightBy(q);
        return self();
    }
    Q& operator/=(const Q& q) {
        div(q);
        return self();
    }
    Q operator*(const Q& q) const {
        Q r;
        RVMatrixCode::multQuaternions(r.data(), data(), q.data());
        return r;
    }
    Q operator/(const Q& q) const {
        Q r;
        RVMatrixCode::divQuaternionsU(r.data(), data(), q.data());
        return r;
    }
    Q operator+(const Q& q) const {
        Q r;
        RVMatrixCode::addQuaternions(r.data(), data(), q.data());
        return r;
    }
    Q operator-(const Q& q) const {
        Q r;
        RVMatrixCode::subQuaternions(r.data(), data(), q.data());
        return r;
    }

protected:
    constexpr RVQuaternionOps(T w_, T x_, T y_, T z_) : w(w_), x(x_), y(y_), z(z_) {}

private:
    Q& self() { return static_cast<Q&>(*this); }
    const Q& self() const { return static_cast<const Q&>(*this); }
};

class RVQuaternion : public RVQuaternionOps<float, RVQuaternion> {
public:
    constexpr RVQuaternion() : RVQuaternionOps(1.f, 0.f, 0.f, 0.f) {}
    // Components in storage order.
    constexpr RVQuaternion(float w_, float x_, float y_, float z_) : RVQuaternionOps(w_, x_, y_, z_) {}
    // The rotation in the matrix's upper 3x3.
    explicit RVQuaternion(const RVMatrix4f& m);
    // The axis is normalised; an axis shorter than 1e-7 gives the identity.
    RVQuaternion(const RVVector3f& axis, float angle);
    // Euler angles: the rotation Rz(z) Ry(y) Rx(x).
    RVQuaternion(float ex, float ey, float ez);
    RVQuaternion(const RVVector3f& from, const RVVector3f& to);

    // The rotation turning the direction of from onto that of to.
    void setValue(const RVVector3f& from, const RVVector3f& to);
};

class RVQuaternionD : public RVQuaternionOps<double, RVQuaternionD> {
public:
    constexpr RVQuaternionD() : RVQuaternionOps(1., 0., 0., 0.) {}
    constexpr RVQuaternionD(double w_, double x_, double y_, double z_) : RVQuaternionOps(w_, x_, y_, z_) {}
    explicit RVQuaternionD(const RVMatrix4d& m);
    RVQuaternionD(const RVVector3d& axis, double angle);
    RVQuaternionD(double ex, double ey, double ez);
    RVQuaternionD(const RVVector3d& from, const RVVector3d& to);

    void setValue(const RVVector3d& from, const RVVector3d& to);
};
