/*
 * Decides whether flattened UVs are usable, for a single chart and for the finished mesh. The
 * chart test reads triangles and UV indices from the mesh but takes positions from a separate
 * coordinate array, so a candidate flattening can be tried before it is stored. It compares the
 * orientation of the UV triangles and stops at the first fault. The final check hands the mesh,
 * the count of unplaced charts and, if the split still fits, the owner of each triangle to
 * RVUVLayoutCheck, and returns its verdict.
 */
#include "algo/RVRCutUnwrap.h"

#include "RVMesh3DUVsChartsCache.h"
#include "algo/RVUVLayoutCheck.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// A doubled area below rounding (see RVUVLayoutCheck::roundingArea).
bool withinRounding(double twiceArea, double largest, double longest) {
    return std::fabs(twiceArea) <= RVUVLayoutCheck::roundingArea(largest, longest);
}

// The negated comparison makes a NaN area count as real area, so such a triangle is tested further
// instead of being skipped.
bool hasArea3D(const RVArray<RVVector3f>& p, int a, int b, int c) {
    double rounding;
    const double area = RVUVLayoutCheck::twiceArea3D(p, a, b, c, rounding);
    return !(std::fabs(area) <= rounding);
}

} // namespace

// A chart passes when its triangles with 3D area all turn the same way, whichever way that is.
// With strict set, one triangle whose UV area is within rounding is enough to fail; otherwise such
// triangles are judged by their sign alone.
bool RVRCutUnwrap::isChartLayoutSound(const RVMesh3D& mesh, int chart, const RVArray<RVVector2f>& coords, bool strict) {
    const RVMesh3DUVs& uvs = mesh.m_UVs;
    if (uvs.indicesUV.size() != mesh.m_triangles.size() || coords.size() != uvs.coordsUV.size())
        return false;
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    if (chart < 0 || chart >= charts.m_chartTriangles.getNumBlocs() || chart >= charts.m_chartUVs.size())
        return false;
    double minU = DBL_MAX, maxU = -DBL_MAX, minV = DBL_MAX, maxV = -DBL_MAX;
    for (int u : charts.m_chartUVs[chart]) {
        if (u < 0 || u >= coords.size() || !std::isfinite(coords[u].x) || !std::isfinite(coords[u].y))
            return false;
        minU = std::min(minU, double(coords[u].x)), maxU = std::max(maxU, double(coords[u].x));
        minV = std::min(minV, double(coords[u].y)), maxV = std::max(maxV, double(coords[u].y));
    }
    const double side = std::max(maxU - minU, maxV - minV);
    const int numVertices = mesh.getNumVertices();
    int start, end, positive = 0, negative = 0, slightPositive = 0, slightNegative = 0, withArea3D = 0;
    charts.m_chartTriangles.getStartEndInd(start, end, chart);
    for (int k = start; k < end; k++) {
        const int t = charts.m_chartTriangles.m_data[k];
        const int* v = &mesh.m_triangles[3 * t];
        if (v[0] < 0 || v[1] < 0 || v[2] < 0 || v[0] >= numVertices || v[1] >= numVertices || v[2] >= numVertices)
            return false;
        if (!hasArea3D(mesh.m_vertices, v[0], v[1], v[2]))
            continue;
        withArea3D++;
        // All UVs on one point cannot carry a triangle that has 3D area. The test also keeps the
        // divisions by side below away from zero.
        if (!(side > 0.0))
            return false;
        const RVVector2f* p[3];
        for (int c = 0; c < 3; c++)
            p[c] = &coords[uvs.indicesUV[3 * t + c]];
        const double exact = (double(p[1]->x) - p[0]->x) * (double(p[2]->y) - p[0]->y) -
                             (double(p[2]->x) - p[0]->x) * (double(p[1]->y) - p[0]->y);
        if (exact == 0.0)
            return false;
        // Packed, the chart's corner goes near the origin and its longer side to at most 1.
        double q[3][2], largest = 0.0;
        // A chart spanning u from 2 to 6 and v from 1 to 3 has side 4, so its corner (6, 3)
        // becomes (1, 0.5).
        for (int c = 0; c < 3; c++) {
            q[c][0] = (double(p[c]->x) - minU) / side;
            q[c][1] = (double(p[c]->y) - minV) / side;
            largest = std::max({largest, q[c][0], q[c][1]});
        }
        const double e1u = q[1][0] - q[0][0], e1v = q[1][1] - q[0][1];
        const double e2u = q[2][0] - q[0][0], e2v = q[2][1] - q[0][1];
        const double e3u = e2u - e1u, e3v = e2v - e1v;
        const double area = e1u * e2v - e2u * e1v;
        const double longest =
            std::sqrt(std::max({e1u * e1u + e1v * e1v, e2u * e2u + e2v * e2v, e3u * e3u + e3v * e3v}));
        // The rounding bound grows with the coordinates. The strict test assumes the packed
        // maximum of 1, the other one the largest coordinate of this triangle.
        if (withinRounding(area, strict ? 1.0 : largest, longest)) {
            if (strict)
                return false;
            // A side lost in rounding proves no fold, but one opposite to the rest shows where the flattening
            // laid the triangle over its neighbours.
            (exact > 0.0 ? slightPositive : slightNegative)++;
            continue;
        }
        (area > 0.0 ? positive : negative)++;
    }
    // When each measured triangle is lost in rounding, no orientation can be established.
    if (withArea3D > 0 && positive == 0 && negative == 0)
        return false;
    if (positive > 0 && negative > 0)
        return false;
    // Ten positive triangles with three slight positive ones pass; one slight negative among them
    // fails the chart. A chart without any 3D area has all counters at zero and passes.
    return positive > 0 ? slightNegative == 0 : slightPositive == 0;
}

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
        // Triangles that no sub-mesh lists keep -1.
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
        // Both arrays are passed by address, so they are declared outside this block to stay alive
        // until check() has run.
        check.setSubMeshes(&subMeshOfTriangle, numSubMeshes, &zeroUVSubMeshes);
    }
    return check.check();
}
