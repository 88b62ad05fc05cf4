/*
 * Exercises the file helpers on real files: existence, opening, size, deletion, renaming, copying,
 * the current folder, name handling and starting programs. Tests that touch the disk use a fixture
 * with a private folder, and prepare and inspect files with plain system calls so that the helpers
 * are not checked by themselves. Several pass a path with a volume prefix such as V: in front,
 * which must reach the same host file as the bare path.
 */
#include "native/posix/RVDiskServer.h"

#include "fixtures/RVTestFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

class RVDiskServerTest : public testing::Test {
protected:
    std::string path(const std::string& name) const { return m_folder.path(name); }

    void write(const std::string& file, const std::string& bytes) const {
        FILE* f = fopen(file.c_str(), "wb");
        // A fatal assertion in a helper leaves only the helper; the calling test is marked as
        // failed but runs on.
        ASSERT_NE(nullptr, f);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }

    static std::string read(const std::string& file) { return readFileBytes(file); }

    // access follows links, so a dangling link counts as absent.
    static bool exists(const std::string& file) { return access(file.c_str(), F_OK) == 0; }

    RVTestFolder m_folder{"mw_disk_"};
    // Refers into m_folder and must stay declared after it, because members are initialised in the
    // order of declaration.
    const std::string& m_dir = m_folder.dir();
};

TEST_F(RVDiskServerTest, FileExists) {
    write(path("f.txt"), "x");
    EXPECT_TRUE(RVDiskServer::fileExists(RVString(path("f.txt").c_str())));
    EXPECT_TRUE(RVDiskServer::fileExists(RVString(("Volume:" + path("f.txt")).c_str())));
    // A folder exists on disk but is not a file, so the answer is false.
    EXPECT_FALSE(RVDiskServer::fileExists(RVString(m_dir.c_str())));
    EXPECT_FALSE(RVDiskServer::fileExists(RVString(path("none").c_str())));
    EXPECT_FALSE(RVDiskServer::fileExists(RVString()));
    EXPECT_FALSE(RVDiskServer::fileExists(RVString("")));
}

TEST_F(RVDiskServerTest, OpenDeleteAndSize) {
    EXPECT_EQ(RVDiskServer::s_invalidFile, RVDiskServer::fileOpen(RVString(path("none").c_str()), "rb"));
    EXPECT_EQ(nullptr, RVDiskServer::fileOpen(RVString(""), "wb"));
    FILE* f = RVDiskServer::fileOpen(RVString(("Disk:" + path("a.bin")).c_str()), "wb");
    ASSERT_NE(nullptr, f);
    fwrite("0123456789", 1, 10, f);
    // The position is moved to 3 first, to show that fileSize reports all 10 bytes and then puts
    // the position back.
    fseek(f, 3, SEEK_SET);
    EXPECT_EQ(10, RVDiskServer::fileSize(f));
    EXPECT_EQ(3, ftell(f));
    fclose(f);
    EXPECT_EQ(0, RVDiskServer::fileSize(nullptr));
    EXPECT_TRUE(RVDiskServer::deleteFile(RVString(path("a.bin").c_str())));
    EXPECT_FALSE(exists(path("a.bin")));
    EXPECT_FALSE(RVDiskServer::deleteFile(RVString(path("a.bin").c_str())));
    EXPECT_FALSE(RVDiskServer::deleteFile(RVString("")));
}

// A FIFO would hold the caller in the open until a writer comes: it, a device and a folder are refused at
// once, in every mode. The opens run in a child under an alarm, so a blocking one fails the test.
TEST_F(RVDiskServerTest, OnlyRegularFilesAreOpened) {
    ASSERT_EQ(0, mkfifo(path("fifo").c_str(), 0600));
    mkdir(path("folder").c_str(), 0700);
    write(path("file"), "abc");
    // Empties the stdio buffers before the fork, so the child does not inherit pending output that
    // could be written twice.
    fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_NE(-1, pid);
    if (pid == 0) {
        // If an open blocks, SIGALRM ends the child after ten seconds. WIFEXITED is then false and
        // the parent reports the signal number.
        alarm(10);
        int refusedOpens = 0;
        for (const char* name : {"fifo", "folder"})
            for (const char* mode : {"rb", "rb+", "wb", "w"})
                refusedOpens += RVDiskServer::fileOpen(RVString(path(name).c_str()), RVString(mode)) == nullptr;
        for (const char* mode : {"rb", "rb+", "wb"})
            refusedOpens += RVDiskServer::fileOpen(RVString("/dev/null"), RVString(mode)) == nullptr;
        const bool copyRefused = !RVDiskServer::copyFile(RVString(path("fifo").c_str()), RVString(path("c").c_str()));
        // Two names in four modes plus the device in three make 8 + 3 = 11 refusals. _exit ends
        // the child at once, so it neither returns into the test runner nor runs exit handlers
        // that belong to the parent.
        _exit(refusedOpens == 11 && copyRefused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_FALSE(exists(path("c")));

    // A regular file opens in every mode: update keeps its bytes, writing empties it.
    FILE* f = RVDiskServer::fileOpen(RVString(path("file").c_str()), RVString("rb+"));
    ASSERT_NE(nullptr, f);
    char first = 0;
    EXPECT_EQ(1u, fread(&first, 1, 1, f));
    EXPECT_EQ('a', first);
    // C requires a reposition between reading and writing on an update stream. Going back to 0
    // also makes the X replace the a, which gives Xbc.
    fseek(f, 0, SEEK_SET);
    fputc('X', f);
    fclose(f);
    EXPECT_EQ("Xbc", read(path("file")));
    f = RVDiskServer::fileOpen(RVString(path("file").c_str()), RVString("wb"));
    ASSERT_NE(nullptr, f);
    fputc('z', f);
    fclose(f);
    EXPECT_EQ("z", read(path("file")));
}

// Both ends of a rename are host paths: the destination loses its volume prefix too.
TEST_F(RVDiskServerTest, RenameCleansBothPaths) {
    write(path("a"), "abc");
    EXPECT_TRUE(RVDiskServer::renameFile(RVString(("V:" + path("a")).c_str()), RVString(("V:" + path("b")).c_str())));
    EXPECT_FALSE(exists(path("a")));
    EXPECT_EQ("abc", read(path("b")));
    // The first rename has moved a away, so this source no longer exists.
    EXPECT_FALSE(RVDiskServer::renameFile(RVString(path("a").c_str()), RVString(path("c").c_str())));
    EXPECT_FALSE(RVDiskServer::renameFile(RVString(path("b").c_str()), RVString("")));
    EXPECT_EQ("abc", read(path("b")));
}

TEST_F(RVDiskServerTest, OpenFolderAndCurrentPath) {
    // The current folder belongs to the whole process. It is saved here and restored at the end,
    // before the fixture removes the folder that the test moved into.
    const RVString before = RVDiskServer::getCurrentPath();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(RVDiskServer::openFolder(RVString(m_dir.c_str())));
    char real[4096];
    // The current path comes back with links resolved, while m_dir may run through one, so the
    // expected value is resolved as well.
    ASSERT_NE(nullptr, realpath(m_dir.c_str(), real));
    EXPECT_STREQ(real, RVDiskServer::getCurrentPath().c_str());
    EXPECT_FALSE(RVDiskServer::openFolder(RVString(path("none").c_str())));
    EXPECT_FALSE(RVDiskServer::openFolder(RVString("")));
    ASSERT_TRUE(RVDiskServer::openFolder(before));
}

TEST_F(RVDiskServerTest, CopyFileCopiesEveryByte) {
    std::string big;
    // 2.5 MiB makes the copy span many buffers. The i / 1000 term shifts the pattern, which would
    // otherwise repeat every 256 bytes: at i = 1000 the byte is 7001 & 0xff = 89 instead of 88. A
    // block that is lost or out of place is thus more likely to show.
    for (int i = 0; i < 2621440; i++)
        big.push_back(char((i * 7 + i / 1000) & 0xff));
    write(path("big"), big);
    EXPECT_TRUE(RVDiskServer::copyFile(RVString(path("big").c_str()), RVString(("Vol:" + path("copy")).c_str())));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of data.
    EXPECT_TRUE(read(path("copy")) == big);

    write(path("empty"), "");
    EXPECT_TRUE(RVDiskServer::copyFile(RVString(path("empty").c_str()), RVString(path("empty2").c_str())));
    EXPECT_EQ("", read(path("empty2")));

    write(path("small"), "new");
    // The old content is longer than the new, 13 bytes against 3, so a destination that was not
    // emptied would keep a tail.
    write(path("old"), "previous text");
    EXPECT_TRUE(RVDiskServer::copyFile(RVString(path("small").c_str()), RVString(path("old").c_str())));
    EXPECT_EQ("new", read(path("old")));
}

// Each failure answers false, leaves the source as it was and leaves no destination behind.
TEST_F(RVDiskServerTest, CopyFileFailures) {
    write(path("src"), "keep me");
    mkdir(path("folder").c_str(), 0700);
    // A hard link is the same file under an unrelated name, so comparing paths cannot reveal it.
    // Opening it for writing would empty the source before a byte was read.
    link(path("src").c_str(), path("hard").c_str());
    symlink(path("src").c_str(), path("soft").c_str());
    struct Case {
        const char* name;
        std::string source, destination;
        // True where the destination exists before the call, as the source itself, another name
        // for it or a folder. The check for a missing destination is then skipped.
        bool destinationLeft;
    };
    const Case cases[] = {
        {"missing source", path("none"), path("d1"), false},
        {"directory source", path("folder"), path("d2"), false},
        {"onto itself", path("src"), path("src"), true},
        {"onto itself through a volume prefix", path("src"), "V:" + path("src"), true},
        {"onto a hard link", path("src"), path("hard"), true},
        {"onto a symbolic link", path("src"), path("soft"), true},
        {"destination folder missing", path("src"), path("nofolder/d3"), false},
        {"destination is a folder", path("src"), path("folder"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(RVDiskServer::copyFile(RVString(c.source.c_str()), RVString(c.destination.c_str())));
        // Checked after every case, since copying a file onto itself could destroy the source even
        // though the call answers false.
        EXPECT_EQ("keep me", read(path("src")));
        if (!c.destinationLeft) {
            EXPECT_FALSE(exists(RVString(c.destination.c_str()).getValidFilePath()));
        }
    }
}

// Data that cannot reach the disk is reported even when the loss shows only at the final close.
TEST_F(RVDiskServerTest, CopyFileReportsWriteAndReadErrors) {
    write(path("src"), "short text");
    if (exists("/dev/full")) {
        EXPECT_FALSE(RVDiskServer::copyFile(RVString(path("src").c_str()), RVString("/dev/full")));
        // The device was there before the copy, so cleaning up after the failure must not remove
        // it.
        EXPECT_TRUE(exists("/dev/full"));
    }
    // Reading the unmapped start of the process's own memory fails with an I/O error.
    if (FILE* probe = fopen("/proc/self/mem", "rb")) {
        fclose(probe);
        EXPECT_FALSE(RVDiskServer::copyFile(RVString("/proc/self/mem"), RVString(path("mem").c_str())));
        EXPECT_FALSE(exists(path("mem")));
    }
}

TEST(RVDiskServer, FileNameHelpers) {
    // Both kinds of slash separate folders, so the name starts after the last of either.
    RVString name("a/b\\c.txt");
    EXPECT_TRUE(RVDiskServer::removePathFromFilename(name));
    EXPECT_STREQ("c.txt", name.c_str());
    name = "plain";
    RVDiskServer::removePathFromFilename(name);
    EXPECT_STREQ("plain", name.c_str());

    struct Case {
        const char* in;
        const char* expected;
    };
    // The path keeps its closing slash. A bare name has no path, which gives an empty result but
    // still counts as success.
    const Case cases[] = {{"a/b/c.txt", "a/b/"}, {"c.txt", ""}, {"a/b/", "a/b/"}, {"/x", "/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        RVString p(c.in);
        EXPECT_TRUE(RVDiskServer::extractPathFromFilename(p));
        EXPECT_STREQ(c.expected, p.c_str());
        // Starts with other text to show that the result replaces it, even when the path is empty.
        RVString out("junk");
        EXPECT_TRUE(RVDiskServer::extractPathFromFilename(out, RVString(c.in)));
        EXPECT_STREQ(c.expected, out.c_str());
    }
}

TEST(RVDiskServer, ExtensionHelpers) {
    struct Case {
        const char* name;
        const char* ext;
        bool has;
        bool withResult;
        const char* with;
        bool withoutResult;
        const char* without;
    };
    // The extension may be given with or without its dot, but the name must contain the dot, so
    // meshobj does not match. Case matters: mesh.OBJ lacks obj and becomes mesh.OBJ.obj. Both make
    // functions answer whether they changed the name, and leave it as it was when they answer
    // false.
    const Case cases[] = {
        {"mesh", "obj", false, true, "mesh.obj", false, "mesh"},
        {"mesh.obj", ".obj", true, false, "mesh.obj", true, "mesh"},
        {"mesh.obj", "obj", true, false, "mesh.obj", true, "mesh"},
        {"mesh.OBJ", "obj", false, true, "mesh.OBJ.obj", false, "mesh.OBJ"},
        {"meshobj", "obj", false, true, "meshobj.obj", false, "meshobj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.ext);
        EXPECT_EQ(c.has, RVDiskServer::fileNameHasExtension(c.name, c.ext));
        RVString with(c.name);
        EXPECT_EQ(c.withResult, RVDiskServer::makeFilenameWithExt(with, c.ext));
        EXPECT_STREQ(c.with, with.c_str());
        RVString without(c.name);
        EXPECT_EQ(c.withoutResult, RVDiskServer::makeFilenameWithoutExt(without, c.ext));
        EXPECT_STREQ(c.without, without.c_str());
    }
}

// The argument reaches the program as one word, untouched by any shell.
TEST_F(RVDiskServerTest, LaunchApplicationWithoutShell) {
    const char* touch = access("/usr/bin/touch", X_OK) == 0 ? "/usr/bin/touch" : "/bin/touch";
    // A shell would split this at the space and the semicolon and expand the $(y), so touch would
    // create a file named a. Passed as one word, it creates a single file with the whole odd name.
    const std::string odd = path("a b;touch " + std::string("x") + "$(y)");
    EXPECT_TRUE(RVDiskServer::launchApplication(touch, RVString(odd.c_str()), true));
    // Looked up right after the call, so with true as the last argument the program must have
    // finished before the call returns.
    EXPECT_TRUE(exists(odd));
    EXPECT_FALSE(exists(path("a")));
    EXPECT_FALSE(RVDiskServer::launchApplication(RVString(path("none").c_str()), "", true));
    EXPECT_FALSE(RVDiskServer::launchApplication(RVString(""), "", false));
    // fopen creates files without execute permission, so this one exists but cannot be started.
    write(path("notexec"), "x");
    EXPECT_FALSE(RVDiskServer::launchApplication(RVString(path("notexec").c_str()), "", true));
    const char* trueApp = access("/bin/true", X_OK) == 0 ? "/bin/true" : "/usr/bin/true";
    EXPECT_TRUE(RVDiskServer::launchApplication(trueApp, "", false));
}

} // namespace
