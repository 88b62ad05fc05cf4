#include "algo/RVTopoAlgo.h"

#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"

// Applies a permutation of the six corners of a quad's two triangles.
static void s_permuteQuad(RVArray<int>& indices, int t, const int (&from)[6]) {
    int* q = indices.data() + 3 * t;
    const int old[6] = {q[0], q[1], q[2], q[3], q[4], q[5]};
    for (int k = 0; k < 6; k++)
        q[k] = old[from[k]];
}

// (a, b, c, a, c, d) becomes (b, c, d, b, d, a): corners 3t + 2 and 3t + 3 stay on the diagonal.
static const int s_rotate[6] = {1, 2, 5, 1, 5, 0};
// (p, q, r, p, r, s) becomes (s, p, q, s, q, r), which undoes the rotation.
static const int s_unrotate[6] = {5, 0, 1, 5, 1, 2};

void RVTopoAlgo::fixNonManifoldGeneratedByTriangulation(RVMesh3D& mesh, RVArray<int>& rotatedQuads,
                                                        const RVArray<int>* triangleGroups) {
    const RVBoolArray& flags = mesh.m_originalMeshData->m_triangulationFlags;
    if (flags.empty())
        return;
    RVArray<int>& tris = mesh.m_triangles;
    const bool withUVs = mesh.m_UVs.hasUVs() && mesh.m_UVs.indicesUV.size() == tris.size();
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    rotatedQuads.clear();
    if (!topo.isValid())
        return;
    const int nt = tris.size() / 3;
    if (triangleGroups && triangleGroups->size() != nt)
        triangleGroups = nullptr;
    // Use counts are those of the topology on entry; the walk does not rebuild it.
    for (int t = 0; t + 1 < nt; t++) {
        if (!flags.get(3 * t) && !flags.get(3 * t + 1) && !flags.get(3 * t + 2))
            continue;
        const int diagonal = topo.m_cornerEdges[3 * t + 3];
        const int numUses = topo.m_edgeCorners.getNumIndices(diagonal);
        bool rotate = numUses > 2;
        if (rotate && triangleGroups) {
            const int group = (*triangleGroups)[t + 1];
            int inGroup = 0, s, e;
            topo.m_edgeCorners.getStartEndInd(s, e, diagonal);
            for (int k = s; k < e; k++)
                if ((*triangleGroups)[topo.m_edgeCorners.m_data[k] / 3] == group)
                    inGroup++;
            rotate = inGroup != 2;
        }
        if (rotate) {
            s_permuteQuad(tris, t, s_rotate);
            if (withUVs)
                s_permuteQuad(mesh.m_UVs.indicesUV, t, s_rotate);
            rotatedQuads.push_back(t);
        }
        t++;
    }
    if (!rotatedQuads.empty())
        mesh.clearAllCaches_TrianglesModifOnly();
}

void RVTopoAlgo::undoFixNonManifoldGeneratedByTriangulation(RVMesh3D& mesh, const RVArray<int>& rotatedQuads) {
    if (rotatedQuads.empty())
        return;
    RVArray<int>& tris = mesh.m_triangles;
    const bool withUVs = mesh.m_UVs.hasUVs() && mesh.m_UVs.indicesUV.size() == tris.size();
    const int nt = tris.size() / 3;
    for (int t : rotatedQuads) {
        if (t < 0 || t + 1 >= nt)
            continue;
        s_permuteQuad(tris, t, s_unrotate);
        if (withUVs)
            s_permuteQuad(mesh.m_UVs.indicesUV, t, s_unrotate);
    }
    mesh.clearAllCaches_TrianglesModifOnly();
}
