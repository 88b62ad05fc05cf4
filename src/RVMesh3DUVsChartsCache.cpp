/*
 * Splits the UV triangles into charts and records for each chart its triangles, boundary loops and
 * UV vertices, and for each UV vertex the chart that owns it. A build empties the old results,
 * gets the UV topology, groups the triangles, then visits the charts one by one and fills their
 * slots. Two work arrays are shared by all charts, so no step inside the loop has to reset a
 * mesh-sized array here.
 */
#include "RVMesh3DUVsChartsCache.h"

#include "RVMesh3D.h"
#include "RVMesh3DUVs.h"
#include "algo/RVUVSeamsBasics.h"

#include <algorithm>
#include <utility>

// The two loop order members are settings read by build, not results: clear, releaseMemory, copy
// and swap leave them as they are.
RVMesh3DUVsChartsCache::RVMesh3DUVsChartsCache() : m_loopOrderMode(1), m_loopOrderUV(-1), m_numSharedUVs(0) {}

bool RVMesh3DUVsChartsCache::isValid() const {
    // Validity means at least one chart. A build over empty indices returns true yet stays
    // invalid, so the next request builds again, which costs only the early return.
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

// Each chart is walked through its own triangles (boundary edges, loops, UV vertices), so a rebuild
// after a cut costs time in proportion to the layer, whatever the number of charts.
bool RVMesh3DUVsChartsCache::build(const RVMesh3DUVs& uvs) {
    // Emptying first means that a build that stops early leaves no charts from older indices.
    clear();
    if (uvs.indicesUV.empty())
        return true;
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    if (!topo.isValid())
        return false;
    RVUVSeamsBasics::computeChartsFromMeshUVs(m_chartTriangles, m_triangleCharts, uvs);
    const int numCharts = m_chartTriangles.getNumBlocs();
    const int numUVs = uvs.coordsUV.size();
    m_boundaryLoops.resize(size_t(numCharts));
    m_boundaryLoopEdges.resize(size_t(numCharts));
    m_boundaryLoopLengths.resize(size_t(numCharts));
    m_chartUVs.resize(size_t(numCharts));
    // This array and the marks below are indexed by UV index, so every index used by a chart must
    // lie in [0, numUVs).
    m_UVCharts.reinit(numUVs, -1);
    m_numSharedUVs = 0;
    RVUVChartLoopsScratch scratch;
    scratch.prepare(topo.getNumEdges());
    RVArray<int> mark(numUVs, -1);
    for (int i = 0; i < numCharts; i++) {
        // Chart i owns the slice of m_data from m_offsets[i] up to, but not including, m_offsets[i
        // + 1]. With offsets {0, 2, 5}, chart 1 owns entries 2 to 4.
        const int* first = m_chartTriangles.m_data.data() + m_chartTriangles.m_offsets[i];
        const int* last = m_chartTriangles.m_data.data() + m_chartTriangles.m_offsets[i + 1];
        RVUVSeamsBasics::computeOneChartBoundaryLoopsLocal(m_boundaryLoops[i], m_boundaryLoopEdges[i],
                                                           m_boundaryLoopLengths[i], first, last, uvs, m_loopOrderMode,
                                                           m_loopOrderUV, true, scratch);
        collectChartUVs(m_chartUVs[i], mark, first, last, uvs.indicesUV, i);
        for (int u : m_chartUVs[i]) {
            // An entry goes from -1 (unused) to a chart number, then to -2 once a second chart
            // uses it, and is counted only on that last change. A UV vertex in charts 0, 2 and 3
            // becomes 0, then -2 with the count raised by one, then stays -2 uncounted.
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

// mark[u] holds the last chart that collected u, so marks left by earlier charts count as unseen
// and need no reset. This requires a different chart number for each call on the same marks.
// Triangles with UV indices {5, 2, 9} and {2, 5, 1} collect 5, 2, 9, 1, sorted to 1, 2, 5, 9.
void RVMesh3DUVsChartsCache::collectChartUVs(RVArray<int>& chartUVs, RVArray<int>& mark, const int* first,
                                             const int* last, const RVArray<int>& indicesUV, int chart) {
    chartUVs.clear();
    for (const int* t = first; t != last; t++) {
        for (int c = 3 * *t; c < 3 * *t + 3; c++) {
            const int u = indicesUV[c];
            if (mark[u] != chart) {
                mark[u] = chart;
                chartUVs.push_back(u);
            }
        }
    }
    std::sort(chartUVs.begin(), chartUVs.end());
}

// Checks that the charts hold each mesh triangle exactly once; loops and UV lists are not
// examined.
bool RVMesh3DUVsChartsCache::checkValidity(const RVMesh3D& mesh) const {
    const int nt = mesh.getNumTriangles();
    RVArray<int> seen(nt, 0);
    for (int t : m_chartTriangles.m_data) {
        // The range tests come first so that seen is not read out of bounds; the count then
        // rejects a second appearance.
        if (t < 0 || t >= nt || seen[t]++ > 0)
            return false;
    }
    // With all entries distinct and in range, an equal size proves that none is absent: for 3
    // triangles, {0, 2} passes the loop but fails here.
    return m_chartTriangles.m_data.size() == nt;
}
