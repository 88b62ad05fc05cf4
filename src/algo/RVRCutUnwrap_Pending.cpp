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
