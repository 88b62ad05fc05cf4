/*
 * Walks a circular list from a given element back to it, writing an id or moving the elements out.
 */
#include "algo/RVUABGroupingCycles.h"

void RVUABGroupingCycles::assignIdToCycle(int a, RVArray<int>& ids, int id) const {
    int x = a;
    do {
        ids[x] = id;
        x = m_next[x];
    } while (x != a);
}

void RVUABGroupingCycles::extractCycleIndicesAndClear(int a, RVArray<int>& out) {
    int x = a;
    do {
        out.push_back(x);
        const int next = m_next[x];
        m_next[x] = -1;
        // An a already taken out is appended once, then -1 ends the walk.
        x = next;
    } while (x != a && x != -1);
}
