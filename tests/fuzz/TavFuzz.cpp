// Any bytes as a Tav file: every reader and in-place patch must answer without crash, leak or hang, and a
// mesh that was read must write and read back.
#include "RVBBox.h"
#include "RVMesh3D.h"
#include "io/RVTavIO.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Uses TMPDIR, or /tmp when it is unset or empty. The process id in the name keeps parallel fuzzer
// processes from overwriting each other's files.
std::string tempPath(const char* name) {
    const char* dir = getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/mwfuzz-" + std::to_string(getpid()) + "-" + name;
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(data, 1, size, f) == size;
    // fclose comes first so that the handle is released even after a short write; it can also fail
    // itself when buffered bytes do not reach the disk.
    return (fclose(f) == 0) && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string input = tempPath("in.Tav");
    static const std::string output = tempPath("out.Tav");
    if (!writeFile(input, data, size))
        return 0;
    const RVString path(input.c_str());
    RVTavIO io;
    // The two low bits of the input size pick the options: size 1 turns on both the block log and
    // the quad repair, size 2 turns off both.
    io.m_logPerBlock = size & 1;
    io.m_fixQuadsOnImport = (size & 2) ? 0 : 1;
    RVMesh3D mesh;
    RVString text;
    if (io.importMesh(path, mesh, text)) {
        io.m_useQuadFormat = true;
        if (!io.exportMesh(RVString(output.c_str()), mesh, true, true, true))
            __builtin_trap();
        RVMesh3D back;
        // The exported file must read back, and its triangle count may shrink but not grow.
        if (!io.importMesh(RVString(output.c_str()), back, text) || back.m_triangles.size() > mesh.m_triangles.size())
            __builtin_trap();
    }
    RVArray<uint32_t> words;
    RVArray<RVVector3f> vertices;
    RVArray<int> faces;
    RVArray<RVVector2f> uvs;
    RVArray<unsigned char> bytes;
    BBox box;
    bool hasUV4 = false;
    io.readMRGBBloc(path, words);
    io.readMaskBloc(path, bytes);
    io.readVertexBloc(path, vertices);
    io.readVertexAndFace4Blocs(path, vertices, faces);
    io.readUV4Bloc(path, uvs);
    io.readFace4Bloc(path, faces, hasUV4);
    io.readVtxFace4AndUV4Blocs(path, vertices, faces, uvs);
    io.readVtxFace4UV4AndMRGBBlocs(path, vertices, faces, uvs, words);
    io.readBBox(path, box);
    // The remainders give 0 to 6 words and 0 to 12 UVs, so empty arrays reach the patch calls too.
    // Their answers are ignored.
    words.reinit(int(size % 7), 0x00123456u);
    io.replaceColorBlocInFile(path, words);
    uvs.reinit(int(size % 13), RVVector2f(0.5f, 0.25f));
    io.replaceUV4BlocInFile(path, uvs);
    return 0;
}
