// Consistent orientation of a mesh's triangles: the orientability check walks each connected piece
// from its start triangle, flags the triangles to reverse and lists the edges where neighbours cannot
// agree; the reversal flips listed triangles while keeping quad diagonals on their flagged corners.
#pragma once

#include "RVArray.h"

class RVBoolArray;
class RVMesh3D;

class RVGlobalTopologyAlgo {
public:
    RVGlobalTopologyAlgo();

    RVGlobalTopologyAlgo& setMesh(RVMesh3D* mesh);
    RVGlobalTopologyAlgo& clearInputs();
    RVGlobalTopologyAlgo& clearOutputs();
    RVGlobalTopologyAlgo& clear();

    // A start triangle of -1 walks every piece; otherwise only the piece of that triangle. With the UV
    // switch the UV indices and their topology are walked instead of the triangles.
    static void checkOrientability(RVArray<int>& conflictEdges, RVBoolArray& reversed, RVArray<int>& reversedTriangles,
                                   const RVMesh3D& mesh, const RVArray<int>* triangleGroups, bool useUVs,
                                   int startTriangle);
    // Stops at the first conflict, answering not orientable with empty outputs.
    static void checkOrientability(bool& orientable, RVBoolArray& reversed, RVArray<int>& reversedTriangles,
                                   const RVMesh3D& mesh, bool useUVs, int startTriangle);

    // Applying the same list twice restores the indices.
    static void reverseTriangles(RVArray<int>& indices, const RVArray<int>& triangles,
                                 const RVBoolArray& diagonalFlags);
    static void reverseTriangles(RVMesh3D& mesh, const RVArray<int>& triangles);
    static void unreverseTriangles(RVArray<int>& indices, const RVArray<int>& triangles,
                                   const RVBoolArray& diagonalFlags);
    static void unreverseTriangles(RVMesh3D& mesh, const RVArray<int>& triangles);

    RVMesh3D* m_mesh;
    RVArray<int> m_outputIndices;
    bool m_outputFlag;
};
