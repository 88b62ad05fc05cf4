/*
 * Sets up, configures, resets and frees the unwrap driver, and answers two small state queries.
 * The constructor fills the plain fields and then runs clear, which is clearInputs followed by
 * clearOutputs. The setters return the driver so that calls can be chained. clearOutputs leaves
 * the step machine unarmed, so startStepping has to come after it. releaseMemory hands storage
 * back where clearOutputs only empties it, and leaves the mesh pointer and the per-vertex inputs
 * alone.
 */
#include "algo/RVRCutUnwrap.h"

#include "RVChrono.h"

// Read at construction and again by clearInputs; a change here does not reach an existing driver
// until its inputs are cleared.
bool RVRCutUnwrap::m_useLessSmoothAndMinDisto_default = true;
bool RVRCutUnwrap::m_useInfiniteRegionCenter_default = true;

// The symmetric and protected-area marks are not parameters: they start false from the header and
// must be set afterwards where they apply.
RVRCutUnwrap::CuttingNodeInfo::CuttingNodeInfo(double distortion, bool isInitial, int paramState)
    : m_distortion(distortion), m_isInitialNode(isInitial), m_paramState(paramState) {}

// m_fallbackUVs is left out on purpose of the list below: the simple flattening is still needed as
// a replacement layout after the overlap removal, which comes later than the iterations.
void RVRCutUnwrap::BySubMeshData::releaseMemoryAtEndIterations() {
    m_triangleAreas3D.destroy();
    m_boundaryLoops3D.destroy();
    m_smallHoleVertexFlags.clearArray();
    m_grCutEdges.destroy();
    m_grVertexFlags.clearArray();
    m_pixelDensityByTriangle.destroy();
    m_initialCuttingNodes.destroy();
    m_initialCuttingEdges.destroy();
    m_cuttingNodes.destroy();
    m_cuttingNodeInfos.destroy();
    m_cuttingEdges.destroy();
    m_cutEdgeFlags.clearArray();
    m_removedNodes.destroy();
    m_removedNodeInfos.destroy();
    m_seamEdgeWeights.destroy();
}

void RVRCutUnwrap::SymDataBySubMesh::clear() {
    m_symPlaneEdgeFlags.clearArray();
    m_symPlaneEdges.clear();
    m_uvsOnSymPlaneByChart.clear();
    m_numVerticesWithMirror = 0;
    m_numVerticesWithoutMirror = 0;
    m_numVerticesOnPlane = 0;
    m_mirrorRatio = 0.f;
}

// Unlike clear, this keeps m_uvsOnSymPlaneByChart, the vertex counts and the mirror ratio, so they
// can still be read once the iterations are over.
void RVRCutUnwrap::SymDataBySubMesh::releaseMemoryAtEndIterations() {
    m_symPlaneEdgeFlags.clearArray();
    m_symPlaneEdges.destroy();
}

// clear() at the end writes most of these values again. m_timeGenusReduction, m_timeIterations and
// m_timeSmoothDisto are the exception: clearOutputs skips them, so their starting zero comes from
// this list.
RVRCutUnwrap::RVRCutUnwrap()
    : m_mesh(nullptr), m_distortionType(DISTO_AREA_RATIO), m_pixelDensityMinValue(0.25f), m_pixelDensityMaxValue(4.f),
      m_symmetryEnabled(true), m_seamsterKeepSteinerPoints(true), m_seamsterSymPlaneFirst(false),
      m_seamsterSymmetricSteinerPoints(true), m_useSymPlaneUVs(true), m_userCharts(nullptr),
      m_maxDistoSimpleParam(10.f), m_maxDistoARAP(2.f), m_maxNumIterations(25),
      m_simpleUnwrapAlgoType(SIMPLE_PARAM_BARYCENTRIC), m_infiniteDistoThreshold(1e25), m_finiteDistoThreshold(1e10),
      m_useInfiniteRegionCenter(m_useInfiniteRegionCenter_default),
      m_useLessSmoothAndMinDisto(m_useLessSmoothAndMinDisto_default), m_step(-1), m_curSubMesh(-1), m_subStep(-1),
      m_curHandle(0), m_numHandlesNotCut(0), m_symmetryInUse(false), m_meshDiameter(-1.f), m_subMeshWithVertices(-1),
      m_totalArea3D(-1.0), m_numHandlesTotal(0), m_grSeedUV(-1), m_uvsCreatedFromTopology(false), m_numClosedCharts(0),
      m_maxSymPlaneDistance(-1.f), m_symPlaneSnapDistanceRatio(0.05f), m_symPlaneSnapDistoFactor(5.f),
      m_switchedToARAP(false), m_initialNodesRemoved(false), m_earlyNodesRemoved(false),
      m_stopCancelledByInitialNodes(false), m_stopCancelledByEarlyNodes(false), m_strategyPushNode(false),
      m_strategyStop(false), m_strategySkip(false), m_subMeshUVArea(-1.0), m_maxUVBorderDistance(0.f),
      m_borderDistanceRatio1(0.1f), m_borderDistanceRatio2(0.6f), m_symPlaneEdgeWeightFactor(0.75f),
      m_timePreprocess(0), m_timeGenusReduction(0), m_timeIterations(0), m_timeBaryUnwrap(0), m_numBaryUnwrap(0),
      m_timeARAPUnwrap(0), m_numARAPUnwrap(0), m_timeCompDisto(0), m_timeSmoothDisto(0), m_numCompDisto(0),
      m_timeDistMapFromBorder(0), m_numDistMapFromBorder(0), m_timeExtractExtrema(0), m_numExtractExtrema(0),
      m_timeExtractCuttingEdges(0), m_numExtractCuttingEdges(0), m_timeBuildUVTopoFromCut(0),
      m_numBuildUVTopoFromCut(0), m_timeConcatSubMeshes(0), m_timeOverlapRemoval(0), m_timePacking(0), m_log(true),
      m_logErrors(true), m_logVerbose(false), m_logSubAlgos(false), m_logSubAlgosVerbose(false),
      m_logSubAlgosTimings(false) {
    RVChrono::InitTimingTools();
    clear();
}

RVRCutUnwrap::~RVRCutUnwrap() = default;

// Keeps the bare pointer without taking ownership, so the mesh must outlive its use here.
// clearInputs sets it back to null, which means the mesh has to be given again after clear().
RVRCutUnwrap& RVRCutUnwrap::setMesh(RVMesh3D* mesh) {
    m_mesh = mesh;
    return *this;
}

RVRCutUnwrap& RVRCutUnwrap::setPixelDensityMinValue(float value) {
    m_pixelDensityMinValue = value;
    return *this;
}

RVRCutUnwrap& RVRCutUnwrap::setPixelDensityMaxValue(float value) {
    m_pixelDensityMaxValue = value;
    return *this;
}

// Expects one of the SIMPLE_PARAM_ values, which are not consecutive (1, 2 and 7); the number is
// stored without a check.
RVRCutUnwrap& RVRCutUnwrap::setSimpleUnwrapAlgoType(int type) {
    m_simpleUnwrapAlgoType = type;
    return *this;
}

RVRCutUnwrap& RVRCutUnwrap::enableSymmetry(bool on) {
    m_symmetryEnabled = on;
    return *this;
}

// Borrowed, unlike the per-vertex arrays below, which are copied: the caller's array must stay
// alive and unchanged while the driver uses it. Null means no polygroups.
RVRCutUnwrap& RVRCutUnwrap::setUserCharts(const RVArray<int>* charts) {
    m_userCharts = charts;
    return *this;
}

namespace {

// A null pointer and an empty array leave the field in the same state, so later code has one case
// to test: an empty field means the input was not given.
void copyOrEmpty(RVArray<float>& field, const RVArray<float>* values) {
    if (values)
        field = *values;
    else
        field.clear();
}

} // namespace

RVRCutUnwrap& RVRCutUnwrap::setVertexProtection(const RVArray<float>* values) {
    copyOrEmpty(m_vertexProtection, values);
    return *this;
}

RVRCutUnwrap& RVRCutUnwrap::setVertexPixelDensity(const RVArray<float>* values) {
    copyOrEmpty(m_vertexPixelDensity, values);
    return *this;
}

RVRCutUnwrap& RVRCutUnwrap::setVertexWeight(const RVArray<float>* values) {
    copyOrEmpty(m_vertexWeight, values);
    return *this;
}

// Overwrites the symmetry switch, the flattening type, the distortion limits and the packer
// settings, so setters for those must be called after it to have an effect. The mesh, polygroups,
// per-vertex arrays, density limits and log switches are not touched and may be set before or
// after.
RVRCutUnwrap& RVRCutUnwrap::configForMapweave() {
    m_symmetryEnabled = true;
    m_useSymPlaneUVs = true;
    m_seamsterKeepSteinerPoints = true;
    m_seamsterSymPlaneFirst = false;
    m_seamsterSymmetricSteinerPoints = true;
    m_simpleUnwrapAlgoType = SIMPLE_PARAM_BARYCENTRIC;
    m_barycentricMapping.setBoundaryMappingType(0);
    m_barycentricMapping.setBoundaryShapeType(1);
    m_barycentricMapping.setInteriorMappingType(2);
    m_distortionType = DISTO_AREA_RATIO;
    m_maxDistoSimpleParam = 10.f;
    m_maxDistoARAP = 2.f;
    m_maxNumIterations = 25;
    m_packer.m_numCol = 256;
    m_packer.m_numRow = 256;
    m_packer.m_numOrient = 8;
    m_packer.m_useRows = true;
    m_packer.m_doFit2OnePostProcess = true;
    // Half of 1/256, the share of one of the 256 columns in a unit width.
    m_packer.m_margin = 1.f / 512.f;
    return *this;
}

void RVRCutUnwrap::clear() {
    clearInputs();
    clearOutputs();
}

// Also drops the mesh, polygroups and per-vertex arrays. To run again with the same inputs and
// options, call clearOutputs alone.
void RVRCutUnwrap::clearInputs() {
    m_mesh = nullptr;
    m_userCharts = nullptr;
    m_vertexProtection.clear();
    m_vertexPixelDensity.clear();
    m_pixelDensityMinValue = 0.25f;
    m_pixelDensityMaxValue = 4.f;
    m_vertexWeight.clear();
    m_simpleUnwrapAlgoType = SIMPLE_PARAM_BARYCENTRIC;
    m_distortionType = DISTO_AREA_RATIO;
    m_symmetryEnabled = true;
    m_useSymPlaneUVs = true;
    m_seamsterKeepSteinerPoints = true;
    m_seamsterSymPlaneFirst = false;
    m_seamsterSymmetricSteinerPoints = true;
    m_maxDistoSimpleParam = 10.f;
    m_maxDistoARAP = 2.f;
    m_maxNumIterations = 25;
    m_infiniteDistoThreshold = 1e25;
    m_finiteDistoThreshold = 1e10;
    m_borderDistanceRatio1 = 0.1f;
    m_borderDistanceRatio2 = 0.6f;
    m_symPlaneSnapDistanceRatio = 0.05f;
    m_symPlaneSnapDistoFactor = 5.f;
    m_symPlaneEdgeWeightFactor = 0.75f;
    m_useInfiniteRegionCenter = m_useInfiniteRegionCenter_default;
    m_useLessSmoothAndMinDisto = m_useLessSmoothAndMinDisto_default;
    m_barycentricMapping.clearInputs();
    m_lscmUnwrap.clearInputs();
    m_linearABFUnwrap.clearInputs();
    m_packer.clearInputs();
    m_arapUnwrap.clearInputs();
    // These follow the mapping's own clearInputs so that the driver's choices stand whatever that
    // call resets. configForMapweave sets the same three values; keep both places in step.
    m_barycentricMapping.setBoundaryMappingType(0);
    m_barycentricMapping.setBoundaryShapeType(1);
    m_barycentricMapping.setInteriorMappingType(2);
    m_log = true;
    m_logErrors = true;
    m_logVerbose = false;
    m_logSubAlgos = false;
    m_logSubAlgosVerbose = false;
    m_logSubAlgosTimings = false;
}

// Returns the driver to the state before a run while the inputs stay. The step goes to -1, not
// armed, so calling this after startStepping would undo it.
void RVRCutUnwrap::clearOutputs() {
    m_step = -1;
    m_subStep = -1;
    m_curSubMesh = -1;
    m_curHandle = 0;
    m_numHandlesNotCut = 0;
    m_subMeshes.clear();
    m_bySubMeshData.clear();
    m_subMeshTriangles.clear();
    m_badPolygonTriangles.clear();
    m_rotatedQuadDiagonals.clear();
    m_reversedTriangles.clear();
    m_orientabilityCutEdges.clear();
    m_symmetryInUse = false;
    m_switchedToARAP = false;
    m_initialNodesRemoved = false;
    m_earlyNodesRemoved = false;
    m_stopCancelledByInitialNodes = false;
    m_stopCancelledByEarlyNodes = false;
    m_strategyPushNode = false;
    m_strategyStop = false;
    m_strategySkip = false;
    // Flags and list hold edge indices of the mesh just processed, so they are emptied together; a
    // leftover index would name an unrelated edge of the next mesh.
    m_polygroupSeamEdgeFlags.clearArray();
    m_polygroupSeamEdges.clear();
    m_numHandlesTotal = 0;
    m_grSeedUV = -1;
    m_grPredEdges.clear();
    m_grDistances.clear();
    m_grEdgeDone.clearArray();
    m_symPlaneDistance.clear();
    m_nearestSymPlaneVertex.clear();
    m_symDataBySubMesh.clear();
    m_maxSymPlaneDistance = -1.f;
    m_protectedAreasData.clear();
    m_barycentricMapping.clearOutputs();
    m_lscmUnwrap.clearOutputs();
    m_linearABFUnwrap.clearOutputs();
    m_packer.clearOutputs();
    m_arapUnwrap.clearOutputs();
    m_triangleDisto.clear();
    m_uvDisto.clear();
    m_smoothedUVDisto.clear();
    m_subMeshUVArea = -1.0;
    // A sum of areas cannot be negative, so -1 cannot be mistaken for a result, whereas 0 could be
    // the total of a mesh of collapsed triangles.
    m_totalArea3D = -1.0;
    m_laplacianSmoother.clear();
    m_uvBorderDistance.clear();
    m_maxUVBorderDistance = 0.f;
    m_seamster.clear();
    // Marks that no sub-mesh holds the vertices. It goes with emptying m_sharedVertices, the array
    // lent to the loaded sub-mesh.
    m_subMeshWithVertices = -1;
    m_sharedVertices.clear();
    m_meshDiameter = -1.f;
    m_savedSymmetryCache.clear();
    m_debugChrono.m_start = 0;
    m_debugChrono.clearDebug();
    m_timePreprocess = 0;
    m_timeBaryUnwrap = 0;
    m_numBaryUnwrap = 0;
    m_timeARAPUnwrap = 0;
    m_numARAPUnwrap = 0;
    m_timeCompDisto = 0;
    m_numCompDisto = 0;
    m_timeDistMapFromBorder = 0;
    m_numDistMapFromBorder = 0;
    m_timeExtractExtrema = 0;
    m_numExtractExtrema = 0;
    m_timeExtractCuttingEdges = 0;
    m_numExtractCuttingEdges = 0;
    m_timeBuildUVTopoFromCut = 0;
    m_numBuildUVTopoFromCut = 0;
    m_timeConcatSubMeshes = 0;
    m_timeOverlapRemoval = 0;
    m_timePacking = 0;
    m_uvsCreatedFromTopology = false;
    m_numClosedCharts = 0;
}

// Frees the working arrays but leaves the step position, the options, and the timings and their
// counts as they are.
void RVRCutUnwrap::releaseMemory() {
    m_subMeshes.destroy();
    // clearOutputs leaves these spare buffers for reuse by the next run; here they go too.
    m_spareTopoOffsets[0].destroy();
    m_spareTopoOffsets[1].destroy();
    m_spareVertexToArea.destroy();
    m_bySubMeshData.destroy();
    m_subMeshTriangles.destroy();
    m_badPolygonTriangles.destroy();
    m_rotatedQuadDiagonals.destroy();
    m_reversedTriangles.destroy();
    m_orientabilityCutEdges.destroy();
    m_polygroupSeamEdgeFlags.clearArray();
    m_polygroupSeamEdges.destroy();
    m_grPredEdges.destroy();
    m_grDistances.destroy();
    m_grEdgeDone.clearArray();
    m_symPlaneDistance.destroy();
    m_nearestSymPlaneVertex.destroy();
    m_symDataBySubMesh.destroy();
    m_maxSymPlaneDistance = -1.f;
    m_protectedAreasData.destroy();
    m_barycentricMapping.releaseMemory();
    m_packer.releaseMemory();
    m_laplacianSmoother.releaseMemory();
    m_seamster.releaseMemory();
    m_arapUnwrap.releaseMemory();
    // Called on the class and not on a member, so the cache is not this driver's own; other users
    // of the solver lose it as well.
    RVLinearSolver::releaseOrderingCache();
    m_lscmUnwrap.clearOutputs();
    m_linearABFUnwrap.clearOutputs();
    m_triangleDisto.destroy();
    m_uvDisto.destroy();
    m_smoothedUVDisto.destroy();
    m_uvBorderDistance.destroy();
    m_sharedVertices.destroy();
    m_savedSymmetryCache.releaseMemory();
    m_curSubMesh = -1;
    m_debugChrono.m_start = 0;
    m_debugChrono.clearDebug();
}

// Arms the machine at preprocessing, sub-step 0. The current sub-mesh is not set here and keeps
// the -1 from clearOutputs.
void RVRCutUnwrap::startStepping() {
    m_step = 0;
    m_subStep = 0;
}

// Leaves the step and the results in place for reading; clearOutputs or releaseMemory does the
// tidying.
void RVRCutUnwrap::endStepping() {}

// While nothing is loaded the marker is -1, so asking about sub-mesh -1 then answers true.
bool RVRCutUnwrap::subMeshHasVerticesLoaded(int subMesh) const {
    return subMesh == m_subMeshWithVertices;
}

void RVRCutUnwrap::doPause(int, RVString) {}

void RVRCutUnwrap::updateDebugContext() {}

// Only a value of exactly 1 counts. A half-strength red of 0.35 maps to (0.35 / 0.7)^2 = 0.25 and
// is not protected here. An index out of range, or an empty array, answers false.
bool RVRCutUnwrap::vtxIsProtected(int vertex) const {
    return vertex >= 0 && vertex < m_vertexProtection.size() && m_vertexProtection[vertex] == 1.f;
}
