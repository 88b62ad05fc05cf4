// Curvature tensors of a mesh's vertices (dihedral angle times edge length near the vertex, along the
// edge), their eigen decomposition into principal directions per vertex and per corner, and self-checks
// of the estimate (mirror symmetry, eigen accuracy, noise sensitivity). Held by the mesh, built only on
// explicit request, emptied with the other caches; every operation takes the mesh as an argument.
#pragma once

#include "RVArray.h"
#include "RVBBox.h"
#include "RVDebugChrono.h"
#include "RVHistogram.h"
#include "RVMatrix3f.h"
#include "RVMesh3DCache.h"
#include "RVTensor3f.h"
#include "RVVector.h"

class RVMesh3DCurvatureCache : public RVMesh3DCache {
public:
    enum { TensorMethodBall = 0, TensorMethodRings = 1, TensorMethodOneRing = 2 };
    enum { DistanceWeightingNone = 0, DistanceWeightingSqrt = 1, DistanceWeightingLinear = 2 };
    enum { ConfidenceAgreement = 0, ConfidenceEigenRatio = 1, ConfidenceArcTangent = 2 };
    enum { EigenSolverJacobi = 0, EigenSolverPower = 1 };

    // ---- results
    // One tensor per vertex; the cache is valid while it is not empty.
    RVArray<RVTensor3f> m_tensors;
    RVArray<RVTensor3f> m_builtTensors;
    RVArray<float> m_vertexConfidence;
    RVArray<float> m_faceConfidence;
    // Eigenvectors of the largest and middle magnitude, turned onto the vertex normal's tangent plane.
    RVArray<RVVector3f> m_vertexMajorDirs;
    RVArray<RVVector3f> m_vertexMinorDirs;
    // The vertex directions turned onto each triangle's plane, signs agreeing within the triangle.
    RVArray<RVVector3f> m_cornerMajorDirs;
    RVArray<RVVector3f> m_cornerMinorDirs;

    // ---- per-edge and per-corner precomputation, reused while the edge count is unchanged
    BBox m_box;
    RVArray<RVVector3f> m_edgeDirs;
    RVArray<float> m_edgeLengths;
    // Signed dihedral angle: positive on a convex edge of an outward surface; 0 unless two triangles.
    RVArray<float> m_edgeAngles;
    RVArray<float> m_cornerNormalAngles;
    RVArray<RVMatrix3f> m_cornerRotations;
    RVArray<int> m_cornerHasRotation;

    // ---- settings
    int m_tensorMethod;
    int m_ringCount;
    bool m_useBorderEdges;
    // Ball radius in percent of the box diagonal.
    float m_radiusPercent;
    int m_distanceWeighting;
    int m_confidenceMode;
    int m_eigenSolver;
    int m_powerIterations;
    int m_jacobiMaxSweeps;
    RVDebugChrono m_chrono;
    double m_precomputeSeconds;
    double m_tensorSeconds;

    // ---- diagnostics
    bool m_checkSymmetry;
    int m_numSymVertices;
    int m_numPlaneVertices;
    RVArray<float> m_symFaceNormalErrors;
    RVArray<float> m_symVertexNormalErrors;
    RVLogarithmicHistogram m_symFaceNormalHisto;
    RVArray<float> m_symFaceCenterErrors;
    RVArray<float> m_symVertexCenterErrors;
    RVLogarithmicHistogram m_symFaceCenterHisto;
    RVArray<float> m_symEdgeAngleErrors;
    RVArray<float> m_symVertexAngleErrors;
    RVLogarithmicHistogram m_symEdgeAngleHisto;
    RVArray<float> m_symDirErrors;
    RVLogarithmicHistogram m_symDirHisto;
    RVArray<float> m_symTensorErrors;
    RVLogarithmicHistogram m_symTensorHisto;
    RVArray<float> m_symEigenDirErrors;
    RVLogarithmicHistogram m_symEigenDirHisto;
    bool m_checkEigenPairs;
    int m_numEigenPairMismatches;
    RVArray<float> m_eigenResiduals;
    RVArray<float> m_eigenAngles;
    RVArray<float> m_eigenRefAngles;
    RVLogarithmicHistogram m_eigenResidualHisto;
    RVLogarithmicHistogram m_eigenAngleHisto;
    RVLogarithmicHistogram m_eigenRefAngleHisto;
    int m_numEigenCheckFailed;
    int m_numEigenCheckPassed;
    bool m_checkSensitivity;
    float m_sensitivityNoise;
    RVArray<float> m_sensitivityAngles;
    RVLogarithmicHistogram m_sensitivityHisto;

    // Eigenvalues of magnitude above 1e-5, per vertex.
    RVArray<int> m_numSignificantEigenValues;

    RVMesh3DCurvatureCache();

    bool isValid() const override;
    // Keeps the settings and switches; drops the precomputation too, since the mesh clears its caches
    // when vertices move and the edge geometry would be stale.
    void clear() override;
    void releaseMemory() override;
    // False, with a log line, for a mesh whose triangles index missing vertices or for an unknown tensor
    // method when the field has to be built.
    bool build(const RVMesh3D& mesh) override;

    void precompute_Max(const RVMesh3D& mesh);
    // The same with another sign rule for the dihedral angle.
    void precompute(const RVMesh3D& mesh);
    void buildTensorFieldGeodesic(const RVMesh3D& mesh);
    void buildTensorField_Max(const RVMesh3D& mesh);
    // Both need one tensor (then one vertex direction) per vertex and answer false without.
    bool extractVertexCurvaturesFromTensorFields(const RVMesh3D& mesh);
    bool computeFaceCurvatures(const RVMesh3D& mesh);

    RVVector3f reorientDir(const RVVector3f& dir, const RVVector3f& from, const RVVector3f& to) const;
    // A corner outside the precomputation leaves dir as it is.
    RVVector3f reorientDirVertexToFace(const RVMesh3D& mesh, const RVVector3f& dir, int corner) const;
    // The vertex count (mode 0), the triangle count (modes 1, 2), the mode itself for other modes, or -1
    // when the tensor field does not match the mesh.
    int buildConfidenceCoefs(const RVMesh3D& mesh);

    // ---- self-checks; none changes a result
    void checkGeomSymmetry(const RVMesh3D& mesh);
    void checkTensorFieldSymmetry(const RVMesh3D& mesh);
    void checkExtractedDirSymmetry(const RVMesh3D& mesh);
    void checkEigenSensibility(const RVMesh3D& mesh);
    void checkEigenPairs(const RVTensor3f& tensor, const RVEigenPair3f* pairs, int vertex);
    void compareEigenPairs(const RVTensor3f& tensor, const RVEigenPair3f* pairs);
    void testEigenPairs(const RVTensor3f& tensor, const RVEigenPair3f* pairs, float& residualSum, float& angleSum,
                        bool& ok, float eps);
    // meanAngle is 0 when no pair is significant.
    void testEigenPairs2(const RVTensor3f& tensor, const RVEigenPair3f* pairs, float& meanAngle, bool& ok);

private:
    void computeEigenPairs(const RVTensor3f& tensor, RVEigenPair3f pairs[3]) const;
    void computeEdgeGeometry(const RVMesh3D& mesh);
    void computeCornerRotations(const RVMesh3D& mesh);
    void clearDiagnostics();
    void destroyDiagnostics();
};
