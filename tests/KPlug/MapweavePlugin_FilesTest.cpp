// What the exports do with the files the host names: inputs that are no regular file, and the one rule
// every writer follows for its output.
#include "HostMesh.h"
#include "PluginLoader.h"
#include "fixtures/UnwrapSessionTest.h"
#include "io/TavTestFile.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class PluginFilesTest : public UnwrapSessionTest {};

} // namespace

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
