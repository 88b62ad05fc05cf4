#include "RVQuaternion.h"

#include "RVMatrix4d.h"
#include "RVMatrix4f.h"
#include "RVVector.h"

namespace {

const double s_pi = 3.141592653589793;

// Both precisions: the cross product gives the axis and its length the sine of the angle. Below the
// tolerance, relative to the lengths so that short vectors still turn, the vectors are parallel: the
// same direction is no rotation, opposite directions a half turn about an orthogonal axis.
template <class Q, class V> void setFromTo(Q& q, const V& from, const V& to, double angle) {
    V axis;
    V::cross(axis, from, to);
    const double axisLen = std::sqrt(double(axis.dot(axis)));
    const double scale = std::sqrt(double(from.dot(from))) * std::sqrt(double(to.dot(to)));
    if (!(axisLen < 1e-7 * scale)) {
        // Unit length first: the routine below would take a short axis for no rotation.
        axis /= decltype(q.w)(axisLen);
        RVMatrixCode::axisToQuaternionU(q.data(), axis.data(), decltype(q.w)(angle));
        return;
    }
    if (angle > s_pi / 2) {
        V w;
        from.findOrthogonalVector(w);
        RVMatrixCode::axisToQuaternionU(q.data(), w.data(), decltype(q.w)(s_pi));
        return;
    }
    q = Q();
}

} // namespace

RVQuaternion::RVQuaternion(const RVMatrix4f& m) : RVQuaternion() {
    RVMatrixCode::RotMatrixToQuaternion(data(), m.m_values);
}

RVQuaternion::RVQuaternion(const RVVector3f& axis, float angle) : RVQuaternion() {
    RVMatrixCode::axisToQuaternionU(data(), axis.data(), angle);
}

RVQuaternion::RVQuaternion(float ex, float ey, float ez) : RVQuaternion() {
    const float angles[3] = {ex, ey, ez};
    RVMatrixCode::eulerToQuaternion(data(), angles);
}

RVQuaternion::RVQuaternion(const RVVector3f& from, const RVVector3f& to) : RVQuaternion() {
    setValue(from, to);
}

void RVQuaternion::setValue(const RVVector3f& from, const RVVector3f& to) {
    setFromTo(*this, from, to, float(from.angleD(to)));
}

RVQuaternionD::RVQuaternionD(const RVMatrix4d& m) : RVQuaternionD() {
    RVMatrixCode::RotMatrixToQuaternion(data(), m.m_values);
}

RVQuaternionD::RVQuaternionD(const RVVector3d& axis, double angle) : RVQuaternionD() {
    RVMatrixCode::axisToQuaternionU(data(), axis.data(), angle);
}

RVQuaternionD::RVQuaternionD(double ex, double ey, double ez) : RVQuaternionD() {
    const double angles[3] = {ex, ey, ez};
    RVMatrixCode::eulerToQuaternion(data(), angles);
}

RVQuaternionD::RVQuaternionD(const RVVector3d& from, const RVVector3d& to) : RVQuaternionD() {
    setValue(from, to);
}

void RVQuaternionD::setValue(const RVVector3d& from, const RVVector3d& to) {
    setFromTo(*this, from, to, from.angle(to));
}
