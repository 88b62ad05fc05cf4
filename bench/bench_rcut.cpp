// The unwrap driver's stepped run in process, on generated quad grids of 250,000 and 1,000,000 faces, on
// meshes of separate quads (one sub-mesh each), on grids cut into 2 x 2-cell polygroups (one sub-mesh per
// group) and on separate closed cubes: per run the seconds of the preprocessing, of the sub-mesh phase, of
// the concatenation and of the whole run, the step count and the microseconds per sub-mesh, which must
// stay flat as the count grows, with the kilobytes requested from the heap per sub-mesh during the sub-mesh
// phase (every operator new of the program is counted; SuperLU's own mallocs are not), which stays flat only
// when no sub-mesh allocates by the whole mesh's vertex count. The time ratio of the two sizes of each kind
// is printed as the "x4 faces" counter of the larger one.
#include "RVChrono.h"
#include "RVMesh3D.h"
#include "algo/RVRCutUnwrap.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <new>

namespace {
// Single-threaded: the driver runs on the benchmark's thread.
long long s_heapBytes = 0;
} // namespace

void* operator new(size_t n) {
    s_heapBytes += (long long)n;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// The replaced new above is the one that gave these pointers; the compiler cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

// n x n unit cells as triangle pairs, or n x n separate unit squares one unit apart.
// Mesh kinds: 0 grid, 1 separate squares, 2 grid with a polygroup per 2 x 2 cells, 3 separate closed cubes.
void buildMesh(RVMesh3D& mesh, int n, int kind) {
    mesh.clear();
    if (kind == 3) {
        static const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                        {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                const int a = mesh.getNumVertices();
                for (int k = 0; k < 8; k++)
                    mesh.m_vertices.push_back(RVVector3f(2.f * float(i) + float((k & 1) ^ ((k >> 1) & 1)),
                                                         2.f * float(j) + float((k >> 1) & 1), float(k >> 2)));
                for (const auto& f : faces) {
                    mesh.m_triangles.push_back(a + f[0], a + f[1], a + f[2]);
                    mesh.m_triangles.push_back(a + f[0], a + f[2], a + f[3]);
                }
            }
        return;
    }
    if (kind != 1) {
        for (int j = 0; j <= n; j++)
            for (int i = 0; i <= n; i++)
                mesh.m_vertices.push_back(RVVector3f(float(i), float(j), 0.f));
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                const int a = i + (n + 1) * j, b = a + 1, c = b + n + 1, d = a + n + 1;
                mesh.m_triangles.push_back(a, b, c);
                mesh.m_triangles.push_back(a, c, d);
            }
        return;
    }
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const int a = mesh.getNumVertices();
            const float x = 2.f * float(i), y = 2.f * float(j);
            mesh.m_vertices.push_back(RVVector3f(x, y, 0.f));
            mesh.m_vertices.push_back(RVVector3f(x + 1.f, y, 0.f));
            mesh.m_vertices.push_back(RVVector3f(x + 1.f, y + 1.f, 0.f));
            mesh.m_vertices.push_back(RVVector3f(x, y + 1.f, 0.f));
            mesh.m_triangles.push_back(a, a + 1, a + 2);
            mesh.m_triangles.push_back(a, a + 2, a + 3);
        }
}

std::map<std::pair<int, int>, double>& secondsBySize() {
    static std::map<std::pair<int, int>, double> m;
    return m;
}

void BM_SteppedRun(benchmark::State& state) {
    const int n = int(state.range(0));
    const int kind = int(state.range(1));
    RVMesh3D mesh;
    RVArray<int> groups;
    if (kind == 2)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++)
                for (int k = 0; k < 2; k++)
                    groups.push_back((j / 2) * ((n + 1) / 2) + i / 2);
    double total = 0, preprocess = 0, subMeshes = 0, concat = 0, subMeshBytes = 0;
    int steps = 0, numSubMeshes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        buildMesh(mesh, n, kind);
        RVRCutUnwrap rcut;
        rcut.setMesh(&mesh).configForMapweave();
        if (kind == 2)
            rcut.setUserCharts(&groups);
        rcut.m_symmetryEnabled = false;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        rcut.startStepping();
        bool mustStop = false, error = false;
        steps = 0;
        while (!mustStop) {
            const bool subMeshStep = rcut.m_step == 1;
            const long long before = s_heapBytes;
            rcut.goToNextRCutStep(mustStop, error);
            if (subMeshStep)
                subMeshBytes += double(s_heapBytes - before);
            steps++;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        preprocess += rcut.m_timePreprocess;
        subMeshes += rcut.m_timeIterations;
        concat += rcut.m_timeConcatSubMeshes;
        numSubMeshes = rcut.m_subMeshes.size();
        if (error)
            state.SkipWithError("the run failed");
    }
    const double runs = double(state.iterations());
    state.counters["faces"] = double(mesh.m_triangles.size() / 6);
    state.counters["subMeshes"] = numSubMeshes;
    state.counters["steps"] = steps;
    state.counters["preprocess_s"] = preprocess / runs;
    state.counters["subMeshPhase_s"] = subMeshes / runs;
    state.counters["concat_s"] = concat / runs;
    state.counters["run_s"] = total / runs;
    state.counters["us_per_subMesh"] = numSubMeshes > 0 ? 1e6 * subMeshes / runs / numSubMeshes : 0.0;
    state.counters["kB_per_subMesh"] = numSubMeshes > 0 ? subMeshBytes / 1024.0 / runs / numSubMeshes : 0.0;
    secondsBySize()[{kind, n}] = total / runs;
    const auto smaller = secondsBySize().find({kind, n / 2});
    if (smaller != secondsBySize().end())
        state.counters["x4 faces"] = (total / runs) / smaller->second;
}

} // namespace

BENCHMARK(BM_SteppedRun)
    ->Args({500, 0})
    ->Args({1000, 0})
    ->Args({45, 1})
    ->Args({90, 1})
    ->Args({179, 1})
    ->Args({100, 1})
    ->Args({200, 1})
    ->Args({90, 2})
    ->Args({180, 2})
    ->Args({20, 3})
    ->Args({40, 3})
    ->Args({80, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
