/*
 * Packs the UV charts of several meshes by a greedy skyline search. doTetrisPacking measures each
 * chart and samples its outline, per rotation, into grid columns and rows. Then, largest area
 * first, it tries the rotations and starts on both skylines, moves the chart's UVs to the cheapest
 * spot and raises the skylines; a chart without such a spot goes beside the packed box. An
 * optional last step scales the layout into the unit square. Cell sizes, skylines and packed box
 * are shared state that buildChartsDatas sets up before the first placement. The static functions
 * at the end work without that state.
 */
#include "algo/RVUVPackingAlgo.h"

#include "RVChrono.h"
#include "RVIndexedSort.h"
#include "RVMesh3D.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace {

const double s_twoPi = 6.283185307179586;
// Extents below this cannot be scaled into a box.
const double s_fitEpsilon = 1e-7;
// A chart orientation spanning more cells than this many skylines is not sampled: it could never be
// placed on the skyline and would cost memory in proportion to its length. It keeps its box and goes
// beside the packing.
const int s_maxCellsPerSkyline = 64;
// UVs reaching past this are brought nearer before packing (see scaleDownFarReachingUVs).
const float s_farUVReach = 1e12f;

// A turn by k of n equal steps of the full circle, about the UV origin and not about the chart's
// centre. With n = 8, k = 2 is 90 degrees and takes (1, 0) to about (0, 1). Step 0 has cosine 1
// and sine 0, so it leaves coordinates exact.
struct Rotation {
    float c, s;
    Rotation(int k, int n) {
        const double a = double(k) * s_twoPi / double(n);
        c = float(std::cos(a));
        s = float(std::sin(a));
    }
    RVVector2f apply(const RVVector2f& p) const { return RVVector2f(p.x * c - p.y * s, p.x * s + p.y * c); }
};

// An index outside the array is ignored, and a NaN value never replaces an entry because the
// comparison fails.
inline void putMin(RVArray<float>& a, int i, float v) {
    if (i >= 0 && i < a.size() && v < a[i])
        a[i] = v;
}
// The upper counterpart of putMin. raiseRows relies on the range test to drop rows that lie
// outside the profile.
inline void putMax(RVArray<float>& a, int i, float v) {
    if (i >= 0 && i < a.size() && v > a[i])
        a[i] = v;
}

// One outline edge from p to q, shifted by s along the sampled axis, entered into the cells it crosses.
// `along` is the sampled axis (0 columns, 1 rows); the other coordinate is the stored value.
void sampleEdge(RVArray<float>& lo, RVArray<float>& hi, int firstCell, float w, const RVVector2f& p,
                const RVVector2f& q, float s, int along) {
    const int other = 1 - along;
    const float x0 = p[along] + s, x1 = q[along] + s;
    const int c0 = RVUVPackingAlgo::cell(x0, w), c1 = RVUVPackingAlgo::cell(x1, w);
    // Only the start point p is entered; the value at q is left to the next edge, which starts
    // there. Callers therefore have to walk closed outlines, or all three edges of a triangle, or
    // corners would be missing from the profile.
    putMin(lo, c0 - firstCell, p[other]);
    putMax(hi, c0 - firstCell, p[other]);
    // Past this test the two ends lie in different cells, so x1 - x0 below cannot be zero.
    if (c0 == c1)
        return;
    const float slope = (q[other] - p[other]) / (x1 - x0);
    // The value on each crossed cell border goes to the cells on both sides of it. With w = 1, no
    // shift, p = (0.5, 0) and q = (2.5, 4) the slope is 2: border 1 gives 1 to cells 0 and 1,
    // border 2 gives 3 to cells 1 and 2. Cell 1 thus holds the range 1 to 3, though no end point
    // lies in it.
    if (c0 < c1) {
        for (int c = c0; c < c1; c++) {
            const float y = p[other] + slope * (float(c + 1) * w - x0);
            putMin(lo, c - firstCell, y);
            putMax(hi, c - firstCell, y);
            putMin(lo, c + 1 - firstCell, y);
            putMax(hi, c + 1 - firstCell, y);
        }
    } else {
        // Walking towards lower cells, the border shared by c and c - 1 is at c * w, not (c + 1) *
        // w.
        for (int c = c0; c > c1; c--) {
            const float y = p[other] + slope * (float(c) * w - x0);
            putMin(lo, c - firstCell, y);
            putMax(hi, c - firstCell, y);
            putMin(lo, c - 1 - firstCell, y);
            putMax(hi, c - 1 - firstCell, y);
        }
    }
}

} // namespace

RVUVPackingAlgo::RVUVPackingAlgo() {
    clearInputs();
    clearOutputs();
    // clearOutputs leaves these three alone and doTetrisPacking adds to them, so they total all
    // runs of the object.
    m_timeBuildChartsDatas = m_timePlacement = m_timeFit = 0.0;
}

RVUVPackingAlgo::~RVUVPackingAlgo() {}

void RVUVPackingAlgo::clearInputs() {
    m_meshes.clear();
    m_orientByChart.clear();
    m_numCol = 256;
    m_numRow = 256;
    m_numOrient = 8;
    m_doFit2OnePostProcess = true;
    m_margin = 1.f / 256.f;
    m_useRows = true;
    m_useOppositeProfiles = false;
    m_debugPause = m_debugPauseAtEachMinPosition = m_debugPauseAtEachTestedPosition =
        m_debugPauseAtEachPositionValidation = false;
    m_log = true;
    m_logErrors = true;
    m_logVerbose = false;
    m_logTimings = false;
}

// doTetrisPacking does not call this: buildChartsDatas resets areas, grid, skylines and packed box
// for a run, and findBestCandidate resets the best cost and indices for each chart. UVs already
// moved in the meshes are not restored.
void RVUVPackingAlgo::clearOutputs() {
    m_totalArea = m_remainingArea = m_usedArea = 0.f;
    m_remainingRatio = 0.f;
    m_initialSide = m_expectedSide = m_gridSide = 0.f;
    m_packedBox.clear();
    m_colWidth = 0.f;
    m_rowHeight = 0.f;
    m_colSkyline.clear();
    m_colSkylineOpposite.clear();
    m_rowSkylineOpposite.clear();
    m_rowSkyline.clear();
    m_colHeightsBeyond.clear();
    m_unsampledBoxes.clear();
    m_chartsDatas.clear();
    m_bestCost = FLT_MAX;
    m_bestPenalisation = 0.f;
    m_bestPos = RVVector2f(0.f, 0.f);
    m_bestOrient = m_bestIndex = m_bestMode = -1;
    m_debugCurChart = m_debugCurOrient = -1;
    m_numPlacedBeside = m_numUnplaced = 0;
}

// This also empties the mesh list and puts the options back to their defaults, so both have to be
// set again before the next packing. clearMeshArray drops the meshes alone.
void RVUVPackingAlgo::clear() {
    clearInputs();
    clearOutputs();
}

// Only the working arrays are given up; the options, the mesh list and scalar results such as
// m_usedArea keep their values.
void RVUVPackingAlgo::releaseMemory() {
    m_colSkyline.destroy();
    m_colSkylineOpposite.destroy();
    m_rowSkylineOpposite.destroy();
    m_rowSkyline.destroy();
    m_colHeightsBeyond.destroy();
    m_unsampledBoxes.destroy();
    m_chartsDatas.destroy();
}

void RVUVPackingAlgo::clearMeshArray() {
    m_meshes.clear();
}

// The packing later writes through this pointer into the mesh's UVs, so the mesh has to stay alive
// until doTetrisPacking has returned. A null is accepted here and dropped there.
void RVUVPackingAlgo::addMesh(RVMesh3D* mesh) {
    m_meshes.push_back(mesh);
}

// The chart argument is the index of a record in m_chartsDatas, not a chart index within a mesh.
// An entry of -1, or a missing one, means the common count m_numOrient; other entries below 1
// count as 1. With m_numOrient = 8, the entries -1, 0 and 4 give 8, 1 and 4 orientations.
int RVUVPackingAlgo::getNumOrient(int chart) const {
    const int defaultCount = std::max(m_numOrient, 1);
    if (chart < 0 || chart >= m_chartsDatas.size())
        return defaultCount;
    const TPChartData& d = m_chartsDatas[chart];
    if (d.m_meshIndex < 0 || d.m_meshIndex >= m_orientByChart.size())
        return defaultCount;
    const RVArray<int>& list = m_orientByChart[d.m_meshIndex];
    if (d.m_chartIndex < 0 || d.m_chartIndex >= list.size() || list[d.m_chartIndex] == -1)
        return defaultCount;
    return std::max(list[d.m_chartIndex], 1);
}

// Index of the cell of width w that holds x. Truncation goes towards zero, so negative values are
// moved down by one: with w = 1, 0.5 gives 0 and -0.5 gives -1, while an exact negative multiple
// such as -1 gives -2. Quotients too large for an int are held at plus or minus 1e9, since
// converting them would be undefined, and a NaN gives 0.
int RVUVPackingAlgo::cell(float x, float w) {
    const float q = x / w;
    if (!(q > -1e9f && q < 1e9f))
        return q > 0.f ? 1000000000 : (q < 0.f ? -1000000000 : 0);
    const int t = int(q);
    return x >= 0.f ? t : t - 1;
}

// ---------------------------------------------------------------------------------------------------
// Chart records

bool RVUVPackingAlgo::chartUVsAreFinite(const TPChartData& chart) const {
    // Reads the charts cache directly, so getChartsCache must have been called on this mesh
    // before.
    const RVMesh3DUVs& uvs = m_meshes[chart.m_meshIndex]->m_UVs;
    for (int u : uvs.m_chartsCache.m_chartUVs[chart.m_chartIndex]) {
        const RVVector2f& p = uvs.coordsUV[u];
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    }
    return true;
}

void RVUVPackingAlgo::buildChartsDatas() {
    m_chartsDatas.clear();
    for (int m = 0; m < m_meshes.size(); m++) {
        // Later steps read m_chartsCache without asking for it again, so this loop over all meshes
        // has to come before them.
        const RVMesh3DUVsChartsCache& charts = m_meshes[m]->m_UVs.getChartsCache(true);
        const int numCharts = charts.m_chartTriangles.getNumBlocs();
        m_chartsDatas.reserveMore(numCharts);
        for (int c = 0; c < numCharts; c++) {
            TPChartData d;
            d.m_meshIndex = m;
            d.m_chartIndex = c;
            m_chartsDatas.push_back(d);
        }
    }

    // Both arrays run parallel to m_chartsDatas, whose order is mesh by mesh and chart by chart
    // within a mesh. That position r is the chart number used in messages and in getNumOrient.
    RVArray<char> finite(m_chartsDatas.size(), 1), folded(m_chartsDatas.size(), 0);
    m_totalArea = 0.f;
    for (int r = 0; r < m_chartsDatas.size(); r++) {
        TPChartData& d = m_chartsDatas[r];
        const RVMesh3DUVs& uvs = m_meshes[d.m_meshIndex]->m_UVs;
        // A NaN coordinate would make every later comparison meaningless and its cell undefined.
        if (!chartUVsAreFinite(d)) {
            finite[r] = 0;
            if (m_logErrors)
                RVLogServer::printLine(
                    "*** ERROR: packing, chart %d (mesh%d, chart%d) has non-finite UVs, left unplaced ***", r,
                    d.m_meshIndex, d.m_chartIndex);
            // With area 0 the chart adds nothing to m_totalArea and comes among the last in the
            // placing order. Its orientations are never built.
            d.m_area = 0.f;
            continue;
        }
        const RVArrayByBlocs<int>& tris = uvs.m_chartsCache.m_chartTriangles;
        int start, end;
        tris.getStartEndInd(start, end, d.m_chartIndex);
        float area = 0.f;
        int numPositive = 0, numNegative = 0;
        for (int k = start; k < end; k++) {
            const int t = tris.m_data[k];
            const RVVector2f& a = uvs.coordsUV[uvs.indicesUV[3 * t]];
            const RVVector2f& b = uvs.coordsUV[uvs.indicesUV[3 * t + 1]];
            const RVVector2f& c = uvs.coordsUV[uvs.indicesUV[3 * t + 2]];
            // Twice the signed triangle area. The differences are taken in double, because small
            // triangles far from the origin would lose most of their digits in a float product.
            const double cross = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
            area += std::fabs(float(cross));
            numPositive += cross > 0.0;
            numNegative += cross < 0.0;
        }
        // Triangles of both windings mean that part of the chart is flipped over. Triangles of
        // zero area count for neither side.
        folded[r] = numPositive > 0 && numNegative > 0;
        d.m_area = 0.5f * area;
        m_totalArea += d.m_area;
    }

    // The side of a square holding all the chart area, plus four margins. It is the first guess at
    // the final size, which updateAreasAndSides replaces as charts are placed.
    m_initialSide = m_expectedSide = float(std::sqrt(double(m_totalArea)) + 4.0 * m_margin);
    m_gridSide = m_expectedSide * 1.35f;
    m_remainingRatio = 1.f;
    m_usedArea = 0.f;
    m_remainingArea = m_totalArea;
    m_packedBox.clear();
    // The counts are public options: a count below one would size the profiles negatively.
    const int numCol = std::max(m_numCol, 1), numRow = std::max(m_numRow, 1);
    // The cells together span 1.3 * 1.35 = 1.755 expected sides. With total area 1, margin 1/256
    // and 256 columns, the side is 1.0156 and a column is about 0.00696 wide. The width stays
    // fixed for the whole run, because profiles and skylines are compared cell by cell; a larger
    // layout gets more columns, not wider ones.
    m_colWidth = 1.3f * m_gridSide / float(numCol);
    m_rowHeight = 1.3f * m_gridSide / float(numRow);
    // Room for twice the columns, so that growColumnSkyline can usually extend the array in place.
    m_colSkyline.reserve(size_t(2 * numCol));
    m_colSkyline.reinit(numCol, 0.f);
    m_colHeightsBeyond.clear();
    m_unsampledBoxes.clear();
    m_rowSkyline.clear();
    if (m_useRows) {
        m_rowSkyline.reserve(size_t(2 * numRow));
        m_rowSkyline.reinit(numRow, 0.f);
    }
    m_colSkylineOpposite.clear();
    m_rowSkylineOpposite.clear();
    if (m_useOppositeProfiles) {
        m_colSkylineOpposite.reinit(numCol, 0.f);
        if (m_useRows)
            m_rowSkylineOpposite.reinit(numRow, 0.f);
    }

    // Half the gap between charts. Each chart is grown by h on all sides, so two touching charts
    // stay 2h apart, which is the margin times the square root of the total area. With area 4 and
    // margin 1/256, h is 1/256.
    const float h = float((std::sqrt(double(m_totalArea)) * m_margin) * 0.5);
    for (int r = 0; r < m_chartsDatas.size(); r++) {
        TPChartData& d = m_chartsDatas[r];
        const int n = getNumOrient(r);
        // Charts skipped below still get their n entries, only unbuilt, and the size of this array
        // is later taken as the rotation count.
        d.m_orients.resize(size_t(n));
        if (!finite[r])
            continue;
        const RVMesh3DUVsChartsCache& charts = m_meshes[d.m_meshIndex]->m_UVs.m_chartsCache;
        if (charts.m_boundaryLoops[d.m_chartIndex].getNumBlocs() < 1) {
            if (m_logErrors)
                RVLogServer::printLine(" *** Error : chart %d in mesh %d Has NO BLoops !!!! ***", d.m_chartIndex,
                                       d.m_meshIndex);
            continue;
        }
        for (int k = 0; k < n; k++)
            buildOneOrient(d.m_orients[k], d, r, k, n, h, folded[r] != 0);
    }
}

// Fills the box and the four profiles of a chart turned by step orient of n. It can end in three
// ways: a cleared box makes the orientation unusable, a box without m_sampled can only be placed
// beside the packing, and a sampled one takes part in the skyline search.
void RVUVPackingAlgo::buildOneOrient(TPOneChartOneOrientData& data, const TPChartData& chart, int chartNum, int orient,
                                     int n, float h, bool folded) {
    const RVMesh3DUVs& uvs = m_meshes[chart.m_meshIndex]->m_UVs;
    const RVMesh3DUVsChartsCache& charts = uvs.m_chartsCache;
    const Rotation rot(orient, n);

    data.m_box.clear();
    for (int u : charts.m_chartUVs[chart.m_chartIndex])
        data.m_box.add(rot.apply(uvs.coordsUV[u]));
    if (data.m_box.isEmpty()) {
        if (m_logErrors)
            RVLogServer::printLine(" *** ERROR in Packing : chart%d  (mesh%d, chart%d), orient%d : bbox empty! ***",
                                   chartNum, chart.m_meshIndex, chart.m_chartIndex, orient);
        return;
    }
    const RVVector2f mx = data.m_box.max, mn = data.m_box.min;
    data.m_box.add(RVVector2f(mx.x + h, mx.y + h));
    data.m_box.add(RVVector2f(mn.x - h, mn.y - h));

    // Profile entry j stands for grid column m_firstCol + j of the turned chart before it is
    // moved. The count takes in both end cells: a box from column -2 to column 3 has 6.
    data.m_firstCol = cell(data.m_box.min.x, m_colWidth);
    const long numCols = long(cell(data.m_box.max.x, m_colWidth)) - data.m_firstCol + 1;
    if (numCols < 1 && m_logErrors)
        RVLogServer::printLine(" *** chart %d (mesh%d, chart%d) has %d columns ***", chartNum, chart.m_meshIndex,
                               chart.m_chartIndex, int(numCols));
    long numRows = 0;
    if (m_useRows) {
        data.m_firstRow = cell(data.m_box.min.y, m_rowHeight);
        numRows = long(cell(data.m_box.max.y, m_rowHeight)) - data.m_firstRow + 1;
        if (numRows < 1 && m_logErrors)
            RVLogServer::printLine(" *** chart %d (mesh%d, chart%d) has %d Rows ***", chartNum, chart.m_meshIndex,
                                   chart.m_chartIndex, int(numRows));
    }
    data.m_sampled = false;
    data.m_bottom.clear();
    data.m_top.clear();
    data.m_left.clear();
    data.m_right.clear();
    if (numCols < 1 || (m_useRows && numRows < 1)) {
        data.m_box.clear();
        return;
    }
    int start, end;
    charts.m_boundaryLoops[chart.m_chartIndex].getStartEndInd(start, end, 0);
    if (start == end) {
        if (m_logErrors)
            RVLogServer::printLine(" *** ERROR in Packing : the External BLoop is EMPTY ! (mesh%d, chart%d) ***",
                                   chart.m_meshIndex, chart.m_chartIndex);
        data.m_box.clear();
        return;
    }
    // With 256 columns and 256 rows the limit is 64 * 256 = 16384 cells in either direction.
    const long maxCells = long(s_maxCellsPerSkyline) * std::max(std::max(m_numCol, m_numRow), 1);
    if (numCols > maxCells || numRows > maxCells) {
        if (m_logVerbose)
            RVLogServer::printLine(" packing: chart %d (mesh%d, chart%d), orient%d spans %ld x %ld cells, not sampled",
                                   chartNum, chart.m_meshIndex, chart.m_chartIndex, orient, numCols, numRows);
        // unused
        return;
    }
    data.m_sampled = true;
    // Lower bounds start at the largest float and upper bounds at the lowest, so the first value
    // entered in a cell always replaces them.
    data.m_bottom.reinit(int(numCols), FLT_MAX);
    data.m_top.reinit(int(numCols), -FLT_MAX);
    if (m_useRows) {
        data.m_left.reinit(int(numRows), FLT_MAX);
        data.m_right.reinit(int(numRows), -FLT_MAX);
    }

    const RVArray<int>& loop = charts.m_boundaryLoops[chart.m_chartIndex].m_data;
    // Starting from the loop's last point makes the first edge the closing one, so the outline is
    // sampled all the way round.
    RVVector2f p = rot.apply(uvs.coordsUV[loop[end - 1]]);
    for (int i = start; i < end; i++) {
        const RVVector2f q = rot.apply(uvs.coordsUV[loop[i]]);
        // Entering each edge shifted both ways along the sampled axis widens the outline by h
        // there. The margin across that axis is added to the finished profiles further down.
        for (float s : {h, -h}) {
            sampleEdge(data.m_bottom, data.m_top, data.m_firstCol, m_colWidth, p, q, s, 0);
            if (m_useRows)
                sampleEdge(data.m_left, data.m_right, data.m_firstRow, m_rowHeight, p, q, s, 1);
        }
        p = q;
    }
    // Without a flipped triangle every point of the chart is enclosed by the outer loop, so the loop bounds
    // it in every column and row; a folded chart may reach past its loop and is sampled along all edges.
    if (folded) {
        const RVArrayByBlocs<int>& tris = charts.m_chartTriangles;
        tris.getStartEndInd(start, end, chart.m_chartIndex);
        for (int k = start; k < end; k++) {
            const int t = tris.m_data[k];
            for (int e = 0; e < 3; e++) {
                const RVVector2f a = rot.apply(uvs.coordsUV[uvs.indicesUV[3 * t + e]]);
                const RVVector2f b = rot.apply(uvs.coordsUV[uvs.indicesUV[3 * t + (e + 1) % 3]]);
                for (float s : {h, -h}) {
                    sampleEdge(data.m_bottom, data.m_top, data.m_firstCol, m_colWidth, a, b, s, 0);
                    if (m_useRows)
                        sampleEdge(data.m_left, data.m_right, data.m_firstRow, m_rowHeight, a, b, s, 1);
                }
            }
        }
    }
    // The margin across the sampled axis. A cell that no edge reached still holds plus or minus
    // FLT_MAX afterwards, since h is far below the spacing of floats at that size; raiseColumns
    // and raiseRows test for exactly that value.
    for (float& v : data.m_bottom)
        v -= h;
    for (float& v : data.m_top)
        v += h;
    for (float& v : data.m_left)
        v -= h;
    for (float& v : data.m_right)
        v += h;
    // Both are added to each waste measured for this orientation; zero leaves the measured waste
    // as it is.
    data.m_colWaste = 0.f;
    data.m_rowWaste = 0.f;
}

// ---------------------------------------------------------------------------------------------------
// Waste and penalty

namespace {

// Area between a chart profile and the skyline it rests on, once the chart is pushed until the closest
// cell touches; chartAbove says which side of the skyline the chart lies on.
void wastedAreaAgainstSkyline(float& waste, RVVector2f& pos, int start, int firstCell,
                              const RVArray<float>& chartProfile, const RVArray<float>& skyline, float cellSize,
                              bool chartAbove) {
    const int m = chartProfile.size();
    if (m == 0) {
        waste = 0.f;
        return;
    }
    // A start that would take the chart past the skyline gets the highest waste, and pos is left
    // as it was.
    if (start < 0 || start + m > skyline.size()) {
        waste = FLT_MAX;
        return;
    }
    const float* sky = skyline.data() + start;
    float sum = 0.f, emin = FLT_MAX;
    for (int j = 0; j < m; j++) {
        const float e = chartAbove ? chartProfile[j] - sky[j] : sky[j] - chartProfile[j];
        sum += e;
        if (e < emin)
            emin = e;
    }
    // Subtracting the smallest gap from every cell gives the area left once the chart touches. For
    // a chart above, with profile {2, 1, 3} over skyline {0, 0, 1}, the gaps are 2, 1 and 2: the
    // chart comes down by 1 and the waste is (5 - 3 * 1) = 2 cell sizes.
    waste = (sum - float(m) * emin) * cellSize;
    // The shift along the skyline is a whole number of cells, so profile cell j lands on skyline
    // cell start + j. applyBestCandidate depends on this when it writes the profile back.
    pos = RVVector2f(float(start - firstCell) * cellSize, -emin);
}

} // namespace

void RVUVPackingAlgo::calcWastedArea_Up_(float& waste, RVVector2f& pos, int start, int firstCell,
                                         const RVArray<float>& chartProfile, const RVArray<float>& skyline,
                                         float cellSize) {
    wastedAreaAgainstSkyline(waste, pos, start, firstCell, chartProfile, skyline, cellSize, true);
}

void RVUVPackingAlgo::calcWastedArea_Down_(float& waste, RVVector2f& pos, int start, int firstCell,
                                           const RVArray<float>& chartProfile, const RVArray<float>& skyline,
                                           float cellSize) {
    wastedAreaAgainstSkyline(waste, pos, start, firstCell, chartProfile, skyline, cellSize, false);
}

void RVUVPackingAlgo::calcWastedArea_Top(float& waste, RVVector2f& pos, int start,
                                         const TPOneChartOneOrientData& data) {
    calcWastedArea_Up_(waste, pos, start, data.m_firstCol, data.m_bottom, m_colSkyline, m_colWidth);
    waste += data.m_colWaste;
}

// The same measure with the axes exchanged: the chart is pushed towards lower x against the row
// skyline. The helper returns the shift along the skyline first, which is y here, so the two
// coordinates are swapped back for the caller.
void RVUVPackingAlgo::calcWastedArea_Right(float& waste, RVVector2f& pos, int start,
                                           const TPOneChartOneOrientData& data) {
    RVVector2f p(pos.y, pos.x);
    calcWastedArea_Up_(waste, p, start, data.m_firstRow, data.m_left, m_rowSkyline, m_rowHeight);
    pos = RVVector2f(p.y, p.x);
    waste += data.m_rowWaste;
}

void RVUVPackingAlgo::calcWastedArea_Bottom(float& waste, RVVector2f& pos, int start,
                                            const TPOneChartOneOrientData& data) {
    calcWastedArea_Down_(waste, pos, start, data.m_firstCol, data.m_bottom, m_colSkylineOpposite, m_colWidth);
}

void RVUVPackingAlgo::calcWastedArea_Left(float& waste, RVVector2f& pos, int start,
                                          const TPOneChartOneOrientData& data) {
    RVVector2f p(pos.y, pos.x);
    calcWastedArea_Down_(waste, p, start, data.m_firstRow, data.m_right, m_rowSkylineOpposite, m_rowHeight);
    pos = RVVector2f(p.y, p.x);
}

// Prices how far a candidate would push out the square around the packing. Like the waste it is an
// area, so findBestCandidate can add the two.
void RVUVPackingAlgo::calcPenalisation(float& penalty, const RVVector2f& pos, const TPOneChartOneOrientData& data) {
    const float d = std::max(data.m_box.max.y + pos.y, data.m_box.max.x + pos.x);
    const float e = m_packedBox.isEmpty() ? 0.f : std::max(m_packedBox.max.x, m_packedBox.max.y);
    // Reaching up to the expected side is free. Once the packed box has gone past 1.2 times that
    // side, its own extent becomes the limit, since room already taken up costs nothing more.
    const float b = e < 1.2f * m_expectedSide ? m_expectedSide : e;
    penalty = 0.f;
    if (d > b) {
        penalty = d * d - b * b;
        // Growing the square is cheap while more than 60 % of the area is still to be placed and
        // dear near the end. With limit 1 and reach 1.1 the penalty is 1.21 - 1 = 0.21; it becomes
        // 0.126 at a remaining ratio of 0.7 and 0.525 at 0.05. The test for 0.1 has to precede the
        // one for 0.2, which would catch it too.
        if (m_remainingRatio > 0.6f)
            penalty *= 0.6f;
        else if (m_remainingRatio < 0.1f)
            penalty *= 2.5f;
        else if (m_remainingRatio < 0.2f)
            penalty *= 1.2f;
    }
    // A slight pull towards the origin that decides between positions of otherwise equal cost,
    // including those inside the limit.
    penalty += d * 1e-5f;
}

// ---------------------------------------------------------------------------------------------------
// Packing

void RVUVPackingAlgo::logBanner() const {
    RVLogServer::printLine("");
    RVLogServer::printLine(" ---- RVUVPackingAlgo::doTetrisPacking() ---");
    RVLogServer::printLine(" numCol=%d  numOrient=%d  doFit2OnePostProcess=%s", m_numCol, m_numOrient,
                           m_doFit2OnePostProcess ? "TRUE" : "FALSE");
    if (m_orientByChart.empty()) {
        RVLogServer::printLine("  orient not psecified by charts!");
        return;
    }
    std::string text = " #orientByChart = [";
    for (int m = 0; m < m_orientByChart.size(); m++) {
        if (m > 0)
            text += " |";
        for (int v : m_orientByChart[m])
            text += " " + std::to_string(v);
    }
    text += " ]";
    RVLogServer::printLine("%s", text.c_str());
}

// Runs the whole packing and writes the result into the UVs of the meshes. Problems with single
// meshes or charts are logged and counted in m_numUnplaced or m_numPlacedBeside, and the remaining
// charts are still packed.
void RVUVPackingAlgo::doTetrisPacking() {
    if (m_log)
        logBanner();
    m_numPlacedBeside = m_numUnplaced = 0;
    // A null mesh would be met by every step below; it is dropped once here.
    for (int m = m_meshes.size() - 1; m >= 0; m--) {
        if (!m_meshes[m]) {
            if (m_logErrors)
                RVLogServer::printLine("*** ERROR: packing, mesh %d is null, left out ***", m);
            // Going from the last mesh to the first, an erase shifts only entries that were
            // already checked. The orientation list loses the same index so that both stay
            // parallel.
            m_meshes.erase(m);
            if (m < m_orientByChart.size())
                m_orientByChart.erase(m);
        }
    }
    // Orientation counts that do not match the meshes one for one are all dropped, and each chart
    // falls back to m_numOrient through the value -1.
    if (m_orientByChart.size() != m_meshes.size()) {
        m_orientByChart.clear();
        m_orientByChart.resize(size_t(m_meshes.size()));
        for (int m = 0; m < m_meshes.size(); m++) {
            const int numCharts = m_meshes[m]->m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();
            m_orientByChart[m].reinit(numCharts, -1);
        }
    }

    double t0 = RVChrono::GetSystemTime();
    // This has to precede buildChartsDatas, whose areas, boxes and cell sizes are taken from the
    // UVs as they are at that moment.
    scaleDownFarReachingUVs();
    buildChartsDatas();
    double t1 = RVChrono::GetSystemTime();
    m_timeBuildChartsDatas += t1 - t0;

    // The areas are negated so that an ascending order puts the largest charts first; small charts
    // can then fill what the large ones leave open.
    RVArray<float> negAreas(m_chartsDatas.size(), 0.f);
    for (int r = 0; r < m_chartsDatas.size(); r++)
        negAreas[r] = -m_chartsDatas[r].m_area;
    RVArray<int> order;
    indexedSort(order, negAreas);

    for (int r : order) {
        TPChartData& chart = m_chartsDatas[r];
        // The rotation count the profiles were built with. moveChart needs the same number, or
        // step k would mean a different angle.
        const int n = chart.m_orients.size();
        m_debugCurChart = r;
        findBestCandidate(chart);
        if (m_bestOrient >= 0 && m_bestOrient < n) {
            applyBestCandidate(chart, n);
        } else {
            bool anyOrient = false;
            // A box that is not empty means the chart has a usable shape and merely found no place
            // on a skyline. If all boxes are empty there is nothing to place, and its UVs are not
            // moved.
            for (const TPOneChartOneOrientData& o : chart.m_orients)
                anyOrient = anyOrient || !o.m_box.isEmpty();
            if (anyOrient) {
                placeBesidePackedBox(chart, r, n);
                m_numPlacedBeside++;
                continue;
            }
            m_numUnplaced++;
            if (m_logErrors) {
                const int numTris =
                    m_meshes[chart.m_meshIndex]->m_UVs.m_chartsCache.m_chartTriangles.getNumIndices(chart.m_chartIndex);
                RVLogServer::printLine("*** PACKING ERROR : chart %d (%d tri) : BBoxUV EMPTY ! ***", r, numTris);
            }
        }
    }
    double t2 = RVChrono::GetSystemTime();
    m_timePlacement += t2 - t1;

    if (m_doFit2OnePostProcess)
        fitPackingIntoUnitSquare();
    m_timeFit += RVChrono::GetSystemTime() - t2;
    if (m_logTimings)
        RVLogServer::printLine(" packing timings: charts data %.4f s, placement %.4f s, fit %.4f s",
                               m_timeBuildChartsDatas, m_timePlacement, m_timeFit);
    if (m_log)
        RVLogServer::printLine(" ---- End doTetrisPacking() ---");
}

// UVs this far out make chart areas and the penalty's squares overflow in single precision, and the cells
// of a chart past any count. The packing is scaled by the fit at the end anyway: bringing it nearer first,
// by a power of two, keeps every shape exactly. Layouts that reach less far are not touched.
void RVUVPackingAlgo::scaleDownFarReachingUVs() {
    float reach = 0.f;
    for (RVMesh3D* mesh : m_meshes)
        for (const RVVector2f& p : mesh->m_UVs.coordsUV)
            if (std::isfinite(p.x) && std::isfinite(p.y))
                reach = std::max(reach, std::max(std::fabs(p.x), std::fabs(p.y)));
    if (!(reach > s_farUVReach))
        return;
    int exponent = 0;
    // frexp splits the reach into a fraction from 0.5 up to but not including 1 and a power of
    // two, so the scale brings the reach into that range. A reach of 2^40 has exponent 41 and
    // becomes 0.5.
    std::frexp(double(reach), &exponent);
    const float scale = float(std::ldexp(1.0, -exponent));
    if (m_logVerbose)
        RVLogServer::printLine(" packing: UVs reach %g, scaled by %g first", double(reach), double(scale));
    for (RVMesh3D* mesh : m_meshes)
        for (RVVector2f& p : mesh->m_UVs.coordsUV)
            if (std::isfinite(p.x) && std::isfinite(p.y))
                p = RVVector2f(p.x * scale, p.y * scale);
}

// Tries each sampled orientation at each start on the column skyline and, with m_useRows, on the
// row skyline. The result is left in the m_best members for applyBestCandidate. If nothing fits,
// m_bestOrient stays -1 and m_bestPos still holds an older value, so the orientation has to be
// checked first.
void RVUVPackingAlgo::findBestCandidate(const TPChartData& chart) {
    m_bestCost = FLT_MAX;
    m_bestPenalisation = 0.f;
    m_bestOrient = m_bestIndex = m_bestMode = -1;
    for (int k = 0; k < chart.m_orients.size(); k++) {
        const TPOneChartOneOrientData& data = chart.m_orients[k];
        if (data.m_box.isEmpty() || !data.m_sampled)
            continue;
        m_debugCurOrient = k;
        // Strictly lower costs only: ties keep the earlier orientation, mode and start.
        auto keepIfBest = [&](float w, float p, const RVVector2f& at, int start, int mode) {
            const float cost = w + p;
            if (cost < m_bestCost) {
                m_bestCost = cost;
                m_bestPenalisation = p;
                m_bestPos = at;
                m_bestOrient = k;
                m_bestIndex = start;
                m_bestMode = mode;
            }
        };
        float waste = 0.f, penalty = 0.f;
        RVVector2f pos(0.f, 0.f);
        // The start at which the chart would end exactly at the skyline's end is not tried.
        const int numColStarts = m_colSkyline.size() - data.m_bottom.size();
        // With 256 columns and a chart 40 cells wide, starts 0 to 215 are tried. A chart wider
        // than the skyline gives a negative count and the loop does not run.
        for (int i = 0; i < numColStarts; i++) {
            calcWastedArea_Top(waste, pos, i, data);
            calcPenalisation(penalty, pos, data);
            keepIfBest(waste, penalty, pos, i, PACK_MODE_DROP_ON_COLUMNS);
        }
        if (!m_useRows)
            continue;
        const int numRowStarts = m_rowSkyline.size() - data.m_left.size();
        for (int i = 0; i < numRowStarts; i++) {
            calcWastedArea_Right(waste, pos, i, data);
            calcPenalisation(penalty, pos, data);
            keepIfBest(waste, penalty, pos, i, PACK_MODE_PUSH_ON_ROWS);
        }
    }
}

// Turns the chart about the origin and then shifts it, the same order in which its box and
// profiles were made. The UVs are overwritten in place, so this may run only once per chart, and a
// UV listed twice would be turned twice.
void RVUVPackingAlgo::moveChart(const TPChartData& chart, int orient, int n, const RVVector2f& pos) {
    RVMesh3DUVs& uvs = m_meshes[chart.m_meshIndex]->m_UVs;
    const Rotation rot(orient, n);
    for (int u : uvs.m_chartsCache.m_chartUVs[chart.m_chartIndex])
        uvs.coordsUV[u] = rot.apply(uvs.coordsUV[u]) + pos;
}

// Records height v in one column and never lowers it. Columns left of the origin are dropped.
void RVUVPackingAlgo::raiseColumn(int c, float v) {
    if (c < 0)
        return;
    if (c < m_colSkyline.size()) {
        if (v > m_colSkyline[c])
            m_colSkyline[c] = v;
        return;
    }
    // This array is indexed by the absolute column number, like the skyline itself, so
    // growColumnSkyline can copy entries across without any offset.
    if (c >= m_colHeightsBeyond.size())
        m_colHeightsBeyond.resize(size_t(c + 1), 0.f);
    if (v > m_colHeightsBeyond[c])
        m_colHeightsBeyond[c] = v;
}

// Chart cell j, moved by offset, straddles the profile cells firstCell + j and firstCell + j + 1. A cell
// the outline never reached (UVs outside the outer loop of a folded chart) takes the box side instead.
void RVUVPackingAlgo::raiseColumns(int firstCell, const RVArray<float>& values, float boxMax, float offset) {
    for (int j = 0; j < values.size(); j++) {
        const float v = (values[j] == -FLT_MAX ? boxMax : values[j]) + offset;
        raiseColumn(firstCell + j, v);
        raiseColumn(firstCell + j + 1, v);
    }
}

// Rows never grow: a chart part above the profile is never met by a chart pushed along the rows, which
// are placed inside the profile.
void RVUVPackingAlgo::raiseRows(int firstCell, const RVArray<float>& values, float boxMax, float offset) {
    for (int j = 0; j < values.size(); j++) {
        const float v = (values[j] == -FLT_MAX ? boxMax : values[j]) + offset;
        putMax(m_rowSkyline, firstCell + j, v);
        putMax(m_rowSkyline, firstCell + j + 1, v);
    }
}

void RVUVPackingAlgo::growColumnSkyline(int numCols) {
    const int old = m_colSkyline.size();
    if (numCols <= old)
        return;
    // Existing columns keep their heights and new ones start at 0, the floor of the layout.
    // Heights noted for them earlier have to be carried over, or later charts would be dropped
    // into charts standing there.
    m_colSkyline.resize(size_t(numCols), 0.f);
    // Charts pushed along the rows, or placed beside the packing, may already stand on the new columns.
    for (int c = old; c < numCols && c < m_colHeightsBeyond.size(); c++)
        m_colSkyline[c] = m_colHeightsBeyond[c];
    for (const BBox2D& b : m_unsampledBoxes) {
        const int last = std::min(cell(b.max.x, m_colWidth), numCols - 1);
        for (int c = std::max(cell(b.min.x, m_colWidth), old); c <= last; c++)
            m_colSkyline[c] = std::max(m_colSkyline[c], b.max.y);
    }
}

// A chart too long to sample is held back by its box: the columns and rows it covers are raised to the
// box's top and right side, which wastes the room beside its outline but never lets a chart into it.
void RVUVPackingAlgo::raiseProfilesUnderBox(const BBox2D& box) {
    const int lastCol = std::min(cell(box.max.x, m_colWidth), m_colSkyline.size() - 1);
    for (int c = std::max(cell(box.min.x, m_colWidth), 0); c <= lastCol; c++)
        m_colSkyline[c] = std::max(m_colSkyline[c], box.max.y);
    // Kept because only existing columns were raised above; growColumnSkyline applies the box to
    // columns added later.
    m_unsampledBoxes.push_back(box);
    // Without rows the row skyline is empty, lastRow is at most -1 and the loop does not run.
    const int lastRow = std::min(cell(box.max.y, m_rowHeight), m_rowSkyline.size() - 1);
    for (int r = std::max(cell(box.min.y, m_rowHeight), 0); r <= lastRow; r++)
        m_rowSkyline[r] = std::max(m_rowSkyline[r], box.max.x);
}

// Books a placed chart and re-estimates the final size. This comes after the chart is written into
// the skylines, since growing them reads the heights recorded beyond their end.
void RVUVPackingAlgo::updateAreasAndSides(const TPChartData& chart, float cost) {
    m_remainingArea -= chart.m_area;
    m_remainingRatio = m_totalArea > 0.f ? m_remainingArea / m_totalArea : 0.f;
    // The cost is booked as used area, so the expected side grows with the room lost so far. With
    // total area 1 and costs adding up to 0.21, the side becomes the square root of 1.21, which is
    // 1.1.
    m_usedArea += cost + chart.m_area;
    m_expectedSide = float(std::sqrt(double(m_usedArea) + double(m_remainingArea)));
    m_gridSide = m_expectedSide * 1.35f;
    // The number of columns needed to span 1.755 expected sides at the fixed width. Starting from
    // 256 columns and side 1.0156, a side of 1.1 gives 277. The skyline never shrinks, and the
    // upper bound keeps the conversion to int defined.
    const float u = m_gridSide * 1.3f / m_colWidth;
    if (u > float(m_colSkyline.size()) && u < 1e9f)
        growColumnSkyline(int(u));
}

// Carries out the choice findBestCandidate left in the m_best members: it moves the UVs, then
// updates both skylines, the packed box and the areas. Call it only when m_bestOrient is a valid
// index.
void RVUVPackingAlgo::applyBestCandidate(TPChartData& chart, int n) {
    const TPOneChartOneOrientData& data = chart.m_orients[m_bestOrient];
    const RVVector2f pos = m_bestPos;
    moveChart(chart, m_bestOrient, n, pos);
    // The chart rests on the profile it is laid on, so its own cells replace those of the profile.
    if (m_bestMode == PACK_MODE_DROP_ON_COLUMNS) {
        for (int j = 0; j < data.m_top.size(); j++)
            m_colSkyline[m_bestIndex + j] = (data.m_top[j] == -FLT_MAX ? data.m_box.max.y : data.m_top[j]) + pos.y;
        // The drop aligned the chart with the columns but not with the rows, so on this side its
        // cells can straddle two rows, and other charts may already reach further. The rows are
        // therefore raised and not overwritten.
        if (m_useRows)
            raiseRows(cell(float(data.m_firstRow) * m_rowHeight + pos.y, m_rowHeight), data.m_right, data.m_box.max.x,
                      pos.x);
    } else {
        for (int j = 0; j < data.m_right.size(); j++)
            m_rowSkyline[m_bestIndex + j] = (data.m_right[j] == -FLT_MAX ? data.m_box.max.x : data.m_right[j]) + pos.x;
        // The reverse case: aligned with the rows, free along x. With column width 1, m_firstCol 0
        // and a shift of 2.4, chart cell 0 covers 2.4 to 3.4 and raises columns 2 and 3.
        raiseColumns(cell(float(data.m_firstCol) * m_colWidth + pos.x, m_colWidth), data.m_top, data.m_box.max.y,
                     pos.y);
    }
    // The box includes the margin h on each side, which fitPackingIntoUnitSquare takes off again.
    m_packedBox.add(data.m_box.min + pos);
    m_packedBox.add(data.m_box.max + pos);
    updateAreasAndSides(chart, m_bestCost);
}

// A chart no skyline position can hold (wider than the skyline and the profile in every orientation, or
// too long to sample) goes to the right of or above everything placed so far, whichever keeps the square
// smaller; the profiles then record it like any placed chart.
void RVUVPackingAlgo::placeBesidePackedBox(TPChartData& chart, int chartNum, int n) {
    // With nothing placed yet, both candidate positions are the corner at the origin, so only the
    // first is tried.
    const bool empty = m_packedBox.isEmpty();
    const float px = empty ? 0.f : std::max(m_packedBox.max.x, 0.f);
    const float py = empty ? 0.f : std::max(m_packedBox.max.y, 0.f);
    float bestSide = FLT_MAX;
    int bestOrient = -1;
    RVVector2f bestPos(0.f, 0.f);
    for (int k = 0; k < chart.m_orients.size(); k++) {
        const BBox2D& b = chart.m_orients[k].m_box;
        // A chart too long to sample keeps its flattened orientation, the one turn that is exact: any
        // other would round its short edges at the scale of its long ones.
        if (b.isEmpty() || (!chart.m_orients[k].m_sampled && k != 0))
            continue;
        // The first candidate stands on the floor to the right of the packing, the second against
        // the left side above it. Each subtracts the box minimum, because the turned chart can lie
        // anywhere.
        const RVVector2f candidates[2] = {RVVector2f(px - b.min.x, -b.min.y), RVVector2f(-b.min.x, py - b.min.y)};
        for (int side = 0; side < (empty ? 1 : 2); side++) {
            const RVVector2f& pos = candidates[side];
            // Side of the square from the origin around the old packing and this chart. With a
            // packing of 2 by 1 and a chart of 3 by 0.5, going right gives 5 and going above gives
            // 3, so it goes above.
            const float s = std::max(std::max(b.max.x + pos.x, b.max.y + pos.y), std::max(px, py));
            if (s < bestSide) {
                bestSide = s;
                bestOrient = k;
                bestPos = pos;
            }
        }
    }
    if (bestOrient < 0)
        return;
    if (m_logVerbose)
        RVLogServer::printLine(" packing: chart %d fits no skyline position, placed beside the packed charts",
                               chartNum);
    const TPOneChartOneOrientData& data = chart.m_orients[bestOrient];
    moveChart(chart, bestOrient, n, bestPos);
    if (data.m_sampled) {
        raiseColumns(cell(float(data.m_firstCol) * m_colWidth + bestPos.x, m_colWidth), data.m_top, data.m_box.max.y,
                     bestPos.y);
        if (m_useRows)
            raiseRows(cell(float(data.m_firstRow) * m_rowHeight + bestPos.y, m_rowHeight), data.m_right,
                      data.m_box.max.x, bestPos.x);
    } else {
        raiseProfilesUnderBox(BBox2D(data.m_box.min + bestPos, data.m_box.max + bestPos));
    }
    m_packedBox.add(data.m_box.min + bestPos);
    m_packedBox.add(data.m_box.max + bestPos);
    // Its cost is the growth of the packed box, which the penalty of later charts already sees.
    updateAreasAndSides(chart, 0.f);
}

void RVUVPackingAlgo::fitPackingIntoUnitSquare() {
    // Nothing placed, or a packing of no extent: the UVs stay as they are.
    if (m_packedBox.isEmpty())
        return;
    // The same formula as in buildChartsDatas, and the two have to stay equal: this h removes the
    // margin that the chart boxes were grown by, leaving the extent of the UVs themselves.
    const float h = float((std::sqrt(double(m_totalArea)) * m_margin) * 0.5);
    const float x0 = m_packedBox.min.x + h, y0 = m_packedBox.min.y + h;
    const float wx = m_packedBox.max.x - h - x0, wy = m_packedBox.max.y - h - y0;
    // The rule of fitUVsInBox: a layout without extent in u or in v is not scaled.
    if (double(wx) < s_fitEpsilon || double(wy) < s_fitEpsilon) {
        if (m_logVerbose)
            RVLogServer::printLine(" packing: the packed charts have no extent, UVs not scaled");
        return;
    }
    const float span = 1.f - 2.f * m_margin;
    // One scale for both directions keeps the shapes. With margin 1/256 and an extent of 2 by 1
    // the scale is 0.9921875 / 2 = 0.49609375, so u runs from 1/256 to 255/256 and v from 1/256 to
    // 0.5.
    const float s = std::min(span / wx, span / wy);
    for (RVMesh3D* mesh : m_meshes) {
        // This covers all UVs of the meshes, so charts left unplaced are scaled and shifted along
        // with the rest.
        for (RVVector2f& uv : mesh->m_UVs.coordsUV)
            uv = RVVector2f(m_margin + s * (uv.x - x0), m_margin + s * (uv.y - y0));
    }
}

// ---------------------------------------------------------------------------------------------------
// Statics

bool RVUVPackingAlgo::fitUVsInBox(RVArray<RVVector2f>& uvs, const BBox2D& box, bool keepAspect, RVMatrix4f* matrix) {
    // Maps the bounding box of the points onto the given box. When it returns false, neither the
    // points nor the matrix have been written.
    BBox2D b;
    for (const RVVector2f& p : uvs) {
        // The box skips a NaN without a word; such a layout has no extent to fit.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
        b.add(p);
    }
    if (b.isEmpty())
        return false;
    const double bw = double(b.max.x) - double(b.min.x), bh = double(b.max.y) - double(b.min.y);
    if (bw < s_fitEpsilon || bh < s_fitEpsilon)
        return false;
    // With keepAspect the smaller scale is used for both directions and the result sits at the
    // box's minimum corner, not in its centre. Points spanning 2 by 1 fitted into the unit square
    // get scales 0.5 and 1, so 0.5 is used and v ends at 0.5.
    float sx = (box.max.x - box.min.x) / (b.max.x - b.min.x);
    float sy = (box.max.y - box.min.y) / (b.max.y - b.min.y);
    if (keepAspect)
        sx = sy = std::min(sx, sy);
    for (RVVector2f& p : uvs)
        p = RVVector2f((p.x - b.min.x) * sx + box.min.x, (p.y - b.min.y) * sy + box.min.y);
    // The matrix does the same as the loop above: the rightmost factor acts first, moving the
    // minimum to the origin, then comes the scale, then the shift to the target corner.
    if (matrix)
        *matrix = RVMatrix4f::translation(RVVector3f(box.min.x, box.min.y, 0.f)) *
                  RVMatrix4f::scale(RVVector3f(sx, sy, 1.f)) *
                  RVMatrix4f::translation(RVVector3f(-b.min.x, -b.min.y, 0.f));
    return true;
}

bool RVUVPackingAlgo::fitUVsInBox(RVMesh3D& mesh, int chart, const BBox2D& box, bool keepAspect, RVMatrix4f* matrix) {
    RVMesh3DUVs& uvs = mesh.m_UVs;
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    if (chart < 0 || chart >= charts.m_chartUVs.size()) {
        RVLogServer::printLine("*** ERROR: fitUVsInBox, chart %d out of range (%d charts) ***", chart,
                               charts.m_chartUVs.size());
        return false;
    }
    // The fit works on a copy of the chart's points, so a failed fit leaves the mesh unchanged.
    const RVArray<int>& list = charts.m_chartUVs[chart];
    RVArray<RVVector2f> pts(list.size(), RVVector2f());
    for (int i = 0; i < list.size(); i++)
        pts[i] = uvs.coordsUV[list[i]];
    if (!fitUVsInBox(pts, box, keepAspect, matrix))
        return false;
    for (int i = 0; i < list.size(); i++)
        uvs.coordsUV[list[i]] = pts[i];
    return true;
}

void RVUVPackingAlgo::translateUVsToFitMinBBoxCorner(RVMesh3D& mesh, int chart, const RVVector2f& corner,
                                                     RVMatrix4f* matrix, BBox2D* chartBox) {
    RVMesh3DUVs& uvs = mesh.m_UVs;
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    if (chart < 0 || chart >= charts.m_chartUVs.size()) {
        RVLogServer::printLine("*** ERROR: translateUVsToFitMinBBoxCorner, chart %d out of range (%d charts) ***",
                               chart, charts.m_chartUVs.size());
        return;
    }
    const RVArray<int>& list = charts.m_chartUVs[chart];
    BBox2D b;
    if (chartBox) {
        // An empty box passed in is filled with the chart's extent before the move; one that is
        // not empty is taken as that extent without measuring.
        if (chartBox->isEmpty()) {
            for (int u : list)
                b.add(uvs.coordsUV[u]);
            *chartBox = b;
        } else {
            b = *chartBox;
        }
    }
    const RVVector2f t = corner - b.min;
    for (int u : list)
        uvs.coordsUV[u] += t;
    if (matrix)
        *matrix = RVMatrix4f::translation(RVVector3f(t.x, t.y, 0.f));
}

// Lays the charts of one mesh out in a row along u and returns one matrix per chart. Mode 0 keeps
// their sizes and sets them edge to edge; other modes fit chart i into the unit square from u = i
// to i + 1, with mode 1 keeping the aspect and the rest stretching.
void RVUVPackingAlgo::dispatchChartHorizontally(RVMesh3D& mesh, RVArray<RVMatrix4f>& matrices, int mode) {
    const int numCharts = mesh.m_UVs.getChartsCache(true).m_chartUVs.size();
    matrices.reinit(numCharts, RVMatrix4f());
    if (mode != 0) {
        for (int i = 0; i < numCharts; i++) {
            const BBox2D box(RVVector2f(float(i), 0.f), RVVector2f(float(i + 1), 1.f));
            // The result is not checked: a chart that cannot be fitted keeps its UVs and the
            // default matrix set above.
            fitUVsInBox(mesh, i, box, mode == 1, &matrices[i]);
        }
        return;
    }
    RVVector2f corner(0.f, 0.f);
    for (int i = 0; i < numCharts; i++) {
        BBox2D box;
        translateUVsToFitMinBBoxCorner(mesh, i, corner, &matrices[i], &box);
        // The box holds the extent before the move, so the chart's matrix turns its right side
        // into the next chart's left side. Charts 2 and 3 wide start at 0 and 2, and the corner
        // ends at 5.
        corner.x = (matrices[i] * RVVector3f(box.max.x, box.max.y, 0.f)).x;
    }
}
