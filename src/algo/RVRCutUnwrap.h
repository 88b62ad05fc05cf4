// The seam-cutting unwrap driver of one request: it holds the mesh to unwrap (borrowed), every option of the
// pipeline, the per-sub-mesh working records, the embedded solvers, seam tool, packer and handle cutter, the
// step machine's position and the timing accumulators. Its class statics hold the defaults that every new
// driver copies; its static colour functions give the host the legend of the pixel-density map.
#pragma once

#include "RVArray.h"
#include "RVArrayByBlocs.h"
#include "RVBoolArray.h"
#include "RVDebugChrono.h"
#include "RVMesh3D.h"
#include "RVMesh3DSymmetryCache.h"
#include "RVString.h"
#include "RVVector.h"
#include "algo/RVARAPUnwrap.h"
#include "algo/RVBarycentricMapping.h"
#include "algo/RVHandleCutAlgo.h"
#include "algo/RVLSCMUnwrap.h"
#include "algo/RVLaplacianSmootherAlgo.h"
#include "algo/RVLinearABFUnwrap.h"
#include "algo/RVProtectedAreasData.h"
#include "algo/RVSeamsterAlgo.h"
#include "algo/RVUVPackingAlgo.h"

#include <cstdint>

class RVMesh3DUVsChartsCache;

class RVRCutUnwrap {
public:
    enum { PARAM_STATE_NONE = 0, PARAM_STATE_SIMPLE = 1, PARAM_STATE_ARAP = 2 };
    enum { SIMPLE_PARAM_BARYCENTRIC = 1, SIMPLE_PARAM_LSCM = 2, SIMPLE_PARAM_LINEAR_ABF = 7 };
    enum { DISTO_STRETCH_L2 = 0, DISTO_STRETCH_LInf = 1, DISTO_MIPS = 2, DISTO_AREA_RATIO = 3, DISTO_LENGTH_RATIO = 4 };

    // One cutting node's record.
    class CuttingNodeInfo {
    public:
        CuttingNodeInfo() = default;
        CuttingNodeInfo(double distortion, bool isInitial, int paramState);

        double m_distortion = 0.0;
        bool m_isInitialNode = false;
        bool m_isSymmetricNode = false;
        int m_paramState = PARAM_STATE_NONE;
        bool m_inProtectedArea = false;
    };

    // Working record of one sub-mesh: areas, loops, handles, parameterisation state, the node of the current
    // iteration, the cutting nodes and the cut.
    class BySubMeshData {
    public:
        BySubMeshData() = default;
        BySubMeshData(const BySubMeshData& other) = default;
        BySubMeshData& operator=(const BySubMeshData& other) = default;

        // Gives back the storage of every array and bit set; counts and node fields stay.
        void releaseMemoryAtEndIterations();

        double m_area3D = 0.0;
        RVArray<double> m_triangleAreas3D;
        bool m_isBadPolygonSubMesh = false;
        RVArrayByBlocs<int> m_boundaryLoops3D;
        RVBoolArray m_smallHoleVertexFlags;
        int m_numSmallHoles = 0;
        int m_numRealLoops = 0;
        int m_numHandles = 0;
        RVArray<int> m_grCutEdges;
        RVBoolArray m_grVertexFlags;
        int m_numGRCutsDone = 0;
        RVArray<float> m_pixelDensityByTriangle;
        RVArray<int> m_initialCuttingNodes;
        RVArray<int> m_initialCuttingEdges;
        bool m_hasInitialNodes = false;
        int m_paramState = PARAM_STATE_NONE;
        bool m_useARAP = false;
        // The simple flattening the closing ARAP started from, until the overlap removal.
        RVArray<RVVector2f> m_fallbackUVs;
        bool m_earlyNodesCheckArmed = false;
        int m_numEarlyNodes = 0;
        int m_curNodeUV = -1;
        int m_curNodeVertex = -1;
        int m_curNodeMirrorVertex = -1;
        double m_curNodeDisto = -1.0;
        float m_curNodeBorderDistance = -1.f;
        int m_iteration = -1;
        RVArray<int> m_cuttingNodes;
        RVArray<CuttingNodeInfo> m_cuttingNodeInfos;
        RVArray<int> m_cuttingEdges;
        RVBoolArray m_cutEdgeFlags;
        RVArray<int> m_removedNodes;
        RVArray<CuttingNodeInfo> m_removedNodeInfos;
        RVArray<float> m_seamEdgeWeights;
    };

    // Symmetry-plane edges and counts of one sub-mesh.
    class SymDataBySubMesh {
    public:
        SymDataBySubMesh() = default;
        SymDataBySubMesh(const SymDataBySubMesh& other) = default;
        SymDataBySubMesh& operator=(const SymDataBySubMesh& other) = default;
        ~SymDataBySubMesh() = default;

        void clear();
        // Gives back the storage of the edge flags and the edge list.
        void releaseMemoryAtEndIterations();

        RVBoolArray m_symPlaneEdgeFlags;
        RVArray<int> m_symPlaneEdges;
        int m_numVerticesWithMirror = 0;
        int m_numVerticesWithoutMirror = 0;
        int m_numVerticesOnPlane = 0;
        float m_mirrorRatio = 0.f;
        RVArray<RVArray<int>> m_uvsOnSymPlaneByChart;
    };

    // Defaults copied by every new driver's clearInputs; set by the host between requests.
    static bool m_useLessSmoothAndMinDisto_default;
    static bool m_useInfiniteRegionCenter_default;

    // ---- construction, configuration, clearing (RVRCutUnwrap.cpp)
    RVRCutUnwrap();
    ~RVRCutUnwrap();
    RVRCutUnwrap(const RVRCutUnwrap&) = delete;
    RVRCutUnwrap& operator=(const RVRCutUnwrap&) = delete;

    RVRCutUnwrap& setMesh(RVMesh3D* mesh);
    RVRCutUnwrap& setPixelDensityMinValue(float value);
    RVRCutUnwrap& setPixelDensityMaxValue(float value);
    RVRCutUnwrap& setSimpleUnwrapAlgoType(int type);
    RVRCutUnwrap& enableSymmetry(bool on);
    RVRCutUnwrap& setUserCharts(const RVArray<int>* charts);
    // Copies the array, or empties the field for null.
    RVRCutUnwrap& setVertexProtection(const RVArray<float>* values);
    RVRCutUnwrap& setVertexPixelDensity(const RVArray<float>* values);
    RVRCutUnwrap& setVertexWeight(const RVArray<float>* values);
    // The plug-in's option set, applied before every unwrap.
    RVRCutUnwrap& configForMapweave();

    void clear();
    void clearInputs();
    // Capacities are kept; m_timeGenusReduction, m_timeIterations and m_timeSmoothDisto survive.
    void clearOutputs();
    void releaseMemory();

    void startStepping();
    void endStepping();
    bool subMeshHasVerticesLoaded(int subMesh) const;
    void doPause(int where, RVString text);
    void updateDebugContext();

    // ---- step machine, progress and timing report (RVRCutUnwrap_Steps.cpp)
    // One step; mustStop rises after the last step or with error.
    void goToNextRCutStep(bool& mustStop, bool& error);
    void goToNextSubMeshOrNextStep_internal();
    // Value in 0..1 of the step the next call will perform, and its text written into at most size bytes of
    // text, terminator included (nothing written for a null text, a size below 1, or no step to come).
    float getProgressBarValueAndString(char* text, int size) const;
    float getProgressBarValueAndString(char* text) const { return getProgressBarValueAndString(text, 255); }
    void printChronosInLog() const;
    // The whole unwrap in one call; answers the error flag of the last step.
    bool doRCutting_StepByStep();
    // Step 1 of the machine: one sub-step of the current sub-mesh.
    void doSubMeshSubStep();

    // ---- preprocessing (RVRCutUnwrap_Preprocess.cpp)
    bool doPreprocess();
    void buildSymmetryDatas();
    void doCleanMeshStuff();
    void doOrientabilityStuff();
    // Extends every non-empty per-vertex array for the last newVertexSources.size() vertices of the target
    // (the whole mesh for -1); answers their number.
    int updateDatasAttachedToVerticesForNewVertices(int subMesh, RVMesh3DSymmetryCache& symCache,
                                                    const RVArray<int>& newVertexSources);
    void buildSymmetryDatas_BySubMesh(int subMesh);
    void undoCleanMeshStuff();
    void undoOrientabilityStuff();
    // Brings the mesh to a size at which the absolute tolerances of the pipeline hold, by a power of two,
    // and puts the positions back; false, with the log line, for a mesh whose squared lengths overflow.
    bool normalizePositionScale();
    void restorePositionScale();

    // ---- sub-meshes and concatenation (RVRCutUnwrap_SubMeshes.cpp)
    bool buildSubMeshes();
    void allocateDatasBySubMesh();
    void buildBadPolygonSubMeshFlags();
    void computeAreas3D();
    void loadVerticesInSubMesh(int subMesh);
    void unloadVerticesOfSubMesh(int subMesh);
    bool concatSubMeshes();
    static void _getChartStartEnd(int& start, int& end, int chart, const RVMesh3DUVsChartsCache& cache);
    bool doPolySpherePoleFlatTriangle(int subMesh);
    // Builds the sub-mesh's topology, when it has none, over a compact numbering of the vertices it uses and
    // spreads it back onto the whole mesh's numbering: the same cache as the mesh's own build, for the cost
    // of the sub-mesh plus one sweep of the two per-vertex offset arrays.
    void buildSubMeshTopology(int subMesh);
    // Gives back the sub-mesh's topology, its two per-vertex offset buffers kept for the next sub-mesh.
    void releaseSubMeshTopology(int subMesh);
    // Same cache as RVMesh3DTopoCache::buildFromIndices(triangles, numVertices); false on an index out of
    // range, the cache then left empty.
    static bool buildTopologyOverUsedVertices(RVMesh3DTopoCache& topo, const RVArray<int>& triangles, int numVertices);
    // The used indices of [0, numUVs) renumbered in ascending order, -1 kept, as the UV layer's removal of
    // unused UVs does, but sorting the used ones instead of sweeping numUVs; false (indices untouched, one
    // log line) on an index outside [-1, numUVs).
    static bool renumberUsedUVsAscending(RVArray<int>& indices, int& numUsed, int numUVs);
    // Gives back what a finished sub-mesh holds sized by the whole mesh's vertex or edge count and that no
    // later step reads (its 3D topology, per-vertex flags, protected-area map), and the systems and
    // per-UV arrays of its cut growing, which the next sub-mesh builds afresh.
    void releaseSubMeshWorkingData(int subMesh);
    // Diameter of the whole mesh's box, kept by the split so that the mesh's box tree can go.
    float meshDiameter() const;

    // ---- flattening calls
    void doSimpleParameterization(int subMesh);
    void doARAPUnwrap(int subMesh);
    // After a sub-mesh's last flattening: keeps the layout its last ARAP started from, for makeChartsSound.
    void keepFallbackLayout(int subMesh);
    // After the overlap removal: a chart left folded, collapsed or too thin to pack gets its layout from
    // before the removal, else the kept simple flattening, else one with an evenly spread boundary,
    // whichever is sound first. Sound charts are left as they are.
    void makeChartsSound(int subMesh, const RVArray<RVVector2f>& beforeOverlapRemoval);
    void reflattenWithEvenBoundary(RVMesh3D& target, const RVArray<int>& charts);

    // ---- overlap removal, packing and no-cut unwrap
    void doOverlapRemoval(int subMesh);
    void doPacking();
    void doPacking_UnwrapNoCut();
    bool doUnwrapNoCut();
    void doCleanMeshStuff_UnwrapNoCut();
    void undoCleanMeshStuff_UnwrapNoCut();
    void computeAreas3D_UnwrapNoCut();

    // ---- the check of the finished layout (RVRCutUnwrap_Check.cpp)
    // Judges the UV layer of m_mesh as it is about to be written (RVUVLayoutCheck), faults counted per
    // sub-mesh when the sub-meshes cover its triangles, with the packer's unplaced charts. Bad-polygon
    // sub-meshes, whose UVs are all (0, 0) by design, are not judged for collapse. False, with the faults
    // in the log, when the layout is not sound.
    bool checkFinalLayout();
    // Whether one chart of the mesh, with its UVs taken from coords (one per UV of the layer), is sound:
    // finite, and its triangles of 3D area all of a non-zero UV area and wound one way, judged with the
    // chart's longer side scaled to 1 as packing places it. A triangle whose side is lost in rounding is
    // passed over, like the final check does, or with strict fails the chart: a layout chosen as a
    // replacement must keep its sides when it is moved anywhere in the square. Triangles without 3D area
    // are not judged.
    static bool isChartLayoutSound(const RVMesh3D& mesh, int chart, const RVArray<RVVector2f>& coords, bool strict);

    // ---- control maps from colours (RVRCutUnwrap_Coloring.cpp)
    static bool build_WeightsAndProtection_FromColors(RVArray<float>& weights, RVArray<float>& protection,
                                                      const RVArray<uint32_t>& colours);
    static bool build_PixelDensity_FromColors(RVArray<float>& density, const RVArray<uint32_t>& colours);
    // Density legend: -100 at 1/max, 0 at density 1, 100 at max.
    static float realDensityValueToPourcentizedValue(float density, float min, float max);
    static void pourcentizedDensityValueToColor(uint32_t& colour, float percent);
    static void densityValueToColor(uint32_t& colour, float density, float min, float max);
    static void normalizedDensityValueToColor(uint32_t& colour, float value);
    bool buildAndStore_WeightsAndProtection_FromColors(const RVArray<uint32_t>& colours);
    bool buildAndStore_PixelDensity_FromColors(const RVArray<uint32_t>& colours);
    void buildPixelDensityByTriangles(int subMesh);

    // ---- boundary loops and opening cut
    bool vtxIsProtected(int vertex) const;
    void computeBLoopsTypeAndVtxFlags_BySubMesh(int subMesh);
    void computeOpeningCutNodes(int subMesh);
    void computeOpeningCutEdges(int subMesh);
    void fixCubeCaseCut(int subMesh, bool opening);
    void applyOpeningCut(int subMesh);
    void buildNewUVTopoFromCurCuttingEdges(int subMesh, bool removeUnusedUVs);

    // ---- protected areas and seam edge weights
    void buildProtectionThings_Global();
    void buildProtectionThings_BySubMesh(int subMesh);
    void spreadAreasOverVertices(int subMesh, const RVArray<int>& triangleArea, int numAreas);
    void buildEdgeWeightsForSeamster(int subMesh);

    // ---- distortion and UV border distance
    void computeTriangleDistorsion(int subMesh);
    void triangleToUVDistorsion(int subMesh);
    void smoothDistorsionOnUVs(int subMesh, int numPasses, float factor);
    void buildUVBorderDistanceMap(int subMesh);
    static void removeInfiniteValues(RVArray<double>& values, double& max, int& count);
    static void removeInfiniteValues(RVArray<float>& values, float& max, int& count);
    static void clampHigherValues(RVArray<double>& values, double limit);
    static void clampHigherValues(RVArray<float>& values, float limit);

    // ---- cutting nodes, strategy and cutting edges
    void extractCuttingNode(int subMesh);
    void extractSmoothedUVsExtremaAsCuttingNode(int subMesh);
    void findBestNodeUVByBorderClass(int subMesh, double best[3], int bestUV[3]) const;
    void snapNodeToSymmetryPlane(int subMesh, double value);
    // Class of the node from the best values near, mid and far from the border: 0 near, 1 mid, 2 far.
    static int chooseNodeClass(double nearBest, double midBest, double farBest);
    void doStrategy(int subMesh);
    void removeWeirdCuttingNodes(int subMesh);
    void chooseToUseARAPOrNot(int subMesh);
    int pushCurrentCuttingNode(int subMesh);
    void extractCuttingEdges(int subMesh);

    // ---- genus reduction (RVRCutUnwrap_GR.cpp)
    // Try the handle cutter before the shortest-path front; meet the front on triangle marks.
    static bool s_testOltAlgo;
    static bool s_testOltAlgo2;
    int startUnwrappingOneChart_PreGR(int subMesh);
    void calcGlobalTopologyInfo(int subMesh);
    void doNextGenusReduction(int subMesh);
    void doCurGenusReduction(int subMesh);
    void doOneGenusReduction(int subMesh);
    // Seed of the loop search: an end of the flipped UV edge stretched most; -1 when nothing is flipped.
    int chooseGenusReductionSeed(int subMesh, int& seedCorner);
    bool cutLoopWithHandleCutter(int subMesh, int& seed, int seedCorner);
    void findLoopByFrontSearch(int subMesh, int seed);
    void startUnwrappingOneChart_PostGR(int subMesh);

    // ---- inputs and options
    RVMesh3D* m_mesh;
    int m_distortionType;
    RVArray<float> m_vertexProtection;
    RVArray<float> m_vertexWeight;
    RVArray<float> m_vertexPixelDensity;
    float m_pixelDensityMinValue;
    float m_pixelDensityMaxValue;
    bool m_symmetryEnabled;
    bool m_seamsterKeepSteinerPoints;
    bool m_seamsterSymPlaneFirst;
    bool m_seamsterSymmetricSteinerPoints;
    bool m_useSymPlaneUVs;
    // Per triangle polygroup id; borrowed.
    const RVArray<int>* m_userCharts;
    float m_maxDistoSimpleParam;
    float m_maxDistoARAP;
    int m_maxNumIterations;
    int m_simpleUnwrapAlgoType;
    double m_infiniteDistoThreshold;
    double m_finiteDistoThreshold;
    bool m_useInfiniteRegionCenter;
    bool m_useLessSmoothAndMinDisto;

    // ---- step machine: outer step 0 preprocess, 1 sub-meshes, 2 overlap removal, 3 packing,
    // 4 concatenation, 5 done, -1 not armed; sub-step of step 1: 0 start, 1 genus reduction, 2 after it,
    // 3 flatten and decide, 4 cut, 5 finish.
    int m_step;
    int m_curSubMesh;
    int m_subStep;
    int m_curHandle;
    int m_numHandlesNotCut;
    bool m_symmetryInUse;

    // ---- preprocessing and sub-meshes
    RVBoolArray m_polygroupSeamEdgeFlags;
    RVArray<int> m_polygroupSeamEdges;
    RVArray<RVMesh3D> m_subMeshes;
    RVArrayByBlocs<int> m_subMeshTriangles;
    RVArray<int> m_badPolygonTriangles;
    RVArray<int> m_rotatedQuadDiagonals;
    RVArray<int> m_reversedTriangles;
    RVArray<int> m_orientabilityCutEdges;
    // Per-vertex offset buffers of the last released sub-mesh topology, reused by the next one.
    RVArray<int> m_spareTopoOffsets[2];
    // An all -1 vertex-to-area map of the last released sub-mesh, reused by the next one.
    RVArray<int> m_spareVertexToArea;
    // The vertex array lent to the one sub-mesh being worked on.
    RVArray<RVVector3f> m_sharedVertices;
    // Box diameter of the whole mesh when the sub-meshes were built, -1 before.
    float m_meshDiameter;
    int m_subMeshWithVertices;
    RVArray<BySubMeshData> m_bySubMeshData;
    double m_totalArea3D;
    RVArray<RVProtectedAreasData> m_protectedAreasData;
    // The whole mesh's symmetry cache while no sub-mesh holds the vertices.
    RVMesh3DSymmetryCache m_savedSymmetryCache;
    int m_numHandlesTotal;
    int m_grSeedUV;
    RVArray<int> m_grPredEdges;
    RVArray<float> m_grDistances;
    RVBoolArray m_grEdgeDone;
    bool m_uvsCreatedFromTopology;
    int m_numClosedCharts;

    // ---- symmetry
    RVArray<float> m_symPlaneDistance;
    RVArray<int> m_nearestSymPlaneVertex;
    RVArray<SymDataBySubMesh> m_symDataBySubMesh;
    float m_maxSymPlaneDistance;
    float m_symPlaneSnapDistanceRatio;
    float m_symPlaneSnapDistoFactor;

    // ---- embedded algorithms and cut growing of the current sub-mesh
    RVBarycentricMapping m_barycentricMapping;
    RVLSCMUnwrap m_lscmUnwrap;
    RVLinearABFUnwrap m_linearABFUnwrap;
    bool m_switchedToARAP;
    bool m_initialNodesRemoved;
    bool m_earlyNodesRemoved;
    bool m_stopCancelledByInitialNodes;
    bool m_stopCancelledByEarlyNodes;
    bool m_strategyPushNode;
    bool m_strategyStop;
    bool m_strategySkip;
    RVArray<double> m_triangleDisto;
    RVArray<double> m_uvDisto;
    RVArray<double> m_smoothedUVDisto;
    double m_subMeshUVArea;
    RVLaplacianSmootherAlgo m_laplacianSmoother;
    RVArray<float> m_uvBorderDistance;
    float m_maxUVBorderDistance;
    float m_borderDistanceRatio1;
    float m_borderDistanceRatio2;
    RVARAPUnwrap m_arapUnwrap;
    // The layout the last ARAP started from, of sub-mesh m_lastSimpleUVsSubMesh (-1 the whole mesh, -2
    // none), for keepFallbackLayout.
    RVArray<RVVector2f> m_lastSimpleUVs;
    int m_lastSimpleUVsSubMesh = -2;
    RVSeamsterAlgo m_seamster;
    float m_symPlaneEdgeWeightFactor;
    RVUVPackingAlgo m_packer;
    RVHandleCutAlgo m_handleCutter;
    RVDebugChrono m_debugChrono;

    // ---- timing accumulators (seconds) and counts of the timing report
    double m_timePreprocess;
    // The power of two the positions were multiplied by (1 when untouched) and the positions as given.
    float m_positionScale = 1.f;
    RVArray<RVVector3f> m_unscaledVertices;
    double m_timeGenusReduction;
    // Holds the start time of the sub-mesh phase until it ends.
    double m_timeIterations;
    double m_timeBaryUnwrap;
    int m_numBaryUnwrap;
    double m_timeARAPUnwrap;
    int m_numARAPUnwrap;
    double m_timeCompDisto;
    double m_timeSmoothDisto;
    int m_numCompDisto;
    double m_timeDistMapFromBorder;
    int m_numDistMapFromBorder;
    double m_timeExtractExtrema;
    int m_numExtractExtrema;
    double m_timeExtractCuttingEdges;
    int m_numExtractCuttingEdges;
    double m_timeBuildUVTopoFromCut;
    int m_numBuildUVTopoFromCut;
    double m_timeConcatSubMeshes;
    double m_timeOverlapRemoval;
    double m_timePacking;

    // ---- log switches
    bool m_log;
    bool m_logErrors;
    bool m_logVerbose;
    bool m_logSubAlgos;
    bool m_logSubAlgosVerbose;
    bool m_logSubAlgosTimings;
};

// Protect/attract map: red protects (1 above 0.7, else (r / 0.7)^2), blue attracts (weight 0 above 0.7,
// else 1 - b / 0.7); every other colour is neutral (protection 0, weight 1).
void protectAndWeightFromColor(float& protection, float& weight, uint32_t colour);
// Position of the colour along the density ramp cyan - white - yellow-green, 0.5 at white; not clamped.
void normalizedPixelDensityFromColor(float& value, uint32_t colour);
// Normalized density scale: 0 at cyan, 0.5 at white (density 1), 1 at the yellow-green of the maximum.
// Writes bytes 2, 1, 0 of the caller's word.
void normalizedPixelDensityToColor(uint32_t& colour, float value);
// A density d >= 1 maps linearly onto 0.5..1 with max at 1; below 1 it is mirrored through 1/d. The
// minimum is not used: with the defaults 1/max is the minimum.
void densityToNormalizedValue(float& value, float density, float min, float max);
