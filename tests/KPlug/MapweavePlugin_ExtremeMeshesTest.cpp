// Whole unwraps of meshes at the edges of what the pipeline meets: a chart far too long for the packer's
// skyline, triangles too thin for their sides to survive rounding, a closed surface no cut opens, and one
// mesh at sizes from 1e-9 to 1e9. Judged by the independent UVQuality oracle on the file the host gets back.
#include "HostMesh.h"
#include "PluginLoader.h"
#include "fixtures/HostMeshFixtures.h"
#include "fixtures/UVQuality.h"
#include "fixtures/UnwrapSessionTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

struct UnwrapResult {
    float end = -9;
    std::string message;
    HostMesh output;
    bool haveOutput = false;
    int islands = -1;
};

class ExtremeMeshesTest : public UnwrapSessionTest {
protected:
    UnwrapResult unwrap(const HostMesh& mesh) {
        UnwrapResult run;
        remove(m_output.c_str());
        if (!mesh.writeTav(m_input))
            return run;
        float status = m_plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 256);
        status = stepUntilDone(status, 5000);
        run.end = m_plugin.call("DoUnwrap_EndSteps", nullptr, status, 256);
        run.message = m_plugin.message();
        int polygroups = 0;
        sscanf(run.message.c_str(), "Current Sub Piece Unwrapped (%d polygroups) :  %d islands", &polygroups,
               &run.islands);
        std::string error;
        run.haveOutput = m_folder.exists("output.Tav") && run.output.readTav(m_output, error);
        return run;
    }

    void expectSound(const HostMesh& input, const UnwrapResult& run) {
        ASSERT_EQ(0.f, run.end) << run.message;
        ASSERT_TRUE(run.haveOutput);
        EXPECT_EQ(input.faces, run.output.faces);
        EXPECT_EQ(input.positions, run.output.positions);
        const UVQualityInput in = HostMeshFixtures::qualityInput(run.output);
        UVQuality q;
        std::string error;
        ASSERT_TRUE(measureUVQuality(in, q, error)) << error;
        EXPECT_EQ(q.numDegenerate3D, q.numDegenerateUV);
        EXPECT_EQ(0, q.numFlipped) << "of " << q.numTriangles;
        EXPECT_EQ(0, q.numOutsideMargin);
        EXPECT_EQ(0.0, q.overlapArea);
    }
};

} // namespace

TEST_F(ExtremeMeshesTest, ChartsThePackerCouldNotHoldEndInsideTheSquare) {
    struct Case {
        const char* name;
        HostMesh mesh;
    };
    HostMesh pulled = HostMeshFixtures::quadGrid(8, 8);
    pulled.positions[3 * (4 * 9 + 4) + 2] = 1e6f;
    // The second copy of the quad makes, with the first, a closed surface of four triangles.
    HostMesh twice;
    twice.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    twice.faces = {0, 1, 2, 3, 0, 1, 2, 3};
    const Case cases[] = {
        {"one vertex pulled 1e6 away", pulled},
        {"a quad given twice", twice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UnwrapResult run = unwrap(c.mesh);
        expectSound(c.mesh, run);
    }
}

// Strips 200 x 0.001, far too long for the packer's skyline in every orientation. Their flattening folds
// some of the thin triangles, may throw the layout out to 1e23, and the overlap removal may flatten a few;
// what the unwrap owes is still a sound layout inside the margin.
TEST_F(ExtremeMeshesTest, StripLongerThanTheSkylineGetsASoundLayout) {
    struct Case {
        const char* name;
        int quads;
        double symmetry;
    };
    const Case cases[] = {
        {"200 quads, symmetry on", 200, 1.0}, {"200 quads, symmetry off", 200, 0.0},
        {"100 quads, symmetry on", 100, 1.0}, {"100 quads, symmetry off", 100, 0.0},
        {"50 quads, symmetry off", 50, 0.0},  {"20 quads, symmetry on", 20, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_plugin.call("SetSymmetryOption", nullptr, c.symmetry);
        const HostMesh mesh = HostMeshFixtures::strip(c.quads, 200.f, 0.001f);
        const UnwrapResult run = unwrap(mesh);
        expectSound(mesh, run);
    }
}

// Triangles so thin in one direction that their flattening lost them in rounding, laid the wrong way
// round, while the check at the end saw nothing: each chart gets a layout whose triangles keep their side.
TEST_F(ExtremeMeshesTest, ThinTrianglesKeepTheirSide) {
    struct Case {
        const char* name;
        HostMesh mesh;
    };
    // 20 x 20 quads of 1 x 1e-6.
    HostMesh flat = HostMeshFixtures::quadGrid(20, 20);
    for (size_t v = 1; v < flat.positions.size(); v += 3)
        flat.positions[v] *= 1e-6f;
    const Case cases[] = {
        {"grid squeezed 1e-6 across", flat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_plugin.call("SetSymmetryOption", nullptr, 1.0);
        const UnwrapResult run = unwrap(c.mesh);
        expectSound(c.mesh, run);
    }
}

TEST_F(ExtremeMeshesTest, ChartsAndSeamsDoNotDependOnTheSize) {
    const HostMesh reference = HostMeshFixtures::sphere(1.f);
    const UnwrapResult first = unwrap(reference);
    expectSound(reference, first);
    const std::vector<std::pair<int, int>> seams = uvSeamEdges(first.output.faces, first.output.uvs);
    EXPECT_FALSE(seams.empty());
    for (const float r : {1e-9f, 1e-7f, 3e7f, 1e9f}) {
        SCOPED_TRACE(r);
        const HostMesh mesh = HostMeshFixtures::sphere(r);
        const UnwrapResult run = unwrap(mesh);
        expectSound(mesh, run);
        EXPECT_EQ(first.islands, run.islands);
        EXPECT_EQ(seams, uvSeamEdges(run.output.faces, run.output.uvs));
    }
}

TEST_F(ExtremeMeshesTest, MeshBeyondSinglePrecisionIsRefused) {
    // Squared lengths of 1e20 overflow a float.
    const HostMesh mesh = HostMeshFixtures::sphere(1e20f);
    const UnwrapResult run = unwrap(mesh);
    EXPECT_EQ(-1.f, run.end);
    EXPECT_EQ("An error occured during the process!", run.message);
    EXPECT_FALSE(run.haveOutput);

    // The unwrap that keeps the seams measures the same lengths.
    ASSERT_TRUE(mesh.writeTav(m_input));
    EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_NoCut", nullptr, 0.0, 256));
}
