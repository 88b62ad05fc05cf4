/*
 * Flattens the charts of a UV layer in place: the outer loop of a chart goes onto a circle or
 * square, then the interior solver fills in the other UVs. doUnwrap() drives the work: it
 * completes and checks the layer, saves the old coordinates, has the symmetry lines traced, then
 * runs the boundary step and the interior step chart by chart. The order matters, because the
 * boundary step reads the traced line ends and the interior step takes the placed boundary UVs as
 * fixed values. A chart whose interior step fails is rolled back from the saved coordinates. The
 * hole-closing code builds fan triangles over the inner loops, which join the interior system but
 * not the mesh.
 */
#include "algo/RVBarycentricMapping.h"

#include "RVChrono.h"
#include "RVMesh3D.h"
#include "RVMesh3DSymmetryCache.h"
#include "RVPhaseTimer.h"
#include "log/RVLogServer.h"

#include <cmath>

namespace {

const double s_pi = 3.14159265358979323846;

// Point on the circle of radius 0.5 around (0.5, 0.5), which fills the unit square. Angle 0 is the
// top (0.5, 1), pi/2 the left side (0, 0.5) and pi the bottom (0.5, 0), so growing angles turn
// counterclockwise with v pointing up.
RVVector2f circlePoint(double theta) {
    return RVVector2f(float(0.5 - 0.5 * std::sin(theta)), float(0.5 + 0.5 * std::cos(theta)));
}

// A vertex lies on the plane when it is its own mirror image. The range test makes a UV without a
// mesh vertex (-1) count as off the plane.
bool onSymmetryPlane(int v, const RVArray<int>& mirror) {
    return v >= 0 && v < mirror.size() && mirror[v] == v;
}

} // namespace

RVBarycentricMapping::RVBarycentricMapping()
    : m_mesh(nullptr), m_boundaryShapeType(BOUNDARY_SHAPE_CIRCLE),
      m_boundaryMappingType(BOUNDARY_MAPPING_3D_ARC_LENGTH), m_useSymmetryForBoundaryMapping(true),
      m_interiorMappingType(INTERIOR_MAPPING_HARMONIC), m_useCoefsFromUVs(false), m_enableVirtualHoleClosure(true),
      m_evenBoundaryShare(0.f), m_numFreeUVs(0), m_boundMappingTime(0.), m_buildSystemTime(0.), m_solveSystemTime(0.),
      m_log(true), m_logErrors(true), m_logVerbose(false), m_logTimings(false), m_previousUVsChart(-1) {
    RVChrono::InitTimingTools();
    clear();
}

RVBarycentricMapping::~RVBarycentricMapping() {}

RVBarycentricMapping& RVBarycentricMapping::setMesh(RVMesh3D* mesh) {
    m_mesh = mesh;
    return *this;
}

RVBarycentricMapping& RVBarycentricMapping::setBoundaryShapeType(int type) {
    m_boundaryShapeType = type;
    return *this;
}

RVBarycentricMapping& RVBarycentricMapping::setBoundaryMappingType(int type) {
    m_boundaryMappingType = type;
    return *this;
}

RVBarycentricMapping& RVBarycentricMapping::setUseSymmetryForBoundaryMapping(bool on) {
    m_useSymmetryForBoundaryMapping = on;
    return *this;
}

RVBarycentricMapping& RVBarycentricMapping::setInteriorMappingType(int type) {
    m_interiorMappingType = type;
    return *this;
}

RVBarycentricMapping& RVBarycentricMapping::setUseCoefsFromUVs(bool on) {
    m_useCoefsFromUVs = on;
    return *this;
}

RVBarycentricMapping& RVBarycentricMapping::setEvenBoundaryShare(float share) {
    m_evenBoundaryShare = share > 0.f && share <= 1.f ? share : 0.f;
    return *this;
}

// Restores the constructor's settings, log switches included, and forgets the mesh. Virtual
// triangles count as input here because a caller may have pushed them.
void RVBarycentricMapping::clearInputs() {
    m_mesh = nullptr;
    m_boundaryShapeType = BOUNDARY_SHAPE_CIRCLE;
    m_boundaryMappingType = BOUNDARY_MAPPING_3D_ARC_LENGTH;
    m_interiorMappingType = INTERIOR_MAPPING_HARMONIC;
    m_useCoefsFromUVs = false;
    m_useSymmetryForBoundaryMapping = true;
    m_enableVirtualHoleClosure = true;
    m_evenBoundaryShare = 0.f;
    m_log = true;
    m_logErrors = true;
    m_logVerbose = false;
    m_logTimings = false;
    m_extraTriangles.clear();
}

void RVBarycentricMapping::clearOutputs() {
    m_uvsOnSymPlaneByChart.clear();
    m_symLineEndsByChart.clear();
    m_symLineFirstEndUpByChart.clear();
    // The row tables are emptied together. prepareRows() resets only the entries listed in
    // m_freeUVs while m_uvToRow keeps its size, so emptying the list alone would leave old row
    // numbers behind.
    m_freeUVs.clear();
    m_uvToRow.clear();
    m_systemMatrix.clear();
    m_systemMatrix.setSize(0, 0);
    m_rhsU.clear();
    m_rhsV.clear();
    m_boundMappingTime = m_buildSystemTime = m_solveSystemTime = 0.;
    m_numFreeUVs = 0;
    m_failedCharts.clear();
    if (!m_enableVirtualHoleClosure)
        m_extraTriangles.clear();
}

void RVBarycentricMapping::clear() {
    clearInputs();
    clearOutputs();
}

// Gives up the working arrays and results, while the mesh pointer, the settings and the measured
// times stay as they are.
void RVBarycentricMapping::releaseMemory() {
    m_extraTriangles.destroy();
    m_uvsOnSymPlaneByChart.destroy();
    m_symLineEndsByChart.destroy();
    m_symLineFirstEndUpByChart.destroy();
    m_freeUVs.destroy();
    m_uvToRow.destroy();
    m_systemMatrix.releaseMemory();
    m_rhsU.destroy();
    m_rhsV.destroy();
    m_numFreeUVs = 0;
    m_freeSet.destroy();
    m_outerLoop.destroy();
    m_symUnknowns.destroy();
    m_newUVsScratch.destroy();
    m_ringCorners.destroy();
    m_ringEdges.destroy();
    m_ringThetas.destroy();
    m_ringPoints.destroy();
    m_ringLambdas.destroy();
    m_solution.destroy();
    m_solutionV.destroy();
    m_cumLength.destroy();
    m_failedCharts.destroy();
    m_previousUVs.destroy();
    releaseTraceState();
}

// The layer must describe one UV per corner, within its coordinates, each UV on a single mesh vertex:
// the caches then hold and every later index lookup is in range.
bool RVBarycentricMapping::checkUVLayer(const char* caller, bool needVertices) const {
    // The first failing test names the fault, and the order counts: the mesh pointer is tested
    // before anything is read through it, and the index counts before the caches are requested.
    const char* fault = nullptr;
    if (!m_mesh)
        fault = "no mesh";
    else if (m_mesh->m_UVs.indicesUV.size() != m_mesh->m_triangles.size())
        fault = "UV index count differs from the corner count";
    else if (m_mesh->m_triangles.empty())
        fault = "no triangles";
    else if (!m_mesh->getTopoCache(true).isValid())
        fault = "triangle index out of range";
    else if (!m_mesh->m_UVs.getTopoCache(true).isValid())
        fault = "UV index out of range";
    else if (needVertices && m_mesh->m_UVs.getUVsToVerticesCache(true).size() != m_mesh->m_UVs.coordsUV.size())
        fault = "a UV vertex belongs to several mesh vertices";
    if (!fault)
        return true;
    if (m_logErrors)
        RVLogServer::printLine("*** ERROR: BaryMapping::%s(): %s ***", caller, fault);
    return false;
}

// Flattens one chart, or all of them for -1. A layer without indices or coordinates is completed
// first, so a mesh with triangles alone is accepted.
void RVBarycentricMapping::doUnwrap(int chart) {
    if (m_log) {
        RVLogServer::printLine("");
        RVLogServer::printLine("--- Start BarycentricMapping  doUnwrap() !");
        RVLogServer::printLine("%s%s%s%s%s",
                               m_interiorMappingType == INTERIOR_MAPPING_HARMONIC ? "   HARMONIC coef (PP93)"
                               : m_interiorMappingType == INTERIOR_MAPPING_SHAPE_PRESERVING
                                   ? "   SHAPE PRESERVING coef (Floater 97)"
                                   : "",
                               m_boundaryShapeType == BOUNDARY_SHAPE_SQUARE ? ", SQUARE_Bound" : ", CIRCLE_Bound",
                               m_useSymmetryForBoundaryMapping ? ", UseSym=YES" : ", UseSym=NO",
                               m_useCoefsFromUVs ? ", CoefOnUVs=YES" : ", CoefOnUVs=NO",
                               m_enableVirtualHoleClosure ? ", VirtualClosure=YES" : ", VirtualClosure=NO");
    }
    if (!m_mesh) {
        // Called only for its log line, since the missing mesh makes it fail at its first test.
        checkUVLayer("doUnwrap", true);
        return;
    }
    RVMesh3DUVs& uvs = m_mesh->m_UVs;
    if (uvs.indicesUV.empty()) {
        if (m_logVerbose)
            RVLogServer::printLine(".No indicesUV : Copy them from triangles!");
        // The new layer has one UV per mesh vertex with the same number, so the chart borders are
        // those of the mesh itself. The caches are cleared because they may describe the former
        // indices.
        uvs.indicesUV = m_mesh->m_triangles;
        uvs.coordsUV.reinit(m_mesh->getNumVertices(), RVVector2f(0, 0));
        uvs.clearAllCaches();
    } else if (uvs.coordsUV.empty()) {
        if (m_logVerbose)
            RVLogServer::printLine(".No coordsUV : generate them from indicesUV maxIndex!");
        // Sized from the indices, so one wild index would size a huge layer: a layer cannot hold more
        // UVs than corners.
        const int corners = uvs.indicesUV.size();
        // With 2 triangles there are 6 corners, so the highest index accepted is 5.
        for (int u : uvs.indicesUV) {
            if (u < 0 || u >= corners) {
                if (m_logErrors)
                    RVLogServer::printLine("*** ERROR: BaryMapping::doUnwrap(): UV index %d out of range ***", u);
                return;
            }
        }
        uvs.allocatesCoordsUVFromIndicesUV(true);
        uvs.clearAllCaches();
    }
    m_failedCharts.clear();
    if (!checkUVLayer("doUnwrap", true))
        return;
    const RVMesh3DUVsChartsCache& chartsCache = uvs.getChartsCache(true);
    const int numCharts = chartsCache.m_chartTriangles.getNumBlocs();
    // Records which form the saved coordinates take: the whole layer indexed by UV for -1,
    // otherwise the chart's UVs packed in chart order. failChart() needs this to read them back.
    // The copy has to be taken before the reset below, or a failed chart would get zeros back
    // instead of its layout.
    m_previousUVsChart = chart;
    if (chart == -1) {
        m_previousUVs = uvs.coordsUV;
    } else {
        m_previousUVs.clear();
        if (chart >= 0 && chart < chartsCache.m_chartUVs.size())
            for (int u : chartsCache.m_chartUVs[chart])
                m_previousUVs.push_back(uvs.coordsUV[u]);
    }
    // The reset is left out when the old coordinates are still needed, as the existing boundary or
    // as the source of the weights, and for a single chart, whose call must not wipe the rest of
    // the layer.
    if (m_boundaryShapeType != BOUNDARY_SHAPE_USE_EXISTING_UVS && !m_useCoefsFromUVs && chart == -1)
        uvs.coordsUV.reinit(uvs.coordsUV.size(), RVVector2f(0, 0));

    // Must come before the loop, since placeOuterLoop() reads the line ends and their direction.
    // The result is not tested: a chart without recorded ends is simply laid out as one full
    // circle.
    if (m_useSymmetryForBoundaryMapping)
        buildUVsOnSymPlaneInfo(chart);

    // The bounds are clamped so that a bad chart number gives an empty loop. With 5 charts, chart
    // 2 runs from 2 to 3, while chart 7 gives first 7 and last 5 and does nothing.
    const int first = chart == -1 ? 0 : chart;
    const int last = chart == -1 ? numCharts : std::min(chart + 1, numCharts);
    for (int c = std::max(first, 0); c < last; c++) {
        if (!doBoundaryMapping(c))
            continue;
        // The interior step builds hole fans only when this list is empty. Triangles left by a
        // failed chart would otherwise enter the next chart's system. It also means that triangles
        // pushed by a caller do not survive into doUnwrap's solves.
        m_extraTriangles.clear();
        const bool solved = m_useCoefsFromUVs ? doInteriorMapping_UsingUVGeometry(c, nullptr) : doInteriorMapping(c);
        if (!solved)
            failChart(c);
    }
    if (m_log) {
        RVLogServer::printLine(" --- End BarycentricMapping  doUnwrap() ---");
        if (m_logTimings)
            RVLogServer::printLine("    BoundMapping:%.4fs  BuildSystem:%.4fs    SolveSystem:%.4fs", m_boundMappingTime,
                                   m_buildSystemTime, m_solveSystemTime);
    }
}

// A placed boundary around unsolved interior UVs is no layout: the chart gets back the UVs it had when
// doUnwrap began, its earlier layout when it had one.
void RVBarycentricMapping::failChart(int chart) {
    // The chart is recorded before any early return, so it is listed even when no saved
    // coordinates fit it.
    m_failedCharts.push_back(chart);
    if (m_logErrors)
        RVLogServer::printLine("*** ERROR: BaryMapping::doUnwrap(): chart[%d] not flattened, its UVs kept ***", chart);
    const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
    if (chart < 0 || chart >= charts.m_chartUVs.size())
        return;
    RVArray<RVVector2f>& coords = m_mesh->m_UVs.coordsUV;
    const RVArray<int>& chartUVs = charts.m_chartUVs[chart];
    // Packed form: entry i belongs to the chart's i-th UV. The size test rejects a copy that no
    // longer matches the chart.
    if (m_previousUVsChart == chart && m_previousUVs.size() == chartUVs.size()) {
        for (int i = 0; i < chartUVs.size(); i++)
            if (chartUVs[i] < coords.size())
                coords[chartUVs[i]] = m_previousUVs[i];
        return;
    }
    // The saved UVs belong to another single chart, so there is nothing to give back to this one.
    if (m_previousUVsChart != -1)
        return;
    // Whole-layer form: the copy is indexed by the UV number itself.
    for (int u : chartUVs)
        if (u < coords.size() && u < m_previousUVs.size())
            coords[u] = m_previousUVs[u];
}

// Checks that the chart can be flattened, then places its outer loop. Loop 0 is the outer one and
// the others are holes, which are accepted only when virtual closure is on.
bool RVBarycentricMapping::doBoundaryMapping(int chart) {
    RVPhaseTimer timer(m_boundMappingTime);
    // Skipping succeeds before any check, so neither the mesh nor the chart number is looked at
    // here.
    if (m_boundaryMappingType == BOUNDARY_MAPPING_SKIP)
        return true;
    if (!checkUVLayer("doBoundaryMapping", true))
        return false;
    const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
    if (chart < 0 || chart >= charts.m_boundaryLoops.size()) {
        if (m_logErrors)
            RVLogServer::printLine("*** ERROR: BaryMapping::doBoundaryMapping(): chart %d out of range ***", chart);
        return false;
    }
    const RVArrayByBlocs<int>& loops = charts.m_boundaryLoops[chart];
    const int numLoops = loops.getNumBlocs();
    if (numLoops <= 0) {
        if (m_log)
            RVLogServer::printLine("*** ERROR: chart[%d] : 0 boundary loops ! ***", chart);
        return false;
    }
    if (numLoops > 1) {
        if (!m_enableVirtualHoleClosure) {
            if (m_log)
                RVLogServer::printLine("*** ERROR:   chart[%d] :  %d boundary loops: BarycentricMapping cannot work "
                                       "with charts with holes "
                                       "!******",
                                       chart, numLoops);
            return false;
        }
        if (m_logVerbose)
            RVLogServer::printLine("   chart[%d] :  %d boundary loops: Use Virtual Closing", chart, numLoops);
    }
    // Three entries pass although the message speaks of four: the threshold is what callers rely on.
    if (loops.m_data.size() < 3) {
        if (m_log)
            RVLogServer::printLine("*** ERROR:   chart[%d] : Boundary has less than 4 UVs ***", chart);
        return false;
    }
    if (m_boundaryMappingType != BOUNDARY_MAPPING_3D_ARC_LENGTH)
        return true;
    return placeOuterLoop(chart, loops.m_data.data(), loops.getNumIndices(0),
                          m_mesh->m_UVs.getUVsToVerticesCache(true));
}

// Turns each UV's distance along the loop, measured on the 3D mesh, into a position on the chosen
// shape. m_cumLength[k] is the length from the loop's first UV to its k-th, and entry n is the
// full length including the closing edge.
bool RVBarycentricMapping::placeOuterLoop(int chart, const int* loop, int n, const RVArray<int>& uvToVertex) {
    const RVArray<RVVector3f>& vertices = m_mesh->m_vertices;
    m_cumLength.reinit(n + 1, 0.);
    for (int k = 0; k < n; k++) {
        const RVVector3f& a = vertices[uvToVertex[loop[k]]];
        // The modulo makes the last edge run back to the first UV.
        const RVVector3f& b = vertices[uvToVertex[loop[(k + 1) % n]]];
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        m_cumLength[k + 1] = m_cumLength[k] + std::sqrt(double(dx * dx + dy * dy + dz * dz));
    }
    // Blends each edge length with the mean length while keeping the total. Edges 1, 1, 1, 5 with
    // a share of 0.5 have total 8 and an even part of 1, so they become 1.5, 1.5, 1.5, 3.5, again
    // 8. A zero or non-finite total is left alone for the length test further down.
    if (m_evenBoundaryShare > 0.f && m_cumLength[n] > 0. && std::isfinite(m_cumLength[n])) {
        const double share = m_evenBoundaryShare, even = share * m_cumLength[n] / n;
        // The sums are overwritten in place, so the old sum must be kept to recover the next
        // edge's original length.
        double previous = 0.;
        for (int k = 0; k < n; k++) {
            const double length = m_cumLength[k + 1] - previous;
            previous = m_cumLength[k + 1];
            m_cumLength[k + 1] = m_cumLength[k] + (1. - share) * length + even;
        }
    }
    const RVArray<double>& cum = m_cumLength;
    const double L = cum[n];
    // Existing UVs need no length, so this returns before the length test and a degenerate loop is
    // accepted.
    if (m_boundaryShapeType == BOUNDARY_SHAPE_USE_EXISTING_UVS)
        return true;
    // A loop of zero or non-finite length has no arc-length parameter: placing it would write NaN UVs.
    if (!(L > 0.) || !std::isfinite(L)) {
        if (m_logErrors)
            RVLogServer::printLine("*** ERROR:   chart[%d] : Boundary length is %g, cannot map it ***", chart, L);
        return false;
    }
    RVArray<RVVector2f>& coords = m_mesh->m_UVs.coordsUV;
    if (m_boundaryShapeType == BOUNDARY_SHAPE_SQUARE) {
        // The loop starts at (0, 0) and runs along the bottom, right, top and left sides, a
        // quarter of the length each. With L = 8 and q = 2, a distance of 3 gives (1, 0.5) and 5
        // gives (0.5, 1). Positions follow length alone, so a corner of the square gets a UV only
        // if one falls exactly there. The symmetry line plays no part in this shape.
        const double q = L / 4.;
        for (int i = 0; i < n; i++) {
            const double w = cum[i];
            RVVector2f p(0.f, 0.f);
            if (w < q)
                p = RVVector2f(float(w / q), 0.f);
            else if (w < 2. * q)
                p = RVVector2f(1.f, float((w - q) / q));
            else if (w < 3. * q)
                p = RVVector2f(float(1. - (w - 2. * q) / q), 1.f);
            else if (w <= L)
                p = RVVector2f(0.f, float(1. - (w - 3. * q) / q));
            coords[loop[i]] = p;
        }
        return true;
    }
    // Angles of the two symmetry-line ends: the first at the top and the second at the bottom,
    // unless the trace recorded the opposite. The size test covers charts for which no trace data
    // exists.
    double t1 = 0., t2 = s_pi;
    if (chart < m_symLineFirstEndUpByChart.size() && m_symLineFirstEndUpByChart[chart] == 0) {
        t1 = s_pi;
        t2 = 0.;
    }
    static const RVArray<int> s_noEnds;
    const RVArray<int>& ends = chart < m_symLineEndsByChart.size() ? m_symLineEndsByChart[chart] : s_noEnds;
    // Position in the loop that receives angle t1 when the whole loop is laid out as one circle.
    int s = 0;
    // The ends must be two distinct, increasing positions inside the loop. Anything else falls
    // through to the single circle.
    if (ends.size() == 2 && 0 <= ends[0] && ends[0] < ends[1] && ends[1] < n) {
        const int a = ends[0], b = ends[1];
        // A is the length from the first end to the second, B the rest of the way round through
        // the loop's start. Each gets half the circle whatever its length, which puts the ends at
        // (0.5, 1) and (0.5, 0) and the symmetry line upright between them. With L = 10 and ends
        // at lengths 2 and 6, A is 4 and B is 6: length 4 maps to pi/2 on the left, and length 9
        // to 3 pi/2 on the right.
        const double A = cum[b] - cum[a], B = L - A;
        if (A > 0. && B > 0.) {
            for (int i = a; i < b; i++)
                coords[loop[i]] = circlePoint((cum[i] - cum[a]) * s_pi / A + t1);
            for (int i = b; i < n; i++)
                coords[loop[i]] = circlePoint((cum[i] - cum[b]) * s_pi / B + t2);
            // The second half continues past the loop's start, where the lengths begin again at 0,
            // hence the added L. In the example above, length 0 counts as 4 of the 6 units in B.
            for (int i = 0; i < a; i++)
                coords[loop[i]] = circlePoint((cum[i] - cum[b] + L) * s_pi / B + t2);
            return true;
        }
        // Both ends at one 3D point leave a half of zero length: one circle, the first end at its start.
        s = a;
    } else if (ends.size() == 1 && 0 <= ends[0] && ends[0] < n) {
        s = ends[0];
    }
    // UVs before s get a negative offset from it. No wrapping is needed, because sine and cosine
    // repeat every full turn.
    for (int i = 0; i < n; i++)
        coords[loop[i]] = circlePoint(2. * s_pi * (cum[i] - cum[s]) / L + t1);
    return true;
}

void RVBarycentricMapping::pushExtraTrianglesFromHolesInUV(RVArray<int>& triangles, RVArray<RVVector2f>& newUVs,
                                                           const RVMesh3D& mesh, int chart, int mode,
                                                           bool useSymmetry) {
    // An unknown mode adds nothing, as does a chart without holes below.
    if (mode != HOLE_FAN_FROM_LOOP_UV && mode != HOLE_FAN_FROM_CENTER_UV)
        return;
    const RVMesh3DUVsChartsCache& charts = mesh.m_UVs.getChartsCache(true);
    if (chart < 0 || chart >= charts.m_boundaryLoops.size())
        return;
    const RVArrayByBlocs<int>& loops = charts.m_boundaryLoops[chart];
    const int numLoops = loops.getNumBlocs();
    if (numLoops < 2)
        return;
    // All loops lie one after another in this array, and start and end below are positions in it,
    // not UV numbers.
    const RVArray<int>& uv = loops.m_data;

    const RVMesh3DSymmetryCache* sym = nullptr;
    const RVArray<int>* mirror = nullptr;
    const RVArray<int>* uvToVertex = nullptr;
    // A symmetric fan needs a mesh with symmetry and a vertex for each UV of the layer. If either
    // is missing, sym stays null and the plain fan is used instead.
    if (useSymmetry && mode == HOLE_FAN_FROM_LOOP_UV) {
        const RVMesh3DSymmetryCache& cache = mesh.getSymmetryCache(true);
        const RVArray<int>& map = mesh.m_UVs.getUVsToVerticesCache(true);
        if (cache.hasSymmetry() && map.size() == mesh.m_UVs.coordsUV.size()) {
            sym = &cache;
            mirror = &cache.getSymPointsInd();
            uvToVertex = &map;
        }
    }

    if (mode == HOLE_FAN_FROM_LOOP_UV && !sym) {
        int needed = 0;
        // A fan from a loop UV closes a hole of n UVs with n - 2 triangles: 5 UVs need 3
        // triangles, or 9 indices.
        for (int h = 1; h < numLoops; h++)
            needed += std::max(loops.getNumIndices(h) - 2, 0);
        triangles.reserveMore(3 * needed);
    }
    for (int h = 1; h < numLoops; h++) {
        int start, end;
        loops.getStartEndInd(start, end, h);
        if (end - start <= 2)
            continue;
        if (mode == HOLE_FAN_FROM_CENTER_UV) {
            double cx = 0., cy = 0.;
            for (int k = start; k < end; k++) {
                cx += mesh.m_UVs.coordsUV[uv[k]].x;
                cy += mesh.m_UVs.coordsUV[uv[k]].y;
            }
            // The number must be taken before the push. With 100 coordinates in the layer and 2
            // new UVs already collected, this centre becomes UV 102.
            const int centre = mesh.m_UVs.coordsUV.size() + newUVs.size();
            newUVs.push_back(RVVector2f(float(cx / (end - start)), float(cy / (end - start))));
            // One triangle per loop edge, the first being the edge that closes the loop. As in the
            // other fans, the edge is listed against the loop's order, so all kinds share the same
            // winding.
            for (int k = start; k < end; k++) {
                const int p = k == start ? end - 1 : k - 1;
                triangles.push_back(centre, uv[k], uv[p]);
            }
        } else if (!sym) {
            for (int j = start + 2; j < end; j++)
                triangles.push_back(uv[start], uv[j], uv[j - 1]);
        } else {
            // The apex is the first UV of the hole on the symmetry plane, so the fan spreads from
            // the plane instead of from an arbitrary side.
            int apex = -1;
            for (int k = start; k < end && apex == -1; k++)
                if (onSymmetryPlane((*uvToVertex)[uv[k]], *mirror))
                    apex = k;
            // No UV lies on the plane, so the one closest to it is taken, and the first of equals
            // wins. UVs without a mesh vertex cannot be measured and are passed over; if none can
            // be, the loop's first UV serves.
            if (apex == -1) {
                const RVPlane& plane = sym->getSymmetryPlane();
                double best = 0.;
                for (int k = start; k < end; k++) {
                    const int v = (*uvToVertex)[uv[k]];
                    if (v < 0)
                        continue;
                    const double d = std::fabs(double(plane.normal.dot(mesh.m_vertices[v])) + plane.d);
                    if (apex == -1 || d < best) {
                        apex = k;
                        best = d;
                    }
                }
                if (apex == -1)
                    apex = start;
            }
            for (int k = start; k < end; k++) {
                const int p = k == start ? end - 1 : k - 1;
                // The two loop edges that touch the apex would give triangles with a repeated UV.
                // For 5 UVs with the apex at position 1, k = 1 and k = 2 are skipped and three
                // triangles remain.
                if (k != apex && p != apex)
                    triangles.push_back(uv[apex], uv[k], uv[p]);
            }
        }
    }
}

// Appends to the triangles already held and does not replace them. The return value tells whether
// the request was accepted, not whether a triangle was added: a chart without holes also gives
// true.
bool RVBarycentricMapping::pushExtraTrianglesFromHolesInUV(int chart, int mode, bool useSymmetry) {
    if (mode == HOLE_FAN_FROM_CENTER_UV) {
        if (m_logErrors)
            RVLogServer::printLine("*** ERROR: BaryMapping::pushExtraTrianglesFromHolesInUV(): centre-UV fans need the "
                                   "static form, which hands back the new UVs ***");
        return false;
    }
    if (!m_mesh)
        return false;
    // Only the loop mode gets this far and it creates no UV, so this list stays empty.
    RVArray<RVVector2f> newUVs;
    pushExtraTrianglesFromHolesInUV(m_extraTriangles, newUVs, *m_mesh, chart, mode, useSymmetry);
    if (m_logVerbose) {
        const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
        const int holes = chart >= 0 && chart < charts.m_boundaryLoops.size()
                              ? std::max(charts.m_boundaryLoops[chart].getNumBlocs() - 1, 0)
                              : 0;
        RVLogServer::printLine("  %d ExtraTriangle generated for holes (%d)", m_extraTriangles.size() / 3, holes);
    }
    return true;
}

// The indices are not checked here but by the interior step, before it assembles its rows. With
// hole closure on, a list that is not empty keeps that step from building its own fans and makes
// it log a misuse message, so a caller's own triangles belong with closure off.
void RVBarycentricMapping::pushExtraTrianglesUV(const RVArray<int>& triangles) {
    m_extraTriangles.push_back(triangles);
}
