// The driver's check of its finished layout, on the layouts its own runs make, and the flattening's answer
// to a chart it cannot solve.
#include "algo/RVRCutUnwrap.h"

#include "algo/RVUVLayoutCheck.h"
#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Four triangles around vertex 0 whose other vertices all lie on one ray from it: a disc in topology
// whose interior vertex has only zero angles, so its mean-value row is empty and its system singular.
void rayFan(RVMesh3D& mesh) {
    RVMeshFixtures::buildFromPolygons(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
                                      {{0, 1, 2, -1}, {0, 2, 3, -1}, {0, 3, 4, -1}, {0, 4, 1, -1}}, false);
}

} // namespace

TEST(RVRCutUnwrap_CheckTest, TheDriversOwnLayoutsPass) {
    struct Case {
        const char* name;
        std::function<void(RVMesh3D&)> build;
    };
    const Case cases[] = {
        {"grid", [](RVMesh3D& m) { RVMeshFixtures::grid(m, 4, 3); }},
        {"cube", [](RVMesh3D& m) { RVMeshFixtures::cube(m); }},
        {"torus", [](RVMesh3D& m) { RVMeshFixtures::torus(m, 12, 6); }},
        // Cut to be orientable, then wound back as read: its windings disagree across the cut.
        {"Moebius strip", [](RVMesh3D& m) { RVMeshFixtures::moebius(m, 16); }},
        // The bad polygon's triangle has an area and all its UVs at (0, 0).
        {"bad polygon", [](RVMesh3D& m) { RVMeshFixtures::gridWithBadTriangle(m); }},
        {"two cubes", [](RVMesh3D& m) { RVMeshFixtures::twoCubes(m); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.build(mesh);
        RVRCutUnwrap d;
        d.setMesh(&mesh);
        d.m_symmetryEnabled = false;
        d.m_log = false;
        ASSERT_FALSE(d.doRCutting_StepByStep());
        EXPECT_TRUE(d.checkFinalLayout());
        // The packer's count of charts it could not place is read.
        d.m_packer.m_numUnplaced = 1;
        EXPECT_FALSE(d.checkFinalLayout());
    }
}

TEST(RVRCutUnwrap_CheckTest, BadPolygonsAreTheOnlyChartsAllowedOnAPoint) {
    RVMesh3D mesh;
    RVMeshFixtures::gridWithBadTriangle(mesh);
    RVRCutUnwrap d;
    d.setMesh(&mesh);
    d.m_symmetryEnabled = false;
    d.m_log = false;
    ASSERT_FALSE(d.doRCutting_StepByStep());
    ASSERT_TRUE(d.checkFinalLayout());
    // Judged without its sub-meshes, the bad polygon's triangle is a chart with an area on one point.
    RVUVLayoutCheck check;
    check.m_log = false;
    EXPECT_FALSE(check.setMesh(&mesh).check());
    EXPECT_EQ(1, check.getNumFaults(RVUVLayoutCheck::CHECK_CHART_COLLAPSED));
}

TEST(RVRCutUnwrap_CheckTest, NoCutUnwrapOfAMoebiusStripPasses) {
    RVMesh3D mesh;
    RVMeshFixtures::moebius(mesh, 16);
    RVRCutUnwrap d;
    d.setMesh(&mesh);
    d.m_symmetryEnabled = false;
    d.m_log = false;
    // Without UVs its one chart is the whole strip, which no flat layout can keep unreversed.
    ASSERT_TRUE(d.doUnwrapNoCut());
    EXPECT_TRUE(d.m_uvsCreatedFromTopology);
    EXPECT_TRUE(d.checkFinalLayout());
}

// The ray fan as triangles 0..3 (chart 0) and the unit square fanned around its centre as triangles 4..7
// (chart 1).
TEST(RVRCutUnwrap_CheckTest, AChartWhoseSystemIsSingularFailsAndKeepsItsUVs) {
    RVMesh3D mesh;
    rayFan(mesh);
    const int base = mesh.getNumVertices();
    for (const RVVector3f& p : std::vector<RVVector3f>{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0.5f, 0.5f, 1}})
        mesh.m_vertices.push_back(p);
    for (int k : {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4})
        mesh.m_triangles.push_back(base + k);
    mesh.m_UVs.indicesUV = mesh.m_triangles;
    mesh.m_UVs.coordsUV.clear();
    for (int v = 0; v < mesh.getNumVertices(); v++)
        mesh.m_UVs.coordsUV.push_back(RVVector2f(0.05f * float(v), 0.3f));
    mesh.clearAllCaches();
    const RVArray<RVVector2f> before = mesh.m_UVs.coordsUV;

    RVBarycentricMapping bary;
    bary.m_log = bary.m_logErrors = false;
    bary.setMesh(&mesh).setInteriorMappingType(RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE);
    bary.doUnwrap(-1);
    ASSERT_EQ(1, bary.m_failedCharts.size());
    EXPECT_EQ(0, bary.m_failedCharts[0]);
    for (int v = 0; v < base; v++) {
        EXPECT_EQ(before[v].x, mesh.m_UVs.coordsUV[v].x) << v;
        EXPECT_EQ(before[v].y, mesh.m_UVs.coordsUV[v].y) << v;
    }
    // The square's loop of four equal edges lands on the circle's four quarter points, its centre between.
    EXPECT_NEAR(0.5, mesh.m_UVs.coordsUV[base + 4].x, 1e-6);
    EXPECT_NEAR(0.5, mesh.m_UVs.coordsUV[base + 4].y, 1e-6);
    bary.doUnwrap(1);
    EXPECT_TRUE(bary.m_failedCharts.empty());
}

TEST(RVRCutUnwrap_CheckTest, ASubMeshWithAnUnsolvedChartIsNotFlattened) {
    for (const bool singular : {false, true}) {
        SCOPED_TRACE(singular);
        RVMesh3D whole;
        if (singular)
            rayFan(whole);
        else
            RVMeshFixtures::grid(whole, 2, 2, false);
        RVRCutUnwrap d;
        d.m_log = false;
        d.setMesh(&whole);
        d.m_subMeshes.resize(1);
        d.m_subMeshes[0].m_vertices = whole.m_vertices;
        d.m_subMeshes[0].m_triangles = whole.m_triangles;
        d.m_bySubMeshData.resize(1);
        d.m_symDataBySubMesh.resize(1);
        d.m_totalArea3D = 1.0;
        // A sub-mesh on ARAP would be re-flattened from the barycentric layout right away.
        d.m_bySubMeshData[0].m_useARAP = true;
        d.doSimpleParameterization(0);
        EXPECT_EQ(singular ? RVRCutUnwrap::PARAM_STATE_NONE : RVRCutUnwrap::PARAM_STATE_ARAP,
                  d.m_bySubMeshData[0].m_paramState);
        EXPECT_EQ(singular ? 0 : 1, d.m_numARAPUnwrap);
    }
}

TEST(RVRCutUnwrap_CheckTest, ChartSoundnessOfHandMadeLayouts) {
    // Two triangles on the edge 0-1: (0, 1, 2) above it and (0, 3, 1) below, both counter-clockwise in
    // 3D. Only vertex 2's UV and 3D position change; the chart spans about 1 x 1 or more.
    struct Case {
        const char* name;
        RVVector3f apex3D;
        RVVector2f apexUV;
        bool lenient, strict;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"as in 3D", {0.5f, 0.3f, 0}, {0.5f, 0.3f}, true, true},
        {"apex below the edge: flipped", {0.5f, 0.3f, 0}, {0.5f, -0.3f}, false, false},
        // Doubled area 1e-9 against a rounding of about 4.8e-7 at a unit side.
        {"side lost in rounding, the right way", {0.5f, 0.3f, 0}, {0.5f, 1e-9f}, true, false},
        {"side lost in rounding, the wrong way", {0.5f, 0.3f, 0}, {0.5f, -1e-9f}, false, false},
        {"apex on the edge", {0.5f, 0.3f, 0}, {0.5f, 0.f}, false, false},
        {"not finite", {0.5f, 0.3f, 0}, {inf, 0.3f}, false, false},
        // A triangle without 3D area is not judged, whatever its UVs.
        {"no 3D area, flipped", {0.5f, 0.f, 0}, {0.5f, -0.3f}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        RVMeshFixtures::buildFromPolygons(mesh, {{0, 0, 0}, {1, 0, 0}, c.apex3D, {0.5f, -1, 0}},
                                          {{0, 1, 2, -1}, {0, 3, 1, -1}}, false);
        mesh.m_UVs.indicesUV = mesh.m_triangles;
        mesh.m_UVs.coordsUV.clear();
        for (const RVVector2f& uv : {RVVector2f(0, 0), RVVector2f(1, 0), c.apexUV, RVVector2f(0.5f, -1)})
            mesh.m_UVs.coordsUV.push_back(uv);
        mesh.m_UVs.clearAllCaches();
        ASSERT_EQ(1, mesh.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs());
        EXPECT_EQ(c.lenient, RVRCutUnwrap::isChartLayoutSound(mesh, 0, mesh.m_UVs.coordsUV, false));
        EXPECT_EQ(c.strict, RVRCutUnwrap::isChartLayoutSound(mesh, 0, mesh.m_UVs.coordsUV, true));
    }
    // Every UV on one point: collapsed.
    RVMesh3D mesh;
    RVMeshFixtures::buildFromPolygons(mesh, {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.3f, 0}, {0.5f, -1, 0}},
                                      {{0, 1, 2, -1}, {0, 3, 1, -1}}, false);
    mesh.m_UVs.indicesUV = mesh.m_triangles;
    mesh.m_UVs.coordsUV.reinit(4, RVVector2f(0.25f, 0.25f));
    mesh.m_UVs.clearAllCaches();
    EXPECT_FALSE(RVRCutUnwrap::isChartLayoutSound(mesh, 0, mesh.m_UVs.coordsUV, false));
    // Coordinates of another size than the layer, or a chart out of range.
    RVArray<RVVector2f> fewer(3, RVVector2f(0.f, 0.f));
    EXPECT_FALSE(RVRCutUnwrap::isChartLayoutSound(mesh, 0, fewer, false));
    EXPECT_FALSE(RVRCutUnwrap::isChartLayoutSound(mesh, 1, mesh.m_UVs.coordsUV, false));
}
