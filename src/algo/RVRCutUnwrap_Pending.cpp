// Stand-in bodies of driver members whose sources have not landed yet: each logs one error line and does
// nothing else, so that the step machine links and runs (a sub-mesh then keeps its UVs at (0, 0), has no
// handle and stops at its first decision). Each member leaves this file when its real body lands.
#include "algo/RVRCutUnwrap.h"

#include "log/RVLogServer.h"

namespace {

void notBuilt(const char* member) {
    RVLogServer::printLine("*** ERROR: RVRCutUnwrap::%s is not available in this build ***", member);
}

} // namespace

void RVRCutUnwrap::doSimpleParameterization(int) {
    notBuilt("doSimpleParameterization");
}

void RVRCutUnwrap::doARAPUnwrap(int subMesh) {
    notBuilt("doARAPUnwrap");
    // The state still advances so that a finished sub-mesh is not flattened again.
    BySubMeshData& data = m_bySubMeshData[subMesh < 0 ? 0 : subMesh];
    data.m_paramState = PARAM_STATE_ARAP;
}

void RVRCutUnwrap::doOverlapRemoval(int) {
    notBuilt("doOverlapRemoval");
}

void RVRCutUnwrap::doPacking() {
    notBuilt("doPacking");
}

void RVRCutUnwrap::doPacking_UnwrapNoCut() {
    notBuilt("doPacking_UnwrapNoCut");
}

bool RVRCutUnwrap::doUnwrapNoCut() {
    notBuilt("doUnwrapNoCut");
    return false;
}

void RVRCutUnwrap::doCleanMeshStuff_UnwrapNoCut() {
    notBuilt("doCleanMeshStuff_UnwrapNoCut");
}

void RVRCutUnwrap::undoCleanMeshStuff_UnwrapNoCut() {
    notBuilt("undoCleanMeshStuff_UnwrapNoCut");
}

void RVRCutUnwrap::computeAreas3D_UnwrapNoCut() {
    notBuilt("computeAreas3D_UnwrapNoCut");
}

void RVRCutUnwrap::computeBLoopsTypeAndVtxFlags_BySubMesh(int) {
    notBuilt("computeBLoopsTypeAndVtxFlags_BySubMesh");
}

void RVRCutUnwrap::computeOpeningCutNodes(int) {
    notBuilt("computeOpeningCutNodes");
}

void RVRCutUnwrap::computeOpeningCutEdges(int) {
    notBuilt("computeOpeningCutEdges");
}

void RVRCutUnwrap::fixCubeCaseCut(int, bool) {
    notBuilt("fixCubeCaseCut");
}

void RVRCutUnwrap::applyOpeningCut(int) {
    notBuilt("applyOpeningCut");
}

void RVRCutUnwrap::buildNewUVTopoFromCurCuttingEdges(int, bool) {
    notBuilt("buildNewUVTopoFromCurCuttingEdges");
}

void RVRCutUnwrap::buildProtectionThings_Global() {
    notBuilt("buildProtectionThings_Global");
}

void RVRCutUnwrap::buildProtectionThings_BySubMesh(int) {
    notBuilt("buildProtectionThings_BySubMesh");
}

void RVRCutUnwrap::buildEdgeWeightsForSeamster(int) {
    notBuilt("buildEdgeWeightsForSeamster");
}

void RVRCutUnwrap::computeTriangleDistorsion(int) {
    notBuilt("computeTriangleDistorsion");
}

void RVRCutUnwrap::triangleToUVDistorsion(int) {
    notBuilt("triangleToUVDistorsion");
}

void RVRCutUnwrap::smoothDistorsionOnUVs(int, int, float) {
    notBuilt("smoothDistorsionOnUVs");
}

void RVRCutUnwrap::buildUVBorderDistanceMap(int) {
    notBuilt("buildUVBorderDistanceMap");
}

void RVRCutUnwrap::removeInfiniteValues(RVArray<double>&, double& max, int& count) {
    notBuilt("removeInfiniteValues");
    max = 0;
    count = 0;
}

void RVRCutUnwrap::removeInfiniteValues(RVArray<float>&, float& max, int& count) {
    notBuilt("removeInfiniteValues");
    max = 0;
    count = 0;
}

void RVRCutUnwrap::clampHigherValues(RVArray<double>&, double) {
    notBuilt("clampHigherValues");
}

void RVRCutUnwrap::clampHigherValues(RVArray<float>&, float) {
    notBuilt("clampHigherValues");
}

void RVRCutUnwrap::extractCuttingNode(int) {
    notBuilt("extractCuttingNode");
}

void RVRCutUnwrap::extractSmoothedUVsExtremaAsCuttingNode(int) {
    notBuilt("extractSmoothedUVsExtremaAsCuttingNode");
}

void RVRCutUnwrap::doStrategy(int) {
    notBuilt("doStrategy");
    // Without the cut growing every sub-mesh stops at its first decision.
    m_strategyPushNode = false;
    m_strategySkip = false;
    m_strategyStop = true;
}

void RVRCutUnwrap::removeWeirdCuttingNodes(int) {
    notBuilt("removeWeirdCuttingNodes");
}

void RVRCutUnwrap::chooseToUseARAPOrNot(int) {
    notBuilt("chooseToUseARAPOrNot");
}

int RVRCutUnwrap::pushCurrentCuttingNode(int) {
    notBuilt("pushCurrentCuttingNode");
    return 1;
}

void RVRCutUnwrap::extractCuttingEdges(int) {
    notBuilt("extractCuttingEdges");
}

int RVRCutUnwrap::startUnwrappingOneChart_PreGR(int subMesh) {
    notBuilt("startUnwrappingOneChart_PreGR");
    m_bySubMeshData[subMesh].m_iteration = -1;
    m_bySubMeshData[subMesh].m_numHandles = 0;
    return 0;
}

void RVRCutUnwrap::calcGlobalTopologyInfo(int) {
    notBuilt("calcGlobalTopologyInfo");
}

void RVRCutUnwrap::doNextGenusReduction(int) {
    notBuilt("doNextGenusReduction");
}

void RVRCutUnwrap::doCurGenusReduction(int) {
    notBuilt("doCurGenusReduction");
}

void RVRCutUnwrap::doOneGenusReduction(int) {
    notBuilt("doOneGenusReduction");
}

void RVRCutUnwrap::startUnwrappingOneChart_PostGR(int) {
    notBuilt("startUnwrappingOneChart_PostGR");
}
