// Symmetry detection (the mesh's symmetry cache build: best plane, vertex pairing, completion along the
// host's quads) at 250,000 and 1,000,000 vertices. The ratio counter is time(1M) / time(250k), each the
// fastest of its rounds; linear growth gives 4, n log n about 4.4.
//  - mirrored: a wavy quad sheet symmetric about x = 0, so the first axis wins at once;
//  - flat: a sheet in z = 0 without mirror symmetry in x or y, so every axis is tried and the winning
//    one has every vertex on the plane.
#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <malloc.h>

// A fixed mmap threshold stops glibc from raising it after the first large free, which would let the
// smaller mesh reuse warm heap pages while the larger one keeps paying first-touch faults.
static const int s_fixedMmapThreshold = mallopt(M_MMAP_THRESHOLD, 128 * 1024);

namespace {

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void addQuad(RVMesh3D& mesh, int a, int b, int c, int d) {
    mesh.m_triangles.push_back(a, b, c);
    mesh.m_triangles.push_back(a, c, d);
    RVArray<int>& polys = mesh.m_originalMeshData->m_originalIndices;
    polys.push_back(a, b, c);
    polys.push_back(d);
}

void mirroredSheet(RVMesh3D& mesh, int numVertices) {
    const int nx = 2 * int(std::sqrt(double(numVertices)) / 2), ny = numVertices / (nx + 1) - 1;
    const float h = 1.f / float(nx);
    mesh.clear();
    for (int j = 0; j <= ny; j++) {
        for (int i = 0; i <= nx; i++) {
            const float x = float(i - nx / 2) * h, y = float(j) * h;
            mesh.m_vertices.push_back(
                RVVector3f(x, y, 0.2f * std::cos(3.f * std::fabs(x)) * std::sin(2.f * y) + 0.05f * y));
        }
    }
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) {
            const int a = i + (nx + 1) * j;
            addQuad(mesh, a, a + 1, a + nx + 2, a + nx + 1);
        }
}

// Two square patches of one flat sheet, (0, 0)-(0.4, 0.4) and (0.65, 0.65)-(1, 1): neither mirror through
// x = 0.5 or y = 0.5 comes near the other patch, so x and y pair nothing and z pairs every vertex with itself.
void flatSheet(RVMesh3D& mesh, int numVertices) {
    const double h = std::sqrt((0.4 * 0.4 + 0.35 * 0.35) / numVertices);
    mesh.clear();
    const double corners[2] = {0.0, 0.65}, sides[2] = {0.4, 0.35};
    for (int k = 0; k < 2; k++) {
        const int m = int(sides[k] / h), first = mesh.m_vertices.size();
        for (int j = 0; j <= m; j++)
            for (int i = 0; i <= m; i++)
                mesh.m_vertices.push_back(RVVector3f(float(corners[k] + i * h), float(corners[k] + j * h), 0.f));
        for (int j = 0; j < m; j++)
            for (int i = 0; i < m; i++) {
                const int a = first + i + (m + 1) * j;
                addQuad(mesh, a, a + 1, a + m + 2, a + m + 1);
            }
    }
}

// The fastest of several rounds: the machine's other load only ever adds time.
double timeDetection(RVMesh3D& mesh, int rounds, benchmark::State& state, int expectedAxis) {
    mesh.getBBox();
    double best = 1e30;
    for (int r = 0; r < rounds; r++) {
        const auto t0 = std::chrono::steady_clock::now();
        mesh.buildSymmetryCache();
        best = std::min(best, secondsSince(t0));
    }
    const RVMesh3DSymmetryCache& sym = mesh.getSymmetryCache(false);
    if (sym.getSymmetryPlaneType() != expectedAxis || sym.m_symmetryRatio != 1.f)
        state.SkipWithError("unexpected symmetry plane");
    return best;
}

void runScaling(benchmark::State& state, void (*make)(RVMesh3D&, int), int expectedAxis) {
    RVMesh3D small, large;
    make(small, 250000);
    make(large, 1000000);
    double tSmall = 1e30, tLarge = 1e30;
    for (auto _ : state) {
        tSmall = std::min(tSmall, timeDetection(small, 3, state, expectedAxis));
        tLarge = std::min(tLarge, timeDetection(large, 3, state, expectedAxis));
    }
    state.counters["vertices_small"] = small.getNumVertices();
    state.counters["vertices_large"] = large.getNumVertices();
    state.counters["t250k_s"] = tSmall;
    state.counters["t1M_s"] = tLarge;
    state.counters["ratio"] = tLarge / tSmall;
}

void BM_DetectMirroredSheet(benchmark::State& state) {
    runScaling(state, mirroredSheet, 0);
}
BENCHMARK(BM_DetectMirroredSheet)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DetectFlatSheet(benchmark::State& state) {
    runScaling(state, flatSheet, 2);
}
BENCHMARK(BM_DetectFlatSheet)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
