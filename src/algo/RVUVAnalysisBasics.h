// Per-triangle relations between a mesh triangle's 3D geometry and its UVs: Jacobians of the map from
// the triangle's plane into UV space, metric tensor and singular values, the Jacobian between two 2D
// triangles, gradients of u and v, and 3D and UV areas. Static functions only; the mesh is only read.
#pragma once

#include "RVMatrix2f.h"
#include "RVVector.h"

class RVMesh3D;

class RVUVAnalysisBasics {
public:
    RVUVAnalysisBasics() = delete;

    // J maps the triangle's local frame (axisX along its first edge, axisY in its plane, counter-clockwise
    // about the normal) to UV space. A degenerate triangle has zero axes and a divisor of 1, so J = 0.
    static void calcJacobian(RVMatrix2d& J, const RVMesh3D& mesh, int t, RVVector3d& axisX, RVVector3d& axisY);
    // Float form: the normal comes from the mesh's triangle-normal cache.
    static void calcJacobian(RVMatrix2f& J, const RVMesh3D& mesh, int t, RVVector3f& axisX, RVVector3f& axisY);

    // Inverse Jacobian (UV space to the local frame); a zero UV area is not guarded (infinite or NaN).
    static void calcJacobianPrim(RVMatrix2d& J, const RVMesh3D& mesh, int t, RVVector3d& axisX, RVVector3d& axisY);
    // Not available in float: J and the axes are left as they are.
    static void calcJacobianPrim(RVMatrix2f& J, const RVMesh3D& mesh, int t, RVVector3f& axisX, RVVector3f& axisY);

    // Derivative of the affine map p_k -> q_k divided by the absolute doubled source area, so a clockwise
    // source gives the negated derivative. False, J untouched, when the source is exactly degenerate.
    static bool calcTriangleJacobian(RVMatrix2d& J, const RVVector2f& p0, const RVVector2f& p1, const RVVector2f& p2,
                                     const RVVector2f& q0, const RVVector2f& q1, const RVVector2f& q2);
    static bool calcTriangleJacobian(RVMatrix2f& J, const RVVector2f& p0, const RVVector2f& p1, const RVVector2f& p2,
                                     const RVVector2f& q0, const RVVector2f& q1, const RVVector2f& q2);

    // G = J^T J.
    static void calcMetricTensor(RVMatrix2d& G, const RVMesh3D& mesh, int t);
    static void calcMetricTensor(RVMatrix2f& G, const RVMesh3D& mesh, int t);

    // s1 >= s2 >= 0; s2 = 0 for a degenerate map (also when the discriminant is not a number).
    static void calcSingularValuesFromMetricTensor(double& s1, double& s2, const RVMatrix2d& G);
    static void calcSingularValuesFromMetricTensor(float& s1, float& s2, const RVMatrix2f& G);

    // 3D gradients of u and v over the triangle.
    static void calcGradients(RVVector3f& gradU, RVVector3f& gradV, const RVMesh3D& mesh, int t);

    static void calcTriangleTwiceArea3D(double& out, const RVMesh3D& mesh, int t);
    static void calcTriangleTwiceArea3D(float& out, const RVMesh3D& mesh, int t);
    static float calcTriangleTwiceArea3D(const RVMesh3D& mesh, int t);
    static float calcTriangleArea3D(const RVMesh3D& mesh, int t);

    // Without sign.
    static void calcTriangleTwiceAreaUV(double& out, const RVMesh3D& mesh, int t);
    static void calcTriangleTwiceAreaUV(float& out, const RVMesh3D& mesh, int t);
    static float calcTriangleTwiceAreaUV(const RVMesh3D& mesh, int t);
    static float calcTriangleAreaUV(const RVMesh3D& mesh, int t);
    // Negative when the UV corners run clockwise, against the orientation of the 3D triangle's frame.
    static double calcTriangleSignedTwiceAreaUV(const RVMesh3D& mesh, int t);
};
