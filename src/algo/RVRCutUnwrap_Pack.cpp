#include "algo/RVRCutUnwrap.h"

#include "RVMesh3DOriginalMeshData.h"
#include "RVMesh3DUVsChartsCache.h"
#include "RVPhaseTimer.h"
#include "algo/RVTopoAlgo.h"
#include "algo/RVUVAnalysisBasics.h"
#include "algo/RVVirtualBoundaryMapping.h"
#include "algo/RVRCutUnwrap_Log.h"
#include "log/RVLogServer.h"

#include <functional>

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

// Triangle t seen from its corner k: the length of the edge from corner k to the next, and the third
// corner's distance along that edge and to its left.
double layOutOnBase(RVVector2d& apex, const RVMesh3D& mesh, const RVArray<RVVector3f>& vertices, int t, int k) {
    RVVector3d p[3];
    for (int c = 0; c < 3; c++) {
        const int v = mesh.m_triangles[3 * t + (k + c) % 3];
        const RVVector3f& q = v >= 0 && v < vertices.size() ? vertices[v] : RVVector3f(0.f, 0.f, 0.f);
        p[c] = RVVector3d(q.x, q.y, q.z);
    }
    const RVVector3d e1 = p[1] - p[0], e2 = p[2] - p[0];
    const double len = e1.length();
    apex = RVVector2d(0.0, 0.0);
    if (len > 0.0)
        apex = RVVector2d(e1.dot(e2) / len, e1.cross(e2).length() / len);
    return len;
}

// A chart without boundary loop (a closed surface that no cut opened, as duplicated faces make) has no
// outline to pack and no flattening to trust. Each of its triangles, with its quad partner, becomes a
// chart of its own, laid out with its 3D shape, counter-clockwise in the corner order the host gave it
// (`reversed` says which triangles the orientation repair turned, and turns back later): no flip, and a
// UV area wherever the 3D area is not zero. The UVs the closed charts used are dropped so that no stray
// coordinate is left outside the packing. False when the mesh has no closed chart.
bool layOutClosedChartsApart(RVMesh3D& mesh, const RVArray<RVVector3f>& vertices,
                             const std::function<bool(int)>& reversed) {
    RVMesh3DUVs& uvs = mesh.m_UVs;
    if (uvs.indicesUV.size() != mesh.m_triangles.size())
        return false;
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    RVArray<int> closedTriangles;
    for (int c = 0; c < charts.m_chartTriangles.getNumBlocs(); c++) {
        if (c < charts.m_boundaryLoops.size() && charts.m_boundaryLoops[c].getNumBlocs() > 0)
            continue;
        int start, end;
        charts.m_chartTriangles.getStartEndInd(start, end, c);
        for (int k = start; k < end; k++)
            closedTriangles.push_back(charts.m_chartTriangles.m_data[k]);
    }
    if (closedTriangles.empty())
        return false;

    RVArray<RVVector2f> coords;
    coords.reserve(size_t(uvs.coordsUV.size() + 3 * closedTriangles.size()));
    RVArray<int> newIndex(uvs.coordsUV.size(), -1);
    RVArray<char> isClosed(mesh.getNumTriangles(), 0);
    for (int t : closedTriangles)
        isClosed[t] = 1;
    for (int t = 0; t < mesh.getNumTriangles(); t++) {
        if (isClosed[t])
            continue;
        for (int k = 0; k < 3; k++) {
            int& i = uvs.indicesUV[3 * t + k];
            if (newIndex[i] < 0) {
                newIndex[i] = coords.size();
                coords.push_back(uvs.coordsUV[i]);
            }
            i = newIndex[i];
        }
    }
    static const RVArray<int> s_noPairs;
    const RVArray<int>& pairs = mesh.m_originalMeshData ? mesh.m_originalMeshData->m_triangulationPairs : s_noPairs;
    RVArray<char> laidOut(mesh.getNumTriangles(), 0);
    for (int t : closedTriangles) {
        if (laidOut[t])
            continue;
        // The two triangles of a host quad share their diagonal's UVs, or the quad the host gets back
        // would take its corners from two unrelated layouts.
        int k = 0, partner = -1, pk = 0;
        for (int c = 0; c < 3 && partner < 0; c++) {
            const int q = 3 * t + c < pairs.size() ? pairs[3 * t + c] : -1;
            if (q < 0 || q / 3 == t || q / 3 >= mesh.getNumTriangles() || !isClosed[q / 3] || laidOut[q / 3] ||
                reversed(q / 3) != reversed(t))
                continue;
            const int* tv = &mesh.m_triangles[3 * t];
            const int* pv = &mesh.m_triangles[3 * (q / 3)];
            if (pv[q % 3] == tv[(c + 1) % 3] && pv[(q % 3 + 1) % 3] == tv[c]) {
                k = c;
                partner = q / 3;
                pk = q % 3;
            }
        }
        const double side = reversed(t) ? -1.0 : 1.0;
        RVVector2d apex;
        const double len = layOutOnBase(apex, mesh, vertices, t, k);
        const int first = coords.size();
        coords.push_back(RVVector2f(0.f, 0.f));
        coords.push_back(RVVector2f(float(len), 0.f));
        coords.push_back(RVVector2f(float(apex.x), float(side * apex.y)));
        for (int c = 0; c < 3; c++)
            uvs.indicesUV[3 * t + (k + c) % 3] = first + c;
        laidOut[t] = 1;
        if (partner < 0)
            continue;
        // The partner runs along the diagonal the other way; its apex goes to the other side.
        layOutOnBase(apex, mesh, vertices, partner, pk);
        coords.push_back(RVVector2f(float(len - apex.x), float(-side * apex.y)));
        uvs.indicesUV[3 * partner + pk] = first + 1;
        uvs.indicesUV[3 * partner + (pk + 1) % 3] = first;
        uvs.indicesUV[3 * partner + (pk + 2) % 3] = first + 3;
        laidOut[partner] = 1;
    }
    uvs.coordsUV.swap(coords);
    uvs.clearAllCaches();
    return true;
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
    // The removal moves UVs only: the layout from before it stays comparable chart by chart.
    const RVArray<RVVector2f> before = target.m_UVs.coordsUV;
    vbm.doVBM();
    makeChartsSound(subMesh, before);
}

void RVRCutUnwrap::doPacking() {
    RVPhaseTimer timer(m_timePacking);
    m_packer.clearOutputs();
    m_packer.clearMeshArray();
    m_packer.m_orientByChart.clear();
    RVArray<char> reversedFlags(m_mesh ? m_mesh->getNumTriangles() : 0, 0);
    for (int t : m_reversedTriangles)
        if (t >= 0 && t < reversedFlags.size())
            reversedFlags[t] = 1;
    for (int s = 0; s < m_subMeshes.size(); s++) {
        if (s < m_bySubMeshData.size() && m_bySubMeshData[s].m_isBadPolygonSubMesh)
            continue;
        const auto reversed = [&](int t) {
            if (s >= m_subMeshTriangles.getNumBlocs() || t < 0 || t >= m_subMeshTriangles.getNumIndices(s))
                return false;
            const int whole = m_subMeshTriangles.getDataInBloc(s, t);
            return whole >= 0 && whole < reversedFlags.size() && reversedFlags[whole] != 0;
        };
        const RVArray<RVVector3f>& vertices =
            m_subMeshWithVertices >= 0 ? m_subMeshes[m_subMeshWithVertices].m_vertices : m_sharedVertices;
        // The closed charts' triangles are renumbered as charts of their own: the per-chart plane lists no
        // longer match the charts.
        const bool closedCharts = layOutClosedChartsApart(m_subMeshes[s], vertices, reversed);
        if (closedCharts && m_logErrors)
            RVLogServer::printLine("*** ERROR: RCut packing: sub-mesh %d has a closed chart, its triangles laid out "
                                   "apart ***",
                                   s);
        m_packer.addMesh(&m_subMeshes[s]);
        m_packer.m_orientByChart.push_back(RVArray<int>());
        const UVsOnSymPlaneInfo* planeUVs = m_symmetryInUse && !closedCharts && s < m_symDataBySubMesh.size()
                                                ? &m_symDataBySubMesh[s].m_uvsOnSymPlaneByChart
                                                : nullptr;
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

    m_numClosedCharts = 0;
    if (!normalizePositionScale())
        return false;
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
        restorePositionScale();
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
    keepFallbackLayout(-1);
    m_debugChrono.pushTime("ARAP done!");
    doOverlapRemoval(-1);
    RVLinearSolver::releaseOrderingCache();
    m_debugChrono.pushTime("Overlap Removal done!");
    doPacking_UnwrapNoCut();
    m_debugChrono.pushTime(".Packing done !");
    undoCleanMeshStuff_UnwrapNoCut();
    restorePositionScale();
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
