// One host session unwrapping the same mesh again: whatever a run leaves behind in the library (options,
// statics, caches, the log margin) must not change the next run's output by a single byte.
#include "HostMesh.h"
#include "fixtures/HostMeshFixtures.h"
#include "fixtures/UnwrapSessionTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RepeatabilityTest : public UnwrapSessionTest {
protected:
    // The output file's bytes after a stepped unwrap of the input; empty when the run did not succeed.
    std::string steppedUnwrap() {
        float status = m_plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 256);
        status = stepUntilDone(status, 10000);
        if (m_plugin.call("DoUnwrap_EndSteps", nullptr, status, 256) != 0.f)
            return std::string();
        return takeOutput();
    }
    std::string noCutUnwrap() {
        const float status = m_plugin.call("DoUnwrap_NoCut", nullptr, 0.0, 256);
        return status == 0.f || status == 1.f ? takeOutput() : std::string();
    }
    std::string takeOutput() {
        const std::string bytes = m_folder.read("output.Tav");
        unlink(m_output.c_str());
        return bytes;
    }
};

} // namespace

TEST_F(RepeatabilityTest, TheSameMeshTwiceGivesTheSameBytes) {
    struct Case {
        const char* name;
        HostMesh mesh;
    };
    // A closed box needs an opening cut and cut growth; the torus a handle cut; the grid keeps its border.
    HostMesh torus = HostMeshFixtures::quadTorus(16, 8);
    HostMeshFixtures::jitter(torus, 0.01f);
    const Case cases[] = {
        {"box", HostMeshFixtures::quadBox(4)},
        {"torus", torus},
        {"grid", HostMeshFixtures::quadGrid(6, 4, 0.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.mesh.writeTav(m_input));
        const std::string first = steppedUnwrap();
        ASSERT_FALSE(first.empty());
        // A no-cut unwrap between the two runs (refused for the closed shells) must leave nothing the
        // second one sees.
        noCutUnwrap();
        EXPECT_TRUE(first == steppedUnwrap());
    }
    // The no-cut unwrap repeats too, on a mesh with UVs of its own.
    HostMesh grid = HostMeshFixtures::quadGrid(5, 5);
    ASSERT_TRUE(grid.writeTav(m_input));
    const std::string laidOut = steppedUnwrap();
    ASSERT_FALSE(laidOut.empty());
    m_folder.write("input.Tav", laidOut);
    const std::string first = noCutUnwrap();
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == noCutUnwrap());
}
