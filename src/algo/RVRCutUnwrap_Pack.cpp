#include "algo/RVRCutUnwrap.h"

#include "RVMesh3DOriginalMeshData.h"
#include "RVMesh3DUVsChartsCache.h"
#include "RVPhaseTimer.h"
#include "algo/RVTopoAlgo.h"
#include "algo/RVUVAnalysisBasics.h"
#include "algo/RVVirtualBoundaryMapping.h"
#include "algo/RVRCutUnwrap_Log.h"
#include "log/RVLogServer.h"

namespace {

// One orientation count per chart: 8, or 1 for a chart the symmetry plane crosses, which keeps the
// orientation its flattening gave it.
void fillOrientations(RVArray<int>& orients, const RVMesh3D& mesh, const UVsOnSymPlaneInfo* planeUVs) {
    const int numCharts = mesh.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();
    orients.reinit(numCharts, 8);
    if (!planeUVs)
        return;
    const int n = planeUVs->size() < numCharts ? planeUVs->size() : numCharts;
    for (int i = 0; i < n; i++)
        if ((*planeUVs)[i].size() > 2)
            orients[i] = 1;
}

} // namespace

void RVRCutUnwrap::doOverlapRemoval(int subMesh) {
    if (!m_mesh || subMesh < -1 || subMesh >= m_subMeshes.size()) {
        RVLogServer::printLine("*** ERROR: RCut overlap removal: no mesh or no sub-mesh %d ***", subMesh);
        return;
    }
    RVPhaseTimer timer(m_timeOverlapRemoval);
    RVMesh3D& target = subMesh < 0 ? *m_mesh : m_subMeshes[subMesh];
    const int r = subMesh < 0 ? 0 : subMesh;
    RVVirtualBoundaryMapping vbm;
    vbm.setMesh(&target);
    if (m_symmetryInUse && r < m_symDataBySubMesh.size())
        vbm.setUVsOnSymPlaneInfo(&m_symDataBySubMesh[r].m_uvsOnSymPlaneByChart);
    else
        vbm.setUVsOnSymPlaneInfo(nullptr);
    handOverLogSwitches(vbm, m_logSubAlgos, m_log, m_logSubAlgosVerbose, m_logSubAlgosTimings);
    vbm.doVBM();
}

void RVRCutUnwrap::doPacking() {
    RVPhaseTimer timer(m_timePacking);
    m_packer.clearOutputs();
    m_packer.clearMeshArray();
    m_packer.m_orientByChart.clear();
    for (int s = 0; s < m_subMeshes.size(); s++) {
        if (s < m_bySubMeshData.size() && m_bySubMeshData[s].m_isBadPolygonSubMesh)
            continue;
        m_packer.addMesh(&m_subMeshes[s]);
        m_packer.m_orientByChart.push_back(RVArray<int>());
        const UVsOnSymPlaneInfo* planeUVs =
            m_symmetryInUse && s < m_symDataBySubMesh.size() ? &m_symDataBySubMesh[s].m_uvsOnSymPlaneByChart : nullptr;
        fillOrientations(m_packer.m_orientByChart.back(), m_subMeshes[s], planeUVs);
    }
    handOverLogSwitches(m_packer, m_logSubAlgos, m_log, m_logSubAlgosVerbose, m_logSubAlgosTimings);
    m_packer.doTetrisPacking();
}

void RVRCutUnwrap::doPacking_UnwrapNoCut() {
    if (!m_mesh) {
        RVLogServer::printLine("*** ERROR: RCut no-cut packing without a mesh ***");
        return;
    }
    RVPhaseTimer timer(m_timePacking);
    m_packer.clearOutputs();
    m_packer.clearMeshArray();
    m_packer.m_orientByChart.clear();
    m_packer.addMesh(m_mesh);
    m_packer.m_orientByChart.push_back(RVArray<int>());
    const UVsOnSymPlaneInfo* planeUVs =
        m_symmetryInUse && !m_symDataBySubMesh.empty() ? &m_symDataBySubMesh[0].m_uvsOnSymPlaneByChart : nullptr;
    fillOrientations(m_packer.m_orientByChart.back(), *m_mesh, planeUVs);
    handOverLogSwitches(m_packer, m_logSubAlgos, m_log, m_logSubAlgosVerbose, m_logSubAlgosTimings);
    m_packer.doTetrisPacking();
}

bool RVRCutUnwrap::doUnwrapNoCut() {
    if (m_log) {
        RVLogServer::printLine("");
        RVLogServer::printLine(" ---- RVRCutUnwrap::doUnwrapNoCut() ---");
        RVLogServer::printLine(" Protect=%s  Attract=%s  PixDens=%s   KPolyGroups=%s",
                               trueFalse(!m_vertexProtection.empty()), trueFalse(!m_vertexWeight.empty()),
                               trueFalse(!m_vertexPixelDensity.empty()), trueFalse(m_userCharts != nullptr));
    }
    if (!m_mesh || m_mesh->getNumTriangles() < 1 || !m_mesh->areTriangleIndicesInRange()) {
        RVLogServer::printLine(
            "*** ERROR: RCut no-cut unwrap: no mesh, no triangle or a vertex index out of range ***");
        return false;
    }
    m_debugChrono.start("Start UnwrapNoCut");
    RVMesh3D& mesh = *m_mesh;
    RVMesh3DUVs& uvs = mesh.m_UVs;
    // UV indices that do not cover every corner, or name a missing coordinate, are no usable layout.
    bool usable = uvs.hasUVs() && uvs.indicesUV.size() == mesh.m_triangles.size();
    for (int i = 0; usable && i < uvs.indicesUV.size(); i++)
        usable = uvs.indicesUV[i] >= 0 && uvs.indicesUV[i] < uvs.coordsUV.size();
    if (usable) {
        m_uvsCreatedFromTopology = false;
    } else {
        if (uvs.hasUVs())
            RVLogServer::printLine("*** ERROR: RCut no-cut unwrap: UV indices do not match the triangles, UVs made "
                                   "from the topology ***");
        uvs.clear();
        uvs.indicesUV = mesh.m_triangles;
        uvs.coordsUV.reinit(mesh.getNumVertices(), RVVector2f(0.f, 0.f));
        m_uvsCreatedFromTopology = true;
    }

    // With symmetry off nothing reads the mirror data: the detection is skipped.
    if (m_symmetryEnabled)
        buildSymmetryDatas();
    else
        m_symmetryInUse = false;

    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    m_numClosedCharts = 0;
    for (int c = 0; c < charts.m_chartTriangles.getNumBlocs(); c++)
        if (c >= charts.m_boundaryLoops.size() || charts.m_boundaryLoops[c].getNumBlocs() == 0)
            m_numClosedCharts++;
    if (m_numClosedCharts > 0) {
        if (m_log)
            RVLogServer::printLine(" * Warning : %d closed charts found, no unwrap without cut!", m_numClosedCharts);
        return false;
    }

    doCleanMeshStuff_UnwrapNoCut();
    m_bySubMeshData.clear();
    m_bySubMeshData.resize(1);
    m_symDataBySubMesh.clear();
    m_symDataBySubMesh.resize(1);
    computeAreas3D_UnwrapNoCut();
    buildSymmetryDatas_BySubMesh(-1);

    doSimpleParameterization(-1);
    m_debugChrono.pushTime("BaryParam done!");
    buildPixelDensityByTriangles(-1);
    doARAPUnwrap(-1);
    m_debugChrono.pushTime("ARAP done!");
    doOverlapRemoval(-1);
    m_debugChrono.pushTime("Overlap Removal done!");
    doPacking_UnwrapNoCut();
    m_debugChrono.pushTime(".Packing done !");
    undoCleanMeshStuff_UnwrapNoCut();
    return true;
}

void RVRCutUnwrap::doCleanMeshStuff_UnwrapNoCut() {
    RVMesh3D& mesh = *m_mesh;
    m_rotatedQuadDiagonals.clear();
    RVTopoAlgo::fixNonManifoldGeneratedByTriangulation(mesh, m_rotatedQuadDiagonals, nullptr);
    mesh.getTopoCache(true);
    if (m_log && !m_rotatedQuadDiagonals.empty())
        RVLogServer::printLine(
            " * Warning : some non manifold TRIANGULATION edges found (on m_mesh) -> %d Quad Rotations ****",
            m_rotatedQuadDiagonals.size());

    RVMesh3DUVs& uvs = mesh.m_UVs;
    RVArray<int> sources;
    uvs.getTopoCache(true);
    RVTopoAlgo::makeManifold(uvs.m_topoCache, uvs.indicesUV, sources, false, mesh.m_originalMeshData);
    if (sources.empty())
        return;
    uvs.coordsUV.reserveMore(sources.size());
    for (int s : sources) {
        const RVVector2f p = uvs.coordsUV[s];
        uvs.coordsUV.push_back(p);
    }
    uvs.clearAllCaches();
}

void RVRCutUnwrap::undoCleanMeshStuff_UnwrapNoCut() {
    if (!m_rotatedQuadDiagonals.empty())
        RVTopoAlgo::undoFixNonManifoldGeneratedByTriangulation(*m_mesh, m_rotatedQuadDiagonals);
}

void RVRCutUnwrap::computeAreas3D_UnwrapNoCut() {
    m_totalArea3D = 0.0;
    const int n = m_mesh->getNumTriangles();
    for (int t = 0; t < n; t++) {
        double a = 0.0;
        RVUVAnalysisBasics::calcTriangleTwiceArea3D(a, *m_mesh, t);
        m_totalArea3D += a;
    }
}
