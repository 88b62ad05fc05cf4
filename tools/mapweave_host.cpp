// Stand-in for the host application: loads the plug-in, sets its options and file names through the
// exports, hands it meshes as the host does (an exchange file written from an OBJ) and reads its output
// back into an OBJ for viewing.
#include "HostMesh.h"
#include "PluginLoader.h"

#include "RVMesh3D.h"
#include "RVString.h"
#include "io/RVTavIO.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

int usage() {
    fprintf(stderr, "usage: mapweave_host [--plugin LIB] COMMAND ...\n"
                    "  sample OUT.obj               write the small sample mesh\n"
                    "  options                      print what the plug-in's getters answer\n"
                    "  call EXPORT [TEXT [NUMBER]]  call one export and print its result and message\n"
                    "  roundtrip IN.obj WORKDIR     IN.obj -> input.Tav (host) -> library reader and writer\n"
                    "                               -> output.Tav -> WORKDIR/output.obj (host)\n"
                    "  unwrap IN.obj WORKDIR        the host's stepped unwrap: input.Tav -> output.Tav -> output.obj\n"
                    "The exchange files live in WORKDIR/mapweave_data, the plug-in's data folder, whose Tav files it\n"
                    "deletes when it starts.\n");
    return 2;
}

// What the plug-in's getters answer; the other options are only ever set by the host, never read back.
void printOptions(PluginLoader& plugin) {
    printf("  %-26s %g\n", "UseInfiniteDistoRegionCenter", plugin.call("GetUseInfiniteDistoRegionCenter"));
    printf("  %-26s %g\n", "UseMinDistoSmoothDisto", plugin.call("GetUseMinDistoSmoothDisto"));
    printf("  %-26s %g\n", "GlobalNumHandles", plugin.call("GetGlobalNumHandles"));
}

// Reads the OBJ and makes the work folder; false after an error line.
bool readInput(HostMesh& mesh, const std::string& objPath, const std::string& workDir, std::string& error) {
    if (!mesh.readObj(objPath, error)) {
        fprintf(stderr, "mapweave_host: %s\n", error.c_str());
        return false;
    }
    mkdir(workDir.c_str(), 0777);
    return true;
}

// The plug-in deletes the Tav files of its data folder when it starts: it gets a folder of its own inside
// the work folder, so Tav files of the user's there are never touched.
std::string dataFolder(const std::string& workDir) {
    return workDir + "/mapweave_data";
}

// Points the plug-in at its data folder and the exchange files, as the host does before each operation.
// Its Tav files go after InitMapweave, which would delete them.
void startSession(PluginLoader& plugin, const std::string& workDir, const std::string& input,
                  const std::string& output) {
    const std::string data = dataFolder(workDir);
    mkdir(data.c_str(), 0777);
    plugin.call("InitMapweave", data.c_str());
    plugin.call("ResetRCutOptions");
    plugin.call("SetInputFileName", input.c_str());
    plugin.call("SetOutputFileName", output.c_str());
}

int roundTrip(PluginLoader& plugin, const std::string& objPath, const std::string& workDir) {
    HostMesh mesh;
    std::string error;
    if (!readInput(mesh, objPath, workDir, error))
        return 1;
    const std::string data = dataFolder(workDir);
    const std::string input = data + "/input.Tav", output = data + "/output.Tav";
    startSession(plugin, workDir, input, output);
    if (!mesh.writeTav(input)) {
        fprintf(stderr, "mapweave_host: cannot write %s\n", input.c_str());
        return 1;
    }
    printf("host: %d vertices, %d faces from %s\n", mesh.numVertices(), mesh.numFaces(), objPath.c_str());

    // No export yet reads and writes a mesh, so the library's reader and writer are called directly.
    RVTavIO io;
    RVMesh3D libMesh;
    RVString text;
    if (!io.importMesh(RVString(input.c_str()), libMesh, text)) {
        fprintf(stderr, "mapweave_host: the library cannot read %s\n", input.c_str());
        return 1;
    }
    printf("library read: %d vertices, %d triangles\n", libMesh.getNumVertices(), libMesh.getNumTriangles());
    io.m_useQuadFormat = true;
    if (!io.exportMesh(RVString(output.c_str()), libMesh, true, false, false)) {
        fprintf(stderr, "mapweave_host: the library cannot write %s\n", output.c_str());
        return 1;
    }
    HostMesh back;
    if (!back.readTav(output, error)) {
        fprintf(stderr, "mapweave_host: %s: %s\n", output.c_str(), error.c_str());
        return 1;
    }
    const bool same = back.faces == mesh.faces && back.positions == mesh.positions && back.uvs == mesh.uvs;
    printf("host read back: %d vertices, %d faces%s, %s\n", back.numVertices(), back.numFaces(),
           back.uvs.empty() ? "" : " with UVs", same ? "identical polygons and UVs" : "MESH DIFFERS");
    const std::string obj = workDir + "/output.obj";
    if (!back.writeObj(obj)) {
        fprintf(stderr, "mapweave_host: cannot write %s\n", obj.c_str());
        return 1;
    }
    printf("wrote %s\n", obj.c_str());
    return same ? 0 : 1;
}

void printProgressBar(float value, const std::string& text) {
    const int width = 30;
    const float clamped = value < 0.f ? 0.f : (value > 1.f ? 1.f : value);
    const int filled = int(clamped * width + 0.5f);
    printf("  [%s%s] %5.1f%%  %s\n", std::string(size_t(filled), '#').c_str(),
           std::string(size_t(width - filled), '.').c_str(), 100.0 * clamped, text.c_str());
}

// The host's script for one unwrap: start, step with progress until finished or failed, end with the status.
int unwrap(PluginLoader& plugin, const std::string& objPath, const std::string& workDir) {
    HostMesh mesh;
    std::string error;
    if (!readInput(mesh, objPath, workDir, error))
        return 1;
    const std::string data = dataFolder(workDir);
    const std::string input = data + "/input.Tav", output = data + "/output.Tav";
    startSession(plugin, workDir, input, output);
    if (!mesh.writeTav(input)) {
        fprintf(stderr, "mapweave_host: cannot write %s\n", input.c_str());
        return 1;
    }
    float status = plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 1024);
    if (status != 0.f) {
        printf("start: %g \"%s\"\n", status, plugin.message().c_str());
        return 1;
    }
    // The host's script: the bar shows the step the next call will perform, until the machine says it is done.
    int steps = 0;
    for (; steps < 100000; ++steps) {
        const float progress = plugin.call("GetProgressBarValueAndString", nullptr, 0.0, 255);
        printProgressBar(progress, plugin.message());
        status = plugin.call("DoUnwrap_NextStep", nullptr, 0.0, 1024);
        if (status != 0.f)
            break;
        if (plugin.call("DoUnwrap_StepsFinished") == 1.f) {
            printProgressBar(1.f, "Unwrapping : done");
            ++steps;
            break;
        }
    }
    printf("%d steps\n", steps);
    status = plugin.call("DoUnwrap_EndSteps", nullptr, status, 1024);
    printf("end: %g \"%s\"\n", status, plugin.message().c_str());
    if (status < 0.f)
        return 1;
    HostMesh back;
    if (!back.readTav(output, error)) {
        fprintf(stderr, "mapweave_host: %s: %s\n", output.c_str(), error.c_str());
        return 1;
    }
    const std::string obj = workDir + "/output.obj";
    if (!back.writeObj(obj))
        return 1;
    printf("wrote %s\n", obj.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string pluginPath = MW_PLUGIN_PATH;
    int a = 1;
    if (a + 1 < argc && strcmp(argv[a], "--plugin") == 0) {
        pluginPath = argv[a + 1];
        a += 2;
    }
    if (a >= argc)
        return usage();
    const std::string command = argv[a++];
    if (command == "sample") {
        if (a >= argc)
            return usage();
        return makeSampleMesh().writeObj(argv[a]) ? 0 : 1;
    }
    PluginLoader plugin;
    if (!plugin.open(pluginPath)) {
        fprintf(stderr, "mapweave_host: %s\n", plugin.lastError().c_str());
        return 1;
    }
    if (command == "options") {
        printOptions(plugin);
        return 0;
    }
    if (command == "call") {
        if (a >= argc)
            return usage();
        const char* name = argv[a];
        const char* text = a + 1 < argc ? argv[a + 1] : nullptr;
        const double number = a + 2 < argc ? atof(argv[a + 2]) : 0.0;
        if (!plugin.find(name)) {
            fprintf(stderr, "mapweave_host: the plug-in has no export %s\n", name);
            return 1;
        }
        const float result = plugin.call(name, text, number, 1024);
        printf("%s -> %g", name, result);
        if (!plugin.message().empty())
            printf("  \"%s\"", plugin.message().c_str());
        printf("\n");
        return 0;
    }
    if (command == "roundtrip") {
        if (a + 1 >= argc)
            return usage();
        return roundTrip(plugin, argv[a], argv[a + 1]);
    }
    if (command == "unwrap") {
        if (a + 1 >= argc)
            return usage();
        return unwrap(plugin, argv[a], argv[a + 1]);
    }
    return usage();
}
