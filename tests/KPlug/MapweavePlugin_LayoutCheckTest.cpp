// The check of the finished layout as the host meets it: a spoiled layout answered with -1 and its text and
// no file written, the layouts a Moebius strip forces accepted, and a memory shortage anywhere in the run
// answered with -3, never as a success nor as a bad layout.
#include "HostMesh.h"
#include "KPlug/MapweavePlugin.h"
#include "PluginLoader.h"
#include "RVLinearSolver.h"
#include "RVMesh3D.h"
#include "fixtures/HostMeshFixtures.h"
#include "fixtures/RVAddressLimit.h"
#include "fixtures/UnwrapSessionTest.h"
#include "io/TavTestFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const s_invalidLayoutText = "The unwrap produced an invalid layout; nothing was written.";
const char* const s_memoryText = "Not enough memory to complete this unwrap. Split your model into different "
                                 "SubPieces in order to reduce the polycount.";

// A strip of n quads around a circle closed with a half twist: one boundary loop, not orientable.
HostMesh moebiusStrip(int n) {
    HostMesh m;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < n; i++) {
        const double a = 2 * pi * i / n;
        for (int s = -1; s <= 1; s += 2) {
            const double w = 0.3 * s, r = 1 + w * std::cos(a / 2);
            m.positions.insert(m.positions.end(),
                               {float(r * std::cos(a)), float(r * std::sin(a)), float(w * std::sin(a / 2))});
        }
    }
    for (int i = 0; i < n; i++) {
        const int b0 = i + 1 < n ? 2 * (i + 1) : 1, b1 = i + 1 < n ? 2 * (i + 1) + 1 : 0;
        m.faces.insert(m.faces.end(), {2 * i, b0, b1, 2 * i + 1});
    }
    return m;
}

// The plug-in's code linked into the tests, called the way the host calls the loaded library.
struct StaticPlugin {
    std::string message;
    float call(float (*fn)(const char*, double, char*, int, void*, void*, void*), const char* text = nullptr,
               double number = 0.0) {
        char buffer[256] = {};
        const float result = fn(text, number, buffer, int(sizeof(buffer)), nullptr, nullptr, nullptr);
        message = buffer;
        return result;
    }
};

} // namespace

TEST(MapweavePlugin_LayoutCheckTest, ASpoiledLayoutIsRefusedAndNothingIsWritten) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(RVMesh3D&)> spoil;
        bool sound;
    };
    const Case cases[] = {
        {"as unwrapped", [](RVMesh3D&) {}, true},
        {"a NaN UV", [nan](RVMesh3D& m) { m.m_UVs.coordsUV[0].y = nan; }, false},
        {"a UV outside the square", [](RVMesh3D& m) { m.m_UVs.coordsUV[0].x = 1.5f; }, false},
        {"every UV on one point",
         [](RVMesh3D& m) {
             for (RVVector2f& uv : m.m_UVs.coordsUV)
                 uv = {0.5f, 0.5f};
         },
         false},
        {"the layout folded in half",
         [](RVMesh3D& m) {
             for (RVVector2f& uv : m.m_UVs.coordsUV)
                 if (uv.x > 0.5f)
                     uv.x = 1.f - uv.x;
         },
         false},
    };
    TavTestFolder folder;
    const std::string input = folder.path("input.Tav"), output = folder.path("output.Tav");
    ASSERT_TRUE(HostMeshFixtures::quadGrid(6, 4).writeTav(input));
    StaticPlugin plugin;
    plugin.call(ResetRCutOptions);
    plugin.call(SetSymmetryOption, nullptr, 0.0);
    plugin.call(SetInputFileName, input.c_str());
    plugin.call(SetOutputFileName, output.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remove(output.c_str());
        ASSERT_EQ(0.f, plugin.call(DoUnwrap_StartSteps));
        float status = 0.f;
        for (int steps = 0; status == 0.f && steps < 1000; steps++) {
            status = plugin.call(DoUnwrap_NextStep);
            if (plugin.call(DoUnwrap_StepsFinished) == 1.f)
                break;
        }
        ASSERT_EQ(0.f, status);
        RVMesh3D* mesh = MapweavePluginState::steppingMesh();
        ASSERT_NE(nullptr, mesh);
        c.spoil(*mesh);
        const float end = plugin.call(DoUnwrap_EndSteps, nullptr, 0.0);
        if (c.sound) {
            EXPECT_EQ(0.f, end);
            EXPECT_TRUE(folder.exists("output.Tav"));
        } else {
            EXPECT_EQ(-1.f, end);
            EXPECT_EQ(s_invalidLayoutText, plugin.message);
            EXPECT_FALSE(folder.exists("output.Tav"));
        }
        EXPECT_EQ(nullptr, MapweavePluginState::steppingMesh());
    }
}

class LayoutCheckSessionTest : public UnwrapSessionTest {};

TEST_F(LayoutCheckSessionTest, AMoebiusStripIsUnwrappedBothWays) {
    ASSERT_TRUE(moebiusStrip(24).writeTav(m_input));
    ASSERT_EQ(0.f, m_plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 256));
    float status = 0.f;
    for (int steps = 0; status == 0.f && steps < 1000; steps++) {
        status = m_plugin.call("DoUnwrap_NextStep", nullptr, 0.0, 256);
        if (m_plugin.call("DoUnwrap_StepsFinished") == 1.f)
            break;
    }
    ASSERT_EQ(0.f, status);
    EXPECT_EQ(0.f, m_plugin.call("DoUnwrap_EndSteps", nullptr, 0.0, 256)) << m_plugin.message();
    EXPECT_TRUE(m_folder.exists("output.Tav"));

    // Keeping the seams of a mesh without UVs flattens the whole strip as one chart, twist included.
    remove(m_output.c_str());
    EXPECT_EQ(1.f, m_plugin.call("DoUnwrap_NoCut", nullptr, 0.0, 256)) << m_plugin.message();
    EXPECT_TRUE(m_folder.exists("output.Tav"));
}

#ifndef MW_SANITIZE_BUILD
namespace {

enum RunOutcome {
    s_finished = 0,    // 0 at the end, the file written
    s_outOfMemory = 1, // -3 with the memory text from the start or a step and from the end, no file
    s_setUpFailed = 10,
};

// In a forked child: the whole stepped unwrap with the address space limited to what is in use plus headroom.
int unwrapUnderLimit(PluginLoader& plugin, const std::string& output, size_t headroom) {
    if (limitAddressSpace(headroom) != RV_ADDRESS_LIMIT_SET)
        return s_setUpFailed;
    float status = plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 256);
    std::string message = plugin.message();
    for (int steps = 0; status == 0.f && steps < 100000; steps++) {
        status = plugin.call("DoUnwrap_NextStep", nullptr, 0.0, 256);
        message = plugin.message();
        if (status == 0.f && plugin.call("DoUnwrap_StepsFinished") == 1.f)
            break;
    }
    const float end = plugin.call("DoUnwrap_EndSteps", nullptr, status, 256);
    const bool written = access(output.c_str(), F_OK) == 0;
    if (status == 0.f && end == 0.f && written)
        return s_finished;
    if (status == -3.f && message == s_memoryText && end == -3.f && plugin.message() == s_memoryText && !written)
        return s_outOfMemory;
    // Anything else: 20 + 4 x (step status + 3) + (end + 3), so that a failure names the pair.
    return 20 + 4 * (int(status) + 3) + (int(end) + 3);
}

} // namespace

// A model of 20 000 triangles under limits that rise from a few megabytes until it unwraps: every shortage
// on the way, in the flattening's factorisations or anywhere else, ends with -3 and no file.
TEST_F(LayoutCheckSessionTest, EveryMemoryShortageIsAnsweredWithItsText) {
    ASSERT_TRUE(HostMeshFixtures::quadGrid(100, 100, 3.f).writeTav(m_input));
    // SuperLU's abort reaches the first hook of the process, which in this test binary is the statically
    // linked one and not the loaded library's: armed, it throws as the library's does in the host.
    RVLinearSolver::initSuperLUCallbacks();
    int shortages = 0, outcome = -1;
    for (size_t headroom = size_t(4) << 20; headroom < (size_t(1) << 31) && outcome != s_finished;
         headroom = headroom * 4 / 3) {
        SCOPED_TRACE(headroom);
        remove(m_output.c_str());
        fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(120);
            _exit(unwrapUnderLimit(m_plugin, m_output, headroom));
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        outcome = WEXITSTATUS(status);
        EXPECT_TRUE(outcome == s_finished || outcome == s_outOfMemory) << outcome;
        shortages += outcome == s_outOfMemory;
    }
    EXPECT_EQ(s_finished, outcome);
    EXPECT_LT(0, shortages);
}
#endif
