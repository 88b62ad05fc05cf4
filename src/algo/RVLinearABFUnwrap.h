// Linearised angle-based flattening of every chart of a mesh's UV layer: per chart, the corner-angle
// corrections of least weighted norm that make the angles those of a planar triangulation (triangle sums,
// vertex sums, wheel condition), optionally re-linearised, then turned into UVs by an embedded LSCM object
// and laid side by side in unit boxes. The mesh must already carry UV indices. Owns its systems and arrays.
#pragma once

#include "RVArray.h"
#include "RVBoolArray.h"
#include "RVSparseMatrix.h"
#include "RVVectorN.h"
#include "algo/RVLSCMUnwrap.h"

class RVMesh3D;

class RVLinearABFUnwrap {
public:
    // Per UV, the row of its vertex equation in the last system; -1 for a UV without one.
    RVArray<int> m_uvToInteriorIndex;
    int m_vertexEquationsStart;
    int m_triangleEquationsStart;
    int m_wheelEquationsStart;
    RVMesh3D* m_mesh;
    int m_minNumIterations;
    int m_maxNumIterations;
    // Radians; an interior UV whose 3D angles miss 2 pi by at least this starts from rescaled angles.
    float m_initialGuessAngleSumTolerance;
    // Per triangle corner of the mesh, all charts together.
    RVArray<double> m_initialAngles;
    RVArray<double> m_referenceAngles;
    // Columns are the corners of the whole mesh, scaled by 1 / reference angle.
    RVSparseMatrix_ByRow<double> m_constraintMatrix;
    RVVectorN<double> m_constraintRhs;
    RVArray<double> m_columnScales;
    RVArray<double> m_solutionAngles;
    RVArray<int> m_numIterationsByChart;
    RVLSCMUnwrap m_lscm;
    RVBoolArray m_triangleLaidOut;
    RVBoolArray m_uvPlaced;
    bool m_log;
    bool m_logVerbose;
    bool m_logTimings;
    double m_initGuessTime;
    double m_buildConstraintsTime;
    double m_buildCCtTime;
    double m_solveTime;
    double m_a2uvTime;

    RVLinearABFUnwrap();
    ~RVLinearABFUnwrap();
    RVLinearABFUnwrap(const RVLinearABFUnwrap&) = delete;
    RVLinearABFUnwrap& operator=(const RVLinearABFUnwrap&) = delete;

    RVLinearABFUnwrap& setMesh(RVMesh3D* mesh);
    void clearInputs();
    void clearOutputs();
    void clear();
    void releaseMemory();

    void unwrap();

    void calcInitialGuess(int chart);
    // False, with no usable system, for a chart out of range or reference angles that are not finite.
    bool buildConstraintSystem(int chart);
    // False when the solve failed; the chart's solution angles are then left as they were.
    bool solveLeastNormProblem(int chart);
    bool reiterUnwrap_internal(int chart, bool force, bool clamp);
    bool reiterUnwrap(int chart);
    bool anglesToUVs_LSCM(int chart);
    // The chart's UVs, then every chart in its own unit box side by side.
    bool anglesToUVs(int chart);
    // Greedy layout of the chart from its solution angles, without a solve.
    void anglesToUVs_ABF(int chart);
    // Every chart fitted into [i, i + 1] x [0, 1], keeping its aspect; the matrices go to the LSCM object.
    void dispatchCharts();

    int getVertexConsistencyEquationIndex(int uv) const;
    int getTriangleConsistencyEquationIndex(int k) const;
    int getLinearWheelConsistencyEquationIndex(int uv) const;
    double getSolutionAngleSumOnTriangle(int t) const;
    double getSolutionAngleSumAroundUV(int uv) const;
    double getSolutionAngleWheelLinearErrorAroundUV(int uv) const;
    double getSolutionAngleWheelProductAroundUV(int uv) const;
    // Any solution angle of the mesh <= 0 or >= pi; the argument is not read.
    bool hasSolutionAnglesOutOf0PI(int chart) const;
    bool hasBadAngles(int chart) const;

    void updateDebugContext() {}

private:
    bool chartInRange(int chart) const;
    bool isInteriorUV(int uv) const;
    // Clamps the chart's reference angles into [1e-7, pi - 1e-7]; true when one changed.
    bool clampChartReferenceAngles(int chart);
    void saveChartAngles(int chart);
    void restoreChartAngles(int chart);

    // Interior UVs of the last system, so the next one resets only their entries.
    RVArray<int> m_interiorUVs;
    int m_builtChart;
    // The mesh of the last system: one built on another mesh has columns for other corners.
    const RVMesh3D* m_builtMesh;
    bool m_systemReady;
    // Per corner of the mesh its column in the chart's local product; written for the chart's corners only.
    RVArray<int> m_cornerToLocal;
    RVSparseMatrix_ByRow<double> m_localConstraints;
    RVSparseMatrix_ByRow<double> m_cct;
    RVArray<double> m_savedReference;
    RVArray<double> m_savedSolution;
};
