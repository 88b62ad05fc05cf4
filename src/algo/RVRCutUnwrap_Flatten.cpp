#include "algo/RVRCutUnwrap.h"

#include "RVPhaseTimer.h"
#include "algo/RVRCutUnwrap_Log.h"
#include "log/RVLogServer.h"

#include <cfloat>

namespace {

// The charts that ARAP failed on get their layouts of simpleUVs back, at the size ARAP gives the other
// charts so that packing scales them alike.
void restoreFailedCharts(RVARAPUnwrap& arap, RVMesh3D& target, const RVArray<RVVector2f>& simpleUVs) {
    RVArray<RVVector2f>& uv = target.m_UVs.coordsUV;
    if (uv.size() != simpleUVs.size())
        return;
    const RVMesh3DUVsChartsCache& charts = target.m_UVs.getChartsCache(true);
    for (int chart : arap.m_failedCharts) {
        const RVArray<int>& L = charts.m_chartUVs[chart];
        for (int i = 0; i < L.size(); i++)
            uv[L[i]] = simpleUVs[L[i]];
        arap.doChartRescaleFittingUV3DRatio(chart);
    }
}

} // namespace

void RVRCutUnwrap::doSimpleParameterization(int subMesh) {
    if (!m_mesh || subMesh < -1 || subMesh >= m_subMeshes.size() || subMesh >= m_bySubMeshData.size() ||
        m_bySubMeshData.empty()) {
        RVLogServer::printLine("*** ERROR: RCut simple parameterization: no mesh or no sub-mesh %d ***", subMesh);
        return;
    }
    RVMesh3D& target = subMesh < 0 ? *m_mesh : m_subMeshes[subMesh];
    SymDataBySubMesh* symRecord = nullptr;
    if (!m_symDataBySubMesh.empty())
        symRecord = &m_symDataBySubMesh[subMesh < 0 ? 0 : subMesh];
    bool flattened = false;
    {
        RVPhaseTimer timer(m_timeBaryUnwrap);
        m_numBaryUnwrap++;
        // The fields of the last layout and the smoothing matrices are computed afresh from the new one;
        // kept, they would sit beside the flattening's factorisation.
        m_triangleDisto.destroy();
        m_uvDisto.destroy();
        m_smoothedUVDisto.destroy();
        m_laplacianSmoother.releaseMemory();
        switch (m_simpleUnwrapAlgoType) {
        case SIMPLE_PARAM_BARYCENTRIC:
            m_barycentricMapping.clearOutputs();
            m_barycentricMapping.setMesh(&target);
            m_barycentricMapping.m_useSymmetryForBoundaryMapping = m_symmetryInUse;
            handOverLogSwitches(m_barycentricMapping, m_logSubAlgos, m_log, m_logSubAlgosVerbose, m_logSubAlgosTimings);
            m_barycentricMapping.doUnwrap(-1);
            if (m_symmetryInUse && m_useSymPlaneUVs && symRecord)
                symRecord->m_uvsOnSymPlaneByChart = m_barycentricMapping.m_uvsOnSymPlaneByChart;
            // A chart left unsolved is no flattening: the sub-mesh counts as not flattened, so that its
            // cutting does not stop on this layout and no ARAP starts from it.
            if (!m_barycentricMapping.m_failedCharts.empty()) {
                RVLogServer::printLine("*** ERROR: RCut simple parameterization: %d charts of sub-mesh %d not "
                                       "flattened ***",
                                       m_barycentricMapping.m_failedCharts.size(), subMesh);
                if (subMesh >= 0)
                    m_bySubMeshData[subMesh].m_paramState = PARAM_STATE_NONE;
                break;
            }
            if (subMesh >= 0)
                m_bySubMeshData[subMesh].m_paramState = PARAM_STATE_SIMPLE;
            if (m_logVerbose)
                RVLogServer::printLine(".SimpleParam performed using BarycentricMapping .");
            flattened = true;
            break;
        case SIMPLE_PARAM_LSCM:
            m_lscmUnwrap.clearOutputs();
            m_lscmUnwrap.setMesh(&target);
            m_lscmUnwrap.m_logVerbose = m_logSubAlgosVerbose;
            m_lscmUnwrap.m_logTimings = m_logSubAlgosTimings;
            m_lscmUnwrap.unwrap();
            if (m_logVerbose)
                RVLogServer::printLine(".SimpleParam performed using LSCM .");
            flattened = true;
            break;
        case SIMPLE_PARAM_LINEAR_ABF:
            m_linearABFUnwrap.clearOutputs();
            m_linearABFUnwrap.setMesh(&target);
            m_linearABFUnwrap.m_logVerbose = m_logSubAlgosVerbose;
            m_linearABFUnwrap.m_logTimings = m_logSubAlgosTimings;
            m_linearABFUnwrap.unwrap();
            if (m_logVerbose)
                RVLogServer::printLine(".SimpleParam performed using LinearABF .");
            flattened = true;
            break;
        default:
            if (m_log)
                RVLogServer::printLine("*** ERROR *** Bad RCut SimpleParamAlgoType input");
            break;
        }
    }
    if (flattened && subMesh >= 0 && m_bySubMeshData[subMesh].m_useARAP)
        doARAPUnwrap(subMesh);
}

void RVRCutUnwrap::keepFallbackLayout(int subMesh) {
    const int r = subMesh < 0 ? 0 : subMesh;
    if (r >= m_bySubMeshData.size()) {
        m_lastSimpleUVs.destroy();
        return;
    }
    RVArray<RVVector2f>& kept = m_bySubMeshData[r].m_fallbackUVs;
    kept.destroy();
    if (subMesh == m_lastSimpleUVsSubMesh && m_bySubMeshData[r].m_paramState == PARAM_STATE_ARAP)
        kept.swap(m_lastSimpleUVs);
    m_lastSimpleUVs.destroy();
    m_lastSimpleUVsSubMesh = -2;
}

void RVRCutUnwrap::makeChartsSound(int subMesh, const RVArray<RVVector2f>& beforeOverlapRemoval) {
    RVMesh3D& target = subMesh < 0 ? *m_mesh : m_subMeshes[subMesh];
    const int r = subMesh < 0 ? 0 : subMesh;
    RVArray<RVVector2f> fallback;
    if (r < m_bySubMeshData.size())
        fallback.swap(m_bySubMeshData[r].m_fallbackUVs);
    RVArray<RVVector2f>& uv = target.m_UVs.coordsUV;
    if (uv.size() != beforeOverlapRemoval.size() || target.m_UVs.indicesUV.size() != target.m_triangles.size())
        return;
    // Rescaling needs the 3D area of every sub-mesh; without it the charts are left as they are.
    if (!(m_totalArea3D > 0.0) || !(float(m_totalArea3D) < FLT_MAX))
        return;
    const RVMesh3DUVsChartsCache& charts = target.m_UVs.getChartsCache(true);
    const int numCharts = charts.m_chartTriangles.getNumBlocs();
    RVArray<int> unsound;
    bool rescaling = false;
    // ARAP rescales the charts that get another layout to the mesh's one UV-to-3D ratio; set up once.
    auto startRescaling = [&] {
        if (rescaling)
            return;
        m_arapUnwrap.clear();
        m_arapUnwrap.setMesh(&target);
        m_arapUnwrap.setUV3DAreaRatio(1.f / float(m_totalArea3D));
        rescaling = true;
    };
    for (int chart = 0; chart < numCharts; chart++) {
        // Strict: a triangle whose side is lost in rounding now may round to no area once packed.
        if (isChartLayoutSound(target, chart, uv, true))
            continue;
        const RVArray<int>& L = charts.m_chartUVs[chart];
        if (isChartLayoutSound(target, chart, beforeOverlapRemoval, true)) {
            for (int i = 0; i < L.size(); i++)
                uv[L[i]] = beforeOverlapRemoval[L[i]];
        } else if (fallback.size() == uv.size() && isChartLayoutSound(target, chart, fallback, true)) {
            for (int i = 0; i < L.size(); i++)
                uv[L[i]] = fallback[L[i]];
            startRescaling();
            m_arapUnwrap.doChartRescaleFittingUV3DRatio(chart);
        } else {
            unsound.push_back(chart);
            continue;
        }
        if (m_logErrors)
            RVLogServer::printLine("*** ERROR: RCut: chart %d of sub-mesh %d was left unsound, an earlier layout "
                                   "kept ***",
                                   chart, subMesh);
    }
    if (!unsound.empty()) {
        startRescaling();
        reflattenWithEvenBoundary(target, unsound);
    }
    if (rescaling)
        m_arapUnwrap.releaseMemory();
}

// The arc-length circle squeezes the short edges of a loop with edges of very different lengths until
// their triangles round to nothing, and mean-value weights of rings with lengths far apart pull a whole
// region onto a line. These charts get a barycentric layout with half the circle spread evenly, with
// mean-value weights, else with uniform ones, kept where it is sound.
void RVRCutUnwrap::reflattenWithEvenBoundary(RVMesh3D& target, const RVArray<int>& charts) {
    const RVArray<RVVector2f> kept = target.m_UVs.coordsUV;
    m_barycentricMapping.clearOutputs();
    m_barycentricMapping.setMesh(&target);
    m_barycentricMapping.m_useSymmetryForBoundaryMapping = m_symmetryInUse;
    m_barycentricMapping.setEvenBoundaryShare(0.5f);
    handOverLogSwitches(m_barycentricMapping, m_logSubAlgos, m_log, m_logSubAlgosVerbose, m_logSubAlgosTimings);
    const int weights = m_barycentricMapping.m_interiorMappingType;
    for (int chart : charts) {
        bool sound = false;
        for (int type :
             {RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE, RVBarycentricMapping::INTERIOR_MAPPING_UNIFORM}) {
            m_barycentricMapping.setInteriorMappingType(type);
            m_barycentricMapping.doUnwrap(chart);
            if (target.m_UVs.coordsUV.size() != kept.size())
                break;
            sound = m_barycentricMapping.m_failedCharts.empty() &&
                    isChartLayoutSound(target, chart, target.m_UVs.coordsUV, true);
            if (sound)
                break;
        }
        RVArray<RVVector2f>& uv = target.m_UVs.coordsUV;
        if (uv.size() != kept.size())
            break;
        if (sound) {
            m_arapUnwrap.doChartRescaleFittingUV3DRatio(chart);
            if (m_logErrors)
                RVLogServer::printLine("*** ERROR: RCut flattening: chart %d left unsound, flattened again ***", chart);
            continue;
        }
        for (int u : target.m_UVs.getChartsCache(true).m_chartUVs[chart])
            uv[u] = kept[u];
    }
    m_barycentricMapping.setInteriorMappingType(weights);
    m_barycentricMapping.setEvenBoundaryShare(0.f);
}

void RVRCutUnwrap::doARAPUnwrap(int subMesh) {
    if (!m_mesh || subMesh < -1 || subMesh >= m_subMeshes.size() || subMesh >= m_bySubMeshData.size() ||
        m_bySubMeshData.empty()) {
        RVLogServer::printLine("*** ERROR: RCut ARAP: no mesh or no sub-mesh %d ***", subMesh);
        return;
    }
    RVPhaseTimer timer(m_timeARAPUnwrap);
    m_numARAPUnwrap++;
    m_lastSimpleUVs.destroy();
    m_lastSimpleUVsSubMesh = -2;
    // The simple flattening's system and outputs were read before this call; they would otherwise sit
    // beside ARAP's factors.
    m_barycentricMapping.releaseMemory();
    RVMesh3D& target = subMesh < 0 ? *m_mesh : m_subMeshes[subMesh];
    const int r = subMesh < 0 ? 0 : subMesh;
    BySubMeshData& record = m_bySubMeshData[r];
    const SymDataBySubMesh* symRecord = r < m_symDataBySubMesh.size() ? &m_symDataBySubMesh[r] : nullptr;

    // Without a positive total area the frames would get an infinite or negative scale.
    if (!(m_totalArea3D > 0.0) || !(float(m_totalArea3D) < FLT_MAX)) {
        record.m_paramState = PARAM_STATE_ARAP;
        RVLogServer::printLine("*** ERROR: RCut ARAP: total 3D area %g, sub-mesh %d not re-flattened ***",
                               m_totalArea3D, subMesh);
        return;
    }
    m_arapUnwrap.clear();
    m_arapUnwrap.setMesh(&target);
    m_arapUnwrap.setNumIteration(5);
    // One scale for every sub-mesh: the whole mesh would get a total doubled UV area of 1.
    m_arapUnwrap.setUV3DAreaRatio(1.f / float(m_totalArea3D));
    handOverLogSwitches(m_arapUnwrap, m_logSubAlgos, m_log, m_logSubAlgosVerbose, m_logSubAlgosTimings);
    m_arapUnwrap.setAllowedLocalNonUniformRatio(1.f);
    m_arapUnwrap.setAllowedLocalMaximumScale(1.f);
    m_arapUnwrap.setAllowedLocalMinimumScale(1.f);
    m_arapUnwrap.setRelaxInteriorOverlapFlag(false);
    m_arapUnwrap.setPixelDensityFactorField(nullptr);
    if (!record.m_pixelDensityByTriangle.empty())
        m_arapUnwrap.setPixelDensityFactorField(&record.m_pixelDensityByTriangle);
    if (m_symmetryInUse && m_useSymPlaneUVs && symRecord) {
        m_arapUnwrap.m_useSymPlane = true;
        m_arapUnwrap.setUVsOnSymPlaneInfo(&symRecord->m_uvsOnSymPlaneByChart);
    } else {
        m_arapUnwrap.m_useSymPlane = false;
    }
    // Every call follows a simple flattening: these are the charts' barycentric layouts, free of folds by
    // construction, to fall back to where ARAP fails.
    RVArray<RVVector2f> simpleUVs = target.m_UVs.coordsUV;
    const bool ok = m_arapUnwrap.unwrap();
    if (!ok)
        restoreFailedCharts(m_arapUnwrap, target, simpleUVs);
    m_lastSimpleUVs.swap(simpleUVs);
    m_lastSimpleUVsSubMesh = subMesh;
    // Its factors and systems are not read after the run; keeping them would stack them onto the next
    // solver's (the overlap removal comes after the last sub-mesh's ARAP).
    m_arapUnwrap.releaseMemory();
    record.m_paramState = PARAM_STATE_ARAP;
    if (!ok && m_logErrors)
        RVLogServer::printLine(" *** Error: ARAP Failed on SubMesh %d", subMesh);
}
