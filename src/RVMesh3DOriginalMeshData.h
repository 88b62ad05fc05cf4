// What a mesh keeps of the host's polygons: the quads and triangles as read, the per-corner flags
// and partners of the diagonals added to split quads, the file-corner map and the vertex counts
// before and after the reader's repair. Owned by its mesh.
#pragma once

#include "RVArray.h"
#include "RVArrayByBlocs.h"
#include "RVBoolArray.h"

class RVMesh3D;

class RVMesh3DOriginalMeshData {
public:
    // Four vertex indices per polygon; the fourth is -1 for a triangle.
    RVArray<int> m_originalIndices;
    // One bit per corner: set on the two corners of each quad diagonal (3t + 2 and 3t + 3).
    RVBoolArray m_triangulationFlags;
    // One int per corner: the corner across the same diagonal, -1 elsewhere.
    RVArray<int> m_triangulationPairs;
    // Per polygon slot as read from the file: its position in m_originalIndices after repair.
    RVArray<int> m_originalCornerMap;
    // Vertex counts read from the file and after the reader added vertices; -1 when none was added.
    int m_numOriginalVertices;
    int m_numVerticesAfterClean;
    RVMesh3D* m_mesh;

    explicit RVMesh3DOriginalMeshData(RVMesh3D* mesh);
    ~RVMesh3DOriginalMeshData();

    void clear();
    void copy(const RVMesh3DOriginalMeshData& other);
    void swap(RVMesh3DOriginalMeshData& other);

    // Rebuilds the polygon list from the mesh's triangles and diagonal flags when it is empty.
    void buildOriginalTavIndicesIfEmpty();
    // Whether triangles t and t + 1 of a triangle array of numCorners corners form a host quad.
    bool isQuadAt(int t, int numCorners) const;

    // Mode 0: the edge's first use is flagged; 1: some use is; otherwise: every use is.
    static bool isTriangulationEdge(int edge, const RVArrayByBlocs<int>& edgeCorners, const RVBoolArray& flags,
                                    int mode);

    // Pads a per-vertex array read with the original vertex count up to the repaired count.
    template <class T> void updateVertexDatasBecauseOfClean(RVArray<T>& values) const {
        if (m_numOriginalVertices >= m_numVerticesAfterClean)
            return;
        if (values.size() != m_numOriginalVertices)
            return;
        values.resize(size_t(m_numVerticesAfterClean), T(0));
    }

private:
    RVMesh3DOriginalMeshData(const RVMesh3DOriginalMeshData&) = delete;
    RVMesh3DOriginalMeshData& operator=(const RVMesh3DOriginalMeshData&) = delete;
};
