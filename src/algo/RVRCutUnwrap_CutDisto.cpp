// Per-triangle distortion of a flattened sub-mesh, its transfer to the UV vertices and smoothing, and the
// 3D distance of every UV vertex from the current UV border.
#include "algo/RVRCutUnwrap.h"

#include "RVMatrix2f.h"
#include "RVUABIndexList.h"
#include "RVPhaseTimer.h"
#include "algo/RVUVAnalysisBasics.h"
#include "log/RVLogServer.h"

#include <cfloat>
#include <cmath>

namespace {

// A triangle of zero UV area and non-zero 3D area.
const double kInfiniteDisto = 1.7976932202481577e+305;
// A triangle of non-zero 3D area whose UVs run clockwise. Far above every stop threshold, so that the cuts
// go on while a fold remains, but finite and below the early-node thresholds: as the infinite marker it
// would draw the next node onto the centre of the fold, and where the next flattening folds there again no
// node is added and the cuts stop on the fold.
const double kFoldedDisto = 1e9;

template <class T> void replaceNonFinite(RVArray<T>& values, T& max, int& count) {
    max = 0;
    count = 0;
    for (T v : values)
        if (std::isfinite(v) && v > max)
            max = v;
    for (T& v : values)
        if (!std::isfinite(v)) {
            v = max;
            count++;
        }
}

template <class T> void clampAbove(RVArray<T>& values, T limit) {
    for (T& v : values)
        if (v > limit)
            v = limit;
}

} // namespace

void RVRCutUnwrap::removeInfiniteValues(RVArray<double>& values, double& max, int& count) {
    replaceNonFinite(values, max, count);
}

void RVRCutUnwrap::removeInfiniteValues(RVArray<float>& values, float& max, int& count) {
    replaceNonFinite(values, max, count);
}

void RVRCutUnwrap::clampHigherValues(RVArray<double>& values, double limit) {
    clampAbove(values, limit);
}

void RVRCutUnwrap::clampHigherValues(RVArray<float>& values, float limit) {
    clampAbove(values, limit);
}

void RVRCutUnwrap::computeTriangleDistorsion(int subMesh) {
    RVPhaseTimer timer(m_timeCompDisto);
    m_numCompDisto++;
    const RVMesh3D& sub = m_subMeshes[subMesh];
    const BySubMeshData& data = m_bySubMeshData[subMesh];
    const int nt = sub.getNumTriangles();
    m_triangleDisto.resize(size_t(nt), 0.0);
    // Without a UV index per corner there is nothing to measure.
    if (sub.m_UVs.indicesUV.size() != sub.m_triangles.size() || !sub.m_UVs.hasUVs())
        return;
    switch (m_distortionType) {
    case DISTO_STRETCH_L2:
    case DISTO_STRETCH_LInf:
    case DISTO_MIPS: {
        static const char* const names[] = {"DISTO_STRETCH_L2", "DISTO_STRETCH_LInf", "DISTO_MIPS"};
        if (m_logVerbose)
            RVLogServer::printLine(".CalcDisto on Triangles using %s.", names[m_distortionType]);
        for (int t = 0; t < nt; t++) {
            RVMatrix2d g;
            RVUVAnalysisBasics::calcMetricTensor(g, sub, t);
            double s1 = 0.0, s2 = 0.0;
            RVUVAnalysisBasics::calcSingularValuesFromMetricTensor(s1, s2, g);
            double v;
            if (m_distortionType == DISTO_STRETCH_L2)
                v = std::sqrt((1.0 / (s1 * s1) + 1.0 / (s2 * s2)) / 2.0);
            else if (m_distortionType == DISTO_STRETCH_LInf)
                v = 1.0 / s2;
            else
                v = s1 / s2 + s2 / s1;
            m_triangleDisto[t] = v;
        }
        break;
    }
    case DISTO_AREA_RATIO:
    case DISTO_LENGTH_RATIO: {
        if (m_logVerbose)
            RVLogServer::printLine(m_distortionType == DISTO_AREA_RATIO
                                       ? ".CalcDisto on Triangles using DISTO_AREA_RATIO."
                                       : ".CalcDisto on Triangles using DISTO_LENGTH_RATIO.");
        m_subMeshUVArea = 0.0;
        RVBoolArray infinite(nt, false), folded(nt, false);
        const bool withAreas = data.m_triangleAreas3D.size() == nt;
        for (int t = 0; t < nt; t++) {
            double a3 = 0.0, au = 0.0;
            if (withAreas)
                a3 = data.m_triangleAreas3D[t];
            else
                RVUVAnalysisBasics::calcTriangleTwiceArea3D(a3, sub, t);
            const double signedArea = RVUVAnalysisBasics::calcTriangleSignedTwiceAreaUV(sub, t);
            au = std::fabs(signedArea);
            m_subMeshUVArea += au;
            // Measured by its absolute area a folded triangle would score like a sound one.
            if (signedArea < 0.0 && a3 != 0.0)
                folded.set(t);
            else if (au != 0.0 || std::isnan(au))
                m_triangleDisto[t] = a3 / au;
            else if (a3 != 0.0)
                infinite.set(t);
            else
                m_triangleDisto[t] = 1.0;
        }
        const double k = data.m_area3D != 0.0 ? m_subMeshUVArea / data.m_area3D : 0.0;
        // The marker is set after the scale factor: a product with it overflows on large UV/3D ratios
        // and falls below the infinite threshold on tiny ones, so the seams would depend on the model's size.
        for (int t = 0; t < nt; t++) {
            if (infinite.get(t) || folded.get(t)) {
                m_triangleDisto[t] = infinite.get(t) ? kInfiniteDisto : kFoldedDisto;
                continue;
            }
            double& v = m_triangleDisto[t];
            if (m_distortionType == DISTO_AREA_RATIO)
                v *= k;
            else
                v = v >= 0.0 ? std::sqrt(k * v) : 0.0;
        }
        break;
    }
    default:
        break;
    }
    double max = 0.0;
    int count = 0;
    removeInfiniteValues(m_triangleDisto, max, count);
    if (count > 0 && m_logVerbose)
        RVLogServer::printLine(".%d Infinite values replaced by Max (=%f) on TriangleDisto.", count, max);
}

void RVRCutUnwrap::triangleToUVDistorsion(int subMesh) {
    RVPhaseTimer timer(m_timeCompDisto);
    m_uvDisto.clear();
    m_smoothedUVDisto.clear();
    m_laplacianSmoother.setMesh(&m_subMeshes[subMesh]);
    m_laplacianSmoother.triangleFieldToVertexField(m_uvDisto, m_triangleDisto, true);
    if (m_logVerbose)
        RVLogServer::printLine(".TriangleDisto -> UVsDisto (+copy in SmoothedUVsDisto).");
    m_smoothedUVDisto = m_uvDisto;
}

void RVRCutUnwrap::smoothDistorsionOnUVs(int subMesh, int numPasses, float factor) {
    RVPhaseTimer timer(m_timeSmoothDisto);
    m_laplacianSmoother.setMesh(&m_subMeshes[subMesh]);
    m_laplacianSmoother.setLaplacianType(RVLaplacianSmootherAlgo::LAPLACIAN_COTANGENT);
    m_laplacianSmoother.setSmoothTargetType(RVLaplacianSmootherAlgo::SMOOTH_TARGET_UVS_3D_GEOMETRY);
    m_laplacianSmoother.m_numPasses = numPasses;
    m_laplacianSmoother.m_smoothFactor = factor;
    const RVArray<double> in(m_smoothedUVDisto);
    m_laplacianSmoother.smoothVertexField(m_smoothedUVDisto, in);
    // Each node's matrix is built on its own cuts; kept, it would sit through the next flattening.
    m_laplacianSmoother.m_smoothingMatrix.releaseMemory();
    m_laplacianSmoother.m_edgeWeights.destroy();
    if (m_logVerbose)
        RVLogServer::printLine(".(Smoothed)UVsDisto smoothed (numPass = %d).", numPasses);
}

void RVRCutUnwrap::buildUVBorderDistanceMap(int subMesh) {
    RVPhaseTimer timer(m_timeDistMapFromBorder);
    m_numDistMapFromBorder++;
    const RVMesh3D& sub = m_subMeshes[subMesh];
    const BySubMeshData& data = m_bySubMeshData[subMesh];
    const RVMesh3DUVs& uvs = sub.m_UVs;
    const int numUVs = uvs.coordsUV.size();
    m_uvBorderDistance.reinit(numUVs, FLT_MAX);
    m_maxUVBorderDistance = 0.f;
    const RVArray<int>& uvToVertex = uvs.getUVsToVerticesCache(true);
    if (uvToVertex.size() < numUVs)
        return;
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    const RVArray<RVVector3f>& vertices = sub.m_vertices;

    // Compact adjacency: per entry of the vertex -> edges lists, the other end and the edge's length in the
    // metric of the sweep, so the label-correcting passes read no edge table.
    const RVArrayByBlocs<int>& vertexEdges = topo.m_vertexEdges;
    const int numEntries = vertexEdges.m_data.size();
    RVArray<int> other(numEntries, -1);
    RVArray<float> length(numEntries, 0.f);
    const int nw = m_vertexWeight.size();
    const int numTopoVertices = vertexEdges.getNumBlocs();
    for (int u = 0; u < numTopoVertices && u < numUVs; u++) {
        for (int j = vertexEdges.m_offsets[u]; j < vertexEdges.m_offsets[u + 1]; j++) {
            const int w = topo.getOtherVertex(vertexEdges.m_data[j], u);
            other[j] = w;
            const int a = uvToVertex[u], b = uvToVertex[w];
            float l = (vertices[a] - vertices[b]).length();
            // Attract weights shorten the way to the border; the test and the stored label use the same
            // length, so a label only ever falls and the sweep ends.
            if (nw > 0)
                l *= 0.5f * ((a < nw ? m_vertexWeight[a] : 1.f) + (b < nw ? m_vertexWeight[b] : 1.f));
            length[j] = l;
        }
    }

    RVUABIndexList queue(numUVs);
    for (const RVArrayByBlocs<int>& loops : charts.m_boundaryLoops)
        for (int u : loops.m_data) {
            if (data.m_smallHoleVertexFlags.get(uvToVertex[u]))
                continue;
            m_uvBorderDistance[u] = 0.f;
            queue.pushFIFO(u);
        }
    for (int u = queue.pop(); u != -1; u = queue.pop()) {
        if (u >= numTopoVertices)
            continue;
        const float du = m_uvBorderDistance[u];
        for (int j = vertexEdges.m_offsets[u]; j < vertexEdges.m_offsets[u + 1]; j++) {
            const int w = other[j];
            const float candidate = du + length[j];
            if (m_uvBorderDistance[w] > candidate) {
                m_uvBorderDistance[w] = candidate;
                // A running maximum: a label lowered later does not lower it.
                if (candidate > m_maxUVBorderDistance)
                    m_maxUVBorderDistance = candidate;
                queue.pushFIFO(w);
            }
        }
    }
    if (m_logVerbose)
        RVLogServer::printLine(".UVBorder DistMap built!");
}
