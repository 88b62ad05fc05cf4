#include "algo/RVRCutUnwrap.h"

#include "algo/RVUVLayoutCheck.h"
#include "log/RVLogServer.h"

bool RVRCutUnwrap::checkFinalLayout() {
    if (!m_mesh) {
        RVLogServer::printLine("*** ERROR: UV layout check without a mesh ***");
        return false;
    }
    RVUVLayoutCheck check;
    check.setMesh(m_mesh).setNumUnplacedCharts(m_packer.m_numUnplaced);
    check.m_log = m_log;

    // The no-cut unwrap has no sub-meshes, and a mesh changed since the split no longer matches them: its
    // faults then count against the whole mesh.
    RVArray<int> subMeshOfTriangle;
    RVBoolArray zeroUVSubMeshes;
    const int numSubMeshes = m_subMeshes.size();
    const int numTriangles = m_mesh->getNumTriangles();
    if (numSubMeshes > 0 && m_subMeshTriangles.getNumBlocs() == numSubMeshes &&
        m_subMeshTriangles.m_data.size() == numTriangles) {
        subMeshOfTriangle.reinit(numTriangles, -1);
        zeroUVSubMeshes.resize(numSubMeshes, false);
        for (int s = 0; s < numSubMeshes; s++) {
            for (int k = m_subMeshTriangles.m_offsets[s]; k < m_subMeshTriangles.m_offsets[s + 1]; k++) {
                const int t = m_subMeshTriangles.m_data[k];
                if (t >= 0 && t < numTriangles)
                    subMeshOfTriangle[t] = s;
            }
            if (s < m_bySubMeshData.size() && m_bySubMeshData[s].m_isBadPolygonSubMesh)
                zeroUVSubMeshes.set(s);
        }
        check.setSubMeshes(&subMeshOfTriangle, numSubMeshes, &zeroUVSubMeshes);
    }
    return check.check();
}
