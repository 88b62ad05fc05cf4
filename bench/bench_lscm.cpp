// LSCM (default pinning: two far pins) and linear ABF on a bumped grid cut into 1,000 rectangular charts,
// at 250,000 and 1,000,000 triangles. The ratio counters are the time at 1,000,000 triangles over the time
// at 250,000: one system per chart, with per-chart work arrays touched only where the chart lies, keeps
// them near the 4 of the triangle counts. peak_MB is the process's peak resident size afterwards.
#include "BenchCharts.h"
#include "RVMesh3D.h"
#include "algo/RVLSCMUnwrap.h"
#include "algo/RVLinearABFUnwrap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sys/resource.h>

namespace {

// nx by ny cells as triangle pairs on a gently curved, asymmetric surface; cell (i, j) belongs to chart
// (i * cx / nx, j * cy / ny), and each chart has UV vertices of its own.
void buildChartedBump(RVMesh3D& mesh, int nx, int ny, int cx, int cy) {
    mesh.clear();
    for (int j = 0; j <= ny; j++)
        for (int i = 0; i <= nx; i++) {
            const float x = float(i) / float(nx), y = float(j) / float(ny);
            const float z = 0.3f * std::sin(3.1f * x + 0.4f) * std::cos(2.3f * y - 0.2f) + 0.1f * x * y;
            mesh.m_vertices.push_back(RVVector3f(x * float(nx) / 100.f, y * float(ny) / 100.f, z * float(nx) / 100.f));
        }
    addChartedGridTriangles(mesh, nx, ny, cx, cy, [](int) { return RVVector2f(0, 0); });
    mesh.m_UVs.buildAllCaches();
}

double lscmSeconds(RVMesh3D& mesh) {
    RVLSCMUnwrap lscm;
    lscm.m_log = false;
    lscm.setMesh(&mesh);
    const auto t0 = std::chrono::steady_clock::now();
    lscm.unwrap();
    return secondsSince(t0);
}

double abfSeconds(RVMesh3D& mesh) {
    RVLinearABFUnwrap abf;
    abf.m_log = false;
    abf.m_lscm.m_log = false;
    abf.setMesh(&mesh);
    const auto t0 = std::chrono::steady_clock::now();
    abf.unwrap();
    return secondsSince(t0);
}

double peakMegabytes() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_LSCMAndLinearABFScaling(benchmark::State& state) {
    RVMesh3D small, large;
    buildChartedBump(small, 250, 500, 25, 40);
    buildChartedBump(large, 500, 1000, 25, 40);
    if (small.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs() != 1000 ||
        large.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs() != 1000) {
        state.SkipWithError("the grids are not cut into 1,000 charts");
        return;
    }
    // The first run builds the symmetry cache the two-far-pins search reads; it is not timed.
    lscmSeconds(small);
    lscmSeconds(large);
    // Best of three runs at each size, so a busy machine does not decide the ratio.
    double lscmSmall = 1e30, lscmLarge = 1e30, abfSmall = 1e30, abfLarge = 1e30;
    for (auto _ : state) {
        for (int r = 0; r < 3; r++) {
            lscmSmall = std::min(lscmSmall, lscmSeconds(small));
            lscmLarge = std::min(lscmLarge, lscmSeconds(large));
            abfSmall = std::min(abfSmall, abfSeconds(small));
            abfLarge = std::min(abfLarge, abfSeconds(large));
        }
    }
    state.counters["triangles_small"] = small.getNumTriangles();
    state.counters["triangles_large"] = large.getNumTriangles();
    state.counters["lscm_small_s"] = lscmSmall;
    state.counters["lscm_large_s"] = lscmLarge;
    state.counters["lscm_ratio"] = lscmLarge / lscmSmall;
    state.counters["abf_small_s"] = abfSmall;
    state.counters["abf_large_s"] = abfLarge;
    state.counters["abf_ratio"] = abfLarge / abfSmall;
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_LSCMAndLinearABFScaling)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
