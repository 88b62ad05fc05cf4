// Seam layout and handle cut on generated tori. BM_SeamsterScaling lays seams through 16 nodes on tori of
// 250,000 and 1,000,000 quads and reports the seconds of each and their ratio (four times the faces);
// BM_SeamsterSubMeshReuse runs the tool on a sub-mesh of 2,000 quads that shares the vertex array of the
// 1,000,000-quad torus, fresh and reused, to show that a call costs the sub-mesh and not the whole mesh;
// BM_HandleCutScaling finds one handle loop on tori of 10,000 and 40,000 quads.
#include "BenchCharts.h"
#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"
#include "algo/RVHandleCutAlgo.h"
#include "algo/RVSeamsterAlgo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

// nu by nv host quads wrapped both ways, with their diagonal flags.
void torus(RVMesh3D& mesh, int nu, int nv) {
    mesh.clear();
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            const double u = 2.0 * M_PI * i / nu, v = 2.0 * M_PI * j / nv;
            const double ring = 3.0 + std::cos(v);
            mesh.m_vertices.push_back(
                RVVector3f(float(ring * std::cos(u)), float(ring * std::sin(u)), float(std::sin(v))));
        }
    RVBoolArray& flags = mesh.m_originalMeshData->m_triangulationFlags;
    flags.reinit(6 * nu * nv, false);
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            const int a = i + nu * j, b = (i + 1) % nu + nu * j;
            const int c = (i + 1) % nu + nu * ((j + 1) % nv), d = i + nu * ((j + 1) % nv);
            const int t = mesh.getNumTriangles();
            mesh.m_triangles.push_back(a, b, c);
            mesh.m_triangles.push_back(a, c, d);
            flags.set(3 * t + 2);
            flags.set(3 * t + 3);
        }
}

double layOnce(RVSeamsterAlgo& seamster, RVMesh3D& mesh, const RVArray<float>& weights, const RVArray<int>& nodes) {
    const auto t0 = std::chrono::steady_clock::now();
    seamster.clear();
    seamster.setMesh(&mesh).setEdgeWeights(&weights).setUserExtrema(nodes);
    seamster.computeSeamsFromPoints_SMT();
    benchmark::DoNotOptimize(seamster.m_seamEdges.size());
    return secondsSince(t0);
}

RVArray<int> spreadNodes(int numVertices, int count) {
    RVArray<int> nodes;
    for (int i = 0; i < count; i++)
        nodes.push_back(int((long long)numVertices * (2 * i + 1) / (2 * count)));
    return nodes;
}

void BM_SeamsterScaling(benchmark::State& state) {
    const int sizes[2] = {500, 1000};
    double seconds[2] = {0, 0};
    for (auto _ : state) {
        for (int s = 0; s < 2; s++) {
            RVMesh3D mesh;
            torus(mesh, sizes[s], sizes[s]);
            const RVArray<float> weights = mesh.getEdgeLengths();
            RVSeamsterAlgo seamster;
            seconds[s] = layOnce(seamster, mesh, weights, spreadNodes(mesh.getNumVertices(), 16));
        }
    }
    state.counters["s_250k"] = seconds[0];
    state.counters["s_1M"] = seconds[1];
    state.counters["ratio_4x"] = seconds[1] / seconds[0];
}
BENCHMARK(BM_SeamsterScaling)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SeamsterSubMeshReuse(benchmark::State& state) {
    RVMesh3D whole;
    torus(whole, 1000, 1000);
    // The first 2,000 quads' triangles over all 1,000,000 vertices.
    RVMesh3D sub;
    sub.m_vertices = whole.m_vertices;
    sub.m_triangles.assign(whole.m_triangles.begin(), whole.m_triangles.begin() + 6 * 2000);
    const RVArray<float> weights = sub.getEdgeLengths();
    const RVArray<int> nodes{0, 500, 1001, 1999};
    RVSeamsterAlgo reused;
    layOnce(reused, sub, weights, nodes);
    double fresh = 0, again = 0;
    for (auto _ : state) {
        RVSeamsterAlgo first;
        fresh = layOnce(first, sub, weights, nodes);
        again = layOnce(reused, sub, weights, nodes);
    }
    state.counters["ms_fresh"] = 1000 * fresh;
    state.counters["ms_reused"] = 1000 * again;
}
BENCHMARK(BM_SeamsterSubMeshReuse)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HandleCutScaling(benchmark::State& state) {
    const int sizes[2] = {100, 200};
    double seconds[2] = {0, 0};
    for (auto _ : state) {
        for (int s = 0; s < 2; s++) {
            RVMesh3D mesh;
            torus(mesh, sizes[s], sizes[s]);
            mesh.m_UVs.indicesUV = mesh.m_triangles;
            mesh.m_UVs.coordsUV.resize(mesh.m_vertices.size(), RVVector2f(0, 0));
            const auto t0 = std::chrono::steady_clock::now();
            RVHandleCutAlgo cutter;
            cutter.cutOneHandle(mesh, 0, 1);
            seconds[s] = secondsSince(t0);
            benchmark::DoNotOptimize(cutter.m_loopEdges.size());
        }
    }
    state.counters["s_10k"] = seconds[0];
    state.counters["s_40k"] = seconds[1];
    state.counters["ratio_4x"] = seconds[1] / seconds[0];
}
BENCHMARK(BM_HandleCutScaling)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
