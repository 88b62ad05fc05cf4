// Reader and writer of the host's Tav mesh exchange files: a 32-byte file header, then blocks of a 16-byte
// header and a payload, up to an end block; little-endian 32-bit words. Meshes go both ways with their
// polygons, UVs, mask and colours; single blocks (colour maps, UV4 layouts) are read or patched in place.
// Made on the stack by each caller; only the five options below carry state.
#pragma once

#include "RVArray.h"
#include "RVString.h"
#include "RVVector.h"

#include <cstdint>
#include <cstdio>

class BBox;
class RVBoolArray;
class RVMesh3D;

enum {
    TAV_BLOCK_END = 0,
    TAV_BLOCK_FLAGS = 5001,
    TAV_BLOCK_POINTS = 10001,
    TAV_BLOCK_POINTS_DOUBLE = 10002,
    TAV_BLOCK_FACE4 = 20001,
    TAV_BLOCK_FACE3 = 20003,
    TAV_GROUP_UV = 25000,
    TAV_BLOCK_UV4 = 25001,
    TAV_BLOCK_UV3 = 25002,
    TAV_GROUP_MASK = 30000,
    TAV_BLOCK_MASK8 = 30001,
    TAV_BLOCK_MASK16 = 30002,
    TAV_GROUP_MRGB = 35000,
    TAV_BLOCK_MRGB = 35001,
    TAV_BLOCK_POLYGROUPS = 40001
};

struct Tav_FileHeader {
    char magic[4];
    char reserved[28];
};

struct Tav_Header {
    int32_t tag;
    // Bytes of the whole block, this header included.
    int32_t size;
    int32_t count;
    int32_t reserved;
};

class RVTavIO {
public:
    // Writer: faces and UVs as face4/UV4 rebuilt from the host's polygons.
    bool m_useQuadFormat;
    // Writer: the host's vertex count and file corners instead of the repaired ones.
    bool m_useOriginalIndexing;
    // Reader: non-zero repairs faces that name one vertex several times.
    int32_t m_fixQuadsOnImport;
    bool m_logEnabled;
    // Reader: one log line per block instead of one summary line.
    bool m_logPerBlock;

    RVTavIO();

    // Primitives on an open stream; the null stream fails (skipBlock does nothing on it).
    bool readFileHeader(FILE* file);
    bool writeFileHeader(FILE* file);
    bool readBlockHeader(FILE* file, Tav_Header& header);
    bool writeBlockHeader(FILE* file, const Tav_Header& header);
    void skipBlock(FILE* file, const Tav_Header& header);

    // Mesh reading. A malformed file (bad block sizes or counts, truncation, indices outside the vertex
    // list, non-finite positions or UVs) answers false and leaves the mesh empty; text is not touched.
    bool importMesh(const RVString& path, RVMesh3D& mesh, RVString& text);
    bool importInMesh(const RVString& path, RVMesh3D& mesh, RVString& text);
    static void buildTriangulationHalfEdgeFlags(RVBoolArray& flags, RVArray<int>& pairs, const RVArray<int>& faces,
                                                int triangleCount);

    // Mesh writing, through a temporary file of the same folder renamed at the end: on failure any older
    // file at the path is left as it was. A path that is a symbolic link writes the file it points to.
    bool exportMesh(const RVString& path, const RVMesh3D& mesh, bool flags, bool vertices, bool faces, bool UVs,
                    bool mask, bool colors);
    bool exportMesh(const RVString& path, const RVMesh3D& mesh, bool UVs, bool mask, bool colors);

    // The host's packed colour word: blue in bits 0-7, green 8-15, red 16-23.
    static void kColorToColor3f(RVVector3f& color, uint32_t word);
    static void color3fToKColor(uint32_t& word, const RVVector3f& color);
    static void convertMRGBBlocToColors3f(RVArray<RVVector3f>& colors, const RVArray<uint32_t>& words);
    static void convertColors3fToMRGBBloc(RVArray<uint32_t>& words, const RVArray<RVVector3f>& colors);

    // Single-block readers and writers; false for a file that cannot be opened or is malformed where read
    // (non-finite points or UVs included).
    bool readMRGBBloc(const RVString& path, RVArray<uint32_t>& words);
    bool writeMRGBBloc(const RVString& path, const RVArray<uint32_t>& words);
    // Overwrite the payload of every block of the tag and count in place, once the whole file is checked;
    // true only when every such block was written (there is one at least), else the file is as it was.
    bool replaceColorBlocInFile(const RVString& path, const RVArray<uint32_t>& words);
    bool replaceUV4BlocInFile(const RVString& path, const RVArray<RVVector2f>& uvs);
    // Whether replaceColorBlocInFile with count words would replace a block of the file; nothing is written.
    bool hasColorBlocToReplace(const RVString& path, int count);
    bool readVertexAndFace4Blocs(const RVString& path, RVArray<RVVector3f>& vertices, RVArray<int>& faces);
    bool readUV4Bloc(const RVString& path, RVArray<RVVector2f>& uvs);
    bool readBBox(const RVString& path, BBox& box);
    bool readMaskBloc(const RVString& path, RVArray<unsigned char>& bytes);
    bool readVtxFace4UV4AndMRGBBlocs(const RVString& path, RVArray<RVVector3f>& vertices, RVArray<int>& faces,
                                     RVArray<RVVector2f>& uvs, RVArray<uint32_t>& words);
    bool readVtxFace4AndUV4Blocs(const RVString& path, RVArray<RVVector3f>& vertices, RVArray<int>& faces,
                                 RVArray<RVVector2f>& uvs);
    bool readFace4Bloc(const RVString& path, RVArray<int>& faces, bool& hasUV4);
    bool readVertexBloc(const RVString& path, RVArray<RVVector3f>& vertices);

private:
    bool replaceBlocsInFile(const RVString& path, int tag, int count, const unsigned char* payload, int bytes);
};
