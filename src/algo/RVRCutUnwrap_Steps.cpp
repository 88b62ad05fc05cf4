/*
 * Runs the unwrapping as a resumable state machine, so that a host can show progress between
 * calls. m_step leads from preprocessing through cutting, overlap removal and packing to the
 * joining of the results; within the cutting step, m_subStep takes one sub-mesh at a time through
 * handle cuts, then rounds of flattening and cutting, then the final flattening. The sub-meshes
 * share one vertex array, so a load must be matched by an unload before the next sub-mesh is
 * loaded. The progress value is worked out from the same counters, and the blocking entry point
 * simply repeats the step call until told to stop.
 */
#include "algo/RVRCutUnwrap.h"

#include "RVChrono.h"
#include "algo/RVRCutUnwrap_Log.h"
#include "log/RVLogServer.h"

#include <algorithm>

void RVRCutUnwrap::goToNextRCutStep(bool& mustStop, bool& error) {
    // Both flags are rewritten on entry, so the caller sees the outcome of this call alone. Only a
    // failed preprocessing raises error, and it raises mustStop too, so a loop that tests mustStop
    // alone still ends.
    mustStop = false;
    error = false;
    switch (m_step) {
    case 0: {
        if (m_log) {
            RVLogServer::printLine("");
            RVLogServer::printLine(" ---- RVRCutUnwrap::doRCutting() ---");
            RVLogServer::printLine("(Protect=%s  Attract=%s  PixDens=%s   KPolyGroups=%s)",
                                   trueFalse(!m_vertexProtection.empty()), trueFalse(!m_vertexWeight.empty()),
                                   trueFalse(!m_vertexPixelDensity.empty()), trueFalse(m_userCharts != nullptr));
            RVLogServer::incrMarginOffset(1);
        }
        m_debugChrono.start("Start RCut unwrap");
        if (m_mesh)
            m_mesh->m_UVs.clear();
        if (!doPreprocess()) {
            error = true;
            mustStop = true;
            return;
        }
        m_debugChrono.pushTime(".Preprocess done!");
        // Holds the start time until goToNextSubMeshOrNextStep_internal turns it into a duration
        // after the last sub-mesh.
        m_timeIterations = RVChrono::GetSystemTime();
        m_curSubMesh = 0;
        m_step = 1;
        return;
    }
    case 1:
        doSubMeshSubStep();
        return;
    case 2: {
        const int n = m_subMeshes.size();
        // The whole loop runs within one call, with the member as its counter, so the host gets no
        // progress between sub-meshes here. Bad-polygon sub-meshes keep the zero UVs they were
        // given in the cutting step.
        for (m_curSubMesh = 0; m_curSubMesh < n; m_curSubMesh++) {
            if (m_bySubMeshData[m_curSubMesh].m_isBadPolygonSubMesh)
                continue;
            loadVerticesInSubMesh(m_curSubMesh);
            doOverlapRemoval(m_curSubMesh);
            unloadVerticesOfSubMesh(m_curSubMesh);
            // Sized by the whole mesh's vertex count; the packing reads only the UV layer.
            releaseSubMeshTopology(m_curSubMesh);
        }
        // releaseSubMeshTopology swaps offset buffers into these spares on each pass, so they can
        // be freed only once the loop is over.
        m_spareTopoOffsets[0].destroy();
        m_spareTopoOffsets[1].destroy();
        m_spareVertexToArea.destroy();
        // The overlap removal factorises last in a run.
        RVLinearSolver::releaseOrderingCache();
        m_debugChrono.pushTime(".Overlap Removal done (withUndoOrientStuff)!");
        m_step = 3;
        return;
    }
    case 3:
        doPacking();
        m_debugChrono.pushTime(".Packing done !");
        m_step = 4;
        return;
    case 4:
        // The joining writes UV indices by the triangle numbers recorded when the mesh was split,
        // so it must see the triangle list in that same order.
        concatSubMeshes();
        undoCleanMeshStuff();
        m_debugChrono.pushTime(".concatSubMeshs done!");
        m_step = 5;
        // This is the one stop of a successful run. A further call would fall into the default
        // case and answer false, so the caller has to act on this answer.
        mustStop = true;
        return;
    default:
        return;
    }
}

void RVRCutUnwrap::doSubMeshSubStep() {
    const int i = m_curSubMesh;
    if (i < 0 || i >= m_subMeshes.size()) {
        // Only a machine whose position was set by hand gets here; there is nothing left to cut.
        goToNextSubMeshOrNextStep_internal();
        return;
    }
    BySubMeshData& data = m_bySubMeshData[i];
    switch (m_subStep) {
    case 0:
        // Such a sub-mesh is finished in this single call: its vertices are never loaded, so there
        // is nothing to unload.
        if (data.m_isBadPolygonSubMesh) {
            if (m_log)
                RVLogServer::printLine("   ! Skip SubMesh[%d] : Bad Polygon SubMesh case!", i);
            RVMesh3DUVs& uvs = m_subMeshes[i].m_UVs;
            uvs.clear();
            const int numCorners = m_subMeshes[i].m_triangles.size();
            // Each corner gets a UV of its own, all at the origin: one triangle gives indices 0,
            // 1, 2 and three zero coordinates. The index count then matches the corner count,
            // which concatSubMeshes checks before it takes over a sub-mesh's UVs.
            uvs.indicesUV.assignArithmeticalSuite(numCorners, 0, 1);
            uvs.coordsUV.reinit(numCorners, RVVector2f(0.f, 0.f));
            goToNextSubMeshOrNextStep_internal();
            return;
        }
        if (m_log) {
            RVLogServer::printLine("*** Starting SubMesh[%d] : ", i);
            RVLogServer::incrMarginOffset(1);
        }
        // The vertices stay loaded across the following calls, until sub-step 5 gives them back.
        loadVerticesInSubMesh(i);
        startUnwrappingOneChart_PreGR(i);
        m_subStep = 1;
        m_curHandle = 0;
        return;
    case 1:
        // At most one handle is treated per call. Nothing here advances m_curHandle, so the
        // sub-step repeats until doNextGenusReduction has brought it up to m_numHandles; with no
        // handles it is left on the first call.
        if (data.m_numHandles > 0)
            doNextGenusReduction(i);
        if (m_curHandle >= data.m_numHandles)
            m_subStep = 2;
        return;
    case 2:
        m_handleCutter.releaseMemory();
        startUnwrappingOneChart_PostGR(i);
        m_debugChrono.pushTime(RVString::format(" subMesh[%d] initialized!", i));
        data.m_iteration = 0;
        m_subStep = 3;
        return;
    case 3:
        doSimpleParameterization(i);
        extractCuttingNode(i);
        doStrategy(i);
        if (m_strategyStop) {
            m_subStep = 5;
            return;
        }
        // A decision that neither adds nor drops a node would repeat this flattening until the cap.
        if (m_strategyPushNode && pushCurrentCuttingNode(i) == 0 && !m_initialNodesRemoved && !m_earlyNodesRemoved) {
            // Reached only if a node was to be pushed, none was added and neither removal flag is
            // set. A strategy that asks for no push still goes on to the cut.
            m_subStep = 5;
            return;
        }
        m_subStep = 4;
        return;
    case 4:
        extractCuttingEdges(i);
        fixCubeCaseCut(i, false);
        buildNewUVTopoFromCurCuttingEdges(i, true);
        data.m_iteration += 1;
        // The count rises only after a completed cut. With a maximum of 3, the cuts of rounds 0, 1
        // and 2 are made, then the count is 3 and the final flattening follows.
        m_subStep = data.m_iteration < m_maxNumIterations ? 3 : 5;
        return;
    case 5:
        // The two tests are chained on purpose: a sub-mesh without a layout is flattened first,
        // and if that leaves the simple state, the ARAP pass follows in the same call. Any other
        // state skips both.
        if (data.m_paramState == PARAM_STATE_NONE)
            doSimpleParameterization(i);
        if (data.m_paramState == PARAM_STATE_SIMPLE)
            doARAPUnwrap(i);
        keepFallbackLayout(i);
        if (m_log) {
            if (data.m_iteration < m_maxNumIterations)
                RVLogServer::printLine("subMesh[%d] done! (%d CNds)", i, data.m_cuttingNodes.size());
            else
                RVLogServer::printLine("subMesh[%d] done! (%d CNds)  (MAXIMUM NUMBER OF ITERATION DONE!!!)", i,
                                       data.m_cuttingNodes.size());
            RVLogServer::decrMarginOffset(1);
        }
        m_debugChrono.pushTime(RVString::format(" subMesh[%d] iterations done!", i));
        // Must come before the move to the next sub-mesh, whose load swaps the shared array in and
        // would otherwise pick up the empty one left behind.
        unloadVerticesOfSubMesh(i);
        releaseSubMeshWorkingData(i);
        goToNextSubMeshOrNextStep_internal();
        return;
    default:
        return;
    }
}

void RVRCutUnwrap::goToNextSubMeshOrNextStep_internal() {
    m_subStep = 0;
    m_curSubMesh += 1;
    if (m_curSubMesh < m_subMeshes.size())
        return;
    // With -1 no sub-mesh is current; the overlap removal sets the counter afresh.
    m_curSubMesh = -1;
    m_debugChrono.pushTime(".All Charts Recursive Cuts done !");
    m_step = 2;
    m_timeIterations = RVChrono::GetSystemTime() - m_timeIterations;
}

float RVRCutUnwrap::getProgressBarValueAndString(char* text, int size) const {
    // The host's texts never needed more than 255 bytes; a smaller buffer gets a cut text.
    const int cap = text ? std::min(size, 255) : 0;
    // A null text or a size below 1 only suppresses the writing; the progress value is still
    // returned.
    const bool write = cap >= 1;
    const int n = m_subMeshes.size();
    switch (m_step) {
    case 0:
        if (write)
            rvSprintf_s(text, cap, "Unwrapping : preprocessing ...");
        return 0.f;
    case 1: {
        const int i = m_curSubMesh;
        if (n <= 0 || i < 0 || i >= n)
            return 0.f;
        // The sub-meshes share the range from 0.05 to 0.9 equally, whatever their size. With 4 of
        // them d is 0.2125, so the one at index 2 starts at 0.475.
        const float d = 0.84999996f / float(n);
        const float base = float(i) * d + 0.05f;
        const BySubMeshData& data = m_bySubMeshData[i];
        switch (m_subStep) {
        case 0:
            if (write)
                rvSprintf_s(text, cap, "Unwrapping : polygroup %d/%d ...", i + 1, n);
            return base;
        case 1: {
            const int h = data.m_numHandles;
            if (h <= 0) {
                if (write)
                    rvSprintf_s(text, cap, "Unwrapping : polygroup %d/%d, no handle found!", i + 1, n);
                return base;
            }
            if (write)
                rvSprintf_s(text, cap, "Unwrapping : polygroup %d/%d, cutting handle %d/%d ...", i + 1, n,
                            m_curHandle + 1, h);
            // Handles fill the first tenth of the sub-mesh's share. With one sub-mesh, 5 handles
            // and m_curHandle 2, this gives 0.05 + 0.085 / 5 * 2 = 0.084.
            return base + ((base + 0.1f * d) - base) / float(h) * float(m_curHandle);
        }
        case 2:
            if (write)
                rvSprintf_s(text, cap, "Unwrapping : polygroup %d/%d ...", i + 1, n);
            return base + 0.1f * d;
        case 3:
        case 4:
        case 5: {
            if (write)
                rvSprintf_s(text, cap, "Unwrapping : polygroup %d/%d  (step %d)...", i + 1, n, data.m_iteration);
            // Each round adds an eighth of the span between 10% and 95% of the share, and from
            // round 8 on the value stays at the upper end. With one sub-mesh the span is 0.135 to
            // 0.8575, so round 4 shows about 0.496.
            const float lo = base + 0.1f * d;
            const float hi = base + 0.95f * d;
            return std::min(hi, lo + (hi - lo) * 0.125f * float(data.m_iteration));
        }
        default:
            return 0.f;
        }
    }
    case 2:
        if (write)
            rvSprintf_s(text, cap, "Unwrapping : postprocess 1/3 ...");
        return 0.92f;
    case 3:
        if (write)
            rvSprintf_s(text, cap, "Unwrapping : postprocess 2/3 ...");
        return 0.96f;
    case 4:
        // Below the step before: the host's bar has always shown it so.
        if (write)
            rvSprintf_s(text, cap, "Unwrapping : postprocess 3/3 ...");
        return 0.9f;
    default:
        return 0.f;
    }
}

void RVRCutUnwrap::printChronosInLog() const {
    RVLogServer::printLine("");
    // The iteration time is a duration only once the cutting step has ended, so print after a run.
    RVLogServer::printLine("----- RCut Parts Chronos ------");
    RVLogServer::printLine(" . Preprocess : %fs", m_timePreprocess);
    RVLogServer::printLine(" . Iterations : %fs", m_timeIterations);
    RVLogServer::printLine(" . ConcatSubMeshes : %fs", m_timeConcatSubMeshes);
    RVLogServer::printLine(" . OverlapRmvl : %fs", m_timeOverlapRemoval);
    RVLogServer::printLine(" . Packing : %fs", m_timePacking);
    RVLogServer::printLine("");
    RVLogServer::printLine(" - iteration details --");
    RVLogServer::printLine(" . BaryUnwrap : %fs (#%d)", m_timeBaryUnwrap, m_numBaryUnwrap);
    RVLogServer::printLine(" . ARAPUnwrap : %fs (#%d)", m_timeARAPUnwrap, m_numARAPUnwrap);
    RVLogServer::printLine(" . CompDisto : %fs (#%d)", m_timeCompDisto, m_numCompDisto);
    RVLogServer::printLine(" . SmoothDisto : %fs", m_timeSmoothDisto);
    RVLogServer::printLine(" . DistMapFromBorder : %fs", m_timeDistMapFromBorder);
    RVLogServer::printLine(" . ExtractExtrema : %fs", m_timeExtractExtrema);
    RVLogServer::printLine(" . ExtractCuttingEdges : %fs", m_timeExtractCuttingEdges);
    RVLogServer::printLine(" . BuildUVTopoFromCut : %fs", m_timeBuildUVTopoFromCut);
    RVLogServer::printLine("");
    RVLogServer::printLine("----- RCut GlobalChrono ----- ");
    m_debugChrono.printInLog();
}

bool RVRCutUnwrap::doRCutting_StepByStep() {
    // Setting these two is enough to restart: step 0 resets the current sub-mesh, and its first
    // sub-step the handle counter.
    m_step = 0;
    m_subStep = 0;
    bool mustStop = false, error = false;
    do
        goToNextRCutStep(mustStop, error);
    while (!mustStop);
    // True means failure here, the reverse of doPreprocess.
    return error;
}
