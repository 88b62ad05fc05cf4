// Whether blocking a set of edges splits the triangles of a layer into more groups than it had, answered by
// growing floods from the triangles along the blocked edges until they have met or one of them has run out,
// instead of grouping the whole layer.
#pragma once

#include "RVArray.h"

class RVBoolArray;
class RVMesh3DTopoCache;

class RVLoopSeparation {
public:
    // Per triangle scratch, reset after each question, so the cost follows the floods and not the layer.
    void reserve(int numTriangles);
    // The blocked edges lie in one connected piece of the layer (a loop or a walk of edges does): true when
    // the triangles along them fall into more than one group once the edges are blocked, which is when a
    // grouping of the whole layer with these edges blocked gives more groups than without.
    bool separates(const RVMesh3DTopoCache& topo, const RVArray<int>& edges, const RVBoolArray& blocked);

private:
    int find(int i);

    RVArray<int> m_owner;
    RVArray<int> m_touched;
    RVArray<int> m_parent;
    RVArray<int> m_pending;
    RVArray<int> m_queue;
};
