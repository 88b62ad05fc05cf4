/*
 * Points the driver's shared seam tool at one sub-mesh's data and runs it. The tool is reused from
 * sub-mesh to sub-mesh, so a call clears it first, then hands over pointers and switches again
 * before the seams are computed.
 */
#include "algo/RVRCutUnwrap_SeamsterSetup.h"

#include "algo/RVRCutUnwrap.h"

bool RVRCutUnwrapSeamster::run(RVRCutUnwrap& d, int subMesh, const RVArray<int>& nodes, bool cutting) {
    RVSeamsterAlgo& seamster = d.m_seamster;
    RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[subMesh];
    const RVProtectedAreasData& areas = d.m_protectedAreasData[subMesh];
    seamster.clear();
    seamster.m_logErrors = d.m_log;
    seamster.m_logVerbose = d.m_logSubAlgosVerbose;
    seamster.setMesh(&d.m_subMeshes[subMesh]);
    seamster.setEdgeWeights(&data.m_seamEdgeWeights);
    seamster.setUserExtrema(nodes);
    seamster.enableSymmetry(d.m_symmetryInUse);
    seamster.m_keepSteinerPoints = d.m_seamsterKeepSteinerPoints;
    seamster.m_planeFirst = d.m_seamsterSymPlaneFirst;
    seamster.m_symSteinerFromCandidates = d.m_seamsterSymmetricSteinerPoints;
    if (d.m_symmetryInUse)
        seamster.setSymmetryInfo(&d.m_symPlaneDistance, &d.m_nearestSymPlaneVertex);
    seamster.setBoundaryLoopsInfo_3D(&data.m_boundaryLoops3D);
    // Both branches set both pointers and the blocking flag, so no protection from a former
    // sub-mesh can carry over. An ignored area counts as no protection, even if the mesh has
    // protected vertices.
    if (d.m_vertexProtection.empty() || areas.m_protectionIgnored) {
        seamster.setVertexProtection(nullptr);
        seamster.setProtectedAreasData(nullptr);
        seamster.m_protectionBlocks = false;
    } else {
        seamster.setVertexProtection(&d.m_vertexProtection);
        seamster.setProtectedAreasData(&areas);
        seamster.m_protectionBlocks = cutting && !areas.m_protectionSplitsSurface;
    }
    seamster.setRCutUnwrap(&d);
    return seamster.computeSeamsFromPoints_SMT();
}
