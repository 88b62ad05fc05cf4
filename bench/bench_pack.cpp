// UV packing of 100, 1,000 and 5,000 charts (rectangles, L shapes and staircase triangles of varied
// sizes and turns, 8 orientations each, rows on, the driver's margin of 1/512). Counters: coverage, the
// share of the unit square covered by the charts after the fit; placed_beside, charts that found no
// skyline position; the time is that of one doTetrisPacking on a fresh copy of the layout.
#include "RVMesh3D.h"
#include "algo/RVUVPackingAlgo.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <random>
#include <utility>

namespace {

// Cells (i, j) with mask(i, j) of an nx by ny grid, scaled and turned; UV vertex = mesh vertex.
template <class Mask>
void addChart(RVMesh3D& mesh, int nx, int ny, float size, float angle, const RVVector2f& origin, Mask mask) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float z = float(mesh.m_vertices.size());
    std::map<std::pair<int, int>, int> ids;
    auto corner = [&](int i, int j) {
        auto it = ids.find({i, j});
        if (it != ids.end())
            return it->second;
        const float x = i * size, y = j * size;
        const RVVector2f p(origin.x + x * c - y * s, origin.y + x * s + y * c);
        const int v = mesh.m_vertices.size();
        mesh.m_vertices.push_back(RVVector3f(p.x, p.y, z));
        mesh.m_UVs.coordsUV.push_back(p);
        ids[{i, j}] = v;
        return v;
    };
    for (int j = 0; j < ny; j++) {
        for (int i = 0; i < nx; i++) {
            if (!mask(i, j))
                continue;
            const int a = corner(i, j), b = corner(i + 1, j), d = corner(i + 1, j + 1), e = corner(i, j + 1);
            mesh.m_triangles.push_back(a, b, d);
            mesh.m_triangles.push_back(a, d, e);
            mesh.m_UVs.indicesUV.push_back(a, b, d);
            mesh.m_UVs.indicesUV.push_back(a, d, e);
        }
    }
}

void buildCharts(RVMesh3D& mesh, int numCharts, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    for (int k = 0; k < numCharts; k++) {
        // A few large charts among many small ones, as an unwrap gives.
        const float size = 0.02f + 0.3f * std::pow(unit(rng), 3.f);
        const int nx = 1 + int(unit(rng) * 6), ny = 1 + int(unit(rng) * 6);
        const float angle = unit(rng) * 6.2831853f;
        const RVVector2f origin(unit(rng) * 10.f, unit(rng) * 10.f);
        switch (k % 3) {
        case 0:
            addChart(mesh, nx, ny, size, angle, origin, [](int, int) { return true; });
            break;
        case 1:
            addChart(mesh, nx + 1, ny + 1, size, angle, origin, [](int i, int j) { return i == 0 || j == 0; });
            break;
        default:
            addChart(mesh, nx, nx, size, angle, origin, [nx](int i, int j) { return i + j < nx; });
            break;
        }
    }
}

double coveredArea(const RVMesh3D& mesh) {
    const RVMesh3DUVs& uvs = mesh.m_UVs;
    double sum = 0.0;
    for (int t = 0; t < mesh.getNumTriangles(); t++) {
        const RVVector2f& a = uvs.coordsUV[uvs.indicesUV[3 * t]];
        const RVVector2f& b = uvs.coordsUV[uvs.indicesUV[3 * t + 1]];
        const RVVector2f& c = uvs.coordsUV[uvs.indicesUV[3 * t + 2]];
        sum += 0.5 * std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x));
    }
    return sum;
}

void BM_Packing(benchmark::State& state) {
    RVMesh3D source;
    buildCharts(source, int(state.range(0)), 7u);
    source.m_UVs.buildChartsCache();
    RVMesh3D mesh;
    RVUVPackingAlgo packer;
    for (auto _ : state) {
        state.PauseTiming();
        mesh = source;
        packer.clearOutputs();
        packer.clearMeshArray();
        packer.addMesh(&mesh);
        packer.m_margin = 1.f / 512.f;
        packer.m_log = false;
        state.ResumeTiming();
        packer.doTetrisPacking();
    }
    if (mesh.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs() != state.range(0))
        state.SkipWithError("wrong chart count");
    state.counters["charts"] = double(state.range(0));
    state.counters["coverage"] = coveredArea(mesh);
    state.counters["placed_beside"] = packer.m_numPlacedBeside;
}
BENCHMARK(BM_Packing)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
