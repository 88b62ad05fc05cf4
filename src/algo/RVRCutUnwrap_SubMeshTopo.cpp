#include "algo/RVRCutUnwrap.h"

#include "RVMesh3DTopoCache.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes value over [first, first + n), by doubling copies: the library's block copy runs at memory speed where
// a plain store loop would not be vectorised.
void fillRange(int* first, size_t n, int value) {
    if (n == 0)
        return;
    first[0] = value;
    for (size_t done = 1; done < n;) {
        const size_t count = std::min(done, n - done);
        std::memcpy(first + done, first, count * sizeof(int));
        done += count;
    }
}

// Start offsets of the whole numbering's blocs from the compact ones: the blocs of the unused vertices are
// empty, so a vertex starts where the first used vertex at or after it starts.
void spreadOffsets(RVArray<int>& out, const RVArray<int>& compact, const RVArray<int>& used, int numVertices) {
    // With thousands of sub-meshes this sweep is the part that grows with the whole mesh: a buffer of the
    // right size is overwritten, not refilled first.
    if (out.size() != numVertices + 1)
        out.resize(size_t(numVertices) + 1);
    int from = 0;
    for (int j = 0; j < used.size(); j++) {
        fillRange(out.data() + from, size_t(used[j] + 1 - from), compact[j]);
        from = used[j] + 1;
    }
    fillRange(out.data() + from, size_t(numVertices + 1 - from), compact[used.size()]);
}

// Gives the distinct values of [0, bound) found in values the numbers 0, 1, ... in ascending order, written
// over them; -1 entries stay. Returns how many there are, and lists the old values in used if given.
// Sub-meshes share the whole mesh's vertex numbering: a map over the numbering is linear in its size, so it
// serves a piece that uses a fair share of it, and a small piece sorts its own values instead.
int renumberAscending(RVArray<int>& values, int bound, RVArray<int>* used) {
    if (size_t(bound) <= 4 * size_t(values.size())) {
        RVArray<int> newIndex(bound, -1);
        for (int v : values)
            if (v >= 0)
                newIndex[v] = 0;
        int next = 0;
        for (int v = 0; v < bound; v++) {
            if (newIndex[v] == 0) {
                newIndex[v] = next++;
                if (used)
                    used->push_back(v);
            }
        }
        for (int& v : values)
            if (v >= 0)
                v = newIndex[v];
        return next;
    }
    RVArray<int> sorted;
    sorted.reserve(values.size());
    for (int v : values)
        if (v >= 0)
            sorted.push_back(v);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(int(std::unique(sorted.begin(), sorted.end()) - sorted.begin()), sorted.size());
    for (int& v : values)
        if (v >= 0)
            v = int(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
    const int n = sorted.size();
    if (used)
        used->swap(sorted);
    return n;
}

} // namespace

bool RVRCutUnwrap::buildTopologyOverUsedVertices(RVMesh3DTopoCache& topo, const RVArray<int>& triangles,
                                                 int numVertices) {
    // The offset buffers the cache holds are reused.
    RVArray<int> cornerOffsets, edgeOffsets;
    cornerOffsets.swap(topo.m_vertexCorners.m_offsets);
    edgeOffsets.swap(topo.m_vertexEdges.m_offsets);
    topo.clear();
    for (int v : triangles)
        if (v < 0 || v >= numVertices)
            return topo.buildFromIndices(triangles, numVertices);
    // Ascending renumbering: every order the build derives from vertex numbers (smaller end first, ascending
    // fans) is the same in both numberings.
    RVArray<int> compactTriangles(triangles), used;
    renumberAscending(compactTriangles, numVertices, &used);
    RVMesh3DTopoCache compact;
    if (!compact.buildFromIndices(compactTriangles, used.size()))
        return topo.buildFromIndices(triangles, numVertices);

    topo.m_edges.swap(compact.m_edges);
    for (int& v : topo.m_edges)
        v = used[v];
    topo.m_cornerEdges.swap(compact.m_cornerEdges);
    topo.m_edgeCorners.m_offsets.swap(compact.m_edgeCorners.m_offsets);
    topo.m_edgeCorners.m_data.swap(compact.m_edgeCorners.m_data);
    spreadOffsets(cornerOffsets, compact.m_vertexCorners.m_offsets, used, numVertices);
    topo.m_vertexCorners.m_offsets.swap(cornerOffsets);
    topo.m_vertexCorners.m_data.swap(compact.m_vertexCorners.m_data);
    spreadOffsets(edgeOffsets, compact.m_vertexEdges.m_offsets, used, numVertices);
    topo.m_vertexEdges.m_offsets.swap(edgeOffsets);
    topo.m_vertexEdges.m_data.swap(compact.m_vertexEdges.m_data);
    return true;
}

void RVRCutUnwrap::buildSubMeshTopology(int subMesh) {
    RVMesh3D& sub = m_subMeshes[subMesh];
    if (sub.m_topoCache.isValid() || sub.m_triangles.empty())
        return;
    // A finished sub-mesh left its offset buffers in the driver. A fresh cache holds one offset, not none, so
    // the size decides: a buffer of the right size is overwritten instead of being sized and zeroed again.
    RVMesh3DTopoCache& topo = sub.m_topoCache;
    const int numOffsets = sub.getNumVertices() + 1;
    for (int k = 0; k < 2; k++) {
        RVArray<int>& offsets = k == 0 ? topo.m_vertexCorners.m_offsets : topo.m_vertexEdges.m_offsets;
        if (m_spareTopoOffsets[k].size() == numOffsets && offsets.size() != numOffsets)
            offsets.swap(m_spareTopoOffsets[k]);
    }
    buildTopologyOverUsedVertices(topo, sub.m_triangles, sub.getNumVertices());
}

void RVRCutUnwrap::releaseSubMeshTopology(int subMesh) {
    RVMesh3DTopoCache& topo = m_subMeshes[subMesh].m_topoCache;
    m_spareTopoOffsets[0].swap(topo.m_vertexCorners.m_offsets);
    m_spareTopoOffsets[1].swap(topo.m_vertexEdges.m_offsets);
    topo.releaseMemory();
}

bool RVRCutUnwrap::renumberUsedUVsAscending(RVArray<int>& indices, int& numUsed, int numUVs) {
    for (int u : indices) {
        if (u < -1 || u >= numUVs) {
            RVLogServer::printLine("*** ERROR: remove unused UV indices, UV index %d not below %d ***", u, numUVs);
            return false;
        }
    }
    numUsed = renumberAscending(indices, numUVs, nullptr);
    return true;
}
