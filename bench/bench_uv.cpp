// UV charts: rebuilding the charts cache of a grid cut into 1,000 rectangular charts, at 250,000 and
// 1,000,000 triangles. The ratio counter of BM_ChartsCacheScaling is the time at 1,000,000 triangles over
// the time at 250,000; withTopo_ratio the same when the UV topology and UV-to-vertex map are rebuilt too,
// as after a cut. BM_ChartsLoopsPerChartScan is the reference of loops found by scanning every UV edge
// for each chart, at 250,000 triangles.
#include "BenchCharts.h"
#include "RVMesh3D.h"
#include "algo/RVUVSeamsBasics.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// nx by ny unit cells as triangle pairs; cell (i, j) belongs to chart (i * cx / nx, j * cy / ny), and
// each chart has UV vertices of its own.
void buildChartedGrid(RVMesh3D& mesh, int nx, int ny, int cx, int cy) {
    mesh.clear();
    for (int j = 0; j <= ny; j++)
        for (int i = 0; i <= nx; i++)
            mesh.m_vertices.push_back(RVVector3f(float(i), float(j), 0.f));
    addChartedGridTriangles(mesh, nx, ny, cx, cy,
                            [&](int v) { return RVVector2f(mesh.m_vertices[v].x, mesh.m_vertices[v].y); });
}

// Best of `repeats` builds of the charts cache; withTopology also drops the UV topology and the
// UV-to-vertex map first, as a cut does.
double rebuildSeconds(RVMesh3D& m, int repeats, bool withTopology) {
    double best = 1e30;
    for (int r = 0; r < repeats; r++) {
        if (withTopology)
            m.m_UVs.clearAllCaches();
        else
            m.m_UVs.m_chartsCache.clear();
        const auto t0 = std::chrono::steady_clock::now();
        m.m_UVs.buildChartsCache();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = t < best ? t : best;
    }
    return best;
}

void BM_ChartsCacheScaling(benchmark::State& state) {
    RVMesh3D small, large;
    buildChartedGrid(small, 250, 500, 25, 40);
    buildChartedGrid(large, 500, 1000, 25, 40);
    small.m_UVs.buildChartsCache();
    large.m_UVs.buildChartsCache();
    double tSmall = 0, tLarge = 0, tSmallAll = 0, tLargeAll = 0;
    for (auto _ : state) {
        tSmall = rebuildSeconds(small, 7, false);
        tLarge = rebuildSeconds(large, 7, false);
        tSmallAll = rebuildSeconds(small, 7, true);
        tLargeAll = rebuildSeconds(large, 7, true);
    }
    if (large.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs() != 1000 ||
        small.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs() != 1000)
        state.SkipWithError("the grids are not cut into 1,000 charts");
    state.counters["small_s"] = tSmall;
    state.counters["large_s"] = tLarge;
    state.counters["ratio"] = tLarge / tSmall;
    state.counters["withTopo_small_s"] = tSmallAll;
    state.counters["withTopo_large_s"] = tLargeAll;
    state.counters["withTopo_ratio"] = tLargeAll / tSmallAll;
}
BENCHMARK(BM_ChartsCacheScaling)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ChartsCache(benchmark::State& state) {
    RVMesh3D mesh;
    const int nx = int(state.range(0));
    buildChartedGrid(mesh, nx, 2 * nx, 25, 40);
    for (auto _ : state) {
        mesh.m_UVs.clearAllCaches();
        mesh.m_UVs.buildChartsCache();
        benchmark::DoNotOptimize(mesh.m_UVs.m_chartsCache.m_UVCharts.data());
    }
    state.counters["triangles"] = mesh.getNumTriangles();
}
BENCHMARK(BM_ChartsCache)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_ChartsLoopsPerChartScan(benchmark::State& state) {
    RVMesh3D mesh;
    buildChartedGrid(mesh, 250, 500, 25, 40);
    const RVMesh3DUVsChartsCache& cache = mesh.m_UVs.getChartsCache(true);
    RVArrayByBlocs<int> loops, edges;
    RVArray<float> lengths;
    for (auto _ : state) {
        for (int i = 0; i < cache.m_chartTriangles.getNumBlocs(); i++)
            RVUVSeamsBasics::computeOneChartBoundaryLoops(loops, edges, lengths, cache.m_chartTriangles,
                                                          cache.m_triangleCharts, i, mesh.m_UVs, 1, -1, true);
        benchmark::DoNotOptimize(loops.m_data.data());
    }
    state.counters["triangles"] = mesh.getNumTriangles();
}
BENCHMARK(BM_ChartsLoopsPerChartScan)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
