#include "algo/RVRCutUnwrap.h"

#include "RVMesh3DUVsChartsCache.h"
#include "fixtures/RVCutFixtures.h"
#include "fixtures/RVMeshFixtures.h"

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
        ASSERT_TRUE(RVCutFixtures::prepare(d, mesh));
        EXPECT_EQ(c.handles, d.startUnwrappingOneChart_PreGR(0));
        EXPECT_EQ(c.handles, d.m_bySubMeshData[0].m_numHandles);
        EXPECT_EQ(c.handles, d.m_numHandlesTotal);
    }
}

// On a flattened opened torus one search finds a loop that leaves the surface in one piece.
TEST(RVRCutUnwrap_GRTest, OneLoopDoesNotSeparate) {
    const bool saved = RVRCutUnwrap::s_testOltAlgo;
    for (bool cutter : {true, false}) {
        SCOPED_TRACE(cutter);
        RVRCutUnwrap::s_testOltAlgo = cutter;
        RVMesh3D mesh;
        RVMeshFixtures::torus(mesh, 12, 6);
        RVRCutUnwrap d;
        ASSERT_TRUE(RVCutFixtures::prepare(d, mesh));
        ASSERT_EQ(1, d.startUnwrappingOneChart_PreGR(0));
        RVCutFixtures::flatten(d, 0);
        RVRCutUnwrap::BySubMeshData& data = d.m_bySubMeshData[0];
        d.doOneGenusReduction(0);
        ASSERT_FALSE(data.m_grCutEdges.empty());
        EXPECT_EQ(1, data.m_numGRCutsDone);
        data.m_cuttingEdges = data.m_grCutEdges;
        d.buildNewUVTopoFromCurCuttingEdges(0, true);
        const RVMesh3DUVsChartsCache& charts = d.m_subMeshes[0].m_UVs.getChartsCache(true);
        EXPECT_EQ(1, charts.m_chartTriangles.getNumBlocs());
        // The loop alone opens the torus into a cylinder: two borders.
        EXPECT_EQ(2, charts.m_boundaryLoops[0].getNumBlocs());
    }
    RVRCutUnwrap::s_testOltAlgo = saved;
}
