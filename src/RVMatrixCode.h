#pragma once

// Arithmetic of the small matrix and quaternion types on flat arrays: a 4x4 matrix is 16 numbers in
// column-major order (element (r, c) at 4c + r, translation at 12..14), a 3x3 matrix 9 numbers, a
// vector 3 or 4 numbers, a quaternion 4 numbers (w, x, y, z). Output first, then the inputs; unless a
// routine says otherwise the output must not overlap an input. Owns only the fast square root table.
class RVMatrixCode {
public:
    // ---- element-wise and products ----
    static void setIdentity(float* m);
    static void setIdentity(double* m);
    static void addMatrices(float* out, const float* a, const float* b);
    static void addMatrices(double* out, const double* a, const double* b);
    static void subMatrices(float* out, const float* a, const float* b);
    static void subMatrices(double* out, const double* a, const double* b);
    static void multMatrixScalar(float* out, const float* m, float s);
    static void multMatrixScalar(double* out, const double* m, double s);
    static void neg(float* out, const float* m);
    static void abs(float* out, const float* m);
    static void multMatrices(float* out, const float* a, const float* b);
    static void multMatrices(double* out, const double* a, const double* b);
    // Both bottom rows taken as (0, 0, 0, 1); out's bottom row is written as such.
    static void multAffineMatrices(float* out, const float* a, const float* b);
    static void multAffineMatrices(double* out, const double* a, const double* b);
    static void multMatrices3x3(float* out, const float* a, const float* b);
    static void multMatrices3x3(double* out, const double* a, const double* b);
    // Outer product a bᵀ of two 3-vectors in the upper 3x3, the rest of the identity's frame.
    static void multColRow(float* out, const float* a, const float* b);
    static void multColRow(double* out, const double* a, const double* b);
    static void multColRow3x3(double* out, const double* a, const double* b);
    static void transpose(float* out, const float* m);
    static void transpose(double* out, const double* m);
    // Writes only out's upper 3x3.
    static void transposeAffine(float* out, const float* m);
    static void transposeAffine(double* out, const double* m);
    static void transposeMatrix3x3(float* out, const float* m);
    static void transposeMatrix3x3(double* out, const double* m);

    // ---- vector transforms ----
    // The point (v, 1) through the full matrix, divided by w; (0, 0, 0) when w is exactly 0.
    static void multMatrixVec3f(float* out, const float* m, const float* v);
    static void multMatrixVec3d(double* out, const double* m, const double* v);
    static void multMatrixVec3d(double* out, const float* m, const double* v);
    static void multMatrixVec4f(float* out, const float* m, const float* v);
    static void multMatrixVec4d(double* out, const double* m, const double* v);
    static void multAffineMatrixVec3f(float* out, const float* m, const float* v);
    static void multAffineMatrixVec3d(double* out, const double* m, const double* v);
    static void multAffineMatrixVec3d(double* out, const float* m, const double* v);
    static void multAffineMatrixVec3fAsDir(float* out, const float* m, const float* v);
    static void multAffineMatrixVec3dAsDir(double* out, const double* m, const double* v);
    static void multAffineMatrixVec3dAsDir(double* out, const float* m, const double* v);

    // ---- builders (all 16 values) ----
    static void setScale(float* out, const float* s);
    static void setScale(double* out, const double* s);
    static void setTranslate(float* out, const float* t);
    static void setTranslate(double* out, const double* t);
    // Rz(z) Ry(y) Rx(x) of the angles (x, y, z).
    static void eulerToMatrix(float* out, const float* angles);
    static void eulerToMatrix(double* out, const double* angles);
    static void setRotate(float* out, const float* angles);
    static void setRotate(double* out, const double* angles);
    static void setRotate(float* out, const float* axis, float angle);
    static void setRotate(double* out, const double* axis, double angle);
    // Projection along dir onto the plane n·p + d = 0; out untouched when dir is parallel to the plane.
    static void setProjection(float* out, const float* n, float d, const float* dir);
    static void setProjection(double* out, const double* n, double d, const double* dir);

    // ---- in-place compositions (m is read and rewritten) ----
    static void multLeftByTranslate(float* m, const float* t);
    static void multLeftByTranslate(double* m, const double* t);
    static void multRightByTranslate(float* m, const float* t);
    static void multRightByTranslate(double* m, const double* t);
    static void multLeftByScale(float* m, const float* s);
    static void multLeftByScale(double* m, const double* s);
    static void multRightByScale(float* m, const float* s);
    static void multRightByScale(double* m, const double* s);
    static void multLeftByRotateX(float* m, float a);
    static void multLeftByRotateX(double* m, double a);
    static void multLeftByRotateY(float* m, float a);
    static void multLeftByRotateY(double* m, double a);
    static void multLeftByRotateZ(float* m, float a);
    static void multLeftByRotateZ(double* m, double a);
    static void multRightByRotateX(float* m, float a);
    static void multRightByRotateX(double* m, double a);
    static void multRightByRotateY(float* m, float a);
    static void multRightByRotateY(double* m, double a);
    static void multRightByRotateZ(float* m, float a);
    static void multRightByRotateZ(double* m, double a);
    static void multRightByRotate(float* out, const float* m, const float* axis, float angle);
    static void multRightByRotate(double* out, const double* m, const double* axis, double angle);
    static void multLeftByRotate(float* out, const float* m, const float* axis, float angle);
    static void multLeftByRotate(double* out, const double* m, const double* axis, double angle);

    // ---- copies between sizes and precisions ----
    static void copyMat4fToMat4d(double* out, const float* m);
    static void copyMat4dToMat4f(float* out, const double* m);
    static void copyMat3fToMat3d(double* out, const float* m);
    static void copyMat3dToMat3f(float* out, const double* m);
    static void copyMat4fToMat3f(float* out, const float* m);
    static void copyMat4fToMat3d(double* out, const float* m);
    static void copyMat4dToMat3d(double* out, const double* m);
    static void copyMat3fToMat4f(float* out, const float* m);
    static void copyMat3dToMat4f(float* out, const double* m);
    static void copyMat3dToMat4d(double* out, const double* m);

    // ---- inverses and determinant (true on success) ----
    // Gauss-Jordan with partial pivoting in double; out may be m. False on an exactly zero pivot,
    // out then untouched.
    static bool inverseMatrix(float* out, const float* m);
    static bool inverseMatrix(double* out, const double* m);
    static bool inverseMatrix3x3(double* out, const double* m);
    // The upper 3x3 inverted into out's upper 3x3, zero translation, bottom row (0, 0, 0, 1).
    // On failure out is undefined.
    static bool inverse3(float* out, const float* m);
    static bool inverse3(double* out, const double* m);
    static bool inverseAffine(float* out, const float* m);
    static bool inverseAffine(double* out, const double* m);
    // Rigid inverse: upper 3x3 transposed, translation -(Rᵀ t); out's bottom row not written.
    static bool inverseRotateAndTr(float* out, const float* m);
    static bool inverseRotateAndTr(double* out, const double* m);
    static bool inverseRotate(float* out, const float* m);
    static bool inverseRotate(double* out, const double* m);
    static bool inverseScale(float* out, const float* m);
    static bool inverseScale(double* out, const double* m);
    static bool inverseScale(float* m);
    static bool inverseScale(double* m);
    static bool inverseTranslate(float* out, const float* m);
    static bool inverseTranslate(double* out, const double* m);
    static bool inverseTranslate(float* m);
    static bool inverseTranslate(double* m);
    static float det4(const float* m);
    static double det4(const double* m);
    // Euler angles (x, y, z) of a rotation: 0 on a good fit, -1 otherwise.
    static int matrixToEuler(float* angles, const float* m);
    static int matrixToEuler(double* angles, const double* m);

    // ---- fast square roots ----
    static unsigned char* initInvSqrtTable();
    static float invSqrt(float x);
    static float invSqrt(float x, int newtonSteps);
    static float msqrt(float x);
    static float msqrt(float x, int newtonSteps);

    // ---- quaternions (w, x, y, z); inputs are not normalised ----
    static void addQuaternions(float* out, const float* a, const float* b);
    static void addQuaternions(double* out, const double* a, const double* b);
    static void subQuaternions(float* out, const float* a, const float* b);
    static void subQuaternions(double* out, const double* a, const double* b);
    // Hamilton product a ⊗ b: the rotation b followed by a.
    static void multQuaternions(float* out, const float* a, const float* b);
    static void multQuaternions(double* out, const double* a, const double* b);
    static void divQuaternionsU(float* out, const float* a, const float* b);
    static void divQuaternionsU(double* out, const double* a, const double* b);
    static void conjugateQuaternion(float* out, const float* q);
    static void conjugateQuaternion(double* out, const double* q);
    static void inverseQuaternionU(float* out, const float* q);
    static void inverseQuaternionU(double* out, const double* q);
    static void inverseQuaternion(float* out, const float* q);
    static void inverseQuaternion(double* out, const double* q);
    static void dotQuaternions(float* out, const float* a, const float* b);
    static void dotQuaternions(double* out, const double* a, const double* b);
    static void applyQuatOn(float* out, const float* q, const float* v);
    static void applyQuatOn(double* out, const double* q, const double* v);
    static void axisToQuaternion(float* out, const float* axis, float angle);
    static void axisToQuaternion(double* out, const double* axis, double angle);
    // The axis is normalised; an axis shorter than 1e-7 gives the identity.
    static void axisToQuaternionU(float* out, const float* axis, float angle);
    static void axisToQuaternionU(double* out, const double* axis, double angle);
    static void quaternionToAxis(float* axis, float* angle, const float* q);
    static void quaternionToAxis(double* axis, double* angle, const double* q);
    static void quaternionToMatrix(float* m, const float* q);
    static void quaternionToMatrix(double* m, const double* q);
    static int RotMatrixToQuaternion(float* q, const float* m);
    static int RotMatrixToQuaternion(double* q, const double* m);
    static void eulerToQuaternion(float* q, const float* angles);
    static void eulerToQuaternion(double* q, const double* angles);
    static int quaternionToEuler(float* angles, const float* q);
    static int quaternionToEuler(double* angles, const double* q);
    static void quaternionLERP(float* out, const float* a, const float* b, float t);
    static void quaternionLERP(double* out, const double* a, const double* b, double t);
    static void quaternionSLERP(float* out, const float* a, const float* b, float t);
    static void quaternionSLERP(double* out, const double* a, const double* b, double t);

    // ---- polar factorisation and symmetric eigen routines ----
    // m = t · u · (rᵀ S r) with r the stretch axes (columns), s the scale factors, u the rotation part;
    // proj becomes the identity. False when the linear part is singular (r, s, u then unwritten).
    static bool factor(float* r, float* s, float* u, float* t, float* proj, const float* m);
    static bool factor(double* r, double* s, double* u, double* t, double* proj, const double* m);
    // Placeholder eigen step of factor: the diagonal with the axes as vectors, no rotation.
    static void jacobi3d_(double values[3], double vectors[3][3], int& rotations, const double* const rows[3]);
    static void jacobi4x4f(float values[4], float vectors[4][3], int& rotations, const float* m);
    // Closed form; the values ordered by magnitude, smallest first, unless two coincide.
    static void computeEigenValuesSymmetric3x3(double a00, double a01, double a02, double a11, double a12, double a22,
                                               double& lambda1, double& lambda2, double& lambda3);
    // Cyclic Jacobi on the upper triangle; row k of vectors belongs to values[k].
    static void computeEigenPairsSymmetric3x3_Jacobi(double values[3], double vectors[3][3], int& rotations,
                                                     const double* const rows[3], bool sort, int maxSweeps, double eps);

    static unsigned char* m_invSqrtTable;
};
