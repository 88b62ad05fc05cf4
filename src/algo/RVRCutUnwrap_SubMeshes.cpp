#include "algo/RVRCutUnwrap.h"

#include "RVLinearSolver.h"
#include "RVMesh3DOriginalMeshData.h"
#include "RVMesh3DUVsChartsCache.h"
#include "RVPhaseTimer.h"
#include "algo/RVUVAnalysisBasics.h"
#include "algo/RVUVSeamsBasics.h"
#include "log/RVLogServer.h"

bool RVRCutUnwrap::buildSubMeshes() {
    RVMesh3D& mesh = *m_mesh;
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    if (m_userCharts)
        RVUVSeamsBasics::generateSeamsFromChartsId(m_polygroupSeamEdges, m_polygroupSeamEdgeFlags, mesh, *m_userCharts);
    if (!m_badPolygonTriangles.empty() && m_polygroupSeamEdgeFlags.size() != topo.getNumEdges())
        m_polygroupSeamEdgeFlags.resize(topo.getNumEdges(), false);
    for (int t : m_badPolygonTriangles) {
        for (int c = 3 * t; c < 3 * t + 3; c++) {
            const int e = topo.m_cornerEdges[c];
            if (m_polygroupSeamEdgeFlags.get(e))
                continue;
            m_polygroupSeamEdgeFlags.set(e);
            m_polygroupSeamEdges.push_back(e);
        }
    }

    RVArray<int> subMeshOfTriangle;
    mesh.groupConnectedTriangles(m_subMeshTriangles, subMeshOfTriangle,
                                 m_polygroupSeamEdgeFlags.empty() ? nullptr : &m_polygroupSeamEdgeFlags);
    const int n = m_subMeshTriangles.getNumBlocs();

    m_subMeshes.clear();
    m_subMeshes.resize(size_t(n));
    m_sharedVertices = mesh.m_vertices;
    m_subMeshWithVertices = -1;
    if (m_symmetryInUse)
        m_savedSymmetryCache.copy(mesh.getSymmetryCache(true), false);

    // Local corner numbers of every corner first, so that a paired corner can be looked up in any order.
    const RVArray<int>& tris = mesh.m_triangles;
    RVArray<int> localCorner(tris.size(), -1);
    for (int s = 0; s < n; s++) {
        for (int k = m_subMeshTriangles.m_offsets[s], local = 0; k < m_subMeshTriangles.m_offsets[s + 1];
             k++, local++) {
            const int t = m_subMeshTriangles.m_data[k];
            for (int c = 0; c < 3; c++)
                localCorner[3 * t + c] = 3 * local + c;
        }
    }

    const RVMesh3DOriginalMeshData& original = *mesh.m_originalMeshData;
    const bool withPairs = original.m_triangulationPairs.size() == tris.size();
    for (int s = 0; s < n; s++) {
        RVMesh3D& sub = m_subMeshes[s];
        sub.m_vertices.clear();
        loadVerticesInSubMesh(s);
        const int start = m_subMeshTriangles.m_offsets[s], end = m_subMeshTriangles.m_offsets[s + 1];
        const int numCorners = 3 * (end - start);
        sub.m_triangles.reserve(size_t(numCorners));
        for (int k = start; k < end; k++) {
            const int t = m_subMeshTriangles.m_data[k];
            sub.m_triangles.push_back(tris[3 * t], tris[3 * t + 1], tris[3 * t + 2]);
        }
        RVMesh3DOriginalMeshData& subOriginal = *sub.m_originalMeshData;
        subOriginal.m_triangulationFlags.reinit(numCorners, false);
        subOriginal.m_triangulationPairs.reinit(withPairs ? numCorners : 0, -1);
        for (int k = start, local = 0; k < end; k++, local++) {
            const int t = m_subMeshTriangles.m_data[k];
            for (int c = 0; c < 3; c++) {
                const int whole = 3 * t + c;
                if (original.m_triangulationFlags.get(whole))
                    subOriginal.m_triangulationFlags.set(3 * local + c);
                if (!withPairs)
                    continue;
                // A partner in another sub-mesh has no number in this one.
                const int pair = original.m_triangulationPairs[whole];
                if (pair >= 0 && pair < tris.size() && subMeshOfTriangle[pair / 3] == s)
                    subOriginal.m_triangulationPairs[3 * local + c] = localCorner[pair];
            }
        }
        unloadVerticesOfSubMesh(s);
    }
    // The whole mesh's topology and box tree are not read again before the concatenation, and the box tree is
    // about the size of the topology; only the box's diameter is.
    m_meshDiameter = mesh.getBBox().getDiameter();
    mesh.m_treeCache.releaseMemory();
    mesh.m_topoCache.releaseMemory();
    if (m_logVerbose)
        RVLogServer::printLine("SubMesh generated : %d", n);
    return true;
}

void RVRCutUnwrap::allocateDatasBySubMesh() {
    const int n = m_subMeshes.size();
    m_bySubMeshData.clear();
    m_bySubMeshData.resize(size_t(n));
    m_symDataBySubMesh.clear();
    m_symDataBySubMesh.resize(size_t(n));
    m_protectedAreasData.clear();
    m_protectedAreasData.resize(size_t(n));
    for (BySubMeshData& data : m_bySubMeshData)
        data.m_earlyNodesCheckArmed = !m_useInfiniteRegionCenter;
}

void RVRCutUnwrap::buildBadPolygonSubMeshFlags() {
    const int a = m_mesh->m_originalMeshData->m_numOriginalVertices;
    const int b = m_mesh->m_originalMeshData->m_numVerticesAfterClean;
    if (a == b || a < 0 || b < a)
        return;
    // Every bad-polygon triangle is a sub-mesh of its own, so the first triangle decides.
    for (int s = 0; s < m_subMeshes.size(); s++) {
        const RVArray<int>& tris = m_subMeshes[s].m_triangles;
        if (tris.size() < 3)
            continue;
        for (int c = 0; c < 3; c++)
            if (tris[c] >= a && tris[c] < b)
                m_bySubMeshData[s].m_isBadPolygonSubMesh = true;
    }
}

void RVRCutUnwrap::computeAreas3D() {
    m_totalArea3D = 0.0;
    for (int s = 0; s < m_subMeshes.size(); s++) {
        loadVerticesInSubMesh(s);
        BySubMeshData& data = m_bySubMeshData[s];
        const int start = m_subMeshTriangles.m_offsets[s], end = m_subMeshTriangles.m_offsets[s + 1];
        data.m_triangleAreas3D.reserve(size_t(end - start));
        for (int k = start; k < end; k++) {
            double area = 0.0;
            RVUVAnalysisBasics::calcTriangleTwiceArea3D(area, *m_mesh, m_subMeshTriangles.m_data[k]);
            data.m_area3D += area;
            data.m_triangleAreas3D.push_back(area);
        }
        m_totalArea3D += data.m_area3D;
        unloadVerticesOfSubMesh(s);
    }
}

void RVRCutUnwrap::loadVerticesInSubMesh(int subMesh) {
    if (m_logErrors && m_subMeshWithVertices != -1)
        RVLogServer::printLine("-- Error LOAD/UNLOAD Vertices -- load(%d)", subMesh);
    RVMesh3D& sub = m_subMeshes[subMesh];
    sub.m_vertices.swap(m_sharedVertices);
    m_subMeshWithVertices = subMesh;
    sub.m_symmetryCache.swap(m_savedSymmetryCache, false);
    sub.m_symmetryCache.m_mesh = &sub;
}

void RVRCutUnwrap::unloadVerticesOfSubMesh(int subMesh) {
    if (subMesh != m_subMeshWithVertices) {
        if (m_logErrors)
            RVLogServer::printLine("-- Error LOAD/UNLOAD Vertices -- unLoad(%d)", subMesh);
        return;
    }
    RVMesh3D& sub = m_subMeshes[subMesh];
    sub.m_vertices.swap(m_sharedVertices);
    m_subMeshWithVertices = -1;
    sub.m_symmetryCache.swap(m_savedSymmetryCache, false);
    sub.m_symmetryCache.m_mesh = nullptr;
}

void RVRCutUnwrap::releaseSubMeshWorkingData(int subMesh) {
    releaseSubMeshTopology(subMesh);
    BySubMeshData& data = m_bySubMeshData[subMesh];
    // Only the distortion of the cut growing reads the per-triangle areas; the sum stays.
    data.m_triangleAreas3D.destroy();
    data.m_smallHoleVertexFlags.clearArray();
    data.m_grVertexFlags.clearArray();
    data.m_cutEdgeFlags.clearArray();
    data.m_seamEdgeWeights.destroy();
    // Only the sub-mesh's own vertices were set: reset them and keep the map for the next sub-mesh.
    RVArray<int>& areaMap = m_protectedAreasData[subMesh].m_vertexToArea;
    if (!areaMap.empty()) {
        for (int v : m_subMeshes[subMesh].m_triangles)
            if (v >= 0 && v < areaMap.size())
                areaMap[v] = -1;
        m_spareVertexToArea.swap(areaMap);
    }
    m_protectedAreasData[subMesh].releaseMemoryAtEndIterations();
    m_symDataBySubMesh[subMesh].releaseMemoryAtEndIterations();
    // Otherwise the last sub-mesh's flattening system and smoothing matrices would stay through the overlap
    // removal, whose factorisation is the run's peak.
    m_barycentricMapping.releaseMemory();
    m_laplacianSmoother.releaseMemory();
    // The kept orderings are of this sub-mesh's patterns, which no later system repeats.
    RVLinearSolver::releaseOrderingCache();
    m_triangleDisto.destroy();
    m_uvDisto.destroy();
    m_smoothedUVDisto.destroy();
    m_uvBorderDistance.destroy();
    // The seam tool keeps its per-vertex arrays from one sub-mesh to the next; after the last sub-mesh that
    // cuts they would only add to that peak. The scan stops at the first later sub-mesh that cuts.
    bool laterCut = false;
    for (int k = subMesh + 1; k < m_subMeshes.size() && !laterCut; k++)
        laterCut = !m_bySubMeshData[k].m_isBadPolygonSubMesh;
    if (laterCut)
        return;
    m_seamster.releaseMemory();
    // What the sub-meshes freed is mostly small blocks that the allocator keeps for itself, while the overlap
    // removal's systems are allocated afresh; handing the free pages back once lowers the peak by their amount.
    RVLinearSolver::releaseFreeHeapPages();
}

float RVRCutUnwrap::meshDiameter() const {
    return m_meshDiameter >= 0.f ? m_meshDiameter : m_mesh->getBBox().getDiameter();
}

bool RVRCutUnwrap::concatSubMeshes() {
    RVPhaseTimer timer(m_timeConcatSubMeshes);
    RVMesh3DUVs& uvs = m_mesh->m_UVs;
    uvs.clear();
    int total = 0;
    for (const RVMesh3D& sub : m_subMeshes)
        total += sub.m_UVs.indicesUV.empty() ? sub.m_triangles.size() : sub.m_UVs.coordsUV.size();
    uvs.coordsUV.reserve(size_t(total));
    uvs.indicesUV.reinit(m_mesh->m_triangles.size(), -1);
    for (int s = 0; s < m_subMeshes.size(); s++) {
        const RVMesh3DUVs& subUVs = m_subMeshes[s].m_UVs;
        const int b0 = m_subMeshTriangles.m_offsets[s], b1 = m_subMeshTriangles.m_offsets[s + 1];
        const int offset = uvs.coordsUV.size();
        const bool withUVs = subUVs.indicesUV.size() == 3 * (b1 - b0);
        if (withUVs)
            uvs.coordsUV.push_back(subUVs.coordsUV);
        else
            uvs.coordsUV.resize(size_t(offset + 3 * (b1 - b0)), RVVector2f(0.f, 0.f));
        for (int k = b0; k < b1; k++) {
            const int t = m_subMeshTriangles.m_data[k];
            for (int c = 0; c < 3; c++) {
                const int local = 3 * (k - b0) + c;
                uvs.indicesUV[3 * t + c] = offset + (withUVs ? subUVs.indicesUV[local] : local);
            }
        }
    }
    return true;
}

void RVRCutUnwrap::_getChartStartEnd(int& start, int& end, int chart, const RVMesh3DUVsChartsCache& cache) {
    if (chart == -1) {
        start = 0;
        end = cache.m_chartTriangles.getNumBlocs();
    } else {
        start = chart;
        end = chart + 1;
    }
}

bool RVRCutUnwrap::doPolySpherePoleFlatTriangle(int subMesh) {
    const RVArray<int>& tris = m_subMeshes[subMesh].m_triangles;
    if (tris.size() != 3)
        return false;
    return tris[0] == tris[1] || tris[1] == tris[2] || tris[0] == tris[2];
}
