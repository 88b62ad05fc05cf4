// Protected areas of one sub-mesh: connected regions of fully protected triangles (small unprotected
// islands filled in), the area of each vertex, each area's boundary vertices and the number of cutting
// nodes placed in it. The driver keeps one record per sub-mesh; the seam tool reads it.
#pragma once

#include "RVArray.h"

class RVProtectedAreasData {
public:
    RVProtectedAreasData() = default;
    RVProtectedAreasData(const RVProtectedAreasData& other) = default;
    RVProtectedAreasData& operator=(const RVProtectedAreasData& other) = default;
    ~RVProtectedAreasData() = default;

    // Empties what a rebuild recomputes; m_protectionIgnored belongs to the opening cut and stays.
    void clearAreas() {
        m_vertexToArea.clear();
        m_areaVertices.clear();
        m_areaNumCuttingNodes.clear();
        m_protectionSplitsSurface = false;
    }
    void clear() {
        clearAreas();
        m_protectionIgnored = false;
    }
    // Gives the arrays' memory back; the flags stay.
    void releaseMemoryAtEndIterations() {
        m_vertexToArea.destroy();
        m_areaVertices.destroy();
        m_areaNumCuttingNodes.destroy();
    }

    int numAreas() const { return m_areaVertices.size(); }
    // -1 outside every area, also when the sub-mesh has no protection input (empty map).
    int areaOfVertex(int vertex) const {
        return vertex >= 0 && vertex < m_vertexToArea.size() ? m_vertexToArea[vertex] : -1;
    }

    // Per vertex of the shared vertex array, the area id or -1; empty without protection input.
    RVArray<int> m_vertexToArea;
    // Per area, its boundary vertices (ends of its protection-border and 3D-border edges), ascending.
    RVArray<RVArray<int>> m_areaVertices;
    // Per area, the cutting nodes placed in it so far.
    RVArray<int> m_areaNumCuttingNodes;
    // The unprotected surface is cut into two or more regions by protection.
    bool m_protectionSplitsSurface = false;
    // The opening cut had to ignore protection.
    bool m_protectionIgnored = false;
};
