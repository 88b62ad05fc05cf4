#include "RVMesh3DUVsChartsCache.h"

#include "RVMesh3D.h"
#include "RVMesh3DUVs.h"
#include "algo/RVTopoAlgo.h"

#include <utility>

RVMesh3DUVsChartsCache::RVMesh3DUVsChartsCache() : m_loopOrderMode(1), m_loopOrderUV(-1), m_numSharedUVs(0) {}

bool RVMesh3DUVsChartsCache::isValid() const {
    return m_chartTriangles.getNumBlocs() > 0;
}

void RVMesh3DUVsChartsCache::clear() {
    m_chartTriangles.clear();
    m_triangleCharts.clear();
    m_boundaryLoops.clear();
    m_boundaryLoopEdges.clear();
    m_boundaryLoopLengths.clear();
    m_chartUVs.clear();
    m_UVCharts.clear();
    m_numSharedUVs = 0;
}

void RVMesh3DUVsChartsCache::releaseMemory() {
    m_chartTriangles.destroy();
    m_triangleCharts.destroy();
    m_boundaryLoops.destroy();
    m_boundaryLoopEdges.destroy();
    m_boundaryLoopLengths.destroy();
    m_chartUVs.destroy();
    m_UVCharts.destroy();
    m_numSharedUVs = 0;
}

void RVMesh3DUVsChartsCache::copy(const RVMesh3DUVsChartsCache& other) {
    if (&other == this)
        return;
    m_chartTriangles = other.m_chartTriangles;
    m_triangleCharts = other.m_triangleCharts;
    m_boundaryLoops = other.m_boundaryLoops;
    m_boundaryLoopEdges = other.m_boundaryLoopEdges;
    m_boundaryLoopLengths = other.m_boundaryLoopLengths;
    m_chartUVs = other.m_chartUVs;
    m_UVCharts = other.m_UVCharts;
    m_numSharedUVs = other.m_numSharedUVs;
}

void RVMesh3DUVsChartsCache::swap(RVMesh3DUVsChartsCache& other) {
    m_chartTriangles.swap(other.m_chartTriangles);
    m_triangleCharts.swap(other.m_triangleCharts);
    m_boundaryLoops.swap(other.m_boundaryLoops);
    m_boundaryLoopEdges.swap(other.m_boundaryLoopEdges);
    m_boundaryLoopLengths.swap(other.m_boundaryLoopLengths);
    m_chartUVs.swap(other.m_chartUVs);
    m_UVCharts.swap(other.m_UVCharts);
    std::swap(m_numSharedUVs, other.m_numSharedUVs);
}

bool RVMesh3DUVsChartsCache::build(const RVMesh3D& mesh) {
    return build(mesh.m_UVs);
}

bool RVMesh3DUVsChartsCache::build(const RVMesh3DUVs& uvs) {
    clear();
    if (uvs.indicesUV.empty())
        return true;
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    if (!topo.isValid())
        return false;
    RVTopoAlgo::groupConnectedTriangles_Manifold(m_chartTriangles, m_triangleCharts, topo, nullptr, true);
    const int numCharts = m_chartTriangles.getNumBlocs();
    m_boundaryLoops.resize(size_t(numCharts));
    m_boundaryLoopEdges.resize(size_t(numCharts));
    m_boundaryLoopLengths.resize(size_t(numCharts));
    m_chartUVs.resize(size_t(numCharts));
    m_UVCharts.reinit(uvs.coordsUV.size(), -1);
    m_numSharedUVs = 0;
    RVArray<int> mark(uvs.coordsUV.size(), -1);
    for (int i = 0; i < numCharts; i++) {
        RVArray<int>& chartUVs = m_chartUVs[i];
        int s, e;
        m_chartTriangles.getStartEndInd(s, e, i);
        for (int k = s; k < e; k++) {
            const int t = m_chartTriangles.m_data[k];
            for (int c = 3 * t; c < 3 * t + 3; c++) {
                const int u = uvs.indicesUV[c];
                if (mark[u] != i) {
                    mark[u] = i;
                    chartUVs.push_back(u);
                }
            }
        }
        chartUVs.sort();
        for (int u : chartUVs) {
            if (m_UVCharts[u] == -1) {
                m_UVCharts[u] = i;
            } else if (m_UVCharts[u] != i) {
                if (m_UVCharts[u] != -2)
                    m_numSharedUVs++;
                m_UVCharts[u] = -2;
            }
        }
    }
    return true;
}
