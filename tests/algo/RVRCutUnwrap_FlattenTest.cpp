// The driver's flattening calls, overlap removal, packing calls and the unwrap that keeps the seams.
#include "algo/RVRCutUnwrap.h"

#include "RVLinearSolver.h"
#include "algo/RVUVAnalysisBasics.h"
#include "fixtures/RVChartFixtures.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/UVQuality.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

double uvArea(const RVMesh3D& mesh) {
    double total = 0.0;
    for (int t = 0; t < mesh.getNumTriangles(); t++) {
        double a = 0.0;
        RVUVAnalysisBasics::calcTriangleTwiceAreaUV(a, mesh, t);
        total += a;
    }
    return total;
}

// A driver preprocessed from separate jittered discs of the given radii, ten units apart: one sub-mesh per
// disc, in that order, symmetry off. No sub-mesh holds the vertices yet.
bool prepareDiscs(RVRCutUnwrap& d, RVMesh3D& whole, const std::vector<float>& radii) {
    whole.clear();
    for (size_t i = 0; i < radii.size(); i++) {
        RVMesh3D disc;
        RVChartFixtures::polarDisc(disc, 3, 12, radii[i], 0.f, 0.1f);
        for (RVVector3f& p : disc.m_vertices)
            p.x += 10.f * float(i);
        RVChartFixtures::append(whole, disc);
    }
    d.m_log = false;
    d.setMesh(&whole).enableSymmetry(false);
    return d.doPreprocess() && d.m_subMeshes.size() == int(radii.size());
}

} // namespace

TEST(RVRCutUnwrap_FlattenTest, ParameterisationStateOfEachCall) {
    enum { NONE = RVRCutUnwrap::PARAM_STATE_NONE, SIMPLE = RVRCutUnwrap::PARAM_STATE_SIMPLE };
    enum { ARAP = RVRCutUnwrap::PARAM_STATE_ARAP };
    struct Case {
        const char* name;
        int type;
        bool useARAP;
        std::function<void(RVRCutUnwrap&)> call;
        int state, numBary, numARAP;
        bool uvsKept;
    };
    const Case cases[] = {
        {"barycentric", 1, false, [](RVRCutUnwrap& d) { d.doSimpleParameterization(0); }, SIMPLE, 1, 0, false},
        {"barycentric then ARAP", 1, true, [](RVRCutUnwrap& d) { d.doSimpleParameterization(0); }, ARAP, 1, 1, false},
        {"bad type", 5, true, [](RVRCutUnwrap& d) { d.doSimpleParameterization(0); }, NONE, 1, 0, true},
        {"whole mesh sets no state", 1, true, [](RVRCutUnwrap& d) { d.doSimpleParameterization(-1); }, NONE, 1, 0,
         true},
        {"ARAP on the whole mesh sets record 0", 1, false, [](RVRCutUnwrap& d) { d.doARAPUnwrap(-1); }, ARAP, 0, 1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D whole;
        RVRCutUnwrap d;
        ASSERT_TRUE(prepareDiscs(d, whole, {1.f}));
        d.loadVerticesInSubMesh(0);
        d.setSimpleUnwrapAlgoType(c.type);
        d.m_bySubMeshData[0].m_useARAP = c.useARAP;
        d.m_triangleDisto.reinit(3, 1.0);
        d.m_uvDisto.reinit(3, 1.0);
        const RVArray<RVVector2f> before = d.m_subMeshes[0].m_UVs.coordsUV;
        c.call(d);
        EXPECT_EQ(c.state, d.m_bySubMeshData[0].m_paramState);
        EXPECT_EQ(c.numBary, d.m_numBaryUnwrap);
        EXPECT_EQ(c.numARAP, d.m_numARAPUnwrap);
        EXPECT_EQ(c.uvsKept, before == d.m_subMeshes[0].m_UVs.coordsUV);
        if (c.numBary > 0) {
            EXPECT_TRUE(d.m_triangleDisto.empty());
            EXPECT_TRUE(d.m_uvDisto.empty());
        }
        if (!c.uvsKept) {
            EXPECT_EQ(0, measureUVOrientation(d.m_subMeshes[0]).numUnsound());
        }
    }
}

TEST(RVRCutUnwrap_FlattenTest, ARAPScalesEverySubMeshByTheWholeArea) {
    RVMesh3D whole;
    RVRCutUnwrap d;
    ASSERT_TRUE(prepareDiscs(d, whole, {1.f, 2.f}));
    for (int s = 0; s < 2; s++) {
        d.loadVerticesInSubMesh(s);
        d.m_bySubMeshData[s].m_useARAP = true;
        d.doSimpleParameterization(s);
        d.unloadVerticesOfSubMesh(s);
    }
    const double small = uvArea(d.m_subMeshes[0]), large = uvArea(d.m_subMeshes[1]);
    EXPECT_NEAR(4.0, large / small, 0.2);
    // Together they hold a doubled UV area of about 1.
    EXPECT_NEAR(1.0, small + large, 0.1);
    // Without a positive total area ARAP is refused, the state still advances.
    d.m_totalArea3D = 0.0;
    d.loadVerticesInSubMesh(0);
    const RVArray<RVVector2f> before = d.m_subMeshes[0].m_UVs.coordsUV;
    d.m_bySubMeshData[0].m_paramState = RVRCutUnwrap::PARAM_STATE_SIMPLE;
    d.doARAPUnwrap(0);
    EXPECT_EQ(RVRCutUnwrap::PARAM_STATE_ARAP, d.m_bySubMeshData[0].m_paramState);
    EXPECT_TRUE(before == d.m_subMeshes[0].m_UVs.coordsUV);
}

TEST(RVRCutUnwrap_FlattenTest, ChartThatARAPFailsOnKeepsItsBarycentricLayout) {
    // A flat triangle hung on the disc's border edge (25, 26) through a new vertex at vertex 25's place:
    // that vertex has no weight in ARAP's system, which cannot be factorised.
    RVMesh3D whole;
    RVChartFixtures::polarDisc(whole, 3, 12, 1.f, 0.f, 0.f);
    RVRCutUnwrap d;
    d.setMesh(&whole);
    d.m_symmetryInUse = false;
    d.m_subMeshes.resize(1);
    d.m_bySubMeshData.resize(1);
    d.m_symDataBySubMesh.resize(1);
    RVChartFixtures::polarDisc(d.m_subMeshes[0], 3, 12, 1.f, 0.f, 0.1f);
    d.m_totalArea3D = 0.0;
    for (int t = 0; t < d.m_subMeshes[0].getNumTriangles(); t++)
        d.m_totalArea3D += RVUVAnalysisBasics::calcTriangleTwiceArea3D(d.m_subMeshes[0], t);
    d.m_logErrors = false;
    d.m_log = false;
    RVMesh3D& sub = d.m_subMeshes[0];
    const int m = sub.m_vertices.size();
    sub.m_vertices.push_back(sub.m_vertices[25]);
    sub.m_triangles.push_back(26, 25, m);
    sub.m_UVs.coordsUV.push_back(sub.m_UVs.coordsUV[25]);
    sub.m_UVs.indicesUV.push_back(26, 25, m);
    d.doSimpleParameterization(0);
    const RVArray<RVVector2f> simple = sub.m_UVs.coordsUV;
    d.doARAPUnwrap(0);
    // ARAP's own layout would not be similar to it: the same layout scaled about a point: every UV's offset from UV 0
    // grows by one factor.
    const RVArray<RVVector2f>& uv = sub.m_UVs.coordsUV;
    ASSERT_EQ(simple.size(), uv.size());
    const RVVector2f d1 = simple[1] - simple[0];
    const double f = (uv[1] - uv[0]).length() / d1.length();
    for (int i = 1; i < uv.size(); i++) {
        const RVVector2f before = simple[i] - simple[0], after = uv[i] - uv[0];
        EXPECT_NEAR(f * before.x, after.x, 1e-5) << "UV " << i;
        EXPECT_NEAR(f * before.y, after.y, 1e-5) << "UV " << i;
    }
    // At the size of the other charts: the whole mesh's doubled UV area 1, none folded.
    EXPECT_NEAR(1.0, uvArea(sub), 1e-4);
    EXPECT_EQ(1, measureUVOrientation(sub).numUnsound());
}

TEST(RVRCutUnwrap_FlattenTest, ARAPGivesItsFactorsBackAfterEachSubMesh) {
    RVMesh3D whole;
    RVRCutUnwrap d;
    ASSERT_TRUE(prepareDiscs(d, whole, {1.f}));
    d.loadVerticesInSubMesh(0);
    d.doSimpleParameterization(0);
    const int held = RVLinearSolver::getNumSuperLUAllocations();
    d.m_bySubMeshData[0].m_paramState = RVRCutUnwrap::PARAM_STATE_SIMPLE;
    d.doARAPUnwrap(0);
    EXPECT_EQ(RVRCutUnwrap::PARAM_STATE_ARAP, d.m_bySubMeshData[0].m_paramState);
    // Nothing reads them afterwards; held, they would add to the overlap removal's own factorisation.
    EXPECT_FALSE(d.m_arapUnwrap.m_decomp.m_hasFactors);
    EXPECT_EQ(held, RVLinearSolver::getNumSuperLUAllocations());
}

TEST(RVRCutUnwrap_FlattenTest, PackingOrientationsAndSkippedSubMeshes) {
    RVMesh3D mesh;
    RVChartFixtures::manyDiscs(mesh, 2);
    RVRCutUnwrap d;
    d.setMesh(&mesh);
    d.m_symDataBySubMesh.resize(1);
    // A chart crossed by the plane (more than 2 plane UVs) keeps its orientation; extra lists are ignored.
    d.m_symDataBySubMesh[0].m_uvsOnSymPlaneByChart = {{1, 2, 3}, {4, 5}, {6, 7, 8}};
    for (bool symmetry : {true, false}) {
        d.m_symmetryInUse = symmetry;
        d.doPacking_UnwrapNoCut();
        ASSERT_EQ(1, d.m_packer.m_orientByChart.size());
        EXPECT_TRUE(d.m_packer.m_orientByChart[0] == (symmetry ? RVArray<int>{1, 8} : RVArray<int>{8, 8}));
    }

    d.m_symmetryInUse = false;
    d.m_subMeshes.resize(3);
    d.m_bySubMeshData.resize(3);
    for (int s = 0; s < 3; s++)
        RVChartFixtures::manyDiscs(d.m_subMeshes[s], s + 1);
    d.m_bySubMeshData[1].m_isBadPolygonSubMesh = true;
    d.doPacking();
    ASSERT_EQ(2, d.m_packer.m_meshes.size());
    EXPECT_EQ(&d.m_subMeshes[0], d.m_packer.m_meshes[0]);
    EXPECT_EQ(&d.m_subMeshes[2], d.m_packer.m_meshes[1]);
    EXPECT_TRUE(d.m_packer.m_orientByChart[1] == (RVArray<int>{8, 8, 8}));
    EXPECT_GT(d.m_timePacking, -1.0);
}

TEST(RVRCutUnwrap_FlattenTest, NoCutUnwrapPlacesEveryUVInsideTheMargin) {
    struct Case {
        const char* name;
        std::function<void(RVMesh3D&)> build;
        bool clearUVs;
    };
    const Case cases[] = {
        {"discs from the topology", [](RVMesh3D& m) { RVChartFixtures::manyDiscs(m, 5); }, true},
        {"L shape with its UVs", [](RVMesh3D& m) { RVChartFixtures::lShape(m, 6); }, false},
        {"jittered disc", [](RVMesh3D& m) { RVChartFixtures::polarDisc(m, 4, 16, 2.f, 0.f, 0.2f); }, false},
    };
    const float margin = 4.f / 1024.f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.build(mesh);
        if (c.clearUVs)
            mesh.m_UVs.clear();
        RVRCutUnwrap d;
        d.setMesh(&mesh);
        d.configForMapweave();
        d.enableSymmetry(false);
        d.m_packer.m_margin = margin;
        ASSERT_TRUE(d.doUnwrapNoCut());
        EXPECT_EQ(c.clearUVs, d.m_uvsCreatedFromTopology);
        EXPECT_EQ(RVRCutUnwrap::PARAM_STATE_ARAP, d.m_bySubMeshData[0].m_paramState);
        for (const RVVector2f& p : mesh.m_UVs.coordsUV) {
            EXPECT_GE(p.x, margin - 1e-5f);
            EXPECT_LE(p.x, 1.f - margin + 1e-5f);
            EXPECT_GE(p.y, margin - 1e-5f);
            EXPECT_LE(p.y, 1.f - margin + 1e-5f);
        }
        EXPECT_EQ(0, measureUVOrientation(mesh).numUnsound());
        // With symmetry off the mirror data is never built.
        EXPECT_FALSE(d.m_symmetryInUse);
        EXPECT_FALSE(mesh.m_symmetryCache.isValid());
        EXPECT_TRUE(d.m_symPlaneDistance.empty());
    }
}

TEST(RVRCutUnwrap_FlattenTest, OverlapRemovalLeavesNoFlippedTriangle) {
    // An L chart with one interior UV moved over its neighbours: a folded layout.
    RVMesh3D mesh;
    RVChartFixtures::lChart(mesh, true);
    ASSERT_GT(measureUVOrientation(mesh).numFlipped, 0);
    RVRCutUnwrap d;
    d.setMesh(&mesh);
    d.m_symDataBySubMesh.resize(1);
    d.doOverlapRemoval(-1);
    EXPECT_EQ(0, measureUVOrientation(mesh).numUnsound());
    EXPECT_GT(d.m_timeOverlapRemoval, -1.0);
}

TEST(RVRCutUnwrap_FlattenTest, NoCutUnwrapOnClosedShellsAndSplitUVVertices) {
    RVMesh3D cubes;
    RVMeshFixtures::twoCubes(cubes);
    cubes.m_UVs.clear();
    RVRCutUnwrap d;
    d.setMesh(&cubes);
    d.configForMapweave();
    EXPECT_FALSE(d.doUnwrapNoCut());
    EXPECT_EQ(2, d.m_numClosedCharts);
    EXPECT_TRUE(d.m_uvsCreatedFromTopology);
    EXPECT_EQ(cubes.getNumVertices(), cubes.m_UVs.coordsUV.size());
    EXPECT_TRUE(cubes.m_UVs.indicesUV == cubes.m_triangles);

    // Two triangles meeting at one UV vertex: the vertex is split before flattening and stays split.
    RVMesh3D bow;
    RVMeshFixtures::bowTie(bow);
    RVMeshFixtures::uvsFromPositions(bow);
    const int numUVs = bow.m_UVs.coordsUV.size();
    RVRCutUnwrap e;
    e.setMesh(&bow);
    e.configForMapweave();
    e.enableSymmetry(false);
    ASSERT_TRUE(e.doUnwrapNoCut());
    EXPECT_EQ(numUVs + 1, bow.m_UVs.coordsUV.size());
    EXPECT_EQ(2, bow.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs());
    EXPECT_FALSE(e.m_uvsCreatedFromTopology);

    // Symmetry on and a mirrored mesh: the symmetry is used.
    RVMesh3D strip;
    RVMeshFixtures::mirroredQuadStrip(strip, 4);
    RVRCutUnwrap f;
    f.setMesh(&strip);
    f.configForMapweave();
    ASSERT_TRUE(f.doUnwrapNoCut());
    EXPECT_TRUE(f.m_symmetryInUse);
    EXPECT_EQ(0, measureUVOrientation(strip).numUnsound());
}
