// The unwrap driver's stepped run in process, on generated quad grids of 250,000 and 1,000,000 faces and on
// meshes of 10,000 and 40,000 separate quads (one sub-mesh each): per run the seconds of the preprocessing,
// of the sub-mesh phase, of the concatenation and of the whole run, and the step count. The time ratio of
// the two sizes of each kind is printed as the "x4 faces" counter of the larger one.
#include "RVChrono.h"
#include "RVMesh3D.h"
#include "algo/RVRCutUnwrap.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

namespace {

// n x n unit cells as triangle pairs, or n x n separate unit squares one unit apart.
void buildMesh(RVMesh3D& mesh, int n, bool pieces) {
    mesh.clear();
    if (!pieces) {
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

std::map<std::pair<bool, int>, double>& secondsBySize() {
    static std::map<std::pair<bool, int>, double> m;
    return m;
}

void BM_SteppedRun(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool pieces = state.range(1) != 0;
    RVMesh3D mesh;
    double total = 0, preprocess = 0, subMeshes = 0, concat = 0;
    int steps = 0, numSubMeshes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        buildMesh(mesh, n, pieces);
        RVRCutUnwrap rcut;
        rcut.setMesh(&mesh).configForMapweave();
        rcut.m_symmetryEnabled = false;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        rcut.startStepping();
        bool mustStop = false, error = false;
        steps = 0;
        while (!mustStop) {
            rcut.goToNextRCutStep(mustStop, error);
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
    state.counters["faces"] = double(n) * n;
    state.counters["subMeshes"] = numSubMeshes;
    state.counters["steps"] = steps;
    state.counters["preprocess_s"] = preprocess / runs;
    state.counters["subMeshPhase_s"] = subMeshes / runs;
    state.counters["concat_s"] = concat / runs;
    state.counters["run_s"] = total / runs;
    secondsBySize()[{pieces, n}] = total / runs;
    const auto smaller = secondsBySize().find({pieces, n / 2});
    if (smaller != secondsBySize().end())
        state.counters["x4 faces"] = (total / runs) / smaller->second;
}

} // namespace

BENCHMARK(BM_SteppedRun)
    ->Args({500, 0})
    ->Args({1000, 0})
    ->Args({100, 1})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
