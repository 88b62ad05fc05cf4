// What the exports do with the files the host names: inputs that are no regular file, and the one rule
// every writer follows for its output.
#include "HostMesh.h"
#include "PluginLoader.h"
#include "fixtures/RVTestFolder.h"
#include "fixtures/UnwrapSessionTest.h"
#include "io/TavTestFile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The sample mesh as the host writes it, with one colour block of a word per vertex before the end block;
// uvScale changes its UVs so that two such files differ in their UV block.
std::string sampleFile(const TavTestFolder& folder, float uvScale, uint32_t colour) {
    HostMesh mesh = makeSampleMesh();
    for (float& uv : mesh.uvs)
        uv *= uvScale;
    const std::string path = folder.path("sample.tmp");
    if (!mesh.writeTav(path))
        return std::string();
    const std::string bytes = folder.read("sample.tmp");
    unlink(path.c_str());
    const std::vector<uint32_t> words(size_t(mesh.numVertices()), colour);
    return bytes.substr(0, bytes.size() - 16) + TavTestFile().block(35001, int(words.size()), words).end().bytes;
}

class PluginFilesTest : public UnwrapSessionTest {
protected:
    // Every export that writes the output file (or, for the control maps, the file its text names).
    struct Writer {
        const char* name;
        float (PluginFilesTest::*run)();
    };
    float steppedUnwrap() {
        float status = m_plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 256);
        status = stepUntilDone(status, 1000);
        return m_plugin.call("DoUnwrap_EndSteps", nullptr, status, 256);
    }
    float noCutUnwrap() { return m_plugin.call("DoUnwrap_NoCut", nullptr, 0.0, 256); }
    float flatten() { return m_plugin.call("FlattenMesh"); }
    float unflatten() { return m_plugin.call("UnFlattenedMesh"); }
    float uvTopology() { return m_plugin.call("GenMeshWithUVTopo"); }
    float transferUVs() { return m_plugin.call("TransferUVs"); }
    float seamColours() { return m_plugin.call("ColorizeSeams"); }
    float occlusionMask() { return m_plugin.call("ComputeAO", nullptr, 0.0); }
    float occlusionColours() { return m_plugin.call("ComputeAO", nullptr, 1.0); }
    float saveMaps() { return m_plugin.call("DoSaveControlMaps", m_output.c_str()); }

    static const Writer s_writers[10];

    // Input, protect map and output in dir; the output's bytes are answered.
    std::string writeFiles(const std::string& dir) {
        if (m_inputBytes.empty()) {
            m_inputBytes = sampleFile(m_folder, 1.f, 0x000000FFu);
            m_outputBytes = sampleFile(m_folder, 0.5f, 0u);
        }
        const std::string& input = m_inputBytes;
        const std::string& output = m_outputBytes;
        writeBytes(dir + "/input.Tav", input);
        writeBytes(dir + "/protect.Tav",
                   TavTestFile().header().block(35001, 16, std::vector<uint32_t>(16, 7u)).end().bytes);
        writeBytes(dir + "/output.Tav", output);
        m_input = dir + "/input.Tav";
        m_output = dir + "/output.Tav";
        m_plugin.call("SetInputFileName", m_input.c_str());
        m_plugin.call("SetOutputFileName", m_output.c_str());
        m_plugin.call("SetProtectNDriveMapFileName", (dir + "/protect.Tav").c_str());
        m_plugin.call("SetPixelDensityMapFileName", (dir + "/none.Tav").c_str());
        return output;
    }
    // Made once, in the test's own folder, before any child changes its user.
    std::string m_inputBytes, m_outputBytes;

    static void writeBytes(const std::string& path, const std::string& bytes) {
        FILE* f = fopen(path.c_str(), "wb");
        if (f) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
    }
};

const PluginFilesTest::Writer PluginFilesTest::s_writers[10] = {
    {"stepped unwrap", &PluginFilesTest::steppedUnwrap},
    {"DoUnwrap_NoCut", &PluginFilesTest::noCutUnwrap},
    {"FlattenMesh", &PluginFilesTest::flatten},
    {"UnFlattenedMesh", &PluginFilesTest::unflatten},
    {"GenMeshWithUVTopo", &PluginFilesTest::uvTopology},
    {"TransferUVs", &PluginFilesTest::transferUVs},
    {"ColorizeSeams", &PluginFilesTest::seamColours},
    {"ComputeAO mask", &PluginFilesTest::occlusionMask},
    {"ComputeAO colours", &PluginFilesTest::occlusionColours},
    {"DoSaveControlMaps", &PluginFilesTest::saveMaps},
};

} // namespace

// A link is followed to the real file, which gets the new bytes and keeps its mode; the link stays a link.
TEST_F(PluginFilesTest, WritersFollowLinksAndKeepTheMode) {
    for (const Writer& w : s_writers) {
        SCOPED_TRACE(w.name);
        const std::string before = writeFiles(m_folder.dir());
        const std::string real = m_folder.path("real.Tav");
        writeBytes(real, before);
        ASSERT_EQ(0, chmod(real.c_str(), 0640));
        unlink(m_output.c_str());
        ASSERT_EQ(0, symlink("real.Tav", m_output.c_str()));
        const float result = (this->*w.run)();
        EXPECT_TRUE(result == 0.f || result == 1.f) << result;
        struct stat info;
        ASSERT_EQ(0, lstat(m_output.c_str(), &info));
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        ASSERT_EQ(0, stat(real.c_str(), &info));
        EXPECT_EQ(0640u, info.st_mode & 07777u);
        EXPECT_NE(before, readFileBytes(real));
        EXPECT_EQ((std::vector<std::string>{"input.Tav", "output.Tav", "protect.Tav", "real.Tav"}), m_folder.list());
        unlink(real.c_str());
        unlink(m_output.c_str());
    }
}

// An existing output the user may not write is refused by every writer, which leaves it as it was and
// leaves no temporary file. Run as an ordinary user in a child: the superuser may write any file.
TEST_F(PluginFilesTest, ReadOnlyOutputIsRefusedByEveryWriter) {
    writeFiles(m_folder.dir());
    fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_NE(-1, pid);
    if (pid == 0) {
        alarm(120);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        char dir[] = "/tmp/mw_readonly_XXXXXX";
        if (!mkdtemp(dir))
            _exit(101);
        // Each writer first succeeds on a writable output, so that its refusal below is the rule's.
        int failed = 0;
        for (int i = 0; i < 10 && !failed; i++) {
            writeFiles(dir);
            const float written = (this->*s_writers[i].run)();
            const std::string before = writeFiles(dir);
            chmod(m_output.c_str(), 0444);
            const float result = (this->*s_writers[i].run)();
            struct stat info;
            const bool kept = stat(m_output.c_str(), &info) == 0 && (info.st_mode & 07777u) == 0444u &&
                              readFileBytes(m_output) == before;
            int entries = 0;
            if (DIR* d = opendir(dir)) {
                while (const dirent* e = readdir(d))
                    entries += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
                closedir(d);
            }
            if ((written != 0.f && written != 1.f) || result != -1.f || !kept || entries != 3)
                failed = i + 1;
            for (const char* name : {"/input.Tav", "/output.Tav", "/protect.Tav"})
                unlink((std::string(dir) + name).c_str());
        }
        rmdir(dir);
        _exit(failed);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    const int code = WEXITSTATUS(status);
    ASSERT_LT(code, 100) << "cannot run as an ordinary user";
    EXPECT_EQ(0, code) << s_writers[code > 0 ? code - 1 : 0].name;
}

// A FIFO as the input would hold the host in the open call for ever. The calls run in a child under an
// alarm, so one that blocks fails the test instead of hanging it.
TEST_F(PluginFilesTest, FifoInputIsRefusedAtOnce) {
    const std::string fifo = m_folder.path("fifo.Tav");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    ASSERT_TRUE(makeSampleMesh().writeTav(m_output));
    const std::string output = m_folder.read("output.Tav");
    m_plugin.call("SetInputFileName", fifo.c_str());
    m_plugin.call("SetProtectNDriveMapFileName", fifo.c_str());
    m_plugin.call("SetPixelDensityMapFileName", fifo.c_str());
    struct Case {
        const char* name;
        const char* text;
        float expected;
    };
    const Case cases[] = {
        {"DoUnwrap_StartSteps", nullptr, -1.f},  {"DoUnwrap_EndSteps", nullptr, -1.f},
        {"DoUnwrap_NoCut", nullptr, -1.f},       {"FlattenMesh", nullptr, -1.f},
        {"UnFlattenedMesh", nullptr, -1.f},      {"GenMeshWithUVTopo", nullptr, -1.f},
        {"TransferUVs", nullptr, -1.f},          {"ComputeAO", nullptr, -1.f},
        {"DoSaveControlMaps", "maps.Tav", -1.f}, {"DoLoadControlMaps", fifo.c_str(), -1.f},
        {"TestBaryMapping", fifo.c_str(), -1.f}, {"KarvixOSX32ExtractPolyGroupsFromTavFile", fifo.c_str(), 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_NE(-1, pid);
        if (pid == 0) {
            alarm(20);
            _exit(m_plugin.call(c.name, c.text, 0.0, 256) == c.expected ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(0, WEXITSTATUS(status));
        EXPECT_EQ(output, m_folder.read("output.Tav"));
    }
}
