// Build cost of the mesh caches on generated grids of 250,000 and 1,000,000 triangles. Each cache
// reports "ratio" (fastest build at 1,000,000 over fastest at 250,000; linear growth gives 4, the
// bound is 4.6) and "peakB/tri" (peak heap bytes held by the build, per triangle). Normals and
// centres are timed on a built topology.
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

void clearFor(RVMesh3D& mesh, int cache) {
    mesh.destroyAllCaches();
    if (cache == Normals || cache == Centres)
        mesh.buildTopoCache();
}

// One build; returns its seconds and raises peakBytes to the heap it held.
double timedBuild(RVMesh3D& mesh, int cache, long long& peakBytes) {
    const long long base = s_heapBytes.load();
    s_heapPeak = base;
    const auto t0 = std::chrono::steady_clock::now();
    switch (cache) {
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
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    peakBytes = std::max(peakBytes, s_heapPeak.load() - base);
    return seconds;
}

// Each iteration builds the cache once on each grid, so both sizes meet the same machine load; the
// fastest build of each size gives the ratio, since slower ones measure the neighbours.
template <int C> void BM_MeshCache(benchmark::State& state) {
    RVMesh3D& small = gridMesh(250000);
    RVMesh3D& large = gridMesh(1000000);
    double bestSmall = 1e30, bestLarge = 1e30;
    long long peakSmall = 0, peakLarge = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearFor(small, C);
        state.ResumeTiming();
        bestSmall = std::min(bestSmall, timedBuild(small, C, peakSmall));
        state.PauseTiming();
        clearFor(large, C);
        state.ResumeTiming();
        bestLarge = std::min(bestLarge, timedBuild(large, C, peakLarge));
    }
    state.counters["ms_250k"] = bestSmall * 1e3;
    state.counters["ms_1M"] = bestLarge * 1e3;
    state.counters["ratio"] = bestLarge / bestSmall;
    state.counters["peakB/tri_250k"] = double(peakSmall) / small.getNumTriangles();
    state.counters["peakB/tri_1M"] = double(peakLarge) / large.getNumTriangles();
    (void)s_fixedMmapThreshold;
}

} // namespace

BENCHMARK_TEMPLATE(BM_MeshCache, Topology)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_MeshCache, Normals)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_MeshCache, Centres)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_MeshCache, Tree)->Unit(benchmark::kMillisecond)->MinTime(3.0);
