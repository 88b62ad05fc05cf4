// The stepped unwrap as the host runs it, through the loaded plug-in, on the given meshes or, with none, on
// meshes the repository makes: the shipped sample, a box, a torus, polygroups and bumpy quad grids of 250,000
// and 1,000,000 faces. Each mesh runs in its own child process (a fresh process, so its peak resident size is
// its own) and reports one line; the parent prints the table. Options are the host's after ResetRCutOptions
// (symmetry on), polygroups on for the groups: meshes.
//
//   bench_unwrap [--timeout S] [MESH ...]
//     MESH: an OBJ path, a folder (its OBJ files), grid:FACES (a square bumpy quad grid), groups:FACES (the
//     same in polygroups of 10 x 10 quads), box:FACES (a closed quad box), torus:FACES (a quad torus) or
//     sub4:PATH (the OBJ with every face cut in four at its edge midpoints, as peers are measured on)
//
// Phase times are wall seconds of the step calls, each given to the phase its progress text names (the
// text read before the call names the step that call performs); "start" is sub-mesh set-up (opening cut,
// initialisation after the genus reduction), "final" the part of "iter" spent in each sub-mesh's last
// step (its closing ARAP). File I/O is the start call (reading) and the end call (writing). Factorisations and further
// solves are counted, and their seconds summed ("LU s"), by wrapping SuperLU's drivers in this program, which the
// plug-in's calls resolve to first.
#include "BenchHost.h"
#include "HostMesh.h"
#include "PluginLoader.h"
#include "fixtures/HostMeshFixtures.h"
#include "fixtures/UVQuality.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

enum Phase { PH_PRE, PH_START, PH_GR, PH_ITER, PH_OVERLAP, PH_PACK, PH_CONCAT, PH_IO, PH_COUNT };
const char* const s_phaseNames[PH_COUNT] = {"pre", "start", "gr", "iter", "ovl", "pack", "concat", "io"};

Phase s_phase = PH_IO;
long s_factorisations[PH_COUNT] = {};
long s_solves = 0;
double s_luSeconds = 0;

typedef void (*GssvFunction)(void*, void*, int*, int*, void*, void*, void*, void*, int*);
typedef void (*GstrsFunction)(int, void*, void*, int*, int*, void*, void*, int*);

struct SymbolSearch {
    const char* name;
    void* self;
    void* found;
};

// The first loaded library other than this program that defines the name (this program does not link
// SuperLU itself, so RTLD_NEXT finds nothing).
int findInLibrary(dl_phdr_info* info, size_t, void* data) {
    SymbolSearch& s = *static_cast<SymbolSearch*>(data);
    if (!info->dlpi_name || !info->dlpi_name[0])
        return 0;
    void* handle = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return 0;
    void* symbol = dlsym(handle, s.name);
    dlclose(handle);
    if (symbol && symbol != s.self) {
        s.found = symbol;
        return 1;
    }
    return 0;
}

template <class F> void findNext(const char* name, void* self, F& next) {
    if (!next) {
        SymbolSearch search = {name, self, nullptr};
        dl_iterate_phdr(findInLibrary, &search);
        next = reinterpret_cast<F>(search.found);
    }
    if (!next) {
        fprintf(stderr, "bench_unwrap: no %s behind the wrapper\n", name);
        abort();
    }
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

extern "C" __attribute__((visibility("default"))) void sgssv(void*, void*, int*, int*, void*, void*, void*, void*,
                                                             int*);
extern "C" __attribute__((visibility("default"))) void dgssv(void*, void*, int*, int*, void*, void*, void*, void*,
                                                             int*);
extern "C" __attribute__((visibility("default"))) void sgstrs(int, void*, void*, int*, int*, void*, void*, int*);
extern "C" __attribute__((visibility("default"))) void dgstrs(int, void*, void*, int*, int*, void*, void*, int*);

// SuperLU's factorise-and-solve drivers and further solves: counted and timed, then passed on.
extern "C" void sgssv(void* o, void* A, int* pc, int* pr, void* L, void* U, void* B, void* stat, int* info) {
    static GssvFunction next = nullptr;
    findNext("sgssv", reinterpret_cast<void*>(&sgssv), next);
    s_factorisations[s_phase]++;
    const double t = now();
    next(o, A, pc, pr, L, U, B, stat, info);
    s_luSeconds += now() - t;
}
extern "C" void dgssv(void* o, void* A, int* pc, int* pr, void* L, void* U, void* B, void* stat, int* info) {
    static GssvFunction next = nullptr;
    findNext("dgssv", reinterpret_cast<void*>(&dgssv), next);
    s_factorisations[s_phase]++;
    const double t = now();
    next(o, A, pc, pr, L, U, B, stat, info);
    s_luSeconds += now() - t;
}
extern "C" void sgstrs(int trans, void* L, void* U, int* pc, int* pr, void* B, void* stat, int* info) {
    static GstrsFunction next = nullptr;
    findNext("sgstrs", reinterpret_cast<void*>(&sgstrs), next);
    s_solves++;
    const double t = now();
    next(trans, L, U, pc, pr, B, stat, info);
    s_luSeconds += now() - t;
}
extern "C" void dgstrs(int trans, void* L, void* U, int* pc, int* pr, void* B, void* stat, int* info) {
    static GstrsFunction next = nullptr;
    findNext("dgstrs", reinterpret_cast<void*>(&dgstrs), next);
    s_solves++;
    const double t = now();
    next(trans, L, U, pc, pr, B, stat, info);
    s_luSeconds += now() - t;
}

namespace {

long peakResidentKB() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmHWM:", 6) == 0)
            kb = atol(line + 6);
    fclose(f);
    return kb;
}

Phase phaseOf(const std::string& text) {
    if (text.find("preprocessing") != std::string::npos)
        return PH_PRE;
    if (text.find("cutting handle") != std::string::npos || text.find("no handle found") != std::string::npos)
        return PH_GR;
    if (text.find("(step ") != std::string::npos)
        return PH_ITER;
    if (text.find("postprocess 1/3") != std::string::npos)
        return PH_OVERLAP;
    if (text.find("postprocess 2/3") != std::string::npos)
        return PH_PACK;
    if (text.find("postprocess 3/3") != std::string::npos)
        return PH_CONCAT;
    return PH_START;
}

// A generated mesh of about `faces` quads, or false.
bool generate(const std::string& spec, HostMesh& mesh) {
    const size_t colon = spec.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string kind = spec.substr(0, colon);
    const double faces = atof(spec.c_str() + colon + 1);
    if (!(faces >= 1 && faces <= 2e7))
        return false;
    if (kind == "grid" || kind == "groups") {
        const int n = int(std::lround(std::sqrt(faces)));
        // The same smooth bumps at every size, over the unit square.
        mesh = HostMeshFixtures::quadGrid(n, n);
        HostMeshFixtures::scale(mesh, 1.f / float(n));
        for (size_t v = 0; v < mesh.positions.size(); v += 3)
            mesh.positions[v + 2] =
                0.08f * std::sin(12.566371f * mesh.positions[v]) * std::cos(9.424778f * mesh.positions[v + 1]);
        // Polygroups of 10 x 10 quads (ids wrap at the 16-bit limit, so far-apart blocks may share one).
        if (kind == "groups")
            for (int f = 0; f < n * n; f++)
                mesh.groups.push_back(uint16_t(((f % n) / 10) * 1000 + (f / n) / 10));
    } else if (kind == "box") {
        mesh = HostMeshFixtures::quadBox(int(std::lround(std::sqrt(faces / 6.0))));
    } else if (kind == "torus") {
        const int nv = int(std::lround(std::sqrt(faces / 3.0)));
        mesh = HostMeshFixtures::quadTorus(3 * nv, nv);
    } else {
        return false;
    }
    return true;
}

// One linear subdivision step: a quad becomes four quads around its centre, a triangle four triangles;
// edge midpoints are shared between the faces of an edge. UVs are dropped, groups go to the four children.
HostMesh subdivided(const HostMesh& in) {
    HostMesh out;
    out.positions = in.positions;
    std::map<std::pair<int, int>, int> midpoints;
    auto point = [&](const float* p) {
        out.positions.insert(out.positions.end(), p, p + 3);
        return out.numVertices() - 1;
    };
    auto midpoint = [&](int a, int b) {
        const std::pair<int, int> key(std::min(a, b), std::max(a, b));
        const auto it = midpoints.find(key);
        if (it != midpoints.end())
            return it->second;
        float m[3];
        for (int k = 0; k < 3; k++)
            m[k] = 0.5f * (in.positions[3 * a + k] + in.positions[3 * b + k]);
        return midpoints[key] = point(m);
    };
    for (int f = 0; f < in.numFaces(); f++) {
        const int* c = &in.faces[4 * f];
        const int n = c[3] < 0 ? 3 : 4;
        int mid[4];
        for (int k = 0; k < n; k++)
            mid[k] = midpoint(c[k], c[(k + 1) % n]);
        if (n == 3) {
            const int children[4][4] = {{c[0], mid[0], mid[2], -1},
                                        {mid[0], c[1], mid[1], -1},
                                        {mid[2], mid[1], c[2], -1},
                                        {mid[0], mid[1], mid[2], -1}};
            for (const auto& q : children)
                out.faces.insert(out.faces.end(), q, q + 4);
        } else {
            float centre[3];
            for (int k = 0; k < 3; k++)
                centre[k] = 0.25f * (in.positions[3 * c[0] + k] + in.positions[3 * c[1] + k] +
                                     in.positions[3 * c[2] + k] + in.positions[3 * c[3] + k]);
            const int q = point(centre);
            for (int k = 0; k < 4; k++) {
                const int child[4] = {c[k], mid[k], q, mid[(k + 3) % 4]};
                out.faces.insert(out.faces.end(), child, child + 4);
            }
        }
        if (!in.groups.empty())
            out.groups.insert(out.groups.end(), 4, in.groups[size_t(f)]);
    }
    return out;
}

int triangleCount(const HostMesh& mesh) {
    int n = 0;
    for (int f = 0; f < mesh.numFaces(); f++)
        n += mesh.faces[4 * f + 3] < 0 ? 1 : 2;
    return n;
}

// One mesh in this process: prints "RESULT key=value ..." on stdout.
int runOne(const std::string& spec) {
    HostMesh mesh;
    std::string error;
    bool loaded = false;
    if (spec.compare(0, 5, "sub4:") == 0) {
        loaded = mesh.readObj(spec.substr(5), error);
        if (loaded)
            mesh = subdivided(mesh);
    } else {
        loaded = generate(spec, mesh) || mesh.readObj(spec, error);
    }
    if (!loaded) {
        fprintf(stderr, "bench_unwrap: %s: %s\n", spec.c_str(), error.empty() ? "unknown mesh" : error.c_str());
        return 1;
    }
    const int triangles = triangleCount(mesh);
    char dirTemplate[] = "/tmp/bench_unwrap_XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        fprintf(stderr, "bench_unwrap: no temporary folder\n");
        return 1;
    }
    const std::string dir = dirTemplate, input = dir + "/input.Tav", output = dir + "/output.Tav";
    PluginLoader plugin;
    if (!plugin.open(MW_PLUGIN_PATH)) {
        fprintf(stderr, "bench_unwrap: %s\n", plugin.lastError().c_str());
        return 1;
    }
    plugin.call("InitMapweave", dir.c_str());
    plugin.call("ResetRCutOptions");
    plugin.call("SetUsePolyGroupsOption", nullptr, mesh.groups.empty() ? 0.0 : 1.0);
    plugin.call("SetInputFileName", input.c_str());
    plugin.call("SetOutputFileName", output.c_str());
    const double tWrite = now();
    if (!mesh.writeTav(input)) {
        fprintf(stderr, "bench_unwrap: cannot write %s\n", input.c_str());
        return 1;
    }
    const double hostWrite = now() - tWrite;
    mesh = HostMesh();

    double seconds[PH_COUNT] = {};
    std::map<int, int> iterationsBySubMesh, handlesBySubMesh;
    const double t0 = now();
    s_phase = PH_IO;
    float status = plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 1024);
    seconds[PH_IO] += now() - t0;
    int steps = 0;
    double finishSeconds = 0, lastIterationStep = -1;
    while (status == 0.f) {
        plugin.call("GetProgressBarValueAndString", nullptr, 0.0, 255);
        const std::string text = plugin.message();
        s_phase = phaseOf(text);
        int sub = 0, n = 0, a = 0, b = 0;
        if (sscanf(text.c_str(), "Unwrapping : polygroup %d/%d  (step %d)", &sub, &n, &a) == 3)
            iterationsBySubMesh[sub] = std::max(iterationsBySubMesh[sub], a);
        if (sscanf(text.c_str(), "Unwrapping : polygroup %d/%d, cutting handle %d/%d", &sub, &n, &a, &b) == 4)
            handlesBySubMesh[sub] = b;
        // A sub-mesh's finishing step (its last flattening) is the last one that shows its iteration.
        if (s_phase != PH_ITER && lastIterationStep >= 0) {
            finishSeconds += lastIterationStep;
            lastIterationStep = -1;
        }
        const double t = now();
        status = plugin.call("DoUnwrap_NextStep", nullptr, 0.0, 1024);
        const double dt = now() - t;
        seconds[s_phase] += dt;
        if (s_phase == PH_ITER)
            lastIterationStep = dt;
        steps++;
        if (status == 0.f && plugin.call("DoUnwrap_StepsFinished") == 1.f)
            break;
    }
    s_phase = PH_IO;
    const double tEnd = now();
    const float end = plugin.call("DoUnwrap_EndSteps", nullptr, status, 1024);
    seconds[PH_IO] += now() - tEnd;
    const double total = now() - t0;
    const long peakKB = peakResidentKB();
    const std::string message = plugin.message();
    int polygroups = -1, islands = -1;
    sscanf(message.c_str(), "Current Sub Piece Unwrapped (%d polygroups) :  %d islands", &polygroups, &islands);
    const int handles = int(plugin.call("GetGlobalNumHandles"));
    int iterations = 0;
    for (const auto& it : iterationsBySubMesh)
        iterations += it.second;

    UVQuality q;
    bool measured = false;
    HostMesh back;
    if (end == 0.f && back.readTav(output, error)) {
        const UVQualityInput in = HostMeshFixtures::qualityInput(back);
        measured = measureUVQuality(in, q, error);
    }
    if (!measured)
        fprintf(stderr, "bench_unwrap: %s: end %g \"%s\" %s\n", spec.c_str(), end, message.c_str(), error.c_str());
    remove(input.c_str());
    remove(output.c_str());
    rmdir(dir.c_str());

    printf("RESULT status=%g tris=%d subm=%d charts=%d handles=%d iter=%d steps=%d", end, triangles, polygroups,
           islands, handles, iterations, steps);
    for (int p = 0; p < PH_COUNT; p++)
        printf(" t_%s=%.4f f_%s=%ld", s_phaseNames[p], seconds[p], s_phaseNames[p], s_factorisations[p]);
    printf(" t_final=%.4f t_lu=%.4f solves=%ld", finishSeconds, s_luSeconds, s_solves);
    printf(" total=%.4f hostwrite=%.4f peakkb=%ld measured=%d flipped=%d degen=%d outside=%d overlap=%.6f "
           "dmean=%.4f dp95=%.4f cover=%.4f\n",
           total, hostWrite, peakKB, measured ? 1 : 0, q.numFlipped, q.numDegenerateUV, q.numOutsideMargin,
           q.overlapArea, q.distortionMean, q.distortionP95, q.coverage);
    return 0;
}

std::map<std::string, std::string> parseResult(const std::string& line) {
    std::map<std::string, std::string> r;
    size_t p = line.find("RESULT ");
    if (p == std::string::npos)
        return r;
    p += 7;
    while (p < line.size()) {
        const size_t space = line.find_first_of(" \n", p);
        const std::string item = line.substr(p, space == std::string::npos ? std::string::npos : space - p);
        const size_t eq = item.find('=');
        if (eq != std::string::npos)
            r[item.substr(0, eq)] = item.substr(eq + 1);
        if (space == std::string::npos)
            break;
        p = space + 1;
    }
    return r;
}

// Runs `spec` in a child process limited to `timeout` seconds; the child's result line, or empty.
std::string runChild(const std::string& spec, int timeout) {
    std::string out;
    int status = 0;
    if (!BenchHost::runOneInChild("/proc/self/exe", "bench_unwrap", spec, timeout, out, status))
        return "";
    if (WIFSIGNALED(status))
        fprintf(stderr, "bench_unwrap: %s: ended by signal %d%s\n", spec.c_str(), WTERMSIG(status),
                WTERMSIG(status) == SIGALRM ? " (time-out)" : "");
    const size_t p = out.find("RESULT ");
    return p == std::string::npos ? "" : out.substr(p);
}

std::string shortName(const std::string& spec) {
    if (spec.compare(0, 5, "sub4:") == 0)
        return "4x " + shortName(spec.substr(5));
    const size_t slash = spec.find_last_of('/');
    std::string s = slash == std::string::npos ? spec : spec.substr(slash + 1);
    const size_t dot = s.rfind(".obj");
    return dot == std::string::npos ? s : s.substr(0, dot);
}

// Meshes this repository makes itself, so that a clean clone can run the benchmark.
std::vector<std::string> defaultMeshes() {
    return {std::string(MW_SOURCE_DIR) + "/tools/samples/strip.obj",
            "box:6000",
            "torus:20000",
            "groups:40000",
            "grid:250000",
            "grid:1000000"};
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "--one") == 0)
        return runOne(argv[2]);
    int timeout = 1800;
    std::vector<std::string> meshes;
    for (int a = 1; a < argc; a++) {
        if (strcmp(argv[a], "--timeout") == 0 && a + 1 < argc)
            timeout = atoi(argv[++a]);
        else if (BenchHost::isFolder(argv[a]))
            BenchHost::addFolderMeshes(argv[a], meshes);
        else
            meshes.push_back(argv[a]);
    }
    if (meshes.empty())
        meshes = defaultMeshes();

    printf(
        "%-14s %8s %5s %6s %3s %4s | %7s %7s %7s %7s(%5s) %7s %7s(%3s) %7s %7s %7s | %8s %7s %6s | %7s %5s | %4s %8s "
        "%6s %6s %5s\n",
        "mesh", "tris", "subm", "charts", "hdl", "iter", "pre", "start", "gr", "iter", "#fact", "final", "ovl", "#f",
        "pack", "concat", "io", "total s", "LU s", "solves", "peak MB", "B/tri", "flip", "overlap", "dmean", "dp95",
        "cover");
    std::map<std::string, double> gridSeconds;
    for (const std::string& spec : meshes) {
        const std::map<std::string, std::string> r = parseResult(runChild(spec, timeout));
        if (r.empty()) {
            printf("%-14s  no result\n", shortName(spec).c_str());
            fflush(stdout);
            continue;
        }
        auto num = [&](const char* key) { return r.count(key) ? atof(r.at(key).c_str()) : NAN; };
        const double tris = num("tris"), peakMB = num("peakkb") / 1024.0;
        printf("%-14s %8.0f %5.0f %6.0f %3.0f %4.0f | %7.3f %7.3f %7.3f %7.3f(%5.0f) %7.3f %7.3f(%3.0f) %7.3f %7.3f "
               "%7.3f | "
               "%8.3f %7.3f %6.0f | %7.1f %5.0f | %4.0f %8.6f %6.3f %6.3f %5.3f%s\n",
               shortName(spec).c_str(), tris, num("subm"), num("charts"), num("handles"), num("iter"), num("t_pre"),
               num("t_start"), num("t_gr"), num("t_iter"), num("f_iter"), num("t_final"), num("t_ovl"), num("f_ovl"),
               num("t_pack"), num("t_concat"), num("t_io"), num("total"), num("t_lu"), num("solves"), peakMB,
               num("peakkb") * 1024.0 / tris, num("flipped"), num("overlap"), num("dmean"), num("dp95"), num("cover"),
               num("status") == 0 ? "" : "  FAILED");
        fflush(stdout);
        gridSeconds[spec] = num("total");
    }
    // Growth of the time with the faces, for generated sizes four times apart.
    for (const auto& g : gridSeconds) {
        const size_t colon = g.first.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string quarter =
            g.first.substr(0, colon + 1) + std::to_string(std::lround(atof(g.first.c_str() + colon + 1) / 4));
        const auto it = gridSeconds.find(quarter);
        if (it != gridSeconds.end() && it->second > 0)
            printf("time x%.2f from %s to %s\n", g.second / it->second, quarter.c_str(), g.first.c_str());
    }
    return 0;
}
