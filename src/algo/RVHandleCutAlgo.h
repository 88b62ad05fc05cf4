// Finds one non-separating closed loop around a handle of a mesh's UV charts: a region grown ring by
// ring from a seed UV vertex until its boundary splits into two groups of front loops bounding one
// common outside region, then a loop through the seed that crosses the band once. The loop comes out
// as 3D mesh edges with its length and its middle UV vertex; cutTheMesh can open the UV layer along it.
#pragma once

#include "RVArray.h"

class RVMesh3D;

class RVHandleCutAlgo {
public:
    // The mesh of the last cutOneHandle, which cutTheMesh opens; not owned.
    RVMesh3D* m_mesh;
    int m_seed;
    // UV vertex at half the loop's 3D length, -1 until a loop is found.
    int m_middleVertex;
    // 3D mesh edges in loop order.
    RVArray<int> m_loopEdges;
    float m_loopLength;

    bool m_log;
    bool m_logErrors;
    bool m_logVerbose;
    bool m_logTimings;

    RVHandleCutAlgo();
    ~RVHandleCutAlgo();

    // True with the outputs filled; false with an empty loop. Builds the UV layer's topology, UV-to-vertex
    // and charts caches when invalid. Each level of retries tries two more seeds after a failure past
    // the moment the band is found.
    bool cutOneHandle(RVMesh3D& mesh, int seedUV, int retries);
    // Gives each side of the loop its own UV vertices (new ones at (0, 0)); false, nothing changed,
    // when there is no loop or its two sides cannot be told apart.
    bool cutTheMesh();

    RVHandleCutAlgo& swap(RVHandleCutAlgo& other);
    void clear();
    void releaseMemory();
};
