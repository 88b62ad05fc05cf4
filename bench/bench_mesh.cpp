// Build cost of the mesh caches on generated grids of 250,000 and 1,000,000 triangles. Each cache
// reports "ratio" (time at 1,000,000 over time at 250,000; linear growth gives 4, the bound is 4.6)
// and "peakB/tri" (peak heap bytes held by the build, per triangle). Normals and centres are timed
// on a built topology.
#include "RVMesh3D.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <new>

static std::atomic<long long> s_heapBytes(0), s_heapPeak(0);

static void* s_allocate(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    const long long now = s_heapBytes += (long long)malloc_usable_size(p);
    long long peak = s_heapPeak.load();
    while (now > peak && !s_heapPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

static void s_release(void* p) {
    if (!p)
        return;
    s_heapBytes -= (long long)malloc_usable_size(p);
    std::free(p);
}

void* operator new(size_t n) {
    return s_allocate(n);
}
void* operator new[](size_t n) {
    return s_allocate(n);
}
void operator delete(void* p) noexcept {
    s_release(p);
}
void operator delete[](void* p) noexcept {
    s_release(p);
}
void operator delete(void* p, size_t) noexcept {
    s_release(p);
}
void operator delete[](void* p, size_t) noexcept {
    s_release(p);
}

// A fixed mmap threshold stops glibc from raising it after the first large free, which would let the
// smaller grid reuse warm heap pages while the larger one keeps paying first-touch faults.
static const int s_fixedMmapThreshold = mallopt(M_MMAP_THRESHOLD, 128 * 1024);

namespace {

enum Cache { Topology, Normals, Centres, Tree };

// Grids of two triangles per cell with the aspect 2:1, so both sizes have the same shape.
RVMesh3D& gridMesh(int numTriangles) {
    static std::map<int, RVMesh3D*> meshes;
    RVMesh3D*& mesh = meshes[numTriangles];
    if (mesh)
        return *mesh;
    mesh = new RVMesh3D;
    int ny = 1;
    while (4 * ny * ny < numTriangles)
        ny++;
    const int nx = numTriangles / (2 * ny);
    for (int j = 0; j <= ny; j++)
        for (int i = 0; i <= nx; i++)
            mesh->m_vertices.push_back(RVVector3f(float(i), float(j), float((i * 7 + j * 3) % 5) * 0.1f));
    for (int j = 0; j < ny; j++) {
        for (int i = 0; i < nx; i++) {
            const int a = i + (nx + 1) * j, b = a + 1, c = a + nx + 2, d = a + nx + 1;
            mesh->m_triangles.push_back(a, b, c);
            mesh->m_triangles.push_back(a, c, d);
        }
    }
    return *mesh;
}

std::map<int, std::map<int, double>> s_seconds;

template <int C> void BM_MeshCache(benchmark::State& state) {
    const int requested = int(state.range(0));
    RVMesh3D& mesh = gridMesh(requested);
    const int nt = mesh.getNumTriangles();
    double seconds = 0;
    long long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        mesh.destroyAllCaches();
        if (C == Normals || C == Centres)
            mesh.buildTopoCache();
        const long long base = s_heapBytes.load();
        s_heapPeak = base;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        switch (C) {
        case Topology:
            mesh.buildTopoCache();
            break;
        case Normals:
            mesh.buildNormalsCache();
            break;
        case Centres:
            mesh.buildCentersCache();
            break;
        case Tree:
            mesh.buildTreeCache();
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        peak = std::max(peak, s_heapPeak.load() - base);
    }
    const double perBuild = seconds / double(state.iterations());
    s_seconds[C][requested] = perBuild;
    if (requested == 1000000 && s_seconds[C].count(250000))
        state.counters["ratio"] = perBuild / s_seconds[C][250000];
    state.counters["peakB/tri"] = double(peak) / double(nt);
    state.counters["triangles"] = nt;
    (void)s_fixedMmapThreshold;
}

} // namespace

BENCHMARK_TEMPLATE(BM_MeshCache, Topology)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MeshCache, Normals)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MeshCache, Centres)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MeshCache, Tree)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
