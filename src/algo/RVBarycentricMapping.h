// Fixed-boundary barycentric flattening of the charts of a mesh's UV layer: the outer loop of a chart on
// a circle (split at the chart's symmetry line) or a square by 3D arc length, holes closed by virtual
// fan triangles, and the other UVs solved as weighted averages of their neighbours (harmonic, Floater's
// shape-preserving or mean-value weights). Works in place on the UV layer of a mesh it does not own.
#pragma once

#include "RVArray.h"
#include "RVArrayByBlocs.h"
#include "RVBoolArray.h"
#include "RVSparseMatrix.h"
#include "RVUABIndexList.h"
#include "RVVector.h"
#include "RVVectorN.h"
#include "algo/RVUVsOnSymPlaneInfo.h"

class RVMesh3D;
class RVMesh3DSymmetryCache;
class RVMesh3DTopoCache;

class RVBarycentricMapping {
public:
    enum { BOUNDARY_SHAPE_SQUARE = 0, BOUNDARY_SHAPE_CIRCLE = 1, BOUNDARY_SHAPE_USE_EXISTING_UVS = 2 };
    // Any other boundary mapping value runs the checks and leaves the boundary UVs as they are.
    enum { BOUNDARY_MAPPING_3D_ARC_LENGTH = 0, BOUNDARY_MAPPING_SKIP = 2 };
    enum {
        INTERIOR_MAPPING_HARMONIC = 0,
        INTERIOR_MAPPING_SHAPE_PRESERVING = 1,
        INTERIOR_MAPPING_MEAN_VALUE = 2,
        INTERIOR_MAPPING_UNIFORM = 3
    };
    // Hole closure: fans from a UV of the hole loop (no new UV), or from a new UV at the hole's centre.
    enum { HOLE_FAN_FROM_LOOP_UV = 0, HOLE_FAN_FROM_CENTER_UV = 1 };

    RVMesh3D* m_mesh;
    int m_boundaryShapeType;
    int m_boundaryMappingType;
    bool m_useSymmetryForBoundaryMapping;
    int m_interiorMappingType;
    bool m_useCoefsFromUVs;
    bool m_enableVirtualHoleClosure;
    // Share (0 to 1) of the boundary circle spread evenly over the outer loop's edges, the rest by arc
    // length: above 0, a loop with edges of very different lengths (the ends of a thin strip) keeps its
    // short edges apart from rounding.
    float m_evenBoundaryShare;
    // UV index triples of the current chart's virtual triangles.
    RVArray<int> m_extraTriangles;
    UVsOnSymPlaneInfo m_uvsOnSymPlaneByChart;
    // Per chart, the outer-loop positions of the symmetry line's ends: none, one, or two increasing.
    RVArray<RVArray<int>> m_symLineEndsByChart;
    // Per chart, 1 when the first end goes to the top of the circle.
    RVArray<char> m_symLineFirstEndUpByChart;
    int m_numFreeUVs;
    // Row -> UV, and UV -> row (-1 for a fixed UV). Only the last system's free UVs hold a row, so the
    // next chart resets just those entries.
    RVArray<int> m_freeUVs;
    RVArray<int> m_uvToRow;
    RVSparseMatrix_ByRow<double> m_systemMatrix;
    RVVectorN<double> m_rhsU;
    RVVectorN<double> m_rhsV;
    // Charts whose interior system the last doUnwrap could not solve; they kept the UVs they had before.
    RVArray<int> m_failedCharts;
    double m_boundMappingTime;
    double m_buildSystemTime;
    double m_solveSystemTime;
    bool m_log;
    bool m_logErrors;
    bool m_logVerbose;
    bool m_logTimings;

    RVBarycentricMapping();
    ~RVBarycentricMapping();

    RVBarycentricMapping& setMesh(RVMesh3D* mesh);
    RVBarycentricMapping& setBoundaryShapeType(int type);
    RVBarycentricMapping& setBoundaryMappingType(int type);
    RVBarycentricMapping& setUseSymmetryForBoundaryMapping(bool on);
    RVBarycentricMapping& setInteriorMappingType(int type);
    RVBarycentricMapping& setUseCoefsFromUVs(bool on);
    RVBarycentricMapping& setEvenBoundaryShare(float share);

    void clearInputs();
    // With hole closure on the virtual triangles are kept.
    void clearOutputs();
    void clear();
    void releaseMemory();

    // One chart, or every chart for -1 (all UVs reset to (0, 0) first). A chart that fails its boundary
    // step is logged and left as it is; one whose interior system fails gets back the UVs it had when the
    // call began and joins m_failedCharts. The loop goes on. Exhausted factor memory throws
    // RVSuperLUMemoryAllocError, as SuperLU's own allocation failures do.
    void doUnwrap(int chart);
    bool doBoundaryMapping(int chart);

    // Interior systems (RVBarycentricMapping_Interior.cpp). A chart with no UV off its outer loop has an
    // empty system: success without a solve.
    bool doInteriorMapping(int chart);
    // Weights from the current UVs; freeUVs (any UVs of the layer) replaces the chart's interior.
    bool doInteriorMapping_UsingUVGeometry(int chart, const RVBoolArray* freeUVs);
    // Mean-value only: u solved with the UVs of symUVs held at their u, then v with them free.
    bool doInteriorMapping_UsingUVGeometry_Symmetry(int chart, const RVArray<int>& symUVs, const RVBoolArray* freeUVs);

    // Symmetry line per chart (RVBarycentricMapping_Symmetry.cpp); chart -1 for all.
    bool buildUVsOnSymPlaneInfo(int chart);
    bool computeSymmetryLine(int chart);

    // Appends the virtual triangles closing the chart's holes (loops 1 and up, holes of 2 UVs or fewer
    // skipped). The centre mode appends each hole's centre to newUVs, numbered after the mesh's UV
    // coordinates and the entries newUVs already held; the caller adds them to the layer in that order.
    static void pushExtraTrianglesFromHolesInUV(RVArray<int>& triangles, RVArray<RVVector2f>& newUVs,
                                                const RVMesh3D& mesh, int chart, int mode, bool useSymmetry);
    // Into m_extraTriangles on m_mesh. The centre mode is refused (false, nothing added): its new UVs
    // would not exist in the layer.
    bool pushExtraTrianglesFromHolesInUV(int chart, int mode, bool useSymmetry);
    void pushExtraTrianglesUV(const RVArray<int>& triangles);

private:
    enum { GEOMETRY_3D, GEOMETRY_UV };

    bool checkUVLayer(const char* caller, bool needVertices) const;
    void failChart(int chart);
    // Loop 0's n UVs from loop on.
    bool placeOuterLoop(int chart, const int* loop, int n, const RVArray<int>& uvToVertex);

    // Interior steps.
    bool prepareFreeSet(int chart, const RVBoolArray* freeUVs, const char* noLoopMessage);
    void prepareHoleClosure(int chart, const char* misuseMessage);
    bool checkExtraTriangles(bool needVertices) const;
    void prepareRows(const RVArray<int>& freeSet);
    bool assembleRows(int geometry, int weightType, bool withRhsU, bool withRhsV);
    bool solveAndStore(bool writeU, bool writeV, const char* successLine);
    // For a chart's system large enough for nested dissection, orders the graph of all the chart's UVs
    // once, so that its interior systems (and later ones on the same chart) share that order.
    void orderChartGraph(int chart, int numUnknowns);
    bool interiorMapping(int chart, const RVBoolArray* freeUVs, int geometry);

    // Symmetry-line trace.
    void resetSymmetryOutputs(int chart);
    void prepareTraceState(int numUVs, int numEdges);
    void releaseTraceState();
    void findPlaneCrossings(const RVArrayByBlocs<int>& loops, const RVArray<int>& uvToVertex,
                            const RVMesh3DSymmetryCache& sym);
    void walkPlaneFronts(const int* loop, const RVMesh3DTopoCache& topo, const RVArray<int>& uvToVertex,
                         const RVArray<int>& mirror);
    void findMiddleMeetingEdge(int& a, int& b, const RVMesh3DTopoCache& topo, const RVArray<int>& uvToVertex) const;
    void recordSymmetryLine(int chart, int a, int b, const int* loop, const RVArray<int>& uvToVertex,
                            const RVMesh3DSymmetryCache& sym);

    // Scratch of the interior steps and of the trace, sized to the layer once and reset only where
    // the last chart touched it.
    RVArray<int> m_freeSet;
    RVArray<int> m_outerLoop;
    RVArray<int> m_symUnknowns;
    RVArray<RVVector2f> m_newUVsScratch;
    RVArray<double> m_solution;
    RVArray<double> m_solutionV;
    RVArray<int> m_ringCorners;
    RVArray<int> m_ringEdges;
    RVArray<double> m_ringThetas;
    RVArray<RVVector2f> m_ringPoints;
    RVArray<double> m_ringLambdas;
    RVArray<double> m_cumLength;
    // The coordinates when doUnwrap began, for the charts it fails: the whole layer, or for a one-chart
    // call (m_previousUVsChart) only that chart's UVs in its chart-UV order, so that flattening charts one
    // by one does not copy the layer for each.
    RVArray<RVVector2f> m_previousUVs;
    int m_previousUVsChart;
    RVArray<float> m_traceDistance;
    RVArray<int> m_tracePredecessor;
    RVArray<int> m_traceLabel;
    RVArray<int> m_traceTouched;
    RVBoolArray m_traceHoleMarks;
    RVBoolArray m_traceEdgeMarks;
    RVBoolArray m_traceListed;
    RVUABIndexList m_traceQueue;
    RVArray<int> m_traceMeetingEdges;
    RVArray<int> m_traceCrossings;
    RVArray<int> m_tracePathA;
    RVArray<int> m_tracePathB;
};
