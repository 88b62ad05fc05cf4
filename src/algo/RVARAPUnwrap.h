// As-rigid-as-possible re-flattening of the charts of a mesh's UV layer, in place, from the UVs they
// already have: a fixed 2D frame per triangle, then per chart local phases (a target map fitted to each
// triangle's Jacobian) and global phases (one cotangent-Laplacian system per chart, factorised once and
// reused). Changes UV coordinates only. Borrows the mesh, the density field and the symmetry-plane lists.
// The local phase and its SVD live in RVARAPUnwrap_LocalPhase.cpp, the systems in _GlobalPhase.cpp.
#pragma once

#include "RVArray.h"
#include "RVBoolArray.h"
#include "RVLinearSolver.h"
#include "RVMatrix2f.h"
#include "RVString.h"
#include "RVVector.h"
#include "algo/RVUVsOnSymPlaneInfo.h"

class RVMesh3D;

// A chart's right-hand-side terms, row by row, in the order the walk over each row's UV edges and their
// corners meets them. Assembling computes each corner's two products once, in triangle order, then sums
// them per row in that walk order: the same products added in the same order, without the walk and its
// scattered reads. Valid while the chart's topology is unchanged (one ARAP run).
class RVARAPRightHandSideTerms {
public:
    RVARAPRightHandSideTerms() : m_chart(-1) {}

    // Rows are the chart's UVs in the charts cache's order; only the chart's own triangles add terms.
    void build(const RVMesh3D& mesh, int chart);
    // The chart built for, -1 when none.
    int getChart() const { return m_chart; }
    int getNumRows() const { return m_rowStarts.empty() ? 0 : m_rowStarts.size() - 1; }
    // Frames three per triangle, cotangents one per corner, targets one per triangle.
    void assemble(RVArray<float>& bu, RVArray<float>& bv, const RVMesh3D& mesh, const RVArray<RVVector2f>& frames,
                  const RVArray<float>& cotangents, const RVArray<RVMatrix2d>& targets);
    // Frees the chart's terms; the per-triangle work array stays for the next chart.
    void clearChart();
    void releaseMemory();

private:
    RVArray<int> m_rowStarts;
    // Per term, its product's place: 6 k + 2 j for corner j of the chart's k-th triangle with the row's
    // UV at that corner, plus 1 with the row's UV at the next corner.
    RVArray<int> m_slots;
    RVArray<RVVector2f> m_products;
    // Per mesh triangle, -1 between builds.
    RVArray<int> m_trianglePositions;
    int m_chart;
};

class RVARAPUnwrap {
public:
    RVMesh3D* m_mesh;
    int m_numIteration;
    // UV area per unit of 3D area the frames are scaled to; -1: measured from the current UVs.
    float m_uv3DAreaRatio;
    float m_allowedLocalNonUniformRatio;
    float m_allowedLocalMaximumScale;
    float m_allowedLocalMinimumScale;
    bool m_relaxInteriorOverlap;
    bool m_useSymPlane;
    // One frame scale per triangle; not owned.
    const RVArray<float>* m_pixelDensityFactorField;
    // Not owned.
    const UVsOnSymPlaneInfo* m_uvsOnSymPlaneInfo;

    // Three per triangle, in corner order.
    RVArray<RVVector2f> m_localUVs;
    // Per corner, the cotangent of its 3D angle.
    RVArray<float> m_cotangents;
    // Per UV, its row in its chart's system; -1 outside every chart.
    RVArray<int> m_uvIndexInChart;
    RVBoolArray m_symPlaneUVMarks;
    int m_numSymPlaneUVs;
    RVArray<RVMatrix2d> m_targetMaps;
    // The plain system, or the u system of the symmetric variant.
    RVSuperLUDecomp m_decomp;
    int m_factorizedChart;
    RVSuperLUDecomp m_decompSymV;
    int m_symMasterRow;
    RVArray<int> m_failedCharts;
    int m_debugHitTriangle;
    int m_debugTriangle;
    RVMatrix2d m_debugJacobian;
    RVMatrix2d m_debugTarget;
    RVMatrix2d m_debugU;
    RVMatrix2d m_debugV;
    double m_debugS1;
    double m_debugS2;
    bool m_log;
    bool m_logErrors;
    bool m_logVerbose;
    bool m_logTimings;
    double m_preCalcTime;
    double m_localPhaseTime;
    double m_buildSystemTime;
    // Factorisations included.
    double m_solveSystemTime;
    // The share of m_solveSystemTime spent in the factorising solves.
    double m_factorizationTime;
    // Correction solves of the refinement since clearOutputs.
    int m_numRefinementSolves;

    RVARAPUnwrap();
    ~RVARAPUnwrap();

    RVARAPUnwrap& setMesh(RVMesh3D* mesh);
    RVARAPUnwrap& setNumIteration(int n);
    RVARAPUnwrap& setUV3DAreaRatio(float ratio);
    RVARAPUnwrap& setAllowedLocalNonUniformRatio(float ratio);
    RVARAPUnwrap& setAllowedLocalMaximumScale(float scale);
    RVARAPUnwrap& setAllowedLocalMinimumScale(float scale);
    RVARAPUnwrap& setRelaxInteriorOverlapFlag(bool flag);
    RVARAPUnwrap& setPixelDensityFactorField(const RVArray<float>* field);
    RVARAPUnwrap& setUVsOnSymPlaneInfo(const UVsOnSymPlaneInfo* info);
    RVARAPUnwrap& clearInputs();
    void clearOutputs();
    void clear();
    void releaseMemory();

    // Every chart; true when none failed. A failed chart does not stop the loop.
    bool unwrap();
    bool unwrapOneChart(int chart);
    bool applyLocalGlobalIterations(int chart);

    bool doLocalPhase(int chart);
    bool doGlobalPhase(int chart);
    bool doGlobalPhase_PartialSym(int chart);
    bool doGlobalPhase_FullSym(int chart);

    void computeLocalUVs();
    void computeCotangents();
    void computeUVToIndexInChart();
    void computeSymPlaneThings();

    void doChartRescaleFittingUV3DRatio(int chart);
    void relaxInteriorOverlap(int chart);

    // U diag(s1, s2) V^T approximates J, U and V rotations (or, for a nearly conformal J, U = J scaled
    // and V = I); a J with negative determinant ends with s2 negative, so U V^T is its closest rotation.
    static void computeSignedSVD(RVMatrix2d& U, RVMatrix2d& V, double& s1, double& s2, const RVMatrix2d& J);
    static bool doSignedSVDTests();

    void doDebugPause(int, RVString) {}
    void updateDebugContext() {}

private:
    static int nextCorner(int c) { return c % 3 == 2 ? c - 2 : c + 1; }
    static int prevCorner(int c) { return c % 3 == 0 ? c + 2 : c - 1; }
    bool isChart(int chart) const;
    // A chart of the mesh with frames, cotangents and rows computed; logs when not.
    bool isReadyForChart(int chart) const;
    // The chart's UVs, with every triangle given a target map; null when the chart cannot be solved.
    const RVArray<int>* startGlobalPhase(int chart);
    // UV area over 3D area summed over every triangle of the mesh, in single precision.
    float measureMeshUV3DRatio() const;
    // The matrix and both right-hand sides in one walk over the chart's UV edges.
    void assembleChartSystem(int chart);
    // From the kept terms when they are the chart's, else by walking its UVs' edges.
    void assembleRightHandSides(int chart);
    // Corner b's term in the right-hand side of UV uvi's row: its cotangent times the target map applied to
    // the frame edge leaving uvi.
    RVVector2f rightHandSideTerm(int b, int uvi) const;
    bool solveChartSystems(int chart, bool refactorize);
    void mergeSymPlaneRows(int chart);
    void mergeSymPlaneRightHandSide(int chart);
    bool isSymPlaneUV(int uv) const;
    static void pinRow(RVSparseMatrix_ByRow<float>& matrix, int row);
    // Factorising solve into decomp (row i being UV chartUVs[i]), and solve with a kept factorisation;
    // each logs its failure.
    bool factorize(RVArray<float>& x, const RVSparseMatrix_ByRow<float>& matrix, const RVArray<float>& b,
                   RVSuperLUDecomp& decomp, const RVArray<int>& chartUVs);
    bool solveKept(RVArray<float>& x, const RVSuperLUDecomp& decomp, const RVArray<float>& b);
    // The correction of x into m_correction, not applied.
    bool refinementStep(const RVArray<float>& x, const RVSparseMatrix_ByRow<float>& matrix, const RVArray<float>& b,
                        int pinnedRow, const RVSuperLUDecomp& decomp, double spread, const RVArray<int>* chartUVs);
    // Mean length of the first frame edge over the chart's triangles (the scale of the refinement's stop),
    // and the sum of their longest frame edges (the size no sound solution of the chart exceeds by far).
    void measureChartScales(int chart);
    // Sum of the right-hand sides in double: 0 for a consistent system.
    static double rightHandSideImbalance(const RVArray<float>& b);
    // Iterative refinement of x against the zero-sum form of the rows, with the kept factors; a step that
    // does not shrink the correction is not applied and ends it. With chartUVs the rows of symmetry-plane
    // UVs other than the held one are constraints, not spread.
    bool refineSolution(RVArray<float>& x, const RVSparseMatrix_ByRow<float>& matrix, const RVArray<float>& b,
                        int pinnedRow, const RVSuperLUDecomp& decomp, double imbalance, const RVArray<int>* chartUVs);
    // Both solutions := the chart's current UVs.
    void startFromCurrentUVs(int chart);
    // Both phases: the plain system, or with the symmetry-plane rows merged into the u system.
    bool solveGlobalPhase(int chart, bool symmetric);
    // Finite, and not spread far beyond the chart's size.
    bool isSoundSolution(int numUVs) const;
    // The chart's UVs from the two solutions; false, nothing written, when they are not sound.
    bool writeChartSolution(int chart);

    // Work arrays of the global phase, kept across charts so that the per-chart work allocates nothing once
    // they have grown.
    RVSparseMatrix_ByRow<float> m_systemMatrix;
    RVSparseMatrix_ByRow<float> m_systemMatrixSymU;
    RVArray<float> m_rhsU;
    RVArray<float> m_rhsV;
    // Built after the chart's factorisation, for the phases that reuse it.
    RVARAPRightHandSideTerms m_rhsTerms;
    // b_u with the symmetry-plane rows merged.
    RVArray<float> m_rhsSymU;
    RVArray<float> m_solutionU;
    RVArray<float> m_solutionV;
    RVArray<float> m_residual;
    RVArray<float> m_correction;
    double m_chartEdgeScale;
    double m_chartSize;
    // The chart's row held at its current UV in the plain (or v) system and in the u system.
    int m_pinnedRow;
    int m_pinnedRowSymU;
    // The kept factorisations are those of the symmetric variant.
    bool m_factorizedSymmetric;
    RVArray<int> m_flippedUVs;
    RVArray<RVVector2f> m_relaxedUVs;
};
