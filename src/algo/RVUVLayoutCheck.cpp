/*
 * Judges a UV layout in stages, each relying on the one before. check() sizes the fault table from
 * the sub-mesh settings, then lets checkIndices() prove that triangle and UV indices can be
 * followed; only then do checkUVValues() and checkCharts() read through them without range tests
 * of their own. checkCharts() has orientChart() fill m_orientation for one chart at a time and
 * compares it with the side each triangle takes in UV space. Faults go through countFault() into
 * m_faults, which getNumFaults() and logFaults() read afterwards. The setters must therefore run
 * before check().
 */
#include "algo/RVUVLayoutCheck.h"

#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "RVMesh3DUVs.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Doubled 3D area, or 0 for a triangle without area: one whose side rounding may hide counts as without
// area, so that the check does not fail a layout on the rounding of a sliver.
double twiceArea3DBeyondRounding(const RVArray<RVVector3f>& p, int a, int b, int c) {
    double rounding;
    const double area = RVUVLayoutCheck::twiceArea3D(p, a, b, c, rounding);
    // A NaN area fails this comparison too, so a triangle with non-finite vertices counts as
    // having no area.
    return area > rounding ? area : 0.0;
}

// +1 counter-clockwise, -1 clockwise, 0 without area (within rounding) or not finite.
int uvSide(const RVVector2f& a, const RVVector2f& b, const RVVector2f& c) {
    // The float coordinates are widened before subtracting, so the remaining uncertainty is that
    // of the stored floats, which the threshold below covers.
    const double e1u = double(b.x) - a.x, e1v = double(b.y) - a.y;
    const double e2u = double(c.x) - a.x, e2v = double(c.y) - a.y;
    const double area = e1u * e2v - e2u * e1v;
    if (!std::isfinite(area))
        return 0;
    const double largest = std::max({std::fabs(double(a.x)), std::fabs(double(a.y)), std::fabs(double(b.x)),
                                     std::fabs(double(b.y)), std::fabs(double(c.x)), std::fabs(double(c.y))});
    // The third edge is the difference of the other two; the longest of all three scales the
    // threshold, whichever corner is a.
    const double e3u = e2u - e1u, e3v = e2v - e1v;
    const double longest = std::sqrt(std::max({e1u * e1u + e1v * e1v, e2u * e2u + e2v * e2v, e3u * e3u + e3v * e3v}));
    // For (0,0), (1,0), (0,1) the area is 1 and the threshold about 6.7e-7, so the side is +1;
    // swapping the last two corners gives -1.
    if (std::fabs(area) <= RVUVLayoutCheck::roundingArea(largest, longest))
        return 0;
    return area > 0 ? 1 : -1;
}

bool isFinite(const RVVector2f& uv) {
    return std::isfinite(uv.x) && std::isfinite(uv.y);
}

} // namespace

// Rounding each coordinate by half a unit in the last place of the largest of them moves the cross product
// by up to about 4 FLT_EPSILON x largest coordinate x longest edge.
double RVUVLayoutCheck::roundingArea(double largestCoordinate, double longestEdge) {
    // With a largest coordinate of 1 and a longest edge of 1 this is about 4.8e-7; for an edge of
    // 0.001 it falls to about 4.8e-10, so small triangles are not written off by a fixed limit.
    return 4.0 * double(FLT_EPSILON) * largestCoordinate * longestEdge;
}

// The area is the length of the cross product of two edges, so it carries no sign. The indices
// must be valid for p; nothing is tested here.
double RVUVLayoutCheck::twiceArea3D(const RVArray<RVVector3f>& p, int a, int b, int c, double& rounding) {
    const double e1[3] = {double(p[b].x) - p[a].x, double(p[b].y) - p[a].y, double(p[b].z) - p[a].z};
    const double e2[3] = {double(p[c].x) - p[a].x, double(p[c].y) - p[a].y, double(p[c].z) - p[a].z};
    const double e3[3] = {e2[0] - e1[0], e2[1] - e1[1], e2[2] - e1[2]};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    double largest = 0.0;
    for (int v : {a, b, c})
        largest = std::max({largest, std::fabs(double(p[v].x)), std::fabs(double(p[v].y)), std::fabs(double(p[v].z))});
    const double longest = std::sqrt(
        std::max({e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2], e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2],
                  e3[0] * e3[0] + e3[1] * e3[1] + e3[2] * e3[2]}));
    // Distance from the origin matters as much as size: the same triangle moved 1000 units away
    // gets a far larger rounding area, because its float coordinates are coarser there.
    rounding = roundingArea(largest, longest);
    return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

const char* RVUVLayoutCheck::checkName(int check) {
    switch (check) {
    case CHECK_UV_INDEX:
        return "corners without a valid UV or vertex index";
    case CHECK_UV_NOT_FINITE:
        return "UVs not finite";
    case CHECK_UV_OUTSIDE:
        return "UVs outside the unit square";
    case CHECK_CHART_COLLAPSED:
        return "charts collapsed to a point or a line";
    case CHECK_TRIANGLE_FLIPPED:
        return "flipped triangles";
    case CHECK_CHART_UNPLACED:
        return "charts the packer did not place";
    default:
        return "unknown faults";
    }
}

RVUVLayoutCheck::RVUVLayoutCheck() {
    clear();
}

// Only the pointer is kept, so the mesh must stay alive until check() has run.
RVUVLayoutCheck& RVUVLayoutCheck::setMesh(const RVMesh3D* mesh) {
    m_mesh = mesh;
    return *this;
}

// Both tables are kept by pointer and must outlive check(). Without a triangle table the count is
// forced to 0, every triangle then belongs to -1, and zeroUVSubMeshes has no effect.
RVUVLayoutCheck& RVUVLayoutCheck::setSubMeshes(const RVArray<int>* subMeshOfTriangle, int numSubMeshes,
                                               const RVBoolArray* zeroUVSubMeshes) {
    m_subMeshOfTriangle = subMeshOfTriangle;
    m_numSubMeshes = subMeshOfTriangle ? std::max(numSubMeshes, 0) : 0;
    m_zeroUVSubMeshes = zeroUVSubMeshes;
    return *this;
}

RVUVLayoutCheck& RVUVLayoutCheck::setNumUnplacedCharts(int count) {
    m_numUnplacedCharts = count;
    return *this;
}

// Resets settings as well as results: the mesh and tables are dropped and m_log is switched back
// on, so a caller who wants silence must set m_log again afterwards.
void RVUVLayoutCheck::clear() {
    m_mesh = nullptr;
    m_subMeshOfTriangle = nullptr;
    m_numSubMeshes = 0;
    m_zeroUVSubMeshes = nullptr;
    m_numUnplacedCharts = 0;
    m_numUnorientableCharts = 0;
    m_log = true;
    m_faults.clear();
    m_orientation.clear();
    m_queue.clear();
}

bool RVUVLayoutCheck::check() {
    // One row of NUM_CHECKS counters for -1 plus one per sub-mesh. Starting from zero makes
    // repeated calls independent of each other.
    m_faults.reinit(NUM_CHECKS * (m_numSubMeshes + 1), 0);
    m_numUnorientableCharts = 0;
    // A missing mesh is a fault, not a pass.
    if (!m_mesh) {
        countFault(CHECK_UV_INDEX, -1, 1);
    } else if (checkIndices()) {
        checkUVValues();
        checkCharts();
    }
    // Counted even when the indices were bad, since it needs nothing from the mesh.
    if (m_numUnplacedCharts > 0)
        countFault(CHECK_CHART_UNPLACED, -1, m_numUnplacedCharts);
    // The first non-zero counter settles the result; logFaults() then walks the whole table
    // itself.
    for (int n : m_faults)
        if (n > 0) {
            if (m_log)
                logFaults();
            return false;
        }
    return true;
}

int RVUVLayoutCheck::getNumFaults(int check, int subMesh) const {
    // The size test gives 0 before the first check(), and also when setSubMeshes() has changed the
    // number of sub-meshes since, because the rows would no longer match.
    if (check < 0 || check >= NUM_CHECKS || subMesh < -1 || subMesh >= m_numSubMeshes ||
        m_faults.size() != NUM_CHECKS * (m_numSubMeshes + 1))
        return 0;
    // Row first, then check: collapsed charts (3) of sub-mesh 1 are at 6 * 2 + 3 = 15.
    return m_faults[NUM_CHECKS * (subMesh + 1) + check];
}

int RVUVLayoutCheck::getNumFaults(int check) const {
    int total = 0;
    // Starts at -1 so that faults tied to no sub-mesh are part of the total.
    for (int s = -1; s < m_numSubMeshes; s++)
        total += getNumFaults(check, s);
    return total;
}

// An unknown sub-mesh is charged to -1, so a fault is never lost. m_faults must already have been
// sized by check().
void RVUVLayoutCheck::countFault(int check, int subMesh, int count) {
    if (subMesh < -1 || subMesh >= m_numSubMeshes)
        subMesh = -1;
    m_faults[NUM_CHECKS * (subMesh + 1) + check] += count;
}

int RVUVLayoutCheck::subMeshOfTriangle(int t) const {
    // The table may be shorter than the mesh; triangles past its end belong to no sub-mesh.
    if (!m_subMeshOfTriangle || t >= m_subMeshOfTriangle->size())
        return -1;
    const int s = (*m_subMeshOfTriangle)[t];
    return s >= 0 && s < m_numSubMeshes ? s : -1;
}

// False stops check() from going further, since the later stages use these indices directly.
bool RVUVLayoutCheck::checkIndices() {
    const RVMesh3D& mesh = *m_mesh;
    const RVArray<int>& indices = mesh.m_UVs.indicesUV;
    const int numCorners = mesh.m_triangles.size();
    // Without whole triangles and one UV index per corner there is no layout to judge.
    if (numCorners % 3 != 0 || indices.size() != numCorners || !mesh.areTriangleIndicesInRange()) {
        // The count is the difference in length, at least 1: 12 corners with 9 UV indices give 3,
        // while equal lengths with a bad vertex index give 1.
        countFault(CHECK_UV_INDEX, -1, std::max(1, std::abs(numCorners - indices.size())));
        return false;
    }
    const int numUVs = mesh.m_UVs.coordsUV.size();
    bool valid = true;
    for (int c = 0; c < numCorners; c++) {
        // The loop goes on after a bad index so that each one is counted in its own sub-mesh.
        // Corner c belongs to triangle c / 3.
        if (indices[c] < 0 || indices[c] >= numUVs) {
            countFault(CHECK_UV_INDEX, subMeshOfTriangle(c / 3), 1);
            valid = false;
        }
    }
    return valid;
}

void RVUVLayoutCheck::checkUVValues() {
    const RVMesh3DUVs& uvs = m_mesh->m_UVs;
    // Only the UVs the corners use are written; each is judged once.
    RVBoolArray seen(uvs.coordsUV.size(), false);
    for (int c = 0; c < uvs.indicesUV.size(); c++) {
        const int u = uvs.indicesUV[c];
        if (seen.get(u))
            continue;
        // A UV shared between sub-meshes is charged to the one whose corner comes first.
        seen.set(u);
        const RVVector2f& uv = uvs.coordsUV[u];
        // The finite test comes first, so a NaN or infinite UV is counted once and not also as
        // outside. Exactly 0 and exactly 1 are inside.
        if (!isFinite(uv))
            countFault(CHECK_UV_NOT_FINITE, subMeshOfTriangle(c / 3), 1);
        else if (!(uv.x >= 0.f && uv.x <= 1.f && uv.y >= 0.f && uv.y <= 1.f))
            countFault(CHECK_UV_OUTSIDE, subMeshOfTriangle(c / 3), 1);
    }
}

// Walks the chart breadth first, with m_queue as both work list and record of the triangles
// reached. The range must not be empty, because its first triangle is the seed with orientation
// +1.
bool RVUVLayoutCheck::orientChart(const int* first, const int* last) {
    const RVMesh3DUVs& uvs = m_mesh->m_UVs;
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    const RVArray<int>& indices = uvs.indicesUV;
    for (const int* t = first; t != last; t++)
        m_orientation[*t] = 0;
    bool orientable = true;
    m_queue.clear();
    m_queue.push_back(*first);
    m_orientation[*first] = 1;
    for (int head = 0; head < m_queue.size(); head++) {
        const int t = m_queue[head];
        for (int c = 3 * t; c < 3 * t + 3; c++) {
            const int e = topo.m_cornerEdges[c];
            const int b0 = topo.m_edgeCorners.m_offsets[e], b1 = topo.m_edgeCorners.m_offsets[e + 1];
            // An edge of more than two corners has no single neighbour to compare with, so the
            // chart is given up as non-orientable; an edge of one corner is a border and is just
            // skipped.
            if (b1 - b0 > 2)
                orientable = false;
            if (b1 - b0 != 2)
                continue;
            // d is the other triangle's corner on this edge. If both corners hold the same UV
            // index, the triangles run along the edge in the same direction, so t2 gets the
            // opposite sign to t.
            const int d =
                topo.m_edgeCorners.m_data[b0] == c ? topo.m_edgeCorners.m_data[b0 + 1] : topo.m_edgeCorners.m_data[b0];
            // Two windings agree when they run along their shared edge in opposite directions.
            const signed char wanted =
                static_cast<signed char>(indices[d] == indices[c] ? -m_orientation[t] : m_orientation[t]);
            const int t2 = d / 3;
            if (m_orientation[t2] == 0) {
                m_orientation[t2] = wanted;
                m_queue.push_back(t2);
            } else if (m_orientation[t2] != wanted) {
                // Two paths reached this triangle with contrary signs, as happens going once
                // around a Moebius strip.
                orientable = false;
            }
        }
    }
    // Triangles left unreached have orientation 0 and could not be judged, so the queue must have
    // covered the whole chart.
    return orientable && m_queue.size() == int(last - first);
}

void RVUVLayoutCheck::checkCharts() {
    const RVMesh3D& mesh = *m_mesh;
    const RVMesh3DUVs& uvs = mesh.m_UVs;
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    const RVArrayByBlocs<int>& chartTriangles = charts.m_chartTriangles;
    // The chart cache must list as many triangles as the mesh has, or the loops below would judge
    // an incomplete layout.
    if (chartTriangles.m_data.size() != mesh.getNumTriangles()) {
        countFault(CHECK_UV_INDEX, -1, 1);
        return;
    }
    m_orientation.reinit(mesh.getNumTriangles(), 0);
    const RVArray<int>& indices = uvs.indicesUV;
    const RVArray<RVVector2f>& coords = uvs.coordsUV;
    for (int chart = 0; chart < chartTriangles.getNumBlocs(); chart++) {
        const int* first = chartTriangles.m_data.data() + chartTriangles.m_offsets[chart];
        const int* last = chartTriangles.m_data.data() + chartTriangles.m_offsets[chart + 1];
        if (first == last)
            continue;
        // The chart's first triangle decides which sub-mesh its faults are charged to.
        const int subMesh = subMeshOfTriangle(*first);
        if (subMesh >= 0 && m_zeroUVSubMeshes && subMesh < m_zeroUVSubMeshes->size() && m_zeroUVSubMeshes->get(subMesh))
            continue;

        double area3D = 0.0;
        bool finite = true, withUVArea = false;
        float minU = FLT_MAX, maxU = -FLT_MAX, minV = FLT_MAX, maxV = -FLT_MAX;
        for (const int* t = first; t != last; t++) {
            const int c = 3 * *t;
            area3D += twiceArea3DBeyondRounding(mesh.m_vertices, mesh.m_triangles[c], mesh.m_triangles[c + 1],
                                                mesh.m_triangles[c + 2]);
            for (int k = 0; k < 3; k++) {
                const RVVector2f& uv = coords[indices[c + k]];
                finite = finite && isFinite(uv);
                minU = std::min(minU, uv.x), maxU = std::max(maxU, uv.x);
                minV = std::min(minV, uv.y), maxV = std::max(maxV, uv.y);
            }
            // One triangle with a UV side is enough to keep a chart from counting as collapsed.
            withUVArea = withUVArea || uvSide(coords[indices[c]], coords[indices[c + 1]], coords[indices[c + 2]]) != 0;
        }
        // Non-finite UVs are counted already; a chart without 3D area has nothing its layout could lose.
        if (!finite || area3D <= 0.0)
            continue;
        if ((minU == maxU && minV == maxV) || !withUVArea) {
            countFault(CHECK_CHART_COLLAPSED, subMesh, 1);
            continue;
        }

        // A non-orientable chart (a Moebius strip kept whole) has no orientation to be flipped against:
        // any flat layout of it must reverse somewhere, and where is the flattening's choice, so its flips
        // are not counted. Every other chart is judged against its majority, its windings taken relative
        // to one another, so an input whose triangles were wound both ways is judged by its surface.
        if (!orientChart(first, last)) {
            m_numUnorientableCharts++;
            continue;
        }
        // Only agreement relative to the seed is counted, so a chart mirrored as a whole has no
        // flips: all its triangles fall on the same count.
        int agree = 0, disagree = 0;
        for (const int* t = first; t != last; t++) {
            const int c = 3 * *t;
            // A triangle without area in 3D or in UV has no reliable side and votes for neither.
            if (twiceArea3DBeyondRounding(mesh.m_vertices, mesh.m_triangles[c], mesh.m_triangles[c + 1],
                                          mesh.m_triangles[c + 2]) == 0.0)
                continue;
            const int side = uvSide(coords[indices[c]], coords[indices[c + 1]], coords[indices[c + 2]]);
            if (side == 0)
                continue;
            if (side * m_orientation[*t] > 0)
                agree++;
            else
                disagree++;
        }
        // The minority is taken as flipped: 7 agreeing and 3 disagreeing give 3, and so do 3 and
        // 7.
        const int flipped = std::min(agree, disagree);
        if (flipped > 0)
            countFault(CHECK_TRIANGLE_FLIPPED, subMesh, flipped);
    }
}

void RVUVLayoutCheck::logFaults() const {
    // A layout broken everywhere would give a line per sub-mesh; the first ones tell what went wrong.
    const int maxLines = 16;
    int lines = 0, more = 0;
    for (int s = -1; s < m_numSubMeshes; s++) {
        for (int check = 0; check < NUM_CHECKS; check++) {
            const int n = getNumFaults(check, s);
            if (n == 0)
                continue;
            if (lines == maxLines) {
                // Counts suppressed lines, that is pairs of sub-mesh and check, not single faults.
                more++;
                continue;
            }
            lines++;
            if (s < 0)
                RVLogServer::printLine("*** ERROR: UV layout check: %d %s ***", n, checkName(check));
            else
                RVLogServer::printLine("*** ERROR: UV layout check, sub-mesh %d: %d %s ***", s, n, checkName(check));
        }
    }
    if (more > 0)
        RVLogServer::printLine("*** ERROR: UV layout check: %d more failed checks not listed ***", more);
}
