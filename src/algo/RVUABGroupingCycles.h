// Disjoint circular lists over the indices 0..n-1 held in one next-index array: the corner fans of the
// manifold repair. Users fill m_next with the identity and keep an id array of their own beside it.
#pragma once

#include "RVArray.h"

#include <utility>

class RVUABGroupingCycles {
public:
    // -1 marks an element taken out of every cycle.
    RVArray<int> m_next;

    RVUABGroupingCycles() {}

    // Joins the cycles of a and b when they differ (splits one cycle otherwise).
    void mergeCycles(int a, int b) { std::swap(m_next[a], m_next[b]); }
    void assignIdToCycle(int a, RVArray<int>& ids, int id) const;
    // Appends the cycle of a, starting with a, and takes its elements out.
    void extractCycleIndicesAndClear(int a, RVArray<int>& out);
};
