// Flattening as the pipeline runs it: barycentric mapping of every chart, then 5 ARAP iterations, on a
// curved square patch of about 250,000 and 1,000,000 triangles, as one disc chart and cut into 32 x 32
// charts. Prints processor seconds per phase, the factorisations' share, the peak memory per triangle
// (each case runs in its own process) and the 1M / 250k ratio of the flattening time. ARAP's solves
// include the refinement's correction solves, whose count is printed.
// A plain program: `bench_flatten` runs every case; `bench_flatten <cells> <charts per side>` one case.
#include "BenchCharts.h"
#include "RVChrono.h"
#include "RVMesh3D.h"
#include "algo/RVARAPUnwrap.h"
#include "algo/RVBarycentricMapping.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Result {
    int triangles;
    int charts;
    double baryBoundary, baryAssembly, barySolve;
    double arapPreCalc, arapLocal, arapAssembly, arapFactorization, arapSolves;
    double total;
    double wall;
    long peakKB;
    long meshKB;
    int failedCharts;
    int refineSolves;
    int flipped;
};

long currentRSSKB() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

// n x n cells over [0, 1]^2 lifted onto a smooth bump, two triangles per cell; cell (i, j) belongs to
// chart (i * c / n, j * c / n) and each chart has UV vertices of its own (c = 1: one disc chart).
void buildPatch(RVMesh3D& mesh, int n, int c) {
    mesh.clear();
    mesh.m_vertices.reserve(size_t(n + 1) * size_t(n + 1));
    for (int j = 0; j <= n; j++) {
        for (int i = 0; i <= n; i++) {
            const double x = double(i) / n, y = double(j) / n;
            mesh.m_vertices.push_back(
                RVVector3f(float(x), float(y), float(0.25 * std::sin(3. * x) * std::cos(2.5 * y))));
        }
    }
    addChartedGridTriangles(mesh, n, n, c, c, [](int) { return RVVector2f(0.f, 0.f); });
}

Result runCase(int n, int c) {
    Result r;
    std::memset(&r, 0, sizeof r);
    RVMesh3D mesh;
    buildPatch(mesh, n, c);
    mesh.m_UVs.buildAllCaches();
    r.meshKB = currentRSSKB();
    r.triangles = mesh.getNumTriangles();
    r.charts = mesh.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();

    const auto w0 = std::chrono::steady_clock::now();
    const double t0 = RVChrono::GetSystemTime();
    RVBarycentricMapping bary;
    bary.m_log = false;
    bary.clearOutputs();
    bary.setMesh(&mesh)
        .setBoundaryShapeType(RVBarycentricMapping::BOUNDARY_SHAPE_CIRCLE)
        .setBoundaryMappingType(RVBarycentricMapping::BOUNDARY_MAPPING_3D_ARC_LENGTH)
        .setInteriorMappingType(RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE)
        .setUseSymmetryForBoundaryMapping(false);
    bary.doUnwrap(-1);
    r.baryBoundary = bary.m_boundMappingTime;
    r.baryAssembly = bary.m_buildSystemTime;
    r.barySolve = bary.m_solveSystemTime;

    double area3D = 0.;
    for (int t = 0; t < mesh.getNumTriangles(); t++) {
        const RVVector3f& p0 = mesh.m_vertices[mesh.m_triangles[3 * t]];
        area3D += (mesh.m_vertices[mesh.m_triangles[3 * t + 1]] - p0)
                      .cross(mesh.m_vertices[mesh.m_triangles[3 * t + 2]] - p0)
                      .length();
    }
    RVARAPUnwrap arap;
    arap.clear();
    arap.setMesh(&mesh).setNumIteration(5).setUV3DAreaRatio(float(1.0 / area3D));
    arap.m_log = false;
    arap.m_useSymPlane = false;
    arap.unwrap();
    r.total = RVChrono::GetSystemTime() - t0;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    r.arapPreCalc = arap.m_preCalcTime;
    r.arapLocal = arap.m_localPhaseTime;
    r.arapAssembly = arap.m_buildSystemTime;
    r.arapFactorization = arap.m_factorizationTime;
    r.arapSolves = arap.m_solveSystemTime - arap.m_factorizationTime;
    r.failedCharts = arap.m_failedCharts.size();
    r.refineSolves = arap.m_numRefinementSolves;
    const RVArray<RVVector2f>& uv = mesh.m_UVs.coordsUV;
    const RVArray<int>& ind = mesh.m_UVs.indicesUV;
    for (int t = 0; t < mesh.getNumTriangles(); t++)
        r.flipped += (uv[ind[3 * t + 1]] - uv[ind[3 * t]]).cross(uv[ind[3 * t + 2]] - uv[ind[3 * t]]) <= 0.f;

    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    r.peakKB = usage.ru_maxrss;
    return r;
}

// Runs the case in a child process so that its peak memory is its own.
bool runIsolated(int n, int c, Result& out) {
    int fd[2];
    if (pipe(fd) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        const Result r = runCase(n, c);
        const ssize_t written = write(fd[1], &r, sizeof r);
        close(fd[1]);
        _exit(written == ssize_t(sizeof r) ? 0 : 1);
    }
    close(fd[1]);
    const ssize_t got = read(fd[0], &out, sizeof out);
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got == ssize_t(sizeof out) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void print(const Result& r) {
    const double factor = r.barySolve + r.arapFactorization;
    std::printf(
        "%9d tris %5d charts | bary: boundary %.3f assembly %.3f factor+solve %.3f | arap: precalc %.3f "
        "local %.3f assembly %.3f factor %.3f solves %.3f (%d refinement) | total %.3f s (wall %.3f) | factorisations "
        "%.0f%% | peak %.0f B/tri (flattening %.0f B/tri) | failed %d flipped %d\n",
        r.triangles, r.charts, r.baryBoundary, r.baryAssembly, r.barySolve, r.arapPreCalc, r.arapLocal, r.arapAssembly,
        r.arapFactorization, r.arapSolves, r.refineSolves, r.total, r.wall, 100. * factor / r.total,
        1024. * double(r.peakKB) / r.triangles, 1024. * double(r.peakKB - r.meshKB) / r.triangles, r.failedCharts,
        r.flipped);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    RVChrono::InitTimingTools();
    if (argc == 3) {
        print(runCase(std::atoi(argv[1]), std::atoi(argv[2])));
        return 0;
    }
    // 354^2 and 707^2 cells: 250,632 and 999,698 triangles.
    const int sizes[2] = {354, 707};
    for (int charts : {1, 32}) {
        Result r[2];
        for (int k = 0; k < 2; k++) {
            if (!runIsolated(sizes[k], charts, r[k])) {
                std::printf("case %d cells, %d charts per side failed\n", sizes[k], charts);
                return 1;
            }
            print(r[k]);
        }
        std::printf("  1M/250k: total %.2f (triangles %.2f), factorisations %.2f, ARAP solves %.2f\n",
                    r[1].total / r[0].total, double(r[1].triangles) / r[0].triangles,
                    (r[1].barySolve + r[1].arapFactorization) / (r[0].barySolve + r[0].arapFactorization),
                    r[1].arapSolves / r[0].arapSolves);
    }
    return 0;
}
