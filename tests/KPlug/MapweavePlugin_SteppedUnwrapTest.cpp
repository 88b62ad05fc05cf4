// The stepped unwrap as the host runs it: the library loaded with dlopen, its exports called in the host's
// order, the exchange files written and read by the stand-in host's own code.
#include "HostMesh.h"
#include "PluginLoader.h"
#include "fixtures/RVAddressLimit.h"
#include "fixtures/UnwrapSessionTest.h"
#include "io/TavTestFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const s_errorText = "An error occured during the process!";
const char* const s_memoryText = "Not enough memory to complete this unwrap. Split your model into different "
                                 "SubPieces in order to reduce the polycount.";

// A flat grid of quads, big enough that reading or preprocessing it needs megabytes.
HostMesh quadGrid(int side) {
    HostMesh m;
    for (int j = 0; j <= side; j++)
        for (int i = 0; i <= side; i++)
            m.positions.insert(m.positions.end(), {float(i), float(j), 0.f});
    for (int j = 0; j < side; j++)
        for (int i = 0; i < side; i++) {
            const int a = j * (side + 1) + i;
            m.faces.insert(m.faces.end(), {a, a + 1, a + side + 2, a + side + 1});
        }
    return m;
}

class SteppedUnwrapTest : public UnwrapSessionTest {
protected:
    // Steps until the machine has finished or a step fails; the number of steps, the status in status.
    int runSteps(float& status) {
        int steps = 0;
        status = 0.f;
        while (steps < 1000) {
            status = m_plugin.call("DoUnwrap_NextStep", nullptr, 0.0, 256);
            ++steps;
            if (status != 0.f || m_plugin.call("DoUnwrap_StepsFinished") == 1.f)
                break;
        }
        return steps;
    }
};

} // namespace

TEST_F(SteppedUnwrapTest, CallsWithoutAnUnwrapRunning) {
    EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_NextStep", nullptr, 0.0, 256));
    EXPECT_EQ(s_errorText, m_plugin.message());
    EXPECT_EQ(0.f, m_plugin.call("GetProgressBarValueAndString", nullptr, 0.0, 255));
    EXPECT_EQ('\x7f', m_plugin.buffer()[0]);
    // Nothing to export: a success status is refused.
    EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_EndSteps", nullptr, 0.0, 256));
    EXPECT_EQ(s_errorText, m_plugin.message());
    EXPECT_EQ(-2.f, m_plugin.call("DoUnwrap_EndSteps", nullptr, -2.0, 256));
    EXPECT_EQ("Error: An error occured during the unwrap!", m_plugin.message());
    EXPECT_EQ(-5.f, m_plugin.call("DoUnwrap_EndSteps", nullptr, -5.0, 256));
    EXPECT_EQ(0u, m_plugin.message().find("Current Sub Piece Unwrapped (0 polygroups) :  0 islands generated in "));
    EXPECT_TRUE(std::isnan(m_plugin.call("DoUnwrap_EndSteps", nullptr, NAN, 256)));
    EXPECT_EQ(0u, m_plugin.message().find("Current Sub Piece Unwrapped (0 polygroups) :  0 islands"));
    EXPECT_FALSE(m_folder.exists("output.Tav"));
}

TEST_F(SteppedUnwrapTest, MeshWithoutFacesEndsTheStart) {
    HostMesh mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    ASSERT_TRUE(mesh.writeTav(m_input));
    EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 256));
    EXPECT_EQ(s_errorText, m_plugin.message());
    // A failed start is not stepped.
    EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_NextStep", nullptr, 0.0, 256));
    EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_EndSteps", nullptr, -1.0, 256));
    EXPECT_EQ(s_errorText, m_plugin.message());
    EXPECT_FALSE(m_folder.exists("output.Tav"));
    // A missing input is the same failure.
    m_plugin.call("SetInputFileName", m_folder.path("missing.Tav").c_str());
    EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 256));
}

TEST_F(SteppedUnwrapTest, SampleRunsToTheEndAndKeepsItsPolygons) {
    const HostMesh mesh = makeSampleMesh();
    ASSERT_TRUE(mesh.writeTav(m_input));
    // A second start throws away the first.
    ASSERT_EQ(0.f, m_plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 256));
    ASSERT_EQ(0.f, m_plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 256));
    EXPECT_EQ("", m_plugin.message());
    EXPECT_EQ('\0', m_plugin.buffer()[0]);
    EXPECT_EQ(0.f, m_plugin.call("GetProgressBarValueAndString", nullptr, 0.0, 255));
    EXPECT_EQ("Unwrapping : preprocessing ...", m_plugin.message());
    float status = -9;
    // One sub-mesh that stops at its first decision.
    EXPECT_EQ(9, runSteps(status));
    EXPECT_EQ(0.f, status);
    EXPECT_EQ(1.f, m_plugin.call("DoUnwrap_StepsFinished"));
    EXPECT_EQ(0.f, m_plugin.call("DoUnwrap_EndSteps", nullptr, 0.0, 256));
    EXPECT_EQ(0u, m_plugin.message().find("Current Sub Piece Unwrapped (1 polygroups) :  "));
    EXPECT_NE(std::string::npos, m_plugin.message().find(" islands generated in "));

    HostMesh back;
    std::string error;
    ASSERT_TRUE(back.readTav(m_output, error)) << error;
    EXPECT_EQ(mesh.faces, back.faces);
    EXPECT_EQ(mesh.positions, back.positions);
    ASSERT_EQ(back.faces.size() * 2, back.uvs.size());
    for (int f = 0; f < back.numFaces(); f++)
        for (int k = 0; k < (back.faces[4 * f + 3] < 0 ? 3 : 4); k++) {
            const float u = back.uvs[8 * f + 2 * k], v = back.uvs[8 * f + 2 * k + 1];
            EXPECT_TRUE(u >= 0.f && u <= 1.f && v >= 0.f && v <= 1.f) << f << " " << k;
        }
    // The run is over: the calls answer as without an unwrap.
    EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_NextStep", nullptr, 0.0, 256));
    EXPECT_EQ(0.f, m_plugin.call("GetProgressBarValueAndString", nullptr, 0.0, 255));
}

TEST_F(SteppedUnwrapTest, ProgressTextIsCutToTheHostsBuffer) {
    ASSERT_TRUE(makeSampleMesh().writeTav(m_input));
    ASSERT_EQ(0.f, m_plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 256));
    // The loader guards the byte after the announced size.
    EXPECT_EQ(0.f, m_plugin.call("GetProgressBarValueAndString", nullptr, 0.0, 8));
    EXPECT_EQ("Unwrapp", m_plugin.message());
    EXPECT_EQ('\x7f', m_plugin.buffer()[8]);
    EXPECT_EQ(0.f, m_plugin.call("GetProgressBarValueAndString", nullptr, 0.0, 0));
}

TEST_F(SteppedUnwrapTest, EndingUnfinishedRunIsACancel) {
    ASSERT_TRUE(makeSampleMesh().writeTav(m_input));
    ASSERT_EQ(0.f, m_plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 256));
    ASSERT_EQ(0.f, m_plugin.call("DoUnwrap_NextStep", nullptr, 0.0, 256));
    ASSERT_EQ(0.f, m_plugin.call("DoUnwrap_NextStep", nullptr, 0.0, 256));
    EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_EndSteps", nullptr, 0.0, 256));
    EXPECT_EQ(s_errorText, m_plugin.message());
    EXPECT_FALSE(m_folder.exists("output.Tav"));
    EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_NextStep", nullptr, 0.0, 256));
}

TEST_F(SteppedUnwrapTest, FailedWriteOfTheResultIsAFailure) {
    ASSERT_TRUE(makeSampleMesh().writeTav(m_input));
    m_plugin.call("SetOutputFileName", m_folder.path("no/such/folder/output.Tav").c_str());
    ASSERT_EQ(0.f, m_plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 256));
    float status = -9;
    runSteps(status);
    ASSERT_EQ(0.f, status);
    EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_EndSteps", nullptr, 0.0, 256));
    EXPECT_EQ(s_errorText, m_plugin.message());
}

#ifndef MW_SANITIZE_BUILD
// The sanitizer reserves far more address space than any small limit allows.
TEST_F(SteppedUnwrapTest, RunningOutOfMemoryWhileReadingAnswersTheMemoryText) {
    ASSERT_TRUE(quadGrid(300).writeTav(m_input));
    // The start gets -3 and the memory text; the run is not stepped, and ending it frees it and writes no file.
    const auto run = [this] {
        if (limitAddressSpace(size_t(1) << 20) != RV_ADDRESS_LIMIT_SET)
            return 10;
        if (m_plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 256) != -3.f)
            return 1;
        if (m_plugin.message() != s_memoryText)
            return 2;
        if (m_plugin.call("DoUnwrap_NextStep", nullptr, 0.0, 256) != -1.f)
            return 3;
        if (m_plugin.call("DoUnwrap_EndSteps", nullptr, -3.0, 256) != -3.f || m_plugin.message() != s_memoryText)
            return 4;
        return m_folder.exists("output.Tav") ? 5 : 0;
    };
    EXPECT_EQ(0, exitStatusInChild(run));
}
#endif
