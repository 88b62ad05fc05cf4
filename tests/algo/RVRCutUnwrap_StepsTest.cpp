#include "algo/RVRCutUnwrap.h"

#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Steps an armed driver until it raises must-stop; the number of calls, or -1 when it never ends.
int runSteps(RVRCutUnwrap& d, bool& error) {
    d.startStepping();
    for (int calls = 1; calls <= 1000; calls++) {
        bool mustStop = false;
        d.goToNextRCutStep(mustStop, error);
        if (mustStop)
            return calls;
    }
    return -1;
}

} // namespace

TEST(RVRCutUnwrap_StepsTest, CallCountsPerSubMeshLayout) {
    struct Case {
        const char* name;
        std::function<void(RVMesh3D&, RVArray<int>&)> build;
        bool useGroups;
        int subMeshes, calls;
    };
    const Case cases[] = {
        // Preprocess, start, genus reduction, after it, decide (stop), finish, three post-processing steps.
        {"disc stopping at its first decision", [](RVMesh3D& m, RVArray<int>&) { RVMeshFixtures::grid(m, 2, 2); },
         false, 1, 9},
        // Each closed cube cuts three times: its opening nodes make way for grown nodes, and its first ARAP
        // folds two triangles, which the distortion counts far above the stop threshold, so it cuts once more.
        {"two cubes", [](RVMesh3D& m, RVArray<int>&) { RVMeshFixtures::twoCubes(m); }, false, 2, 26},
        {"two cubes of two polygroups each",
         [](RVMesh3D& m, RVArray<int>& g) {
             RVMeshFixtures::twoCubes(m);
             RVMeshFixtures::twoCubesHalfGroups(g);
         },
         true, 4, 24},
        // The bad-polygon sub-mesh takes one step.
        {"grid with a bad-polygon triangle", [](RVMesh3D& m, RVArray<int>&) { RVMeshFixtures::gridWithBadTriangle(m); },
         false, 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        RVArray<int> groups;
        c.build(mesh, groups);
        RVRCutUnwrap d;
        d.setMesh(&mesh);
        if (c.useGroups)
            d.setUserCharts(&groups);
        bool error = true;
        EXPECT_EQ(c.calls, runSteps(d, error));
        EXPECT_FALSE(error);
        EXPECT_EQ(c.subMeshes, d.m_subMeshes.size());
        EXPECT_EQ(5, d.m_step);
        // After the end a step does nothing and lowers both flags.
        bool mustStop = true;
        error = true;
        d.goToNextRCutStep(mustStop, error);
        EXPECT_FALSE(mustStop);
        EXPECT_FALSE(error);
        EXPECT_EQ(-1, d.m_subMeshWithVertices);
        // Every corner of the whole mesh got a UV.
        ASSERT_EQ(mesh.m_triangles.size(), mesh.m_UVs.indicesUV.size());
        for (int uv : mesh.m_UVs.indicesUV)
            EXPECT_TRUE(uv >= 0 && uv < mesh.m_UVs.coordsUV.size());
    }
}

TEST(RVRCutUnwrap_StepsTest, BadPolygonSubMeshGetsThreeZeroUVsAndNoCut) {
    RVMesh3D mesh;
    RVMeshFixtures::gridWithBadTriangle(mesh);
    RVRCutUnwrap d;
    d.setMesh(&mesh);
    bool error = false;
    d.startStepping();
    bool mustStop = false;
    d.goToNextRCutStep(mustStop, error);
    ASSERT_EQ(2, d.m_subMeshes.size());
    ASSERT_EQ(1, d.m_badPolygonTriangles.size());
    EXPECT_EQ(4, d.m_badPolygonTriangles[0]);
    const int bad = d.m_bySubMeshData[0].m_isBadPolygonSubMesh ? 0 : 1;
    EXPECT_TRUE(d.m_bySubMeshData[bad].m_isBadPolygonSubMesh);
    EXPECT_FALSE(d.m_bySubMeshData[1 - bad].m_isBadPolygonSubMesh);
    while (!mustStop)
        d.goToNextRCutStep(mustStop, error);
    const RVMesh3DUVs& subUVs = d.m_subMeshes[bad].m_UVs;
    ASSERT_EQ(3, subUVs.indicesUV.size());
    ASSERT_EQ(3, subUVs.coordsUV.size());
    for (int c = 0; c < 3; c++) {
        EXPECT_EQ(c, subUVs.indicesUV[c]);
        EXPECT_EQ(0.f, subUVs.coordsUV[c].x);
        EXPECT_EQ(0.f, subUVs.coordsUV[c].y);
    }
    EXPECT_EQ(-1, d.m_bySubMeshData[bad].m_iteration);
    // In the whole mesh the bad triangle's three corners have UVs of their own.
    const RVArray<int>& uv = mesh.m_UVs.indicesUV;
    for (int c = 12; c < 15; c++)
        for (int k = 0; k < 12; k++)
            EXPECT_NE(uv[c], uv[k]);
    EXPECT_NE(uv[12], uv[13]);
    EXPECT_NE(uv[13], uv[14]);
}

TEST(RVRCutUnwrap_StepsTest, PreprocessingFailureRaisesBothFlags) {
    struct Case {
        const char* name;
        void (*spoil)(RVMesh3D&);
    };
    const Case cases[] = {
        {"no triangle", [](RVMesh3D& m) { m.m_triangles.clear(); }},
        {"index past the vertices", [](RVMesh3D& m) { m.m_triangles[4] = m.getNumVertices(); }},
        {"NaN position", [](RVMesh3D& m) { m.m_vertices[3].y = std::nanf(""); }},
        {"infinite position", [](RVMesh3D& m) { m.m_vertices[0].z = -INFINITY; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, 2, 2);
        c.spoil(mesh);
        RVRCutUnwrap d;
        d.setMesh(&mesh);
        d.startStepping();
        bool mustStop = false, error = false;
        d.goToNextRCutStep(mustStop, error);
        EXPECT_TRUE(mustStop);
        EXPECT_TRUE(error);
        EXPECT_EQ(0, d.m_step);
        EXPECT_TRUE(d.m_subMeshes.empty());
    }
}

TEST(RVRCutUnwrap_StepsTest, ProgressValuesAndTexts) {
    struct Case {
        int n, step, subMesh, subStep, handles, curHandle, iteration;
        float value;
        const char* text;
    };
    // d = 0.85 / n and base = i d + 0.05, worked out by hand.
    const Case cases[] = {
        {1, 0, -1, 0, 0, 0, 0, 0.f, "Unwrapping : preprocessing ..."},
        {4, 1, 1, 0, 0, 0, 0, 0.2625f, "Unwrapping : polygroup 2/4 ..."},
        {4, 1, 1, 1, 0, 0, 0, 0.2625f, "Unwrapping : polygroup 2/4, no handle found!"},
        {4, 1, 1, 1, 2, 1, 0, 0.273125f, "Unwrapping : polygroup 2/4, cutting handle 2/2 ..."},
        {4, 1, 1, 2, 0, 0, 0, 0.28375f, "Unwrapping : polygroup 2/4 ..."},
        {4, 1, 1, 3, 0, 0, 0, 0.28375f, "Unwrapping : polygroup 2/4  (step 0)..."},
        {4, 1, 1, 4, 0, 0, 2, 0.32890625f, "Unwrapping : polygroup 2/4  (step 2)..."},
        {4, 1, 1, 5, 0, 0, 25, 0.464375f, "Unwrapping : polygroup 2/4  (step 25)..."},
        {1, 1, 0, 0, 0, 0, 0, 0.05f, "Unwrapping : polygroup 1/1 ..."},
        {1, 1, 0, 2, 0, 0, 0, 0.135f, "Unwrapping : polygroup 1/1 ..."},
        {1, 1, 0, 3, 0, 0, 3, 0.4059375f, "Unwrapping : polygroup 1/1  (step 3)..."},
        {1, 1, 0, 3, 0, 0, 40, 0.8575f, "Unwrapping : polygroup 1/1  (step 40)..."},
        {1, 2, -1, 0, 0, 0, 0, 0.92f, "Unwrapping : postprocess 1/3 ..."},
        {1, 3, -1, 0, 0, 0, 0, 0.96f, "Unwrapping : postprocess 2/3 ..."},
        {1, 4, -1, 0, 0, 0, 0, 0.9f, "Unwrapping : postprocess 3/3 ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RVRCutUnwrap d;
        d.m_subMeshes.resize(size_t(c.n));
        d.m_bySubMeshData.resize(size_t(c.n));
        d.m_step = c.step;
        d.m_curSubMesh = c.subMesh;
        d.m_subStep = c.subStep;
        d.m_curHandle = c.curHandle;
        if (c.subMesh >= 0) {
            d.m_bySubMeshData[c.subMesh].m_numHandles = c.handles;
            d.m_bySubMeshData[c.subMesh].m_iteration = c.iteration;
        }
        char text[300];
        memset(text, 'X', sizeof(text));
        EXPECT_NEAR(c.value, d.getProgressBarValueAndString(text), 2e-6f);
        EXPECT_STREQ(c.text, text);
    }
}

TEST(RVRCutUnwrap_StepsTest, ProgressTextStaysInsideTheBuffer) {
    RVRCutUnwrap d;
    d.m_step = 2;
    char text[32];
    memset(text, 'X', sizeof(text));
    EXPECT_FLOAT_EQ(0.92f, d.getProgressBarValueAndString(text, 10));
    EXPECT_STREQ("Unwrappin", text);
    for (int i = 10; i < 32; i++)
        EXPECT_EQ('X', text[i]);
    EXPECT_FLOAT_EQ(0.92f, d.getProgressBarValueAndString(nullptr, 100));
    EXPECT_FLOAT_EQ(0.92f, d.getProgressBarValueAndString(text, 0));
    d.m_step = 5;
    strcpy(text, "unchanged");
    EXPECT_FLOAT_EQ(0.f, d.getProgressBarValueAndString(text, 32));
    EXPECT_STREQ("unchanged", text);
}

TEST(RVRCutUnwrap_StepsTest, WholeUnwrapInOneCall) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 3, 1);
    RVRCutUnwrap d;
    d.setMesh(&mesh);
    EXPECT_FALSE(d.doRCutting_StepByStep());
    EXPECT_EQ(5, d.m_step);
    EXPECT_EQ(1, d.m_subMeshes.size());
}

namespace {

// Steps until sub-mesh 0 is about to flatten and decide for the given iteration; false when it never gets there.
bool stepToDecision(RVRCutUnwrap& d, int iteration) {
    d.startStepping();
    for (int calls = 0; calls < 200; calls++) {
        if (d.m_step == 1 && d.m_curSubMesh == 0 && d.m_subStep == 3 && d.m_bySubMeshData[0].m_iteration == iteration)
            return true;
        bool mustStop = false, error = false;
        d.goToNextRCutStep(mustStop, error);
        if (mustStop)
            return false;
    }
    return false;
}

} // namespace

TEST(RVRCutUnwrap_StepsTest, DecisionThatAddsNoNodeEndsTheSubMesh) {
    RVMesh3D first, second;
    RVMeshFixtures::sphere(first, 8, 6);
    RVMeshFixtures::sphere(second, 8, 6);
    // The first run finds the node the decision pushes; the second has it listed already, so the push adds
    // nothing and the same flattening would come back every iteration.
    RVRCutUnwrap probe;
    probe.setMesh(&first);
    ASSERT_TRUE(stepToDecision(probe, 0));
    bool mustStop = false, error = false;
    probe.goToNextRCutStep(mustStop, error);
    ASSERT_TRUE(probe.m_strategyPushNode);
    ASSERT_FALSE(probe.m_initialNodesRemoved || probe.m_earlyNodesRemoved);
    ASSERT_EQ(4, probe.m_subStep);
    const int node = probe.m_bySubMeshData[0].m_curNodeVertex;

    RVRCutUnwrap d;
    d.setMesh(&second);
    ASSERT_TRUE(stepToDecision(d, 0));
    RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
    data.m_cuttingNodes.push_back(node);
    // Listed as an opening node, so that it does not count as a place of its own and the opening nodes stay.
    data.m_cuttingNodeInfos.push_back(RVRCutUnwrap::CuttingNodeInfo(0.0, true, RVRCutUnwrap::PARAM_STATE_NONE));
    const int numNodes = data.m_cuttingNodes.size();
    d.goToNextRCutStep(mustStop, error);
    ASSERT_TRUE(d.m_strategyPushNode);
    EXPECT_EQ(5, d.m_subStep);
    EXPECT_EQ(numNodes, data.m_cuttingNodes.size());
    int calls = 0;
    for (mustStop = false; !mustStop && calls < 10; calls++)
        d.goToNextRCutStep(mustStop, error);
    // Finish and the three post-processing steps.
    EXPECT_EQ(4, calls);
    EXPECT_FALSE(error);
    EXPECT_EQ(0, data.m_iteration);
}
