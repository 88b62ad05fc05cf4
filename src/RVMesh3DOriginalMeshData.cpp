/*
 * Turns a triangle array back into a list of quads and triangles by merging triangles t and t + 1
 * wherever the corner flags, and the pairs if present, mark the side between them as an added
 * diagonal. One test decides this for both the counting and the filling pass, so the two agree on
 * the size of the list. The pointer to the mesh is set at construction and stays put when the data
 * is cleared, copied or swapped.
 */
#include "RVMesh3DOriginalMeshData.h"

#include "RVMesh3D.h"

#include <algorithm>

RVMesh3DOriginalMeshData::RVMesh3DOriginalMeshData(RVMesh3D* mesh)
    : m_numOriginalVertices(-1), m_numVerticesAfterClean(-1), m_mesh(mesh) {}

RVMesh3DOriginalMeshData::~RVMesh3DOriginalMeshData() {}

void RVMesh3DOriginalMeshData::clear() {
    m_originalIndices.clear();
    m_triangulationFlags.clearArray();
    m_triangulationPairs.clear();
    m_originalCornerMap.clear();
    // With both counts at -1, updateVertexDatasBecauseOfClean returns at once and pads nothing.
    m_numOriginalVertices = -1;
    m_numVerticesAfterClean = -1;
}

void RVMesh3DOriginalMeshData::copy(const RVMesh3DOriginalMeshData& other) {
    if (&other == this)
        return;
    m_originalIndices = other.m_originalIndices;
    m_triangulationFlags = other.m_triangulationFlags;
    m_triangulationPairs = other.m_triangulationPairs;
    m_originalCornerMap = other.m_originalCornerMap;
    m_numOriginalVertices = other.m_numOriginalVertices;
    m_numVerticesAfterClean = other.m_numVerticesAfterClean;
}

void RVMesh3DOriginalMeshData::swap(RVMesh3DOriginalMeshData& other) {
    m_originalIndices.swap(other.m_originalIndices);
    m_triangulationFlags.swap(other.m_triangulationFlags);
    m_triangulationPairs.swap(other.m_triangulationPairs);
    m_originalCornerMap.swap(other.m_originalCornerMap);
    std::swap(m_numOriginalVertices, other.m_numOriginalVertices);
    std::swap(m_numVerticesAfterClean, other.m_numVerticesAfterClean);
}

// A flagged corner 3t + 2 starts a quad only when the partner triangle exists, carries the other
// flagged corner, and the pairs (when present) join the two: a damaged record then reads as triangles
// instead of pulling a vertex from past the end of the array.
bool RVMesh3DOriginalMeshData::isQuadAt(int t, int numCorners) const {
    // For t = 0 this is corner 2, its partner is corner 3, and corner 5, the last of triangle 1,
    // must exist because the rebuild reads the quad's fourth vertex there.
    const int c = 3 * t + 2;
    if (c + 3 >= numCorners)
        return false;
    if (!m_triangulationFlags.get(c) || !m_triangulationFlags.get(c + 1))
        return false;
    if (m_triangulationPairs.size() == numCorners)
        return m_triangulationPairs[c] == c + 1 && m_triangulationPairs[c + 1] == c;
    return true;
}

void RVMesh3DOriginalMeshData::buildOriginalTavIndicesIfEmpty() {
    if (!m_originalIndices.empty() || m_mesh == nullptr || m_triangulationFlags.size() == 0)
        return;
    const RVArray<int>& tris = m_mesh->m_triangles;
    const int n = tris.size();
    // Flags are looked up by corner number, so a record of another length cannot describe these
    // triangles.
    if (m_triangulationFlags.size() != n)
        return;
    const int nt = n / 3;
    int numQuads = 0;
    for (int t = 0; t < nt; t++) {
        if (isQuadAt(t, n)) {
            numQuads++;
            // Skips the quad's second triangle, so that it cannot also start another quad; the
            // filling loop must step in the same way.
            t++;
        }
    }
    // Triangles (0,1,2), (0,2,3), (4,5,6) with the first two joined need 4 * (3 - 1) = 8 slots: 0
    // 1 2 3 4 5 6 -1. The fill value supplies that last -1.
    m_originalIndices.reinit(4 * (nt - numQuads), -1);
    int p = 0;
    for (int t = 0; t < nt; t++, p++) {
        m_originalIndices[4 * p] = tris[3 * t];
        m_originalIndices[4 * p + 1] = tris[3 * t + 1];
        m_originalIndices[4 * p + 2] = tris[3 * t + 2];
        if (isQuadAt(t, n)) {
            m_originalIndices[4 * p + 3] = tris[3 * t + 5];
            t++;
        }
    }
}

bool RVMesh3DOriginalMeshData::isTriangulationEdge(int edge, const RVArrayByBlocs<int>& edgeCorners,
                                                   const RVBoolArray& flags, int mode) {
    int s, e;
    edgeCorners.getStartEndInd(s, e, edge);
    if (mode == 0)
        return s < e && flags.get(edgeCorners.m_data[s]);
    if (mode == 1) {
        for (int k = s; k < e; k++)
            if (flags.get(edgeCorners.m_data[k]))
                return true;
        return false;
    }
    // An edge without uses passes this test, whereas modes 0 and 1 answer false for it.
    for (int k = s; k < e; k++)
        if (!flags.get(edgeCorners.m_data[k]))
            return false;
    return true;
}
