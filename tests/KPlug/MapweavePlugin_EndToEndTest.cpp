// Whole unwraps through the loaded library, judged by properties of the file the host gets back: polygons
// and positions as sent, u written flipped, every placed UV inside the packing margin, no flipped
// triangle, no overlap.
#include "HostMesh.h"
#include "PluginLoader.h"
#include "fixtures/HostMeshFixtures.h"
#include "fixtures/RVAddressLimit.h"
#include "fixtures/UVQuality.h"
#include "fixtures/UnwrapSessionTest.h"
#include "io/TavTestFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const s_memoryText =
    "Not enough memory to complete this unwrap. Split your model into different SubPieces in order to reduce the "
    "polycount.";

struct UnwrapRun {
    float start = -9, status = -9, end = -9;
    std::string message;
    bool haveOutput = false;
    HostMesh output;
    int polygroups = -1, islands = -1;
};

class UnwrapEndToEndTest : public UnwrapSessionTest {
protected:
    void TearDown() override {
        UnwrapSessionTest::TearDown();
        m_plugin.call("ResetRCutOptions");
        m_plugin.call("SetUsePolyGroupsOption", nullptr, 0.0);
    }

    // The host's script: start, steps until finished or failed, end with the status of the run.
    UnwrapRun unwrap(const HostMesh& mesh) {
        UnwrapRun run;
        remove(m_output.c_str());
        if (!mesh.writeTav(m_input))
            return run;
        run.start = m_plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 256);
        run.status = run.start;
        run.status = stepUntilDone(run.status, 5000);
        run.end = m_plugin.call("DoUnwrap_EndSteps", nullptr, run.status, 256);
        run.message = m_plugin.message();
        sscanf(run.message.c_str(), "Current Sub Piece Unwrapped (%d polygroups) :  %d islands", &run.polygroups,
               &run.islands);
        std::string error;
        run.haveOutput = m_folder.exists("output.Tav") && run.output.readTav(m_output, error);
        return run;
    }

    // A finished run whose output keeps the input's polygons and positions and holds a sound layout; the
    // number of triangles left without a UV area (bad polygons) must be `unplaced`.
    void expectSoundLayout(const HostMesh& input, const UnwrapRun& run, int unplaced = 0) {
        ASSERT_EQ(0.f, run.end) << run.message;
        EXPECT_EQ(0u, run.message.find("Current Sub Piece Unwrapped (")) << run.message;
        ASSERT_TRUE(run.haveOutput);
        EXPECT_EQ(input.faces, run.output.faces);
        EXPECT_EQ(input.positions, run.output.positions);
        ASSERT_EQ(run.output.faces.size() * 2, run.output.uvs.size());
        UVQualityInput in = HostMeshFixtures::qualityInput(run.output);
        UVQuality q;
        std::string error;
        ASSERT_TRUE(measureUVQuality(in, q, error)) << error;
        EXPECT_EQ(unplaced, q.numDegenerateUV);
        EXPECT_EQ(0, q.numFlipped) << "of " << q.numTriangles;
        EXPECT_EQ(0, q.numReversedCharts) << "of " << q.numCharts;
        EXPECT_EQ(0, q.numOutsideMargin);
        EXPECT_EQ(0.0, q.overlapArea);
        EXPECT_GT(q.coverage, 0.2);
        // Read without the flip, the same layout is mirrored: u was written as 1 - u.
        in.uFlipped = false;
        UVQuality mirrored;
        ASSERT_TRUE(measureUVQuality(in, mirrored, error));
        EXPECT_EQ(0, mirrored.numFlipped);
        EXPECT_EQ(q.numCharts, mirrored.numReversedCharts);
    }
};

} // namespace

TEST_F(UnwrapEndToEndTest, OpenQuadDisc) {
    const HostMesh disc = HostMeshFixtures::quadGrid(12, 8, 1.f);
    const UnwrapRun run = unwrap(disc);
    expectSoundLayout(disc, run);
    EXPECT_EQ(1, run.polygroups);
    EXPECT_GE(run.islands, 1);
}

TEST_F(UnwrapEndToEndTest, ClosedBoxIsOpened) {
    const HostMesh box = HostMeshFixtures::quadBox(4);
    const UnwrapRun run = unwrap(box);
    expectSoundLayout(box, run);
    EXPECT_FALSE(uvSeamEdges(run.output.faces, run.output.uvs).empty());
    EXPECT_EQ(0.f, m_plugin.call("GetGlobalNumHandles"));
}

TEST_F(UnwrapEndToEndTest, TorusGetsOneHandleCut) {
    const HostMesh torus = HostMeshFixtures::quadTorus(24, 10);
    const UnwrapRun run = unwrap(torus);
    expectSoundLayout(torus, run);
    EXPECT_FALSE(uvSeamEdges(run.output.faces, run.output.uvs).empty());
    EXPECT_EQ(1.f, m_plugin.call("GetGlobalNumHandles"));
}

TEST_F(UnwrapEndToEndTest, MirroredMeshGetsMirroredSeamsAndOrientedCharts) {
    m_plugin.call("SetSymmetryOption", nullptr, 1.0);
    const HostMesh box = HostMeshFixtures::mirroredBox(4);
    const UnwrapRun run = unwrap(box);
    expectSoundLayout(box, run);
    // The seams are their own mirror image.
    std::map<std::array<float, 3>, int> byPosition;
    for (int v = 0; v < box.numVertices(); v++)
        byPosition[{box.positions[3 * v], box.positions[3 * v + 1], box.positions[3 * v + 2]}] = v;
    const std::vector<std::pair<int, int>> seams = uvSeamEdges(run.output.faces, run.output.uvs);
    ASSERT_FALSE(seams.empty());
    std::vector<std::pair<int, int>> mirrored;
    for (const auto& e : seams) {
        int m[2];
        for (int k = 0; k < 2; k++) {
            const int v = k ? e.second : e.first;
            const auto it =
                byPosition.find({-box.positions[3 * v], box.positions[3 * v + 1], box.positions[3 * v + 2]});
            ASSERT_NE(byPosition.end(), it) << v;
            m[k] = it->second;
        }
        mirrored.push_back({std::min(m[0], m[1]), std::max(m[0], m[1])});
    }
    std::sort(mirrored.begin(), mirrored.end());
    EXPECT_EQ(seams, mirrored);
}

TEST_F(UnwrapEndToEndTest, PolygroupsAreUnwrappedOneByOne) {
    HostMesh grid = HostMeshFixtures::quadGrid(8, 4, 0.5f);
    for (int f = 0; f < grid.numFaces(); f++)
        grid.groups.push_back(uint16_t(f % 8 < 4 ? 3 : 7));
    struct {
        double option;
        int polygroups;
    } const cases[] = {{0.0, 1}, {1.0, 2}};
    for (const auto& c : cases) {
        m_plugin.call("SetUsePolyGroupsOption", nullptr, c.option);
        const UnwrapRun run = unwrap(grid);
        SCOPED_TRACE(run.message);
        expectSoundLayout(grid, run);
        EXPECT_EQ(c.polygroups, run.polygroups);
        EXPECT_GE(run.islands, c.polygroups);
    }
}

TEST_F(UnwrapEndToEndTest, RepeatedIndexPolygonsAreSetApart) {
    HostMesh grid = HostMeshFixtures::quadGrid(6, 4, 0.5f);
    // Polygon 9 names its second vertex twice (the reader keeps a triangle of it); the appended one names
    // vertex 0 twice and has only two vertices: the reader adds one, and its triangle is set apart.
    grid.faces[4 * 9 + 3] = grid.faces[4 * 9 + 1];
    const int bad = grid.numFaces();
    grid.faces.insert(grid.faces.end(), {0, 0, 1, -1});
    const UnwrapRun run = unwrap(grid);
    expectSoundLayout(grid, run);
    EXPECT_EQ(2, run.polygroups);
    // The set-apart triangle keeps its UVs at (0, 0), written as (1, 0).
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(1.f, run.output.uvs[8 * bad + 2 * k]) << k;
        EXPECT_EQ(0.f, run.output.uvs[8 * bad + 2 * k + 1]) << k;
    }
    // The corner that repeats a vertex gets that vertex's UV.
    EXPECT_EQ(run.output.uvs[8 * 9 + 2], run.output.uvs[8 * 9 + 6]);
    EXPECT_EQ(run.output.uvs[8 * 9 + 3], run.output.uvs[8 * 9 + 7]);
}

TEST_F(UnwrapEndToEndTest, SeamsDoNotDependOnTheModelsScale) {
    HostMesh box = HostMeshFixtures::mirroredBox(4);
    HostMeshFixtures::jitter(box, 0.02f);
    const UnwrapRun reference = unwrap(box);
    expectSoundLayout(box, reference);
    const std::vector<std::pair<int, int>> seams = uvSeamEdges(reference.output.faces, reference.output.uvs);
    EXPECT_FALSE(seams.empty());
    for (const float s : {1000.f, 0.001f}) {
        SCOPED_TRACE(s);
        HostMesh scaled = box;
        HostMeshFixtures::scale(scaled, s);
        const UnwrapRun run = unwrap(scaled);
        expectSoundLayout(scaled, run);
        EXPECT_EQ(reference.islands, run.islands);
        EXPECT_EQ(seams, uvSeamEdges(run.output.faces, run.output.uvs));
    }
}

#ifndef MW_SANITIZE_BUILD
namespace {

// Runs in a forked child: the unwrap of `mesh` with the address space limited to what the process uses
// after loading the library plus `headroom` bytes. 0 when a step answered -3 with the memory text and the
// end gave the same; 1 when the run finished anyway; other codes for other outcomes.
int unwrapUnderAddressLimit(const HostMesh& mesh, const std::string& input, const std::string& output,
                            size_t headroom) {
    try {
        PluginLoader plugin;
        if (!plugin.open(MW_PLUGIN_PATH))
            return 10;
        plugin.call("ResetRCutOptions");
        plugin.call("SetSymmetryOption", nullptr, 0.0);
        plugin.call("SetInputFileName", input.c_str());
        plugin.call("SetOutputFileName", output.c_str());
        if (!mesh.writeTav(input))
            return 11;
        if (const int refused = limitAddressSpace(size_t(headroom)))
            return 11 + refused;
        float status = plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 256);
        std::string message = plugin.message();
        // The limit leaves room to read the mesh: the shortage must come in the steps.
        if (status != 0.f)
            return 5;
        for (int steps = 0; status == 0.f && steps < 100000; steps++) {
            status = plugin.call("DoUnwrap_NextStep", nullptr, 0.0, 256);
            message = plugin.message();
            if (status == 0.f && plugin.call("DoUnwrap_StepsFinished") == 1.f)
                break;
        }
        if (status == 0.f)
            return 1;
        if (status != -3.f || message != s_memoryText)
            return 2;
        if (plugin.call("DoUnwrap_EndSteps", nullptr, status, 256) != -3.f || plugin.message() != s_memoryText)
            return 3;
        return 0;
    } catch (...) {
        return 4;
    }
}

} // namespace

// The sanitizer reserves far more address space than any small limit allows.
TEST_F(UnwrapEndToEndTest, MemoryShortageEndsTheRunWithItsText) {
    const HostMesh grid = HostMeshFixtures::quadGrid(200, 200, 3.f);
    const std::string input = m_folder.path("limited.Tav"), output = m_folder.path("limited_out.Tav");
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(unwrapUnderAddressLimit(grid, input, output, size_t(24) << 20));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_FALSE(m_folder.exists("limited_out.Tav"));
}
#endif
