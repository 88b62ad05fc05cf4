#include "algo/RVRCutUnwrap.h"

#include "RVMesh3DUVsChartsCache.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVPreparedDriver.h"
#include "fixtures/UVQuality.h"

#include <gtest/gtest.h>

TEST(RVRCutUnwrap_GRTest, HandleCounts) {
    struct Case {
        const char* name;
        void (*build)(RVMesh3D&);
        int handles;
    };
    const Case cases[] = {
        {"grid", [](RVMesh3D& m) { RVMeshFixtures::grid(m, 3, 3); }, 0},
        {"annulus", [](RVMesh3D& m) { RVMeshFixtures::annulus(m, 8); }, 0},
        {"sphere", [](RVMesh3D& m) { RVMeshFixtures::sphere(m, 8, 4); }, 0},
        {"torus", [](RVMesh3D& m) { RVMeshFixtures::torus(m, 12, 6); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.build(mesh);
        mesh.m_UVs.clear();
        RVRCutUnwrap d;
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
        EXPECT_EQ(c.handles, d.startUnwrappingOneChart_PreGR(0));
        EXPECT_EQ(c.handles, d.m_bySubMeshData[0].m_numHandles);
        EXPECT_EQ(c.handles, d.m_numHandlesTotal);
    }
}

// On a flattened opened torus one search finds a loop that leaves the surface in one piece.
TEST(RVRCutUnwrap_GRTest, OneLoopDoesNotSeparate) {
    const bool saved = RVRCutUnwrap::s_testOltAlgo, saved2 = RVRCutUnwrap::s_testOltAlgo2;
    // The handle cutter, the front meeting on distances, the front meeting on triangle marks.
    for (int mode = 0; mode < 3; mode++) {
        SCOPED_TRACE(mode);
        RVRCutUnwrap::s_testOltAlgo = mode == 0;
        RVRCutUnwrap::s_testOltAlgo2 = mode == 2;
        RVMesh3D mesh;
        RVMeshFixtures::torus(mesh, 12, 6);
        RVRCutUnwrap d;
        ASSERT_TRUE(RVPreparedDriver::prepare(d, mesh));
        ASSERT_EQ(1, d.startUnwrappingOneChart_PreGR(0));
        RVPreparedDriver::flatten(d, 0);
        RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
        d.doOneGenusReduction(0);
        ASSERT_FALSE(data.m_grCutEdges.empty());
        EXPECT_EQ(1, data.m_numGRCutsDone);
        // The triangle-mark meeting accepts walks that need not close (a switch no configuration sets).
        if (mode == 2)
            continue;
        data.m_cuttingEdges = data.m_grCutEdges;
        d.buildNewUVTopoFromCurCuttingEdges(0, true);
        const RVMesh3DUVsChartsCache& charts = d.m_subMeshes[0].m_UVs.getChartsCache(true);
        EXPECT_EQ(1, charts.m_chartTriangles.getNumBlocs());
        // The loop alone opens the torus into a cylinder: two borders.
        EXPECT_EQ(2, charts.m_boundaryLoops[0].getNumBlocs());
    }
    RVRCutUnwrap::s_testOltAlgo = saved;
    RVRCutUnwrap::s_testOltAlgo2 = saved2;
}

namespace {

int runSteps(RVRCutUnwrap& d) {
    d.startStepping();
    bool mustStop = false, error = false;
    for (int calls = 1; calls <= 1000; calls++) {
        d.goToNextRCutStep(mustStop, error);
        if (mustStop)
            return error ? -2 : calls;
    }
    return -1;
}

int numCharts(const RVMesh3D& mesh) {
    RVMesh3DUVs uvs;
    uvs.copy(mesh.m_UVs);
    uvs.setMesh(const_cast<RVMesh3D*>(&mesh));
    uvs.clearAllCaches();
    return uvs.getChartsCache(true).m_chartTriangles.getNumBlocs();
}

} // namespace

// The whole stepped unwrap on closed pieces: a sphere opened by its opening cut, a torus whose handle is cut
// first; every corner gets a placed UV and no triangle is flipped.
TEST(RVRCutUnwrap_GRTest, SteppedUnwrapOfClosedPieces) {
    struct Case {
        const char* name;
        void (*build)(RVMesh3D&);
        int handles;
    };
    const Case cases[] = {
        {"cube", [](RVMesh3D& m) { RVMeshFixtures::cube(m); }, 0},
        {"sphere", [](RVMesh3D& m) { RVMeshFixtures::sphere(m, 16, 8); }, 0},
        {"torus", [](RVMesh3D& m) { RVMeshFixtures::torus(m, 16, 8); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.build(mesh);
        const RVArray<RVVector3f> positions = mesh.m_vertices;
        RVRCutUnwrap d;
        d.m_log = false;
        d.setMesh(&mesh);
        EXPECT_GT(runSteps(d), 0);
        EXPECT_EQ(c.handles, d.m_numHandlesTotal);
        EXPECT_EQ(0, d.m_numHandlesNotCut);
        EXPECT_EQ(positions, mesh.m_vertices);
        ASSERT_EQ(mesh.m_triangles.size(), mesh.m_UVs.indicesUV.size());
        for (const RVVector2f& p : mesh.m_UVs.coordsUV) {
            EXPECT_TRUE(p.x >= 0.f && p.x <= 1.f && p.y >= 0.f && p.y <= 1.f);
        }
        EXPECT_EQ(0, measureUVOrientation(mesh, true).numUnsound());
        EXPECT_GE(numCharts(mesh), 1);
        if (c.handles == 1) {
            // The handle's loop was cut into the piece: two real borders, which a seam then joined.
            EXPECT_EQ(1, d.m_bySubMeshData[0].m_numGRCutsDone);
            EXPECT_EQ(2, d.m_bySubMeshData[0].m_numRealLoops);
            EXPECT_EQ(1, numCharts(mesh));
        }
    }
}

// The same piece at three scales gets the same seams: the infinite-distortion marker does not depend on
// the ratio of UV to 3D areas.
TEST(RVRCutUnwrap_GRTest, SeamsDoNotDependOnScale) {
    for (int shape = 0; shape < 2; shape++) {
        SCOPED_TRACE(shape);
        RVArray<int> reference;
        for (float scale : {1.f, 1000.f, 0.001f}) {
            SCOPED_TRACE(scale);
            RVMesh3D mesh;
            if (shape == 0)
                RVMeshFixtures::sphere(mesh, 12, 6);
            else
                RVMeshFixtures::torus(mesh, 12, 6);
            for (RVVector3f& p : mesh.m_vertices)
                p *= scale;
            RVRCutUnwrap d;
            d.m_log = false;
            d.setMesh(&mesh);
            ASSERT_GT(runSteps(d), 0);
            if (reference.empty())
                reference = mesh.m_UVs.indicesUV;
            else
                EXPECT_EQ(reference, mesh.m_UVs.indicesUV);
        }
    }
}

// Genus-reduction steps of the step machine on mirror-symmetric plates with 0, 1 and 2 holes: one step per
// handle, except that the mirror of the first loop cuts the second hole in the same step.
TEST(RVRCutUnwrap_GRTest, GenusReductionStepsWithAMirror) {
    struct Case {
        std::vector<std::pair<int, int>> holes;
        int handles, grSteps;
    };
    const Case cases[] = {{{}, 0, 1}, {{{2, 1}}, 1, 1}, {{{1, 1}, {3, 1}}, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handles);
        RVMesh3D mesh;
        RVMeshFixtures::holedPlate(mesh, 5, 3, c.holes);
        RVRCutUnwrap d;
        d.m_log = false;
        d.setMesh(&mesh);
        d.startStepping();
        bool mustStop = false, error = false;
        int grSteps = 0, calls = 0;
        while (!mustStop && calls++ < 1000) {
            if (d.m_step == 1 && d.m_subStep == 1)
                grSteps++;
            d.goToNextRCutStep(mustStop, error);
        }
        ASSERT_TRUE(mustStop);
        EXPECT_FALSE(error);
        EXPECT_TRUE(d.m_symmetryInUse);
        EXPECT_EQ(c.handles, d.m_numHandlesTotal);
        EXPECT_EQ(0, d.m_numHandlesNotCut);
        EXPECT_EQ(c.grSteps, grSteps);
        EXPECT_EQ(0, measureUVOrientation(mesh, true).numUnsound());
        EXPECT_EQ(1, numCharts(mesh));
    }
}

// With thresholds nothing meets, the iterations end at the cap, or earlier when a decision finds no new
// node (the next flattening would repeat the last one).
TEST(RVRCutUnwrap_GRTest, IterationCapAndRepeatedNodes) {
    for (int cap : {3, 25}) {
        SCOPED_TRACE(cap);
        RVMesh3D mesh;
        RVMeshFixtures::sphere(mesh, 16, 8);
        RVRCutUnwrap d;
        d.m_log = false;
        d.setMesh(&mesh);
        d.m_maxDistoSimpleParam = 0.f;
        d.m_maxDistoARAP = 0.f;
        d.m_maxNumIterations = cap;
        const int calls = runSteps(d);
        const RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
        ASSERT_GT(calls, 0);
        EXPECT_LE(data.m_iteration, cap);
        // Preprocess, start, genus reduction, after it, a decision and a cut per iteration, the decision that
        // ended them when below the cap, the finish and three post-processing steps.
        const int decisions = data.m_iteration < cap ? 1 : 0;
        EXPECT_EQ(1 + 3 + 2 * data.m_iteration + decisions + 1 + 3, calls);
        if (cap == 3) {
            EXPECT_EQ(3, data.m_iteration);
        }
        EXPECT_EQ(0, measureUVOrientation(mesh, true).numUnsound());
    }
}

// The node found each iteration snaps onto the plane vertex already cut there: the push adds nothing, so
// the iterations end instead of repeating the same flattening up to the cap.
TEST(RVRCutUnwrap_GRTest, SnapOntoAnExistingNodeEndsTheIterations) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 8, 8);
    // Only (2, 4) attracts the search; its nearest plane vertex (4, 4) barely counts but wins the snap.
    RVArray<float> density(mesh.getNumVertices(), 0.f);
    density[38] = 1.f;
    density[40] = 1e-2f;
    RVRCutUnwrap d;
    d.m_log = false;
    d.setMesh(&mesh);
    d.setVertexPixelDensity(&density);
    d.m_maxDistoSimpleParam = 0.f;
    d.m_maxDistoARAP = 0.f;
    d.m_symPlaneSnapDistanceRatio = 2.f;
    d.m_symPlaneSnapDistoFactor = 1e9f;
    EXPECT_GT(runSteps(d), 0);
    const RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
    EXPECT_TRUE(d.m_symmetryInUse);
    EXPECT_EQ((RVArray<int>{40}), data.m_cuttingNodes);
    EXPECT_EQ(1, data.m_iteration);
}
