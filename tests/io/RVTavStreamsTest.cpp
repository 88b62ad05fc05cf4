/*
 * Runs four whole-file writers, two for Tav and two for OBJ, through the same checks on how a
 * destination path is treated. Each writer is a named function that builds its small input afresh
 * and takes just the path, so the file it writes to a plain name serves as the reference for its
 * later writes. The tests give every writer a folder of its own, write through symbolic links or
 * under very long names, then compare both the bytes and the folder listing.
 */
#include "io/RVTavStreams.h"

#include "RVFacetMesh3D.h"
#include "RVMesh3D.h"
#include "fixtures/RVMeshFixtures.h"
#include "io/RVObjExport.h"
#include "io/TavTestFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Every whole-file writer of the library, each writing the same bytes whatever the path.
struct Writer {
    const char* name;
    std::function<bool(const RVString&)> write;
};

std::vector<Writer> writers() {
    return {
        {"Tav mesh",
         [](const RVString& path) {
             RVMesh3D mesh;
             RVMeshFixtures::splitQuad(mesh);
             RVTavIO io;
             return io.exportMesh(path, mesh, false, false, false);
         }},
        {"Tav colours",
         [](const RVString& path) {
             RVArray<uint32_t> words;
             words.push_back(0x00123456u);
             RVTavIO io;
             return io.writeMRGBBloc(path, words);
         }},
        {"OBJ mesh",
         [](const RVString& path) {
             RVMesh3D mesh;
             RVMeshFixtures::splitQuad(mesh);
             return RVObjExport::exportMesh(path, mesh, true);
         }},
        {"OBJ polygons",
         [](const RVString& path) {
             RVFacetMesh3D facets;
             for (int i = 0; i < 3; ++i)
                 facets.m_vertices.push_back(RVVector3f(float(i), 1.f, 0.f));
             // The offsets 0 and 3 bound a single face, whose corners are the three indices in
             // m_data. The loop above must therefore supply three vertices.
             facets.m_faces.m_offsets = {0, 3};
             facets.m_faces.m_data = {0, 1, 2};
             return RVObjExport::exportFacetMesh(path, facets);
         }},
    };
}

bool isLink(const std::string& path) {
    // lstat describes the link itself where stat would follow it, so a dangling or looping link
    // still counts as a link here.
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace

TEST(RVTavFileWriterTest, WritingThroughALinkReplacesTheFileItPointsTo) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        TavTestFolder folder;
        ASSERT_TRUE(w.write(RVString(folder.path("direct").c_str())));
        // The bytes of a plain write are the reference for the linked writes below.
        const std::string expected = folder.read("direct");
        ASSERT_EQ(0, mkdir(folder.path("real").c_str(), 0700));
        folder.write("real/target", "old bytes");
        // A relative link to a relative link, so both hops are resolved from their own folder.
        ASSERT_EQ(0, symlink("real/target", folder.path("hop").c_str()));
        ASSERT_EQ(0, symlink("hop", folder.path("link").c_str()));
        ASSERT_TRUE(w.write(RVString(folder.path("link").c_str())));
        EXPECT_TRUE(isLink(folder.path("link")));
        EXPECT_TRUE(isLink(folder.path("hop")));
        EXPECT_EQ(expected, folder.read("real/target"));
        // The listing would also show any helper file left beside the links. It covers the top
        // folder only, not the inside of real.
        EXPECT_EQ((std::vector<std::string>{"direct", "hop", "link", "real"}), folder.list());

        // A dangling link gets the file it names.
        ASSERT_EQ(0, symlink("real/fresh", folder.path("dangling").c_str()));
        ASSERT_TRUE(w.write(RVString(folder.path("dangling").c_str())));
        EXPECT_TRUE(isLink(folder.path("dangling")));
        EXPECT_EQ(expected, folder.read("real/fresh"));

        // A loop of links is refused and leaves the links alone.
        ASSERT_EQ(0, symlink("loopB", folder.path("loopA").c_str()));
        ASSERT_EQ(0, symlink("loopA", folder.path("loopB").c_str()));
        // loopA leads to loopB and back, so no final file exists and the writer has to answer
        // false instead of following the links forever.
        EXPECT_FALSE(w.write(RVString(folder.path("loopA").c_str())));
        EXPECT_TRUE(isLink(folder.path("loopA")));
    }
}

TEST(RVTavFileWriterTest, NamesUpToTheLongestAFolderTakes) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        TavTestFolder folder;
        ASSERT_TRUE(w.write(RVString(folder.path("direct").c_str())));
        // 255 bytes is the usual limit for one file name. A helper name made by adding a suffix to
        // the destination has ten characters to spare at 245 and none at 255, so both lengths must
        // work without one that is too long.
        for (size_t length : {245, 255}) {
            SCOPED_TRACE(length);
            const std::string name(length, 'n');
            ASSERT_TRUE(w.write(RVString(folder.path(name).c_str())));
            EXPECT_EQ(folder.read("direct"), folder.read(name));
            EXPECT_EQ((std::vector<std::string>{"direct", name}), folder.list());
            // Removed so that the listing of the next length again holds just direct and one long
            // name.
            unlink(folder.path(name).c_str());
        }
    }
}
