/*
 * Checks how Tav files are read, repaired, written and patched, against bytes built block by block
 * in memory. Most tests store such a file in a test folder, read it through RVTavIO, and compare
 * the mesh, the arrays or the bytes written back. The format is a 32-byte file header, then blocks
 * that start with 16 bytes of tag, size, count and reserved, the size including those 16, and a
 * closing block of tag 0. The original-face record kept in the mesh ties reading to writing,
 * because the export uses it to undo a repair.
 */
#include "io/RVTavIO.h"

#include "RVBBox.h"
#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"
#include "fixtures/RVTestArrays.h"
#include "io/TavTestFile.h"
#include "scene/RVMesh3DAttachedDatas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using RVTestArrays::vec;

// Four points of the unit square and one more.
const std::vector<float> s_fivePoints = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 2, 0};

// Reads with a fresh RVTavIO, so the default options apply. The repair tests depend on this, as
// quad repair is on by default.
bool import(const std::string& path, RVMesh3D& mesh) {
    RVTavIO io;
    RVString text;
    return io.importMesh(RVString(path.c_str()), mesh, text);
}

} // namespace

TEST(RVTavIOTest, HeaderAndEndBlockReadAsEmptyMesh) {
    TavTestFolder folder;
    const std::string p = folder.write("a.Tav", TavTestFile().header().end().bytes);
    RVMesh3D mesh;
    // An end block straight after the file header is enough for success: a file without points is
    // an empty mesh, not an error.
    EXPECT_TRUE(import(p, mesh));
    EXPECT_EQ(0, mesh.getNumVertices());
    EXPECT_EQ(0, mesh.getNumTriangles());
}

TEST(RVTavIOTest, BlocksReadersPassOver) {
    // An odd mask block puts the next header at an odd offset; header-only tags skip nothing whatever
    // their size says; other tags are passed over by their size.
    TavTestFile f;
    f.header().points(s_fivePoints);
    // The size is 16 header bytes plus 5 mask bytes, with no padding. The explicit length 5 is
    // needed because the data starts with a zero byte, where a plain C string would end.
    f.blockHeader(30001, 16 + 5, 5).raw(std::string("\x00\x33\x66\x99\xff", 5));
    // The sizes 1000, 77 and 5 are false on purpose. Skipping by 1000 would run past the end and 5
    // is below the 16-byte minimum, yet reading must go on directly after each of these headers.
    f.blockHeader(25000, 1000, 0).blockHeader(30000, 77, 0).blockHeader(35000, 5, 0);
    // Each block carries two words of payload. A reader that did not skip them by size would take
    // 0xDEADBEEF for the next tag.
    for (int tag : {5000, 5001, 10000, 20000, 20002, 10002, 12345})
        f.block(tag, 1, {0xDEADBEEF, 7});
    f.face4({0, 1, 2, 3}).end();
    TavTestFolder folder;
    RVMesh3D mesh;
    ASSERT_TRUE(import(folder.write("a.Tav", f.bytes), mesh));
    EXPECT_EQ(5, mesh.getNumVertices());
    // The quad (0, 1, 2, 3) is split between its corners 0 and 2 into (0, 1, 2) and (0, 2, 3).
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 2, 3}), vec(mesh.m_triangles));
    RVArray<unsigned char> mask;
    RVTavIO io;
    ASSERT_TRUE(io.readMaskBloc(RVString(folder.path("a.Tav").c_str()), mask));
    EXPECT_EQ((std::vector<unsigned char>{0x00, 0x33, 0x66, 0x99, 0xff}),
              std::vector<unsigned char>(mask.begin(), mask.end()));
}

TEST(RVTavIOTest, MalformedFilesAreRefused) {
    // Broken structure fails every reader; broken content fails the readers that take that block, so the
    // UV4 reader fails for broken structure and broken UV4 content only.
    struct Case {
        const char* name;
        std::string bytes;
        bool failsUV4Reader;
    };
    // The points have no file header and the header below has no end block, so a case can be put
    // together from pieces or left short at a chosen place.
    const std::string pts = TavTestFile().points(s_fivePoints).bytes;
    const std::string head = TavTestFile().header().bytes;
    const float nan = std::nanf("");
    // A point takes 12 bytes, so size 16 + 12 with count 2 claims 24 payload bytes where 12 exist,
    // and size 16 + 24 with count 1 leaves 12 bytes over. The count 0x7FFFFFFF times 12 does not
    // fit in 32 bits, so a check by multiplication needs a wider type. Five points allow indices 0
    // to 4, which makes 5 the first bad one. A corner of -1 means absent, while -2 is an error.
    const Case cases[] = {
        {"wrong magic", TavTestFile().header("Tavc").end().bytes, true},
        {"shorter than its header", std::string("Tavb\0\0", 6), true},
        {"no end block", head + pts, true},
        {"header cut short", head + pts + std::string(9, '\0'), true},
        {"block size below 16", head + TavTestFile().blockHeader(12345, 8, 0).end().bytes, true},
        {"skipped block running past the end", head + TavTestFile().blockHeader(5000, 400, 0).end().bytes, true},
        {"points running past the end",
         head + TavTestFile().blockHeader(10001, 16 + 12 * 5, 5).raw(std::string(24, '\0')).end().bytes, true},
        {"negative count", head + TavTestFile().blockHeader(10001, 16, -3).end().bytes, false},
        {"count above the block size",
         head + TavTestFile().blockHeader(10001, 16 + 12, 2).raw(std::string(12, '\0')).end().bytes, false},
        {"count below the block size",
         head + TavTestFile().blockHeader(10001, 16 + 24, 1).raw(std::string(24, '\0')).end().bytes, false},
        {"huge count", head + TavTestFile().blockHeader(10001, 32, 0x7FFFFFFF).raw(std::string(16, '\0')).end().bytes,
         false},
        {"face index past the vertex list", head + pts + TavTestFile().face4({0, 1, 2, 5}).end().bytes, false},
        {"negative face index", head + pts + TavTestFile().face4({0, -2, 2, 3}).end().bytes, false},
        {"triangle index past the vertex list", head + pts + TavTestFile().block(20003, 1, {0, 1, 9}).end().bytes,
         false},
        {"NaN position", head + TavTestFile().points({0, 0, 0, nan, 1, 0, 1, 1, 0}).end().bytes, false},
        {"infinite position", head + TavTestFile().points({0, 0, 0, 1, 1, INFINITY, 1, 1, 0}).end().bytes, false},
        {"NaN UV4 corner", head + pts + TavTestFile().face4({0, 1, 2, 3}).uv4({0, 0, 1, 0, nan, 1, 0, 1}).end().bytes,
         true},
        {"infinite UV4 corner",
         head + pts + TavTestFile().face4({0, 1, 2, -1}).uv4({0, 0, 1, 0, 1, -INFINITY, 0, 0}).end().bytes, true},
        {"NaN UV3 corner",
         head + pts + TavTestFile().block(20003, 1, {0, 1, 2}).uv3({0, 0, 0x3F800000u, 0, 0x7FC00000u, 0}).end().bytes,
         false},
        {"mask count above its size",
         head + pts + TavTestFile().blockHeader(30001, 16 + 4, 5).raw(std::string(4, '\0')).end().bytes, false},
    };
    TavTestFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = folder.write("bad.Tav", c.bytes);
        RVMesh3D mesh;
        EXPECT_FALSE(import(p, mesh));
        // The mesh must be empty even where sound points came before the faulty block, so a failed
        // read leaves no half-filled mesh to its caller.
        EXPECT_EQ(0, mesh.getNumVertices());
        EXPECT_EQ(0, mesh.getNumTriangles());
        RVTavIO io;
        RVArray<RVVector2f> uvs;
        // For this reader a file without a UV4 block is a success that yields no UVs, so the array
        // is empty after both outcomes.
        EXPECT_EQ(!c.failsUV4Reader, io.readUV4Bloc(RVString(p.c_str()), uvs));
        EXPECT_TRUE(uvs.empty());
    }
    RVMesh3D mesh;
    EXPECT_FALSE(import(folder.path("missing.Tav"), mesh));
}

TEST(RVTavIOTest, RepeatedIndicesAreRepaired) {
    struct Case {
        const char* name;
        std::vector<int> file;
        // Expected corners after the repair. A quad that loses a corner closes up and ends in -1,
        // as a triangle does.
        std::vector<int> faces;
        // For each file corner, the position in the repaired face that stands for it. From (1, 2,
        // 1, 4) comes (1, 2, 4, -1): the third file corner repeats the first and maps to position
        // 0, the fourth moved to position 2, giving {0, 1, 0, 2}. In the cases that add vertices,
        // an absent corner maps to a position that holds an added one.
        std::vector<int> cornerMap;
        // Vertices the repair must add to reach three different corners: (5, 5, 7, -1) keeps two
        // and needs one more, a lone 5 needs two.
        int added;
    };
    const Case cases[] = {
        {"quad with a repeated first pair", {5, 5, 7, 8}, {5, 7, 8, -1}, {0, 0, 1, 2}, 0},
        {"triangle with a repeated pair", {5, 5, 7, -1}, {5, 7, 9, -1}, {0, 0, 1, 2}, 1},
        {"third corner repeats the first", {1, 2, 1, 4}, {1, 2, 4, -1}, {0, 1, 0, 2}, 0},
        {"lone corner", {5, -1, -1, -1}, {5, 9, 10, -1}, {0, 1, 1, 1}, 2},
        {"sound quad", {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, 0},
    };
    // The points (i, i * i, 1) all differ, so a copied vertex can be traced to its source: vertex
    // 5 is (5, 25, 1).
    std::vector<float> nine;
    for (int i = 0; i < 9; ++i)
        nine.insert(nine.end(), {float(i), float(i * i), 1.f});
    TavTestFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        ASSERT_TRUE(import(folder.write("r.Tav", TavTestFile().header().points(nine).face4(c.file).end().bytes), mesh));
        const RVMesh3DOriginalMeshData& o = *mesh.m_originalMeshData;
        EXPECT_EQ(c.faces, vec(o.m_originalIndices));
        EXPECT_EQ(c.cornerMap, vec(o.m_originalCornerMap));
        EXPECT_EQ(9 + c.added, mesh.getNumVertices());
        // Both counts stay at -1 when no vertex was added, even if a face was changed. Otherwise
        // they hold the vertex counts before and after the repair, such as 9 and 11 for the lone
        // corner.
        EXPECT_EQ(c.added ? 9 : -1, o.m_numOriginalVertices);
        EXPECT_EQ(c.added ? 9 + c.added : -1, o.m_numVerticesAfterClean);
    }
    // A new vertex copies the file corner it stands for: 5 here; the lone corner's are at the origin.
    RVMesh3D mesh;
    ASSERT_TRUE(import(
        folder.write("r.Tav", TavTestFile().header().points(nine).face4({5, 5, 7, -1, 5, -1, -1, -1}).end().bytes),
        mesh));
    // Added vertices are numbered in file order: the first face adds 9, the second adds 10 and 11.
    EXPECT_TRUE(mesh.m_vertices[9] == RVVector3f(5, 25, 1));
    EXPECT_TRUE(mesh.m_vertices[10] == RVVector3f(0, 0, 0));
    EXPECT_TRUE(mesh.m_vertices[11] == RVVector3f(0, 0, 0));
}

TEST(RVTavIOTest, WithoutRepairFacesAreSplitAsRead) {
    TavTestFolder folder;
    RVTavIO io;
    io.m_fixQuadsOnImport = 0;
    RVMesh3D mesh;
    RVString text;
    const std::string p =
        folder.write("r.Tav", TavTestFile().header().points(s_fivePoints).face4({1, 1, 2, 3}).end().bytes);
    ASSERT_TRUE(io.importMesh(RVString(p.c_str()), mesh, text));
    // The repeated corner stays, so the triangle (1, 1, 2), which has no area, reaches the mesh,
    // and without a repair there is no corner map.
    EXPECT_EQ((std::vector<int>{1, 1, 2, 1, 2, 3}), vec(mesh.m_triangles));
    EXPECT_TRUE(mesh.m_originalMeshData->m_originalCornerMap.empty());
    // Without the repair a -1 corner would reach the triangles, so it is refused.
    const std::string q =
        folder.write("q.Tav", TavTestFile().header().points(s_fivePoints).face4({1, -1, 2, 3}).end().bytes);
    // Here -1 stands in the second place with real corners after it. In the fourth place it would
    // just mean a triangle.
    EXPECT_FALSE(io.importMesh(RVString(q.c_str()), mesh, text));
}

TEST(RVTavIOTest, QuadDiagonalsAreFlaggedAndPaired) {
    TavTestFolder folder;
    RVMesh3D mesh;
    // The triangle comes first so that the quad starts at corner 3. This shows that flags and
    // pairs count corners over the whole triangle list and not within a face.
    ASSERT_TRUE(import(
        folder.write("q.Tav", TavTestFile().header().points(s_fivePoints).face4({0, 1, 4, -1, 0, 1, 2, 3}).end().bytes),
        mesh));
    EXPECT_EQ((std::vector<int>{0, 1, 4, 0, 1, 2, 0, 2, 3}), vec(mesh.m_triangles));
    const RVMesh3DOriginalMeshData& o = *mesh.m_originalMeshData;
    std::vector<int> flagged;
    for (int c = 0; c < 9; ++c)
        if (o.m_triangulationFlags.get(c))
            flagged.push_back(c);
    // The quad's corners 3 to 8 name the vertices 0, 1, 2, 0, 2, 3. The edge leaving corner 5 runs
    // from vertex 2 back to 0, and the edge leaving corner 6 runs from 0 to 2: both are the
    // diagonal, seen from its two triangles.
    EXPECT_EQ((std::vector<int>{5, 6}), flagged);
    // The two sides of the diagonal name each other, 5 giving 6 and 6 giving 5. Corners whose edge
    // is not a diagonal hold -1.
    EXPECT_EQ((std::vector<int>{-1, -1, -1, -1, -1, 6, 5, -1, -1}), vec(o.m_triangulationPairs));
}

TEST(RVTavIOTest, ReadThenWriteGivesTheSameBytes) {
    // Files in the writer's own layout (flags, points, faces, end) that need no repair.
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The 5001 block with one zero word appears in the output when the third argument of
    // exportMesh is true, so the inputs must carry it too. The exports below that pass false
    // expect no such block.
    const Case cases[] = {
        {"quads and triangles",
         TavTestFile().header().block(5001, 1, {0}).points(s_fivePoints).face4({0, 1, 2, 3, 1, 4, 2, -1}).end().bytes},
        {"triangles only", TavTestFile()
                               .header()
                               .block(5001, 1, {0})
                               .points(s_fivePoints)
                               .block(20003, 2, {0, 1, 2, 1, 4, 2})
                               .end()
                               .bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TavTestFolder folder;
        RVMesh3D mesh;
        ASSERT_TRUE(import(folder.write("in.Tav", c.bytes), mesh));
        RVTavIO io;
        // Quad format is a request, not a promise: faces read from a face3 block still go out as
        // face3, which the second case relies on.
        io.m_useQuadFormat = true;
        ASSERT_TRUE(io.exportMesh(RVString(folder.path("out.Tav").c_str()), mesh, true, false, false));
        EXPECT_EQ(c.bytes, folder.read("out.Tav"));
        // Listing the folder shows that the export leaves no helper file beside its output.
        EXPECT_EQ((std::vector<std::string>{"in.Tav", "out.Tav"}), folder.list());
    }
}

TEST(RVTavIOTest, RepairedFacesGoBackAsTheHostSentThem) {
    std::vector<float> nine;
    for (int i = 0; i < 9; ++i)
        nine.insert(nine.end(), {float(i), 0.f, 0.f});
    // Three of the four faces need repair. (5, 5, 7, 8) and (1, 2, 1, 4) each drop a corner and
    // stay triangles without new vertices; (5, 5, 5, -1) has one distinct corner and gets two.
    // That gives 9 + 2 = 11 vertices.
    const std::vector<int> faces = {5, 5, 7, 8, 5, 5, 5, -1, 1, 2, 1, 4, 0, 1, 2, 3};
    TavTestFolder folder;
    RVMesh3D mesh;
    ASSERT_TRUE(import(folder.write("in.Tav", TavTestFile().header().points(nine).face4(faces).end().bytes), mesh));
    EXPECT_EQ(11, mesh.getNumVertices());
    RVTavIO io;
    io.m_useQuadFormat = true;
    // With original indexing the repeats come back as they were read, and the added vertices 9 and
    // 10 are left out, so the file holds nine points again.
    ASSERT_TRUE(io.exportMesh(RVString(folder.path("out.Tav").c_str()), mesh, false, true, true, false, false, false));
    EXPECT_EQ(TavTestFile().header().points(nine).face4(faces).end().bytes, folder.read("out.Tav"));
    // Without original indexing the repaired faces and every vertex go out.
    io.m_useOriginalIndexing = false;
    ASSERT_TRUE(io.exportMesh(RVString(folder.path("flat.Tav").c_str()), mesh, false, true, true, false, false, false));
    std::vector<float> eleven = nine;
    // Both added vertices stand for file corners that name 5, so both are copies of (5, 0, 0).
    eleven.insert(eleven.end(), {5, 0, 0, 5, 0, 0});
    EXPECT_EQ(
        TavTestFile().header().points(eleven).face4({5, 7, 8, -1, 5, 9, 10, -1, 1, 2, 4, -1, 0, 1, 2, 3}).end().bytes,
        folder.read("flat.Tav"));
}

TEST(RVTavIOTest, TrianglesWithoutPolygonsGoOutAsFace3) {
    RVMesh3D mesh;
    mesh.m_vertices.push_back(RVVector3f(0, 0, 0));
    mesh.m_vertices.push_back(RVVector3f(1, 0, 0));
    mesh.m_vertices.push_back(RVVector3f(0, 1, 0));
    mesh.m_triangles.push_back(0, 1, 2);
    RVArray<RVVector3f> colors;
    // Channels are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 0x7F, 0.25 gives
    // 63.75 and so 0x3F. Red takes the highest of the three bytes, which makes the word
    // 0x00FF7F3F.
    colors.push_back(RVVector3f(1.f, 0.5f, 0.25f));
    colors.push_back(RVVector3f(0, 0, 0));
    colors.push_back(RVVector3f(1.5f, -0.2f, 1));
    mesh.setVertexColorsPtr(&colors);
    TavTestFolder folder;
    RVTavIO io;
    io.m_useQuadFormat = true;
    // This mesh was built by hand and has no polygon record, so quad format has nothing to write
    // and the triangles go out as they are. The colour block comes between points and faces.
    ASSERT_TRUE(io.exportMesh(RVString(folder.path("t.Tav").c_str()), mesh, false, true, true, true, false, true));
    // 1.5 * 255 = 382 keeps its low byte 126; -0.2 * 255 = -51 keeps 205.
    EXPECT_EQ(TavTestFile()
                  .header()
                  .points({0, 0, 0, 1, 0, 0, 0, 1, 0})
                  .block(35001, 3, {0x00FF7F3F, 0, 0x007ECDFF})
                  .block(20003, 1, {0, 1, 2})
                  .end()
                  .bytes,
              folder.read("t.Tav"));
}

TEST(RVTavIOTest, FailedExportLeavesNoFile) {
    TavTestFolder folder;
    RVMesh3D mesh;
    RVTavIO io;
    EXPECT_FALSE(io.exportMesh(RVString(folder.path("no/such/dir/x.Tav").c_str()), mesh, true, false, false));
    // The record now claims four original vertices while the mesh has none, so the export must
    // fail. The folder exists this time, and the file already under that name has to keep its
    // content.
    mesh.m_originalMeshData->m_numOriginalVertices = 4;
    const std::string before = folder.write("x.Tav", "keep me");
    EXPECT_FALSE(io.exportMesh(RVString(before.c_str()), mesh, true, false, false));
    EXPECT_EQ("keep me", folder.read("x.Tav"));
    // The failed export may not leave a partly written file under another name either.
    EXPECT_EQ((std::vector<std::string>{"x.Tav"}), folder.list());
}

TEST(RVTavIOTest, ColorWordConversions) {
    // The word starts with just its top byte set, to show that this byte comes out as it went in
    // while the other three are replaced.
    uint32_t word = 0xFF000000u;
    RVTavIO::color3fToKColor(word, RVVector3f(1.f, 0.5f, 0.25f));
    EXPECT_EQ(0xFFFF7F3Fu, word);
    // NaN, infinity and 1e30 cannot be converted to int after scaling, which C++ leaves undefined,
    // so these channels become 0. A finite overflow such as 1.5 is different: it keeps its low
    // byte.
    RVTavIO::color3fToKColor(word, RVVector3f(NAN, INFINITY, 1e30f));
    EXPECT_EQ(0xFF000000u, word);
    RVVector3f c;
    // The top byte 0x12 plays no part. The others give 255 / 255, 128 / 255 and 0 / 255 for red,
    // green and blue.
    RVTavIO::kColorToColor3f(c, 0x12FF8000u);
    EXPECT_TRUE(c == RVVector3f(1.f, 128.f / 255.f, 0.f));
    RVArray<uint32_t> words;
    RVArray<RVVector3f> colors;
    colors.push_back(RVVector3f(0, 0, 1));
    RVTavIO::convertColors3fToMRGBBloc(words, colors);
    ASSERT_EQ(1, words.size());
    // In the array conversion the top byte is 0, and blue sits in the lowest byte.
    EXPECT_EQ(0x000000FFu, words[0]);
    RVTavIO::convertMRGBBlocToColors3f(colors, words);
    EXPECT_TRUE(colors[0] == RVVector3f(0, 0, 1));
}

TEST(RVTavIOTest, ColorFilesRoundTripAndPatch) {
    TavTestFolder folder;
    RVTavIO io;
    const RVString path(folder.path("c.Tav").c_str());
    RVArray<uint32_t> words, back;
    words.push_back(0xAB123456u);
    words.push_back(0x00000001u);
    ASSERT_TRUE(io.writeMRGBBloc(path, words));
    // The written file is complete in itself, with file header, one colour block and end block.
    // Raw words pass unchanged, including the top byte 0xAB.
    EXPECT_EQ(TavTestFile().header().block(35001, 2, {0xAB123456u, 1}).end().bytes, folder.read("c.Tav"));
    ASSERT_TRUE(io.readMRGBBloc(path, back));
    EXPECT_TRUE(back == words);

    // A colour block of another count comes first: it is passed over, the second one replaced.
    const std::string twoBlocks = TavTestFile().header().block(35001, 1, {7}).block(35001, 2, {8, 9}).end().bytes;
    const RVString patched(folder.write("p.Tav", twoBlocks).c_str());
    // The mode 0640 differs from what a new file usually gets, so a patch that replaced the file
    // with a fresh one would be noticed in the mode check.
    chmod(patched.c_str(), 0640);
    ASSERT_TRUE(io.replaceColorBlocInFile(patched, words));
    struct stat info;
    ASSERT_EQ(0, stat(patched.c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 0777u);
    EXPECT_EQ((std::vector<std::string>{"c.Tav", "p.Tav"}), folder.list());
    EXPECT_EQ(TavTestFile().header().block(35001, 1, {7}).block(35001, 2, {0xAB123456u, 1}).end().bytes,
              folder.read("p.Tav"));
    // A block whose size does not match its count is never overwritten.
    const std::string padded =
        TavTestFile().header().blockHeader(35001, 16 + 12, 2).word(8).word(9).word(10).end().bytes;
    // The size 16 + 12 means three words while the count says two. Either number alone would seem
    // to allow a write, so the call has to compare them and refuse.
    const RVString odd(folder.write("o.Tav", padded).c_str());
    EXPECT_FALSE(io.replaceColorBlocInFile(odd, words));
    EXPECT_EQ(padded, folder.read("o.Tav"));

    // A file without a colour block is read successfully and gives an empty array. The two words
    // left in the array by the earlier read must be gone, or the caller would take them for this
    // file's colours.
    ASSERT_TRUE(io.readMRGBBloc(
        RVString(folder.write("n.Tav", TavTestFile().header().points(s_fivePoints).end().bytes).c_str()), back));
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(io.readMRGBBloc(RVString(folder.path("missing.Tav").c_str()), back));
    EXPECT_FALSE(io.replaceColorBlocInFile(RVString(folder.path("missing.Tav").c_str()), words));
}

// The dry check answers what the replacement would do and writes nothing.
TEST(RVTavIOTest, ReplaceableColourBlocksAreFoundWithoutWriting) {
    TavTestFolder folder;
    RVTavIO io;
    const std::string bytes = TavTestFile()
                                  .header()
                                  .block(35001, 1, {7})
                                  .blockHeader(35001, 16 + 12, 2)
                                  .word(8)
                                  .word(9)
                                  .word(10)
                                  .block(35001, 3, {1, 2, 3})
                                  .end()
                                  .bytes;
    const RVString path(folder.write("m.Tav", bytes).c_str());
    struct Case {
        // The number of colour words the caller would want to write.
        int count;
        bool expected;
    };
    // A count of 2 names only the padded block, which is never overwritten.
    const Case cases[] = {{1, true}, {2, false}, {3, true}, {4, false}, {0, false}};
    // Counts 1 and 3 match blocks whose size is 16 + 4 * count, and finding 3 means going on past
    // the padded block. No block has 4 words, and an empty replacement is refused as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(c.expected, io.hasColorBlocToReplace(path, c.count));
        EXPECT_EQ(bytes, folder.read("m.Tav"));
    }
    EXPECT_FALSE(io.hasColorBlocToReplace(RVString(folder.path("missing.Tav").c_str()), 1));
    // The wanted block is complete here, but the end block is left off. A match alone is not
    // enough: the file must be sound to its end before the answer can be true.
    const RVString broken(folder.write("b.Tav", TavTestFile().header().block(35001, 1, {7}).bytes).c_str());
    EXPECT_FALSE(io.hasColorBlocToReplace(broken, 1));
}

TEST(RVTavIOTest, BlockReplacementWritesInPlace) {
    TavTestFolder folder;
    RVTavIO io;
    const std::string before = TavTestFile().header().points(s_fivePoints).block(35001, 2, {8, 9}).end().bytes;
    const std::string after = TavTestFile().header().points(s_fivePoints).block(35001, 2, {3, 4}).end().bytes;
    const std::string original = folder.write("f.Tav", before);
    // A hard link is a second name for the same inode. If the patch wrote a new file and renamed
    // it over the old one, this name would keep the old bytes.
    ASSERT_EQ(0, link(original.c_str(), folder.path("hard.Tav").c_str()));
    // The target is relative to the folder the link is in. Renaming a new file over this name
    // would replace the link itself, which the lstat check below would show.
    ASSERT_EQ(0, symlink("f.Tav", folder.path("soft.Tav").c_str()));
    struct stat old, now;
    ASSERT_EQ(0, stat(original.c_str(), &old));
    RVArray<uint32_t> words;
    words.push_back(3);
    words.push_back(4);
    // Through the link and through the name: the same file, the same inode, every link sees the bytes.
    for (const char* name : {"soft.Tav", "f.Tav"}) {
        SCOPED_TRACE(name);
        // Writing through the hard link puts the old bytes back into the shared file before each
        // round; otherwise the second round could pass on the result of the first.
        folder.write("hard.Tav", before);
        ASSERT_TRUE(io.replaceColorBlocInFile(RVString(folder.path(name).c_str()), words));
        EXPECT_EQ(after, folder.read("f.Tav"));
        EXPECT_EQ(after, folder.read("hard.Tav"));
        ASSERT_EQ(0, stat(original.c_str(), &now));
        EXPECT_EQ(old.st_ino, now.st_ino);
        struct stat link;
        // lstat describes the link itself, while stat would follow it and report the file behind
        // it.
        ASSERT_EQ(0, lstat(folder.path("soft.Tav").c_str(), &link));
        EXPECT_TRUE(S_ISLNK(link.st_mode));
    }
    EXPECT_EQ((std::vector<std::string>{"f.Tav", "hard.Tav", "soft.Tav"}), folder.list());
}

TEST(RVTavIOTest, UV4BlockPatchAndReaders) {
    TavTestFolder folder;
    RVTavIO io;
    const std::vector<float> uv = {0, 0, 1, 0, 1, 1, 0, 1};
    // The faces come before the points they name, so their indices can be checked against the
    // vertex count only once the whole file has been read.
    const RVString path(folder
                            .write("u.Tav", TavTestFile()
                                                .header()
                                                .face4({0, 1, 2, 3})
                                                .points(s_fivePoints)
                                                .uv4(uv)
                                                .block(35001, 1, {5})
                                                .end()
                                                .bytes)
                            .c_str());
    // 4k + 2 UVs patch a block of k faces.
    RVArray<RVVector2f> uvs;
    // Six UVs are 4 * 1 + 2, so the block of one face takes the first four. The last two, (4, 0.5)
    // and (5, 0.5), are not written.
    for (int i = 0; i < 6; ++i)
        uvs.push_back(RVVector2f(float(i), 0.5f));
    ASSERT_TRUE(io.replaceUV4BlocInFile(path, uvs));
    RVArray<RVVector2f> back;
    ASSERT_TRUE(io.readUV4Bloc(path, back));
    ASSERT_EQ(4, back.size());
    EXPECT_TRUE(back[3] == RVVector2f(3.f, 0.5f));

    RVArray<RVVector3f> vertices;
    RVArray<int> faces;
    ASSERT_TRUE(io.readVertexAndFace4Blocs(path, vertices, faces));
    EXPECT_EQ(5, vertices.size());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), vec(faces));
    bool hasUV4 = false;
    ASSERT_TRUE(io.readFace4Bloc(path, faces, hasUV4));
    // readFace4Bloc hands over the faces alone and reports the UV4 block through this flag, though
    // that block comes later in the file than the faces.
    EXPECT_TRUE(hasUV4);
    RVArray<uint32_t> words;
    back.clear();
    // The old entry (9, 9) shows that a UV4 block replaces what the array held: the size
    // afterwards must be 4, not 5.
    back.push_back(RVVector2f(9, 9));
    ASSERT_TRUE(io.readVtxFace4UV4AndMRGBBlocs(path, vertices, faces, back, words));
    EXPECT_EQ(4, back.size());
    ASSERT_EQ(1, words.size());
    EXPECT_EQ(5u, words[0]);
    ASSERT_TRUE(io.readVtxFace4AndUV4Blocs(path, vertices, faces, back));
    EXPECT_EQ(4, back.size());
    RVArray<RVVector3f> points;
    ASSERT_TRUE(io.readVertexBloc(path, points));
    EXPECT_EQ(5, points.size());
    BBox box;
    ASSERT_TRUE(io.readBBox(path, box));
    // The box covers all points, including those no face uses: the fifth, (2, 2, 0), sets the
    // maximum although the quad ends at (1, 1, 0).
    EXPECT_TRUE(box.min == RVVector3f(0, 0, 0));
    EXPECT_TRUE(box.max == RVVector3f(2, 2, 0));

    // Without a UV4 block the caller's UVs stay.
    const RVString plain(folder.write("v.Tav", TavTestFile().header().points(s_fivePoints).end().bytes).c_str());
    back.reinit(1, RVVector2f(7, 7));
    ASSERT_TRUE(io.readVtxFace4UV4AndMRGBBlocs(plain, vertices, faces, back, words));
    EXPECT_EQ(1, back.size());
    // Without points there is no box to give, so this reader answers false, while importMesh
    // accepts the same bytes as an empty mesh.
    EXPECT_FALSE(io.readBBox(RVString(folder.write("e.Tav", TavTestFile().header().end().bytes).c_str()), box));
}

TEST(RVTavIOTest, FuzzSeedsReadCleanly) {
    // The fuzzer's starting corpus: written where MW_FUZZ_SEEDS points, else only checked here.
    struct Seed {
        const char* name;
        std::string bytes;
        bool readable;
    };
    // Eight UV pairs serve two faces, four pairs each. A triangle also takes four places, and the
    // one for its absent corner holds (0, 0).
    const std::vector<float> uv = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0};
    // The seeds mix plain, repaired, grouped and mixed layouts with two that must fail: one lacks
    // its end block, the other has a NaN UV. Group ids take two bytes and are padded to a multiple
    // of four, so 3 ids need 6 bytes, padded to 8, and a size of 24. The five mask bytes have no
    // padding and give 21.
    const Seed seeds[] = {
        {"empty.Tav", TavTestFile().header().end().bytes, true},
        {"quads.Tav",
         TavTestFile()
             .header()
             .block(5001, 1, {0})
             .points(s_fivePoints)
             .block(35001, 5, {1, 2, 3, 4, 5})
             .face4({0, 1, 2, 3, 1, 4, 2, -1})
             .uv4(uv)
             .blockHeader(30001, 21, 5)
             .raw(std::string("\x01\x02\x03\x04\x05", 5))
             .blockHeader(40001, 20, 2)
             .raw(std::string("\x07\x00\x03\x00", 4))
             .end()
             .bytes,
         true},
        {"repair.Tav", TavTestFile().header().points(s_fivePoints).face4({1, 1, 2, 3, 4, -1, -1, -1}).end().bytes,
         true},
        {"triangles.Tav",
         TavTestFile()
             .header()
             .points(s_fivePoints)
             .block(20003, 1, {0, 1, 2})
             .block(25002, 1, {0, 0, 0, 0, 0, 0})
             .end()
             .bytes,
         true},
        {"groups.Tav",
         TavTestFile()
             .header()
             .blockHeader(25000, 99, 0)
             .blockHeader(40001, 24, 3)
             .raw(std::string(8, '\0'))
             .end()
             .bytes,
         true},
        {"mixed.Tav",
         TavTestFile()
             .header()
             .points(s_fivePoints)
             .block(20003, 1, {0, 1, 4})
             .uv3({0, 0, 0, 0, 0, 0})
             .face4({0, 1, 2, 3})
             .uv4({0, 0, 1, 0, 1, 1, 0, 1})
             .end()
             .bytes,
         true},
        {"truncated.Tav", TavTestFile().header().points(s_fivePoints).bytes, false},
        {"nanuv.Tav",
         TavTestFile().header().points(s_fivePoints).face4({0, 1, 2, -1}).uv4({0, 0, 1, 0, NAN, 1, 0, 0}).end().bytes,
         false},
    };
    const char* dir = getenv("MW_FUZZ_SEEDS");
    TavTestFolder folder;
    for (const Seed& s : seeds) {
        SCOPED_TRACE(s.name);
        const std::string p = folder.write(s.name, s.bytes);
        RVMesh3D mesh;
        EXPECT_EQ(s.readable, import(p, mesh));
        // Nothing is written outside the test folder unless the variable is set and not empty. The
        // target directory must already exist, since fopen does not create it.
        if (dir && *dir) {
            FILE* f = fopen((std::string(dir) + "/" + s.name).c_str(), "wb");
            ASSERT_NE(nullptr, f);
            fwrite(s.bytes.data(), 1, s.bytes.size(), f);
            fclose(f);
        }
    }
}

namespace {

// Follows indicesUV and gives two floats for each triangle corner, so a test compares what a
// corner shows and not how the shared UV list is ordered. Each index must lie within coordsUV, as
// no range check is made here.
std::vector<float> cornerUVs(const RVMesh3D& mesh) {
    std::vector<float> out;
    for (int c = 0; c < mesh.m_UVs.indicesUV.size(); ++c) {
        const RVVector2f& uv = mesh.m_UVs.coordsUV[mesh.m_UVs.indicesUV[c]];
        out.push_back(uv.x);
        out.push_back(uv.y);
    }
    return out;
}

// Copies the values of one attached layer. A missing layer gives an empty vector, so the caller
// cannot tell it from a layer without values.
template <class T> std::vector<T> layerValues(const RVMesh3D& mesh, const char* id) {
    const RVMesh3DAttachedData<T>* layer = mesh.m_attachedDatas->getAttachedData<T>(RVString(id));
    return layer ? std::vector<T>(layer->m_values.begin(), layer->m_values.end()) : std::vector<T>();
}

} // namespace

TEST(RVTavIOTest, UVsFollowTheSplitOfEachFace) {
    // Quad (0, 1, 2, 3), the repaired quad (4, 4, 1, 2) and the triangle (1, 4, 2).
    const std::vector<float> uv = {0.f, 0.f, .1f, 0.f, .1f, .1f, 0.f, .1f, .2f, .2f, .3f, .2f,
                                   .3f, .3f, .2f, .3f, .4f, .4f, .5f, .4f, .5f, .5f, 0.f, 0.f};
    TavTestFolder folder;
    RVMesh3D mesh;
    ASSERT_TRUE(import(folder.write("u.Tav", TavTestFile()
                                                 .header()
                                                 .points(s_fivePoints)
                                                 .face4({0, 1, 2, 3, 4, 4, 1, 2, 1, 4, 2, -1})
                                                 .uv4(uv)
                                                 .end()
                                                 .bytes),
                       mesh));
    // The quad gives two triangles and the other two faces one each, so there are twelve corners.
    // The repaired quad has become (4, 1, 2) and has no corner left for its fourth UV, (.2, .3),
    // which is dropped.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 2, 3, 4, 1, 2, 1, 4, 2}), vec(mesh.m_triangles));
    // The repaired face takes its file UV corners 0, 1, 2 by position.
    EXPECT_EQ((std::vector<float>{0.f, 0.f, .1f, 0.f, .1f, .1f, 0.f, 0.f, .1f, .1f, 0.f, .1f,
                                  .2f, .2f, .3f, .2f, .3f, .3f, .4f, .4f, .5f, .4f, .5f, .5f}),
              cornerUVs(mesh));
    // Corners of one vertex with the same UV share it.
    EXPECT_EQ(mesh.m_UVs.indicesUV[0], mesh.m_UVs.indicesUV[3]);
    // Corners 1 and 7 both name vertex 1, but with the UVs (.1, 0) and (.3, .2), so they need
    // separate entries.
    EXPECT_NE(mesh.m_UVs.indicesUV[1], mesh.m_UVs.indicesUV[7]);
}

TEST(RVTavIOTest, ReadThenWriteKeepsUVsAndMask) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The last pair belongs to the absent corner of the triangle. It has to be (0, 0), because the
    // writer puts zeros there and the files are compared byte for byte.
    const std::vector<float> uv = {0.f, 0.f, .5f, 0.f, .5f, .5f, 0.f, .5f, .5f, 0.f, 1.f, 1.f, .5f, .5f, 0.f, 0.f};
    // The UV3 values are given as the bits of floats: 0x3f000000 is 0.5 and 0x3f800000 is 1. Two
    // triangles with three UVs each make the twelve words.
    const Case cases[] = {
        {"quads with UV4 and mask", TavTestFile()
                                        .header()
                                        .block(5001, 1, {0})
                                        .points(s_fivePoints)
                                        .face4({0, 1, 2, 3, 1, 4, 2, -1})
                                        .uv4(uv)
                                        .blockHeader(30001, 16 + 5, 5)
                                        .raw(std::string("\x00\x40\x80\xc0\xff", 5))
                                        .end()
                                        .bytes},
        {"triangles with UV3", TavTestFile()
                                   .header()
                                   .block(5001, 1, {0})
                                   .points(s_fivePoints)
                                   .block(20003, 2, {0, 1, 2, 1, 4, 2})
                                   .uv3({0, 0, 0x3f000000, 0, 0x3f000000, 0x3f000000, 0x3f000000, 0, 0x3f800000,
                                         0x3f800000, 0x3f000000, 0x3f000000})
                                   .end()
                                   .bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TavTestFolder folder;
        RVMesh3D mesh;
        ASSERT_TRUE(import(folder.write("in.Tav", c.bytes), mesh));
        RVTavIO io;
        io.m_useQuadFormat = true;
        ASSERT_TRUE(io.exportMesh(RVString(folder.path("out.Tav").c_str()), mesh, true, true, false));
        // The mask passes through floats on the way: 0x40 is read as 64 / 255 and must come back
        // as 64, so the scaling may not lose a step when it cuts to a byte.
        EXPECT_EQ(c.bytes, folder.read("out.Tav"));
    }
}

TEST(RVTavIOTest, RepairedQuadUVsGoBackThroughTheCornerMap) {
    std::vector<float> nine;
    for (int i = 0; i < 9; ++i)
        nine.insert(nine.end(), {float(i), 0.f, 0.f});
    // The repair drops the second corner and the remaining 5, 7, 8 take the first three UVs by
    // position, so (.4, .4) has no corner and is lost.
    const std::vector<float> uv = {.1f, .1f, .2f, .2f, .3f, .3f, .4f, .4f};
    const std::string file = TavTestFile().header().points(nine).face4({5, 5, 7, 8}).uv4(uv).end().bytes;
    TavTestFolder folder;
    RVMesh3D mesh;
    ASSERT_TRUE(import(folder.write("in.Tav", file), mesh));
    RVTavIO io;
    io.m_useQuadFormat = true;
    // The corner map {0, 0, 1, 2} picks a repaired position for each file corner, so the UVs go
    // out as .1, .1, .2, .3. The face comes back exactly as it was read, but the UVs of a repaired
    // quad do not.
    ASSERT_TRUE(io.exportMesh(RVString(folder.path("out.Tav").c_str()), mesh, false, true, true, true, false, false));
    // Rebuilt (5, 7, 8, -1) with UVs (q0, q1, q2, (0, 0)), mapped back: corner b gets corner a's UV.
    EXPECT_EQ(TavTestFile()
                  .header()
                  .points(nine)
                  .face4({5, 5, 7, 8})
                  .uv4({.1f, .1f, .1f, .1f, .2f, .2f, .3f, .3f})
                  .end()
                  .bytes,
              folder.read("out.Tav"));
}

TEST(RVTavIOTest, PolygroupsAreRenumberedPerTriangle) {
    TavTestFolder folder;
    RVMesh3D mesh;
    // Ids 7, 3, 7, 9 on a triangle, a quad, a triangle and a quad; an even count has no pad.
    ASSERT_TRUE(import(folder.write("g.Tav", TavTestFile()
                                                 .header()
                                                 .points(s_fivePoints)
                                                 .face4({0, 1, 4, -1, 0, 1, 2, 3, 1, 2, 4, -1, 0, 2, 3, 4})
                                                 .blockHeader(40001, 16 + 8, 4)
                                                 .raw(std::string("\x07\x00\x03\x00\x07\x00\x09\x00", 8))
                                                 .end()
                                                 .bytes),
                       mesh));
    // Ids get new numbers in the order of their first use, 7 becoming 0, 3 becoming 1 and 9
    // becoming 2. A quad passes its number to both its triangles, so the faces 0, 1, 0, 2 give six
    // values.
    EXPECT_EQ((std::vector<int>{0, 1, 1, 0, 2, 2}), layerValues<int>(mesh, "KPolyGroups"));
    // An odd count: the pad is not an id.
    ASSERT_TRUE(import(folder.write("h.Tav", TavTestFile()
                                                 .header()
                                                 .blockHeader(40001, 16 + 8, 3)
                                                 .raw(std::string("\x05\x00\x05\x00\x02\x00\x09\x00", 8))
                                                 .points(s_fivePoints)
                                                 .face4({0, 1, 4, -1, 0, 1, 2, -1, 1, 2, 4, -1})
                                                 .end()
                                                 .bytes),
                       mesh));
    // The group block comes before the faces here, so its ids must be kept until the triangles are
    // known. The ids 5, 5, 2 become 0, 0, 1, and the six values of the first import into this mesh
    // are replaced.
    EXPECT_EQ((std::vector<int>{0, 0, 1}), layerValues<int>(mesh, "KPolyGroups"));
}

TEST(RVTavIOTest, MaskAndColoursGrowWithRepairedVertices) {
    TavTestFolder folder;
    RVMesh3D mesh;
    const std::string file = TavTestFile()
                                 .header()
                                 .points(s_fivePoints)
                                 .blockHeader(30001, 16 + 5, 5)
                                 .raw(std::string("\x00\x33\x66\x99\xff", 5))
                                 .block(35001, 5, {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF, 0})
                                 .face4({0, 0, 1, -1})
                                 .end()
                                 .bytes;
    ASSERT_TRUE(import(folder.write("m.Tav", file), mesh));
    // The face (0, 0, 1, -1) has two different corners, so the repair adds one vertex to the five
    // in the file.
    EXPECT_EQ(6, mesh.getNumVertices());
    // Mask bytes are divided by 255, so 0x33, which is 51, gives 0.2. The sixth value belongs to
    // the added vertex and is 0.
    EXPECT_EQ((std::vector<float>{0.f, 0.2f, 0.4f, 0.6f, 1.f, 0.f}), layerValues<float>(mesh, "KMask"));
    const std::vector<RVVector3f> colors = layerValues<RVVector3f>(mesh, "KColors");
    ASSERT_EQ(6u, colors.size());
    EXPECT_TRUE(colors[0] == RVVector3f(1, 0, 0));
    EXPECT_TRUE(colors[2] == RVVector3f(0, 0, 1));
    // The added vertex stands for a repeated corner 0 but does not take over its red: new vertices
    // get black.
    EXPECT_TRUE(colors[5] == RVVector3f(0, 0, 0));
    EXPECT_EQ(4, mesh.m_attachedDatas->getAttachedData<float>(RVString("KMask"))->m_colorMode);
    // A block of another count is read, then dropped as badly sized; 16-bit masks divide by 65535.
    ASSERT_TRUE(
        import(folder.write("n.Tav", TavTestFile()
                                         .header()
                                         .points(s_fivePoints)
                                         .block(35001, 2, {1, 2})
                                         .blockHeader(30002, 16 + 12, 5)
                                         .raw(std::string("\x00\x00\xff\xff\x00\x80\x01\x00\x02\x00\x00\x00", 12))
                                         .end()
                                         .bytes),
               mesh));
    // Two colours cannot serve five vertices, yet this does not make the import fail. The colour
    // layer from the first import into the same mesh must be gone too.
    EXPECT_TRUE(layerValues<RVVector3f>(mesh, "KColors").empty());
    // The values are stored low byte first, so the bytes 00 80 are 0x8000, or 32768. Five of them
    // take 10 bytes, and 2 bytes of padding bring the size to 16 + 12.
    EXPECT_EQ((std::vector<float>{0.f, 1.f, 32768.f / 65535.f, 1.f / 65535.f, 2.f / 65535.f}),
              layerValues<float>(mesh, "KMask"));
}

TEST(RVTavIOTest, MaskBytesAndUVBlocksOnWriting) {
    RVMesh3D mesh;
    for (int i = 0; i < 5; ++i)
        mesh.m_vertices.push_back(RVVector3f(float(i), 0, 0));
    RVArray<float> mask;
    // Mask values are limited to the range 0 to 1 before scaling: 1.5 gives 0xff and -0.2 gives 0,
    // where a colour channel would keep its low byte. The result is cut, so 0.5 gives 127, or
    // 0x7f.
    for (float v : {1.5f, 1.0f, 0.5f, 0.0f, -0.2f})
        mask.push_back(v);
    RVMesh3DAttachedData<float>* layer = mesh.m_attachedDatas->getOrCreateAttachedData<float>(
        RVString("KMask"), RVMesh3DAttachedDatas::ATTACH_VERTEX, nullptr);
    layer->m_values = mask;
    TavTestFolder folder;
    RVTavIO io;
    // The blocks go out in the order flags, points, faces, UVs, mask, and the face block is there
    // even with a count of 0.
    ASSERT_TRUE(io.exportMesh(RVString(folder.path("m.Tav").c_str()), mesh, true, true, false));
    // No triangles and no UVs: an empty UV3 block.
    EXPECT_EQ(TavTestFile()
                  .header()
                  .block(5001, 1, {0})
                  .points({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0})
                  .block(20003, 0, {})
                  .block(25002, 0, {})
                  .blockHeader(30001, 16 + 5, 5)
                  .raw(std::string("\xff\xff\x7f\x00\x00", 5))
                  .end()
                  .bytes,
              folder.read("m.Tav"));
    // Triangles without UV indices: no UV block; a mask of another size is left out.
    mesh.m_triangles.push_back(0, 1, 2);
    // Four values no longer give one for each of the five vertices. Had the block been written,
    // its count would not fit the points and a reader could not use it.
    layer->m_values.resize(4);
    ASSERT_TRUE(io.exportMesh(RVString(folder.path("n.Tav").c_str()), mesh, false, true, true, true, true, false));
    EXPECT_EQ(TavTestFile()
                  .header()
                  .points({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0})
                  .block(20003, 1, {0, 1, 2})
                  .end()
                  .bytes,
              folder.read("n.Tav"));
}

TEST(RVTavIOTest, WrittenFacesNeverNameUnwrittenVertices) {
    std::vector<float> nine;
    for (int i = 0; i < 9; ++i)
        nine.insert(nine.end(), {float(i), 0.f, 0.f});
    TavTestFolder folder;
    RVMesh3D mesh;
    ASSERT_TRUE(
        import(folder.write("in.Tav", TavTestFile().header().points(nine).face4({5, 5, 7, -1}).end().bytes), mesh));
    // As triangles the repaired face needs its added vertex 9, so the host's count of 9 is not enough.
    RVTavIO io;
    // Quad format is not asked for here, so the face is written as the triangle (5, 7, 9) and
    // cannot go back to its file form (5, 5, 7, -1), which would need nine points alone.
    ASSERT_TRUE(io.exportMesh(RVString(folder.path("t.Tav").c_str()), mesh, false, true, true, false, false, false));
    std::vector<float> ten = nine;
    ten.insert(ten.end(), {5, 0, 0});
    EXPECT_EQ(TavTestFile().header().points(ten).block(20003, 1, {5, 7, 9}).end().bytes, folder.read("t.Tav"));
    // A triangle naming a vertex the mesh does not have is refused.
    mesh.m_triangles[1] = 10;
    // The mesh has the vertices 0 to 9, so 10 is the first index past the end. The refusal must
    // leave no file, as the next check shows.
    EXPECT_FALSE(io.exportMesh(RVString(folder.path("u.Tav").c_str()), mesh, true, false, false));
    EXPECT_FALSE(folder.exists("u.Tav"));
}

TEST(RVTavIOTest, Face4AfterMergedUV3ReplacesTheTriangles) {
    // The UV3 block merges against the face3 triangles; the face4 block then replaces both.
    const std::vector<float> uv = {0.f, 0.f, .5f, 0.f, .5f, .5f, 0.f, .5f};
    TavTestFolder folder;
    RVMesh3D mesh;
    ASSERT_TRUE(import(folder.write("m.Tav", TavTestFile()
                                                 .header()
                                                 .points(s_fivePoints)
                                                 .block(20003, 1, {0, 1, 4})
                                                 .uv3({0, 0, 0, 0, 0, 0})
                                                 .face4({0, 1, 2, 3})
                                                 .uv4(uv)
                                                 .end()
                                                 .bytes),
                       mesh));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 2, 3}), vec(mesh.m_triangles));
    // The UV3 block held nothing but (0, 0), so any of its pairs left over at the corners of
    // vertices 1, 2 or 3 would show up here.
    EXPECT_EQ((std::vector<float>{0.f, 0.f, .5f, 0.f, .5f, .5f, 0.f, 0.f, .5f, .5f, 0.f, .5f}), cornerUVs(mesh));
    // Five edges of the quad, not the three of the replaced triangle.
    EXPECT_EQ(10, mesh.getEdges().size());
}

TEST(RVTavIOTest, PrimitivesOnAStream) {
    RVTavIO io;
    // A null stream must give false from each of these reads and writes. skipBlock has no answer
    // to check, so it just has to return.
    EXPECT_FALSE(io.readFileHeader(nullptr));
    EXPECT_FALSE(io.writeFileHeader(nullptr));
    Tav_Header h = {1, 2, 3, 4};
    EXPECT_FALSE(io.readBlockHeader(nullptr, h));
    EXPECT_FALSE(io.writeBlockHeader(nullptr, h));
    io.skipBlock(nullptr, h);

    FILE* f = tmpfile();
    ASSERT_NE(nullptr, f);
    ASSERT_TRUE(io.writeFileHeader(f));
    // The size counts the header itself, 16 + 8. The count of -1 must pass unchanged, because the
    // header primitives do not judge values; importMesh is what refuses a negative count.
    const Tav_Header written = {20001, 16 + 8, -1, 7};
    ASSERT_TRUE(io.writeBlockHeader(f, written));
    fwrite("abcdefgh", 1, 8, f);
    ASSERT_TRUE(io.writeBlockHeader(f, {0, 16, 0, 0}));
    // C requires a repositioning call between writing to a stream and reading from it, so the
    // rewind is needed for more than the start position.
    rewind(f);
    // 32 bytes of file header, 16 of block header, 8 of payload and 16 of end block make 72.
    std::string bytes(32 + 16 + 8 + 16, '\0');
    ASSERT_EQ(bytes.size(), fread(&bytes[0], 1, bytes.size(), f));
    // The first 44 bytes are the file header and the tag, size and count of the block, 32 + 12.
    // The cut removes the reserved word so that the 7 can be put in its place, low byte first.
    EXPECT_EQ(TavTestFile().header().blockHeader(20001, 24, -1).bytes.substr(0, 44) + std::string("\x07\0\0\0", 4) +
                  "abcdefgh" + TavTestFile().end().bytes,
              bytes);
    rewind(f);
    ASSERT_TRUE(io.readFileHeader(f));
    ASSERT_TRUE(io.readBlockHeader(f, h));
    EXPECT_EQ(20001, h.tag);
    EXPECT_EQ(24, h.size);
    EXPECT_EQ(-1, h.count);
    EXPECT_EQ(7, h.reserved);
    // Moves on by the size less the 16 header bytes already read, 24 - 16 = 8, so the next read
    // starts exactly at the end block.
    io.skipBlock(f, h);
    ASSERT_TRUE(io.readBlockHeader(f, h));
    EXPECT_EQ(0, h.tag);
    // The end block was the last thing in the stream, so a further header read finds no bytes and
    // must fail.
    EXPECT_FALSE(io.readBlockHeader(f, h));
    fclose(f);
}
