/*
 * Measures how a mesh triangle is stretched between its 3D shape and its UVs. The triangle is laid
 * into a local 2D frame, and the Jacobian of UV over that frame feeds the metric tensor and the
 * gradients; singular values are then taken from a tensor the caller passes in. The area functions
 * work straight from positions or UVs. The double Jacobian builds its own frame, while the float
 * one starts from the mesh's triangle normals.
 */
#include "algo/RVUVAnalysisBasics.h"

#include "RVMesh3D.h"

#include <cmath>

namespace {

// Corner coordinates are dot products with the positions themselves, not offsets from the first
// corner; a common shift cancels in the Jacobian formulas.
struct LocalFrame {
    RVVector3d axisX, axisY;
    double x[3], y[3];
    // Twice the area; 1 for a degenerate triangle, whose axes are then zero.
    double m;
};

void buildLocalFrame(LocalFrame& f, const RVMesh3D& mesh, int t) {
    const RVVector3d p[3] = {RVVector3d(mesh.m_vertices[mesh.m_triangles[3 * t]]),
                             RVVector3d(mesh.m_vertices[mesh.m_triangles[3 * t + 1]]),
                             RVVector3d(mesh.m_vertices[mesh.m_triangles[3 * t + 2]])};
    const RVVector3d e1 = p[1] - p[0];
    const RVVector3d e2 = p[2] - p[0];
    RVVector3d n = e1.cross(e2);
    // normalize returns the length from before, here that of the cross product, which is twice the
    // area. Edges (3, 0, 0) and (0, 4, 0) give m = 12, axisX = (1, 0, 0) and axisY = (0, 1, 0).
    f.m = n.normalize();
    f.axisX = e1;
    f.axisX.normalize();
    f.axisY = n.cross(f.axisX);
    f.axisY.normalize();
    f.axisY.makeOrthogonalTo(f.axisX);
    f.axisY.normalize();
    for (int k = 0; k < 3; ++k) {
        f.x[k] = p[k].dot(f.axisX);
        f.y[k] = p[k].dot(f.axisY);
    }
}

void cornerUVs(RVVector2f uv[3], const RVMesh3D& mesh, int t) {
    // UVs are indexed per corner, not per vertex, so one vertex may have different UVs in
    // neighbouring triangles. The mesh must have UV indices for t.
    const RVArray<int>& ind = mesh.m_UVs.indicesUV;
    const RVArray<RVVector2f>& c = mesh.m_UVs.coordsUV;
    for (int k = 0; k < 3; ++k)
        uv[k] = c[ind[3 * t + k]];
}

double twiceArea3D(const RVMesh3D& mesh, int t) {
    const RVVector3d p0(mesh.m_vertices[mesh.m_triangles[3 * t]]);
    const RVVector3d p1(mesh.m_vertices[mesh.m_triangles[3 * t + 1]]);
    const RVVector3d p2(mesh.m_vertices[mesh.m_triangles[3 * t + 2]]);
    // A degenerate triangle gives 0 here, unlike the 1 in LocalFrame.
    return (p1 - p0).cross(p2 - p0).length();
}

double signedTwiceAreaUV(const RVMesh3D& mesh, int t) {
    RVVector2f uv[3];
    cornerUVs(uv, mesh, t);
    // Widened to double before subtracting. The result is positive for counterclockwise UVs: (0,
    // 0), (1, 0), (0, 1) gives 1, and swapping the last two gives -1.
    const double ax = double(uv[1].x) - uv[0].x, ay = double(uv[1].y) - uv[0].y;
    const double bx = double(uv[2].x) - uv[0].x, by = double(uv[2].y) - uv[0].y;
    return ax * by - ay * bx;
}

double twiceAreaUV(const RVMesh3D& mesh, int t) {
    return std::fabs(signedTwiceAreaUV(mesh, t));
}

// J from the corners' frame coordinates and their UVs, over the doubled frame area m; T is the
// precision of the products and sums.
template <class T, class M> void jacobianFromFrame(M& J, const T x[3], const T y[3], const RVVector2f uv[3], T m) {
    const T u0 = uv[0].x, u1 = uv[1].x, u2 = uv[2].x;
    const T v0 = uv[0].y, v1 = uv[1].y, v2 = uv[2].y;
    // Row 0 holds the derivatives of u along the two axes, row 1 those of v. With x = 0, 3, 0, y =
    // 0, 0, 4, m = 12 and u = 0, 1, 0, J(0, 0) = 1 * (4 - 0) / 12 = 1/3: u grows by 1 over 3
    // units.
    J(0, 0) = (u0 * (y[1] - y[2]) + u1 * (y[2] - y[0]) + u2 * (y[0] - y[1])) / m;
    J(0, 1) = (u0 * (x[2] - x[1]) + u1 * (x[0] - x[2]) + u2 * (x[1] - x[0])) / m;
    J(1, 0) = (v0 * (y[1] - y[2]) + v1 * (y[2] - y[0]) + v2 * (y[0] - y[1])) / m;
    J(1, 1) = (v0 * (x[2] - x[1]) + v1 * (x[0] - x[2]) + v2 * (x[1] - x[0])) / m;
}

// Differences in float, products and sums in T.
template <class T, class M>
bool triangleJacobian(M& J, const RVVector2f& p0, const RVVector2f& p1, const RVVector2f& p2, const RVVector2f& q0,
                      const RVVector2f& q1, const RVVector2f& q2) {
    const T a = std::fabs((p1 - p0).cross(p2 - p0));
    // Only an exact zero is refused, and J then keeps its old content. A q triangle without area
    // passes and gives a singular J.
    if (a == T(0))
        return false;
    const T y12 = p1.y - p2.y, y20 = p2.y - p0.y, y01 = p0.y - p1.y;
    const T x21 = p2.x - p1.x, x02 = p0.x - p2.x, x10 = p1.x - p0.x;
    J(0, 0) = (q0.x * y12 + q1.x * y20 + q2.x * y01) / a;
    J(0, 1) = (q0.x * x21 + q1.x * x02 + q2.x * x10) / a;
    J(1, 0) = (q0.y * y12 + q1.y * y20 + q2.y * y01) / a;
    J(1, 1) = (q0.y * x21 + q1.y * x02 + q2.y * x10) / a;
    return true;
}

template <class M, class V> void metricTensor(M& G, const RVMesh3D& mesh, int t) {
    M J = M::m_identity;
    V ax, ay;
    RVUVAnalysisBasics::calcJacobian(J, mesh, t, ax, ay);
    // G is J transposed times J, so G(0, 0) is the squared UV length of a unit step along axisX.
    // Rotating the UVs does not change it.
    G(0, 0) = J(0, 0) * J(0, 0) + J(1, 0) * J(1, 0);
    G(0, 1) = G(1, 0) = J(0, 0) * J(0, 1) + J(1, 0) * J(1, 1);
    G(1, 1) = J(0, 1) * J(0, 1) + J(1, 1) * J(1, 1);
}

template <class T, class M> void singularValuesFromMetricTensor(T& s1, T& s2, const M& G) {
    const T a = G(0, 0), b = G(1, 1), c = G(1, 0);
    const T r = std::sqrt((a - b) * (a - b) + T(4) * c * c);
    // These are the square roots of the eigenvalues of the symmetric G, larger first. A diagonal G
    // of 4 and 1 gives r = 3, s1 = sqrt(8 / 2) = 2 and s2 = sqrt(2 / 2) = 1.
    s1 = std::sqrt((a + b + r) / T(2));
    // Rounding can push r above a + b when the smaller value is near 0; the test keeps the root's
    // argument from going negative.
    s2 = (a + b >= r) ? std::sqrt((a + b - r) / T(2)) : T(0);
}

} // namespace

void RVUVAnalysisBasics::calcJacobian(RVMatrix2d& J, const RVMesh3D& mesh, int t, RVVector3d& axisX,
                                      RVVector3d& axisY) {
    LocalFrame f;
    buildLocalFrame(f, mesh, t);
    RVVector2f uv[3];
    cornerUVs(uv, mesh, t);
    jacobianFromFrame<double>(J, f.x, f.y, uv, f.m);
    axisX = f.axisX;
    axisY = f.axisY;
}

void RVUVAnalysisBasics::calcJacobian(RVMatrix2f& J, const RVMesh3D& mesh, int t, RVVector3f& axisX,
                                      RVVector3f& axisY) {
    const RVVector3f& p0 = mesh.m_vertices[mesh.m_triangles[3 * t]];
    const RVVector3f& p1 = mesh.m_vertices[mesh.m_triangles[3 * t + 1]];
    const RVVector3f& p2 = mesh.m_vertices[mesh.m_triangles[3 * t + 2]];
    const RVVector3f n = mesh.getTriangleNormals()[t];
    const RVVector3f e1 = p1 - p0;
    RVVector3f a1 = e1;
    a1.normalize();
    // Were n reversed, a2, y and m would all change sign, so J(0, 0) stays and J(0, 1) is the
    // derivative along the reversed a2.
    RVVector3f a2 = n.cross(a1);
    a2.normalize();
    const float x[3] = {p0.dot(a1), p1.dot(a1), p2.dot(a1)};
    const float y[3] = {p0.dot(a2), p1.dot(a2), p2.dot(a2)};
    // The doubled area in the frame itself, so the float form is the same derivative as the double one;
    // a degenerate triangle divides by 1 and gives J = 0.
    float m = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (m == 0.f || !std::isfinite(m))
        m = 1.f;
    RVVector2f uv[3];
    cornerUVs(uv, mesh, t);
    jacobianFromFrame<float>(J, x, y, uv, m);
    axisX = a1;
    axisY = a2;
}

void RVUVAnalysisBasics::calcJacobianPrim(RVMatrix2d& J, const RVMesh3D& mesh, int t, RVVector3d& axisX,
                                          RVVector3d& axisY) {
    LocalFrame f;
    buildLocalFrame(f, mesh, t);
    RVVector2f uv[3];
    cornerUVs(uv, mesh, t);
    const double u0 = uv[0].x, u1 = uv[1].x, u2 = uv[2].x;
    const double v0 = uv[0].y, v1 = uv[1].y, v2 = uv[2].y;
    // D is twice the signed UV area and must not be 0, as it divides every entry. This Jacobian
    // goes the other way, from UV to the frame: x = 0, 3, 0 with UVs (0, 0), (1, 0), (0, 1) gives
    // D = 1 and J(0, 0) = 3, where calcJacobian has 1/3.
    const double D = u0 * v1 - u1 * v0 + u1 * v2 - u2 * v1 + u2 * v0 - u0 * v2;
    const double* x = f.x;
    const double* y = f.y;
    J(0, 0) = (x[0] * (v1 - v2) + x[1] * (v2 - v0) + x[2] * (v0 - v1)) / D;
    J(0, 1) = (x[0] * (u2 - u1) + x[1] * (u0 - u2) + x[2] * (u1 - u0)) / D;
    J(1, 0) = (y[0] * (v1 - v2) + y[1] * (v2 - v0) + y[2] * (v0 - v1)) / D;
    J(1, 1) = (y[0] * (u2 - u1) + y[1] * (u0 - u2) + y[2] * (u1 - u0)) / D;
    axisX = f.axisX;
    axisY = f.axisY;
}

void RVUVAnalysisBasics::calcJacobianPrim(RVMatrix2f&, const RVMesh3D&, int, RVVector3f&, RVVector3f&) {}

bool RVUVAnalysisBasics::calcTriangleJacobian(RVMatrix2d& J, const RVVector2f& p0, const RVVector2f& p1,
                                              const RVVector2f& p2, const RVVector2f& q0, const RVVector2f& q1,
                                              const RVVector2f& q2) {
    return triangleJacobian<double>(J, p0, p1, p2, q0, q1, q2);
}

bool RVUVAnalysisBasics::calcTriangleJacobian(RVMatrix2f& J, const RVVector2f& p0, const RVVector2f& p1,
                                              const RVVector2f& p2, const RVVector2f& q0, const RVVector2f& q1,
                                              const RVVector2f& q2) {
    return triangleJacobian<float>(J, p0, p1, p2, q0, q1, q2);
}

void RVUVAnalysisBasics::calcMetricTensor(RVMatrix2d& G, const RVMesh3D& mesh, int t) {
    metricTensor<RVMatrix2d, RVVector3d>(G, mesh, t);
}

void RVUVAnalysisBasics::calcMetricTensor(RVMatrix2f& G, const RVMesh3D& mesh, int t) {
    metricTensor<RVMatrix2f, RVVector3f>(G, mesh, t);
}

void RVUVAnalysisBasics::calcSingularValuesFromMetricTensor(double& s1, double& s2, const RVMatrix2d& G) {
    singularValuesFromMetricTensor(s1, s2, G);
}

void RVUVAnalysisBasics::calcSingularValuesFromMetricTensor(float& s1, float& s2, const RVMatrix2f& G) {
    singularValuesFromMetricTensor(s1, s2, G);
}

void RVUVAnalysisBasics::calcGradients(RVVector3f& gradU, RVVector3f& gradV, const RVMesh3D& mesh, int t) {
    RVMatrix2d J;
    RVVector3d a1, a2;
    calcJacobian(J, mesh, t, a1, a2);
    // A row of J holds the weights of the two axes, so each gradient is a 3D vector in the
    // triangle's plane. The sums are done in double and narrowed at the end.
    gradU = RVVector3f(a1 * J(0, 0) + a2 * J(0, 1));
    gradV = RVVector3f(a1 * J(1, 0) + a2 * J(1, 1));
}

void RVUVAnalysisBasics::calcTriangleTwiceArea3D(double& out, const RVMesh3D& mesh, int t) {
    out = twiceArea3D(mesh, t);
}

void RVUVAnalysisBasics::calcTriangleTwiceArea3D(float& out, const RVMesh3D& mesh, int t) {
    out = float(twiceArea3D(mesh, t));
}

float RVUVAnalysisBasics::calcTriangleTwiceArea3D(const RVMesh3D& mesh, int t) {
    return float(twiceArea3D(mesh, t));
}

float RVUVAnalysisBasics::calcTriangleArea3D(const RVMesh3D& mesh, int t) {
    return float(twiceArea3D(mesh, t) * 0.5);
}

void RVUVAnalysisBasics::calcTriangleTwiceAreaUV(double& out, const RVMesh3D& mesh, int t) {
    out = twiceAreaUV(mesh, t);
}

void RVUVAnalysisBasics::calcTriangleTwiceAreaUV(float& out, const RVMesh3D& mesh, int t) {
    out = float(twiceAreaUV(mesh, t));
}

float RVUVAnalysisBasics::calcTriangleTwiceAreaUV(const RVMesh3D& mesh, int t) {
    return float(twiceAreaUV(mesh, t));
}

// The sign tells a mirrored UV triangle from an upright one; the other UV area functions drop it.
double RVUVAnalysisBasics::calcTriangleSignedTwiceAreaUV(const RVMesh3D& mesh, int t) {
    return signedTwiceAreaUV(mesh, t);
}

float RVUVAnalysisBasics::calcTriangleAreaUV(const RVMesh3D& mesh, int t) {
    return float(twiceAreaUV(mesh, t) * 0.5);
}
