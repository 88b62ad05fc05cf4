// Overlap removal: virtual boundary mapping on a grid cut into 1,000 charts, at 250,000 and 1,000,000
// triangles. Each chart's UVs are its cells mapped onto a disc (a strictly convex border); one chart in
// five is folded inside, one in ten also has a border that crosses itself, so its pocket crosses too,
// and one in a hundred has a whole side reversed into the chart. BM_LiteralReference times the
// procedure taken literally (the whole layer copied into the extended mesh and its caches rebuilt for
// every chart) on the first 20 charts at 250,000 triangles, with the estimate for all 1,000. Counters: seconds
// per size, their ratio (1,000,000 over 250,000), the worst pocket polygon (seconds and size), and the flipped
// triangles before and after.
#include "BenchCharts.h"
#include "RVMesh3D.h"
#include "algo/RVVirtualBoundaryMapping.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

const int s_chartsX = 25, s_chartsY = 40;

// Cell coordinates (x, y) of a chart of w by h cells onto a disc. Every fifth chart folds one interior
// vertex over its neighbours; every tenth also swaps two neighbouring bottom border vertices across each
// other, so its border crosses itself and its pocket polygon crosses too; one in a hundred lifts its
// bottom border into the chart in reverse order, one long crossing pocket per side.
RVVector2f chartUV(int x, int y, int w, int h, int chart) {
    float fx = float(x), fy = float(y);
    if (chart % 5 == 0 && x == 2 && y == 2) {
        fx = 3.6f;
        fy = 3.4f;
    }
    if (chart % 10 == 0 && y == 0 && (x == w / 2 || x == w / 2 + 1)) {
        fx = x == w / 2 ? float(w / 2 + 2) : float(w / 2 - 1);
        fy = 2.f;
    }
    if (chart % 100 == 50 && y == 0 && x > 0 && x < w) {
        fx = float(w - x);
        fy = 0.3f * float(h);
    }
    const float u = 2.f * fx / float(w) - 1.f, v = 2.f * fy / float(h) - 1.f;
    return RVVector2f(u * std::sqrt(1.f - 0.5f * v * v), v * std::sqrt(1.f - 0.5f * u * u));
}

// nx by ny unit cells as triangle pairs; cell (i, j) belongs to chart (i * cx / nx, j * cy / ny), and
// each chart has UV vertices of its own, placed by chartUV.
void buildFoldedCharts(RVMesh3D& mesh, int nx, int ny) {
    mesh.clear();
    for (int j = 0; j <= ny; j++)
        for (int i = 0; i <= nx; i++)
            mesh.m_vertices.push_back(RVVector3f(float(i), float(j), 0.f));
    auto chartX = [&](int i) { return int(long(i) * s_chartsX / nx); };
    auto chartY = [&](int j) { return int(long(j) * s_chartsY / ny); };
    RVArray<int> x0(s_chartsX + 1, nx), y0(s_chartsY + 1, ny);
    for (int i = nx - 1; i >= 0; i--)
        x0[chartX(i)] = i;
    for (int j = ny - 1; j >= 0; j--)
        y0[chartY(j)] = j;
    RVMesh3DUVs& uvs = mesh.m_UVs;
    const int nv = mesh.getNumVertices();
    BenchChartUVSlots slots(nv);
    auto uvOf = [&](int v, int cxi, int cyi) {
        const int chart = cxi + s_chartsX * cyi;
        return slots.get(uvs, v, chart, [&] {
            const int i = v % (nx + 1), j = v / (nx + 1);
            return chartUV(i - x0[cxi], j - y0[cyi], x0[cxi + 1] - x0[cxi], y0[cyi + 1] - y0[cyi], chart);
        });
    };
    for (int j = 0; j < ny; j++) {
        for (int i = 0; i < nx; i++) {
            const int a = i + (nx + 1) * j, cxi = chartX(i), cyi = chartY(j);
            const int tri[6] = {a, a + 1, a + nx + 2, a, a + nx + 2, a + nx + 1};
            for (int v : tri) {
                mesh.m_triangles.push_back(v);
                uvs.indicesUV.push_back(uvOf(v, cxi, cyi));
            }
        }
    }
}

int countFlipped(const RVMesh3D& mesh) {
    const RVArray<RVVector2f>& uv = mesh.m_UVs.coordsUV;
    const RVArray<int>& idx = mesh.m_UVs.indicesUV;
    int n = 0;
    for (int t = 0; t < idx.size() / 3; t++) {
        const RVVector2f a = uv[idx[3 * t]], b = uv[idx[3 * t + 1]], c = uv[idx[3 * t + 2]];
        n += (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0.f ? 0 : 1;
    }
    return n;
}

struct Run {
    double seconds = 0, worstPocketSeconds = 0, innerBuild = 0, innerSolve = 0;
    int worstPocketSize = 0, flippedBefore = 0, flippedAfter = 0, charts = 0;
};

// Best of `repeats` runs, each on the layout as built (caches built beforehand, as the pipeline has them).
Run runVBM(int nx, int ny, int repeats) {
    RVMesh3D mesh;
    buildFoldedCharts(mesh, nx, ny);
    const RVArray<RVVector2f> layout = mesh.m_UVs.coordsUV;
    Run r;
    r.charts = mesh.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();
    r.flippedBefore = countFlipped(mesh);
    r.seconds = 1e30;
    for (int k = 0; k < repeats; k++) {
        mesh.m_UVs.coordsUV = layout;
        RVVirtualBoundaryMapping vbm;
        vbm.setMesh(&mesh);
        vbm.m_log = vbm.m_logVerbose = vbm.m_logErrors = false;
        const auto t0 = std::chrono::steady_clock::now();
        vbm.doVBM();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (t < r.seconds) {
            r.seconds = t;
            r.innerBuild = vbm.m_innerBuildSystemTime;
            r.innerSolve = vbm.m_innerSolveSystemTime;
        }
        r.worstPocketSeconds = std::max(r.worstPocketSeconds, vbm.m_worstPocketSeconds);
        if (r.worstPocketSeconds == vbm.m_worstPocketSeconds)
            r.worstPocketSize = vbm.m_worstPocketSize;
    }
    r.flippedAfter = countFlipped(mesh);
    return r;
}

void BM_VirtualBoundaryMappingScaling(benchmark::State& state) {
    Run small, large;
    for (auto _ : state) {
        small = runVBM(250, 500, 5);
        large = runVBM(500, 1000, 3);
    }
    if (small.charts != 1000 || large.charts != 1000)
        state.SkipWithError("the grids are not cut into 1,000 charts");
    state.counters["small_s"] = small.seconds;
    state.counters["large_s"] = large.seconds;
    state.counters["ratio"] = large.seconds / small.seconds;
    state.counters["small_innerSolve_s"] = small.innerSolve;
    state.counters["large_innerSolve_s"] = large.innerSolve;
    state.counters["small_innerBuild_s"] = small.innerBuild;
    state.counters["large_innerBuild_s"] = large.innerBuild;
    state.counters["ratio_withoutInnerSolve"] = (large.seconds - large.innerSolve) / (small.seconds - small.innerSolve);
    state.counters["small_worstPocket_s"] = small.worstPocketSeconds;
    state.counters["small_worstPocket_n"] = small.worstPocketSize;
    state.counters["large_worstPocket_s"] = large.worstPocketSeconds;
    state.counters["large_worstPocket_n"] = large.worstPocketSize;
    state.counters["small_flips_before"] = small.flippedBefore;
    state.counters["small_flips_after"] = small.flippedAfter;
    state.counters["large_flips_before"] = large.flippedBefore;
    state.counters["large_flips_after"] = large.flippedAfter;
}
BENCHMARK(BM_VirtualBoundaryMappingScaling)->Unit(benchmark::kMillisecond)->Iterations(1);

// Whole-layer extended mesh per chart, as the object's steps allow it (identity numbering).
void literalChart(RVVirtualBoundaryMapping& vbm, RVMesh3D& mesh, int chart) {
    vbm.startExtendedMesh(chart);
    RVMesh3DUVs& ext = vbm.m_extendedMesh.m_UVs;
    const int numUVs = mesh.m_UVs.coordsUV.size();
    vbm.m_toExtended.assignArithmeticalSuite(numUVs, 0, 1);
    vbm.m_fromExtended.assignArithmeticalSuite(numUVs, 0, 1);
    ext.coordsUV = mesh.m_UVs.coordsUV;
    ext.indicesUV = mesh.m_UVs.indicesUV;
    ext.clearAllCaches();
    RVArray<int> pockets;
    vbm.triangulatePockets(pockets, chart);
    ext.indicesUV.push_back(pockets);
    ext.clearAllCaches();
    const RVArrayByBlocs<int>& loops = mesh.m_UVs.getChartsCache(true).m_boundaryLoops[chart];
    vbm.closeExtendedHoles(chart, loops.getDataInBloc(0, vbm.m_convexHull[0]));
    vbm.syncExtendedGeometry();
    RVBarycentricMapping bary;
    bary.m_logErrors = false;
    bary.setMesh(&vbm.m_extendedMesh)
        .setBoundaryShapeType(RVBarycentricMapping::BOUNDARY_SHAPE_USE_EXISTING_UVS)
        .setInteriorMappingType(RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE);
    bary.m_enableVirtualHoleClosure = false;
    bary.doInteriorMapping_UsingUVGeometry(chart, nullptr);
    for (int u = 0; u < numUVs; u++)
        mesh.m_UVs.coordsUV[u] = ext.coordsUV[u];
}

void BM_LiteralReference(benchmark::State& state) {
    RVMesh3D mesh;
    buildFoldedCharts(mesh, 250, 500);
    mesh.m_UVs.getChartsCache(true);
    const int numCharts = 20;
    double seconds = 0;
    for (auto _ : state) {
        RVVirtualBoundaryMapping vbm;
        vbm.setMesh(&mesh);
        vbm.m_log = vbm.m_logVerbose = vbm.m_logErrors = false;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < numCharts; i++)
            if (vbm.computeConvexHull(i))
                literalChart(vbm, mesh, i);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["charts"] = numCharts;
    state.counters["s"] = seconds;
    state.counters["estimate_1000_charts_s"] = seconds * 1000.0 / numCharts;
}
BENCHMARK(BM_LiteralReference)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
