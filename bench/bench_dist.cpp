// Ambient occlusion and distance maps on generated meshes. BM_AmbientOcclusionRatio renders a bumpy torus
// of 100,000 and of 400,000 triangles and reports the seconds per view of each and their ratio (four times
// the triangles); BM_DistanceMapScaling builds a distance map from one seed over jittered grids of
// 100,000, 400,000 and 1,600,000 triangles, by edge length and by irregular weights spanning four
// decades, and reports nanoseconds per vertex and the time ratio between the largest and the smallest
// grid (16 times the vertices).
#include "BenchCharts.h"
#include "RVMesh3D.h"
#include "algo/RVAmbientOcclusionAlgo.h"
#include "algo/RVDistmapFromSeedsAlgo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

// nu by nv quads wrapped both ways (2 nu nv triangles), the tube's radius rippled so that its folds
// hide one another.
void bumpyTorus(RVMesh3D& mesh, int nu, int nv) {
    mesh.clear();
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            const double u = 2.0 * M_PI * i / nu, v = 2.0 * M_PI * j / nv;
            const double r = 1.0 + 0.25 * std::sin(7.0 * u) * std::cos(5.0 * v);
            const double ring = 3.0 + r * std::cos(v);
            mesh.m_vertices.push_back(
                RVVector3f(float(ring * std::cos(u)), float(ring * std::sin(u)), float(r * std::sin(v))));
        }
    }
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            const int a = i + nu * j, b = (i + 1) % nu + nu * j;
            const int c = (i + 1) % nu + nu * ((j + 1) % nv), d = i + nu * ((j + 1) % nv);
            mesh.m_triangles.push_back(a, b, c);
            mesh.m_triangles.push_back(a, c, d);
        }
    }
}

// n by n cells (2 n^2 triangles), vertices jittered so that edge lengths differ.
void jitteredGrid(RVMesh3D& mesh, int n) {
    mesh.clear();
    uint32_t seed = 2463534242u;
    auto jitter = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return float(seed % 1000) / 1000.f * 0.4f - 0.2f;
    };
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++)
            mesh.m_vertices.push_back(RVVector3f(float(i) + jitter(), float(j) + jitter(), jitter()));
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < n; i++) {
            const int a = i + (n + 1) * j;
            mesh.m_triangles.push_back(a, a + 1, a + n + 2);
            mesh.m_triangles.push_back(a, a + n + 2, a + n + 1);
        }
    }
}

const int s_fiftyViews = 50;

double secondsPerView(const RVMesh3D& mesh) {
    RVAmbientOcclusionAlgo ao;
    ao.setMesh(mesh);
    const auto t0 = std::chrono::steady_clock::now();
    if (!ao.buildAmbientOcclusion())
        return -1.0;
    return secondsSince(t0) / s_fiftyViews;
}

void BM_AmbientOcclusionRatio(benchmark::State& state) {
    RVMesh3D small, large;
    bumpyTorus(small, 250, 200);
    bumpyTorus(large, 500, 400);
    small.buildAllCaches();
    large.buildAllCaches();
    double tSmall = 0, tLarge = 0;
    for (auto _ : state) {
        tSmall += secondsPerView(small);
        tLarge += secondsPerView(large);
    }
    if (tSmall <= 0 || tLarge <= 0)
        state.SkipWithError("ambient occlusion refused the mesh");
    state.counters["view_ms_100k"] = 1000.0 * tSmall / double(state.iterations());
    state.counters["view_ms_400k"] = 1000.0 * tLarge / double(state.iterations());
    state.counters["ratio"] = tLarge / tSmall;
}
BENCHMARK(BM_AmbientOcclusionRatio)->Unit(benchmark::kMillisecond)->Iterations(2);

RVArray<float> irregularWeights(int numEdges) {
    RVArray<float> weights(numEdges);
    uint32_t state = 12345u;
    for (float& w : weights) {
        state = state * 1664525u + 1013904223u;
        w = std::pow(10.f, float(state >> 8) / float(1 << 24) * 4.f);
    }
    return weights;
}

double secondsPerDistanceMap(const RVMesh3D& mesh, const RVArray<float>* weights, int repeats) {
    const RVArray<int> seeds{mesh.getNumVertices() / 3};
    RVDistmapFromSeedsAlgo algo;
    algo.setMesh(&mesh).setSeeds(&seeds).setEdgeWeights(weights);
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; r++)
        if (!algo.buildDistanceMap())
            return -1.0;
    return secondsSince(t0) / repeats;
}

// Argument 0: weights by edge length; 1: irregular weights.
void BM_DistanceMapScaling(benchmark::State& state) {
    const bool irregular = state.range(0) == 1;
    const int sides[3] = {224, 448, 896}; // 100,352, 401,408 and 1,605,632 triangles
    RVMesh3D meshes[3];
    RVArray<float> weights[3];
    for (int k = 0; k < 3; k++) {
        jitteredGrid(meshes[k], sides[k]);
        meshes[k].buildAllCaches();
        weights[k] = irregularWeights(meshes[k].getTopoCache(true).getNumEdges());
    }
    double t[3] = {0, 0, 0};
    for (auto _ : state)
        for (int k = 0; k < 3; k++)
            t[k] += secondsPerDistanceMap(meshes[k], irregular ? &weights[k] : nullptr, 3);
    for (int k = 0; k < 3; k++) {
        if (t[k] <= 0)
            state.SkipWithError("distance map refused the mesh");
        state.counters["ns_per_vertex_" + std::to_string(meshes[k].getNumTriangles())] =
            1e9 * t[k] / double(state.iterations()) / meshes[k].getNumVertices();
    }
    state.counters["ratio_16x"] = t[2] / t[0];
}
BENCHMARK(BM_DistanceMapScaling)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
