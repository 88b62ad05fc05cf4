// Least-squares conformal flattening of every chart of a mesh's UV layer, in place: two rows per triangle
// asking for a similarity to UV space, a few pinned UVs chosen per chart (or given by the caller, or made
// soft), normal equations solved per chart in single precision. The same object turns per-corner angles
// or target edge lengths into UVs. Owns its systems, its pin lists and, once used, an ARAP re-flattener.
#pragma once

#include "RVArray.h"
#include "RVMatrix4f.h"
#include "RVSparseMatrix.h"
#include "RVString.h"
#include "RVUABIndexList.h"
#include "RVVector.h"
#include "RVVectorN.h"

class RVARAPUnwrap;
class RVMesh3D;

class RVLSCMUnwrap {
public:
    enum {
        AUTO_PINNING_USER_DEFINED = 0,
        AUTO_PINNING_2FAR_PINS = 1,
        AUTO_PINNING_N_ON_CIRCLE = 2,
        AUTO_PINNING_N_KEEP_UVS = 3,
        AUTO_PINNING_BARY_ARAP = 4,
        AUTO_PINNING_LSCM_ARAP = 5,
        AUTO_PINNING_N_REPULSED = 6
    };

    RVMesh3D* m_mesh;
    int m_autoPinningMethod;
    bool m_useSoftPins;
    float m_softPinWeightFactor;
    RVArray<RVArray<int>> m_pinnedUVsByChart;
    RVArray<RVArray<RVVector2f>> m_pinnedUVPositionsByChart;
    RVArray<RVArray<int>> m_softPinnedUVsByChart;
    RVArray<RVArray<RVVector2f>> m_softPinnedUVPositionsByChart;
    RVArray<RVArray<float>> m_softPinWeightsByChart;
    // Only the second value is read: non-zero puts the second far pin at (0, 1), zero at (1, 0).
    int m_autoPinningAxis3D[2];
    bool m_autoPinningTryWithSymmetryFirst;
    int m_numPins;
    bool m_pinOnSingularUVs;
    bool m_pinBranchNodesOnly;
    bool m_useTriangleAreaWeights;
    // Corners of each triangle used by the angle and length systems, 1..3.
    int m_numEquationsByTriangle;
    // One angle per triangle corner, radians.
    RVArray<double> m_inputAngles;
    RVArray<RVMatrix4f> m_chartMatrices;
    // Free index -> UV and UV -> free index of the last system; -1 for pins and other charts' UVs.
    RVArray<int> m_freeUVs;
    RVArray<int> m_uvToFreeIndex;
    RVSparseMatrix_ByRow<float> m_systemMatrix;
    RVVectorN<float> m_rhs;
    RVArray<float> m_rowWeights;
    RVSparseMatrix_ByRow<float> m_normalMatrix;
    RVVectorN<float> m_normalRhs;
    RVARAPUnwrap* m_arap;
    RVArray<float> m_seedDistances;
    RVArray<int> m_seedPins;
    RVArray<int> m_seedPredecessorEdges;
    RVArray<int> m_springPins;
    RVArray<int> m_springEdges;
    RVArray<float> m_springRestLengths;
    int m_repulsedChart;
    bool m_log;
    bool m_logVerbose;
    bool m_logTimings;
    double m_autoPinTime;
    double m_buildEquTime;
    double m_mtmTime;
    double m_solveTime;

    RVLSCMUnwrap();
    ~RVLSCMUnwrap();
    RVLSCMUnwrap(const RVLSCMUnwrap&) = delete;
    RVLSCMUnwrap& operator=(const RVLSCMUnwrap&) = delete;

    RVLSCMUnwrap& setMesh(RVMesh3D* mesh);
    RVLSCMUnwrap& setAutoPinningMethod(int method);
    RVLSCMUnwrap& setAutoPinningTryWithSymmetryFirst(bool on);
    RVLSCMUnwrap& setAutoPinningAxis3D(int first, int second);
    RVLSCMUnwrap& setNumPin(int numPins);
    // Per chart its hard pins and their positions; fewer than two chart entries changes nothing.
    RVLSCMUnwrap& setUserDefinedPinnedUVs(const RVArray<RVArray<int>>& uvs,
                                          const RVArray<RVArray<RVVector2f>>& positions);
    RVLSCMUnwrap& setInputAngles(const RVArray<double>& angles);

    void clearInputs();
    // Keeps user-defined pins (mode 0); pins of the automatic modes go.
    void clearOutputs();
    void clear();
    void releaseMemory();

    void allocateUVsIfNeeded();
    // Pins of every chart, every UV reset to (0, 0), then one system per chart.
    void unwrap();

    // ---- pinning (RVLSCMUnwrap_Pinning.cpp)
    void autoComputePinnedUVs(int chart);
    void autoComputePinnedUVs_2FarPins(int chart);
    void autoComputePinnedUVs_NOnBoundary(int chart);
    void autoComputePinnedUVs_Bary_ARAP(int chart);
    void autoComputePinnedUVs_LSCM_ARAP(int chart);
    void autoComputePinnedUVs_NRepulsed(int chart);
    // Fewer pins than singular boundary UVs: the nearest choices s (indices into the S singular positions
    // sing, non-decreasing) are spread so that equal neighbours part; D holds the cumulated loop lengths.
    // Ends with s strictly increasing.
    static void spreadSingularPinChoices(RVArray<int>& s, int S, const RVArray<int>& sing, const RVArray<float>& D);

    // False, with an unusable system logged, when the chart is out of range, its pins are not distinct
    // UVs of the chart, or its geometry is not finite.
    bool buildEquationSystem(int chart);
    // Solves the system last built and writes the free UVs of its chart; false when nothing was written.
    bool buildAndSolveLeastSquareSystem();

    // ---- angles and edge lengths to UVs (RVLSCMUnwrap_AngleToUV.cpp)
    // 0 and 1: 3D corner angles (1 rescales each interior UV's to 2 pi); 2: angles of the current UVs.
    void computeInputAngles(int type);
    void angleToUVs(int type);
    bool angleToUVsForOneChart(int chart);
    void edgeLengthToUVs(const RVArray<float>& lengths);
    bool edgeLengthToUVsForOneChart(int chart, const RVArray<float>& lengths);

    void updateDebugContext() {}
    void doDebugPause(int, RVString) {}

    // Indices in range of the coordinates, one UV per corner, triangle indices in range: what every entry
    // needs before the charts cache can be trusted. Logs one line when not.
    static bool checkUVLayer(const RVMesh3D& mesh, const char* who);

private:
    struct CornerRelation {
        float m00, m01, m10, m11;
    };

    bool chartInRange(int chart) const;
    void resizePinLists(int numCharts);
    void clearSoftPins();
    void makeSoftPins(int chart);
    // Free numbering of the chart's UVs into the given maps; entries of the previous numbering in uvToFree
    // are put back to -1 first, so a mesh-sized map costs only the chart's size per call.
    bool numberFreeUVs(RVArray<int>& uvToFree, RVArray<int>& freeUVs, int chart);
    void writeHardPinPositions(int chart);
    int countSoftPins(int chart) const;
    // Soft-pin rows from row r on, over the free numbering given.
    void pushSoftPinRows(RVSparseMatrix_ByRow<float>& M, RVVectorN<float>& b, RVArray<float>* w, int r, int chart,
                         const RVArray<int>& uvToFree) const;
    // Shared start of the angle and edge-length runs: a mesh with a sound UV layer and pin lists sized to
    // its charts. The number of charts, or -1 (logged) when there is nothing to run on.
    int startCornerRelationRun(const char* noMeshError);
    // Picks every chart's pins, then clears the UVs the charts are solved into.
    void pinChartsAndClearUVs(int numCharts);
    bool cornerRelationSystemForOneChart(int chart, const RVArray<float>* lengths);
    bool cornerRelationFromAngles(CornerRelation& rel, int a, int b, int c) const;
    bool cornerRelationFromLengths(CornerRelation& rel, int a, int b, int c, const RVArray<float>& lengths) const;

    // Cumulated 3D lengths of loop 0 of the chart (n + 1 entries) and the per-vertex occurrence counts of
    // its vertices in m_vertexOccurrences (reset by resetVertexOccurrences).
    void computeLoopLengths(RVArray<float>& L, const int* loop, int n) const;
    void findSingularLoopPositions(RVArray<int>& singular, const int* loop, int n);
    void pinAtSingularUVs(RVArray<int>& pins, RVArray<float>& h, RVArray<int>& singular, const int* loop, int n,
                          int N) const;
    void pinEquidistant(RVArray<int>& pins, RVArray<float>& h, const int* loop, int n, int N) const;
    void countVertexOccurrences(const int* loop, int n);
    void resetVertexOccurrences(const int* loop, int n);
    void placeNPins(int chart, const RVArray<int>& pins, const RVArray<float>& h);
    void ensureARAP();
    // Label-correcting search from the given pins over the chart's UV edges; resets what the last search
    // touched first.
    void growPinRegions(const RVArray<int>& seedUVs, const RVArray<int>& seedPinNumbers);
    void resetPinRegions();

    bool m_systemReady;
    // The soft lists hold nothing since the last clearing; any entry that may have been written by the
    // caller lowers it.
    bool m_softPinsKnownEmpty;
    RVArray<unsigned char> m_vertexOccurrences;
    RVArray<int> m_regionTouchedUVs;
    RVUABIndexList m_regionQueue;
    RVArray<int> m_a2uvUVToFree;
    RVArray<int> m_a2uvFreeUVs;
};

// The shorter way along a closed loop between loop positions a and b, from its cumulated lengths L.
float DistanceOnUVBoundary(int a, int b, const RVArray<float>& L);

// A cell (2 uvToFree[uv] + coord, row, coef) on a free UV, else the term moves to b[row].
void pushVarCoef_A2UV(int uv, int coord, float coef, RVSparseMatrix_ByRow<float>& M, RVVectorN<float>& b, int row,
                      const RVArray<int>& uvToFree, const RVArray<RVVector2f>& uvs);
