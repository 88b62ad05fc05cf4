/*
 * Floods outward from the triangles beside the given edges, crossing unblocked edges only, and
 * merges floods that meet in a union-find. m_owner maps a triangle to the flood that reached it,
 * m_parent links merged floods and m_pending counts a flood's queued triangles. A flood left with
 * none while another remains proves a split. m_owner must be all -1 between calls.
 */
#include "algo/RVLoopSeparation.h"

#include "RVBoolArray.h"
#include "RVMesh3DTopoCache.h"

void RVLoopSeparation::reserve(int numTriangles) {
    if (m_owner.size() < numTriangles)
        m_owner.resize(size_t(numTriangles), -1);
}

// Shortens the path as it climbs. Merges hang the higher index under the lower, so a parent never
// exceeds its child and the climb ends.
int RVLoopSeparation::find(int i) {
    while (m_parent[i] != i) {
        m_parent[i] = m_parent[m_parent[i]];
        i = m_parent[i];
    }
    return i;
}

bool RVLoopSeparation::separates(const RVMesh3DTopoCache& topo, const RVArray<int>& edges, const RVBoolArray& blocked) {
    const int nt = topo.m_cornerEdges.size() / 3;
    reserve(nt);
    m_touched.clear();
    m_parent.clear();
    m_pending.clear();
    m_queue.clear();
    // One flood per triangle along the blocked edges.
    for (int e : edges) {
        if (e < 0 || e >= topo.getNumEdges())
            continue;
        int start, end;
        topo.m_edgeCorners.getStartEndInd(start, end, e);
        for (int k = start; k < end; k++) {
            const int t = topo.m_edgeCorners.m_data[k] / 3;
            if (m_owner[t] != -1)
                continue;
            m_owner[t] = m_parent.size();
            m_parent.push_back(m_parent.size());
            m_pending.push_back(1);
            m_touched.push_back(t);
            m_queue.push_back(t);
        }
    }
    int numSets = m_parent.size();
    bool result = false;
    // First-in first-out keeps the floods growing side by side: a flood that runs out first is the
    // smaller side, and the work stays near the smaller side's size.
    for (int head = 0; numSets > 1 && head < m_queue.size(); head++) {
        const int t = m_queue[head];
        int root = find(m_owner[t]);
        // Counted down before the neighbours are scanned, since they may add to the count or merge
        // it into another flood.
        m_pending[root]--;
        for (int c = 3 * t; c < 3 * t + 3; c++) {
            const int e = topo.m_cornerEdges[c];
            if (blocked.get(e))
                continue;
            int start, end;
            topo.m_edgeCorners.getStartEndInd(start, end, e);
            for (int k = start; k < end; k++) {
                const int t2 = topo.m_edgeCorners.m_data[k] / 3;
                if (m_owner[t2] == -1) {
                    m_owner[t2] = root;
                    m_pending[root]++;
                    m_touched.push_back(t2);
                    m_queue.push_back(t2);
                    continue;
                }
                const int other = find(m_owner[t2]);
                if (other == root)
                    continue;
                // When floods 2 and 5 meet, 5 hangs under 2, 2 takes over its count, and root
                // becomes 2 for the remaining corners.
                const int lo = root < other ? root : other, hi = root < other ? other : root;
                m_parent[hi] = lo;
                m_pending[lo] += m_pending[hi];
                root = lo;
                numSets--;
            }
        }
        if (numSets > 1 && m_pending[root] == 0) {
            // This flood is closed on itself while another one exists.
            result = true;
            break;
        }
    }
    // Each owner set above was also pushed to m_touched, so this restores -1 even after an early
    // stop.
    for (int t : m_touched)
        m_owner[t] = -1;
    return result;
}
