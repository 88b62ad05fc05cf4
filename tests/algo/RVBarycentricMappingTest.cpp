#include "algo/RVBarycentricMapping.h"

#include "RVMesh3D.h"
#include "fixtures/RVChartFixtures.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVTestExpect.h"
#include "fixtures/UVQuality.h"

#include <gtest/gtest.h>

#include <cmath>

using RVTestExpect::expectVecNear;

namespace {

const double kPi = 3.14159265358979323846;

// The settings every caller of the pipeline uses.
void configure(RVBarycentricMapping& bm, RVMesh3D& mesh,
               int weights = RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE) {
    bm.clearInputs();
    bm.setMesh(&mesh)
        .setBoundaryShapeType(RVBarycentricMapping::BOUNDARY_SHAPE_CIRCLE)
        .setBoundaryMappingType(RVBarycentricMapping::BOUNDARY_MAPPING_3D_ARC_LENGTH)
        .setInteriorMappingType(weights)
        .setUseSymmetryForBoundaryMapping(false);
    bm.m_log = false;
    bm.clearOutputs();
}

// The boundary may run either way round: only triangles against their chart's majority, or flat, count.
int flippedOrFlat(const RVMesh3D& mesh) {
    const UVOrientation o = measureUVOrientation(mesh);
    return o.numFlipped + o.numZeroUVArea;
}

} // namespace

TEST(RVBarycentricMappingTest, FourEqualEdgesOnCircleAndSquare) {
    // A unit square with a centre vertex: its outer loop has four equal edges.
    struct Case {
        const char* name;
        int shape;
        RVVector2f expected[4];
    };
    const Case cases[] = {
        {"circle",
         RVBarycentricMapping::BOUNDARY_SHAPE_CIRCLE,
         {RVVector2f(0.5f, 1), RVVector2f(0, 0.5f), RVVector2f(0.5f, 0), RVVector2f(1, 0.5f)}},
        {"square",
         RVBarycentricMapping::BOUNDARY_SHAPE_SQUARE,
         {RVVector2f(0, 0), RVVector2f(1, 0), RVVector2f(1, 1), RVVector2f(0, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        RVMeshFixtures::buildFromPolygons(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}},
                                          {{0, 1, 4, -1}, {1, 2, 4, -1}, {2, 3, 4, -1}, {3, 0, 4, -1}});
        RVBarycentricMapping bm;
        configure(bm, mesh);
        bm.setBoundaryShapeType(c.shape);
        bm.doUnwrap(-1);
        const RVArrayByBlocs<int>& loops = mesh.m_UVs.getChartsCache(true).m_boundaryLoops[0];
        ASSERT_EQ(4, loops.getNumIndices(0));
        for (int k = 0; k < 4; k++)
            expectVecNear(c.expected[k], mesh.m_UVs.coordsUV[loops.getDataInBloc(0, k)], 1e-6);
        expectVecNear(RVVector2f(0.5f, 0.5f), mesh.m_UVs.coordsUV[4], 1e-6);
    }
}

TEST(RVBarycentricMappingTest, SymmetryEndsSplitTheCircleIntoHalves) {
    // An octagon of equal edges around a centre; ends at loop positions 2 and 6.
    RVMesh3D mesh;
    RVChartFixtures::polarDisc(mesh, 1, 8, 1.f);
    for (char flag : {char(1), char(0)}) {
        SCOPED_TRACE(int(flag));
        RVBarycentricMapping bm;
        configure(bm, mesh);
        bm.m_symLineEndsByChart.resize(1);
        bm.m_symLineEndsByChart[0] = RVArray<int>({2, 6});
        bm.m_symLineFirstEndUpByChart.assign(1, flag);
        ASSERT_TRUE(bm.doBoundaryMapping(0));
        const RVArrayByBlocs<int>& loops = mesh.m_UVs.getChartsCache(true).m_boundaryLoops[0];
        const RVArray<RVVector2f>& uv = mesh.m_UVs.coordsUV;
        const RVVector2f top(0.5f, 1.f), bottom(0.5f, 0.f);
        expectVecNear(flag ? top : bottom, uv[loops.getDataInBloc(0, 2)], 1e-6);
        expectVecNear(flag ? bottom : top, uv[loops.getDataInBloc(0, 6)], 1e-6);
        for (int k = 3; k <= 5; k++) {
            const float u = uv[loops.getDataInBloc(0, k)].x;
            EXPECT_TRUE(flag ? u < 0.5f : u > 0.5f) << k << " " << u;
        }
        // Equal edges: the half circles are split evenly, position 4 on the horizontal diameter.
        expectVecNear(flag ? RVVector2f(0, 0.5f) : RVVector2f(1, 0.5f), uv[loops.getDataInBloc(0, 4)], 1e-6);
    }
}

TEST(RVBarycentricMappingTest, MeanValueReproducesAPlanarDiscWithCircularBoundary) {
    // Boundary equally spaced on a circle: the mapping is a similarity of the input (affine precision).
    RVMesh3D mesh;
    RVChartFixtures::polarDisc(mesh, 4, 12, 2.f, 0.f, 0.15f);
    const RVArray<RVVector3f> positions = mesh.m_vertices;
    RVBarycentricMapping bm;
    configure(bm, mesh);
    bm.doUnwrap(-1);
    const RVArray<RVVector2f>& uv = mesh.m_UVs.coordsUV;
    const double scale = 0.5 / 2.0;
    for (int i = 0; i < positions.size(); i++) {
        for (int j = i + 1; j < positions.size(); j++) {
            const double d3 = (positions[i] - positions[j]).length();
            const double d2 = (uv[i] - uv[j]).length();
            ASSERT_NEAR(scale * d3, d2, 2e-5) << i << " " << j;
        }
    }
    EXPECT_EQ(0, flippedOrFlat(mesh));
}

TEST(RVBarycentricMappingTest, NoFlippedTriangleOnDiscsForEveryWeightType) {
    struct Case {
        const char* name;
        int weights;
    };
    const Case weights[] = {{"mean value", RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE},
                            {"harmonic", RVBarycentricMapping::INTERIOR_MAPPING_HARMONIC},
                            {"shape preserving", RVBarycentricMapping::INTERIOR_MAPPING_SHAPE_PRESERVING}};
    for (const Case& w : weights) {
        SCOPED_TRACE(w.name);
        RVMesh3D disc, lshape, hemi;
        RVChartFixtures::polarDisc(disc, 5, 9, 1.f, 0.f, 0.3f);
        RVChartFixtures::lShape(lshape, 6);
        RVChartFixtures::hemisphereX(hemi, 4, 8);
        for (RVMesh3D* mesh : {&disc, &lshape, &hemi}) {
            RVBarycentricMapping bm;
            configure(bm, *mesh, w.weights);
            bm.doUnwrap(-1);
            EXPECT_TRUE(allUVsFinite(*mesh));
            // Harmonic weights can turn negative on obtuse layouts; mean value and Floater's cannot.
            if (w.weights != RVBarycentricMapping::INTERIOR_MAPPING_HARMONIC) {
                EXPECT_EQ(0, flippedOrFlat(*mesh));
            }
        }
    }
}

TEST(RVBarycentricMappingTest, AllUVsOnTheBoundaryIsAnEmptySuccessfulSystem) {
    RVMesh3D tri, strip;
    RVMeshFixtures::singleTriangle(tri);
    RVMeshFixtures::uvsFromPositions(tri);
    RVMeshFixtures::grid(strip, 4, 1, false);
    RVMeshFixtures::uvsFromPositions(strip);
    for (RVMesh3D* mesh : {&tri, &strip}) {
        RVBarycentricMapping bm;
        configure(bm, *mesh);
        ASSERT_TRUE(bm.doBoundaryMapping(0));
        EXPECT_TRUE(bm.doInteriorMapping(0));
        EXPECT_TRUE(bm.doInteriorMapping_UsingUVGeometry(0, nullptr));
        EXPECT_EQ(0, bm.m_numFreeUVs);
        EXPECT_EQ(0, bm.m_systemMatrix.m_numRows);
        EXPECT_TRUE(allUVsFinite(*mesh));
    }
}

TEST(RVBarycentricMappingTest, DiscWithHoleIsClosedByFans) {
    RVMesh3D mesh;
    RVMeshFixtures::annulus(mesh, 5);
    {
        RVBarycentricMapping bm;
        configure(bm, mesh);
        RVArray<int> tris;
        RVArray<RVVector2f> newUVs;
        RVBarycentricMapping::pushExtraTrianglesFromHolesInUV(tris, newUVs, mesh, 0,
                                                              RVBarycentricMapping::HOLE_FAN_FROM_LOOP_UV, false);
        EXPECT_EQ(9, tris.size());
        EXPECT_TRUE(newUVs.empty());
        const RVArrayByBlocs<int>& loops = mesh.m_UVs.getChartsCache(true).m_boundaryLoops[0];
        ASSERT_EQ(2, loops.getNumBlocs());
        // Fan from the hole's first UV, each triangle's loop edge against the loop direction.
        const int h0 = loops.getDataInBloc(1, 0), h2 = loops.getDataInBloc(1, 2), h1 = loops.getDataInBloc(1, 1);
        EXPECT_EQ(h0, tris[0]);
        EXPECT_EQ(h2, tris[1]);
        EXPECT_EQ(h1, tris[2]);

        tris.clear();
        newUVs.push_back(RVVector2f(9, 9));
        RVBarycentricMapping::pushExtraTrianglesFromHolesInUV(tris, newUVs, mesh, 0,
                                                              RVBarycentricMapping::HOLE_FAN_FROM_CENTER_UV, false);
        EXPECT_EQ(15, tris.size());
        ASSERT_EQ(2, newUVs.size());
        const int centre = mesh.m_UVs.coordsUV.size() + 1;
        for (int t = 0; t < 5; t++)
            EXPECT_EQ(centre, tris[3 * t]);
        // Mean of the inner ring of radius 1 around the origin.
        expectVecNear(RVVector2f(0, 0), newUVs[1], 1e-6);

        // The member form has nowhere to put new UVs: it refuses the centre mode.
        EXPECT_FALSE(bm.pushExtraTrianglesFromHolesInUV(0, RVBarycentricMapping::HOLE_FAN_FROM_CENTER_UV, false));
        EXPECT_TRUE(bm.m_extraTriangles.empty());
        EXPECT_TRUE(bm.pushExtraTrianglesFromHolesInUV(0, RVBarycentricMapping::HOLE_FAN_FROM_LOOP_UV, false));
        EXPECT_EQ(9, bm.m_extraTriangles.size());
    }
    {
        // Without closure the chart is refused and keeps its reset UVs.
        RVBarycentricMapping bm;
        configure(bm, mesh);
        bm.m_enableVirtualHoleClosure = false;
        bm.doUnwrap(-1);
        for (const RVVector2f& uv : mesh.m_UVs.coordsUV)
            EXPECT_EQ(RVVector2f(0, 0), uv);
    }
    {
        // With closure the hole UVs are solved through the fans alone.
        RVBarycentricMapping bm;
        configure(bm, mesh);
        bm.doUnwrap(-1);
        EXPECT_EQ(5, bm.m_numFreeUVs);
        EXPECT_TRUE(bm.m_extraTriangles.empty());
        EXPECT_EQ(0, flippedOrFlat(mesh));
        // The regular pentagon ring maps to a concentric regular pentagon.
        double r0 = -1.;
        for (int i = 0; i < 5; i++) {
            const double r = (mesh.m_UVs.coordsUV[i] - RVVector2f(0.5f, 0.5f)).length();
            if (r0 < 0.)
                r0 = r;
            EXPECT_NEAR(r0, r, 1e-5);
        }
        EXPECT_GT(r0, 0.05);
        EXPECT_LT(r0, 0.45);
    }
}

TEST(RVBarycentricMappingTest, DegenerateTriangleGivesFiniteUVsOrAFailure) {
    // A grid whose interior vertex 7 sits on vertex 8: two triangles lose their area, edges get zero length.
    for (int weights :
         {RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE, RVBarycentricMapping::INTERIOR_MAPPING_HARMONIC,
          RVBarycentricMapping::INTERIOR_MAPPING_SHAPE_PRESERVING}) {
        SCOPED_TRACE(weights);
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, 4, 4, false);
        mesh.m_vertices[7] = mesh.m_vertices[8];
        RVMeshFixtures::uvsFromPositions(mesh);
        RVBarycentricMapping bm;
        configure(bm, mesh, weights);
        bm.m_logErrors = false;
        ASSERT_TRUE(bm.doBoundaryMapping(0));
        const RVArray<RVVector2f> before = mesh.m_UVs.coordsUV;
        const bool ok = bm.doInteriorMapping(0);
        EXPECT_TRUE(allUVsFinite(mesh));
        if (!ok) {
            EXPECT_EQ(before, mesh.m_UVs.coordsUV);
        }
        if (weights == RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE) {
            EXPECT_TRUE(ok);
        }
    }
}

TEST(RVBarycentricMappingTest, ManyChartsMatchOneChartAtATimeAndFailuresDoNotStopTheLoop) {
    RVMesh3D mesh;
    RVChartFixtures::manyDiscs(mesh, 12);
    // Chart 5's triangles become a closed tetrahedron-like cap: no boundary loop, so it fails.
    RVMesh3D closed;
    RVMeshFixtures::asymmetricTetrahedron(closed);
    const int base = mesh.m_vertices.size();
    for (const RVVector3f& p : closed.m_vertices)
        mesh.m_vertices.push_back(p + RVVector3f(100, 0, 0));
    for (int i : closed.m_triangles)
        mesh.m_triangles.push_back(base + i);
    RVMeshFixtures::uvsFromPositions(mesh);

    RVMesh3D all = mesh;
    RVBarycentricMapping bm;
    configure(bm, all);
    bm.doUnwrap(-1);
    const int numCharts = all.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();
    ASSERT_EQ(13, numCharts);

    for (int c = 0; c < numCharts; c++) {
        SCOPED_TRACE(c);
        RVMesh3D one = mesh;
        for (RVVector2f& uv : one.m_UVs.coordsUV)
            uv = RVVector2f(0, 0);
        RVBarycentricMapping fresh;
        configure(fresh, one);
        fresh.doUnwrap(c);
        for (int u : all.m_UVs.getChartsCache(true).m_chartUVs[c])
            ASSERT_EQ(one.m_UVs.coordsUV[u], all.m_UVs.coordsUV[u]) << u;
    }
    // The closed chart keeps (0, 0); the chart after it was flattened.
    const RVMesh3DUVsChartsCache& charts = all.m_UVs.getChartsCache(true);
    const int closedChart = charts.m_triangleCharts[mesh.getNumTriangles() - 1];
    for (int u : charts.m_chartUVs[closedChart])
        EXPECT_EQ(RVVector2f(0, 0), all.m_UVs.coordsUV[u]);
    EXPECT_EQ(0, measureUVOrientation(all).numFlipped);
    EXPECT_EQ(4, measureUVOrientation(all).numZeroUVArea);

    // After releaseMemory the object starts over with its options and gives the same layout.
    const RVArray<RVVector2f> first = all.m_UVs.coordsUV;
    bm.releaseMemory();
    EXPECT_EQ(RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE, bm.m_interiorMappingType);
    bm.doUnwrap(-1);
    EXPECT_EQ(first, all.m_UVs.coordsUV);
}

TEST(RVBarycentricMappingTest, SingleChartLeavesOtherChartsUntouched) {
    RVMesh3D mesh;
    RVChartFixtures::manyDiscs(mesh, 3);
    const RVArray<RVVector2f> before = mesh.m_UVs.coordsUV;
    RVBarycentricMapping bm;
    configure(bm, mesh);
    bm.doUnwrap(1);
    const RVMesh3DUVsChartsCache& charts = mesh.m_UVs.getChartsCache(true);
    for (int c : {0, 2})
        for (int u : charts.m_chartUVs[c])
            EXPECT_EQ(before[u], mesh.m_UVs.coordsUV[u]);
    for (int u : charts.m_boundaryLoops[1].m_data)
        EXPECT_NEAR(0.5, (mesh.m_UVs.coordsUV[u] - RVVector2f(0.5f, 0.5f)).length(), 1e-6);
}

TEST(RVBarycentricMappingTest, BoundaryChecks) {
    RVMesh3D cube;
    RVMeshFixtures::cube(cube);
    RVMeshFixtures::uvsFromPositions(cube);
    RVBarycentricMapping bm;
    configure(bm, cube);
    EXPECT_FALSE(bm.doBoundaryMapping(0));
    // Skipping the boundary lets the closed chart through to the interior step, which refuses it.
    bm.setBoundaryMappingType(RVBarycentricMapping::BOUNDARY_MAPPING_SKIP);
    EXPECT_TRUE(bm.doBoundaryMapping(0));
    EXPECT_FALSE(bm.doInteriorMapping(0));
    EXPECT_FALSE(bm.doInteriorMapping_UsingUVGeometry(0, nullptr));

    // Bad UV layers are refused without touching anything.
    RVMesh3D bad;
    RVMeshFixtures::singleTriangle(bad);
    RVMeshFixtures::uvsFromPositions(bad);
    bad.m_UVs.indicesUV[1] = 7;
    RVBarycentricMapping bb;
    configure(bb, bad);
    bb.m_logErrors = false;
    const RVArray<RVVector2f> before = bad.m_UVs.coordsUV;
    bb.doUnwrap(-1);
    EXPECT_EQ(before, bad.m_UVs.coordsUV);
    EXPECT_FALSE(bb.doInteriorMapping(0));
    // Indices without coordinates: the coordinates are made from the indices, unless one is wild.
    bad.m_UVs.coordsUV.clear();
    bad.m_UVs.indicesUV[1] = 2000000000;
    bb.doUnwrap(-1);
    EXPECT_TRUE(bad.m_UVs.coordsUV.empty());
    bad.m_UVs.indicesUV[1] = 1;
    bb.doUnwrap(-1);
    ASSERT_EQ(3, bad.m_UVs.coordsUV.size());
    EXPECT_EQ(RVVector2f(0.5f, 1.f),
              bad.m_UVs.coordsUV[bad.m_UVs.getChartsCache(true).m_boundaryLoops[0].getDataInBloc(0, 0)]);
}

TEST(RVBarycentricMappingTest, UVGeometryWeightsReproduceAPlanarLayout) {
    // Mean-value and cotangent weights taken on a planar layout reproduce it: solving the interior
    // with the boundary held gives back the same UVs.
    for (int weights :
         {RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE, RVBarycentricMapping::INTERIOR_MAPPING_HARMONIC}) {
        SCOPED_TRACE(weights);
        RVMesh3D mesh;
        RVChartFixtures::polarDisc(mesh, 4, 10, 1.f, 0.f, 0.2f);
        const RVArray<RVVector2f> layout = mesh.m_UVs.coordsUV;
        RVBoolArray mask(mesh.m_UVs.coordsUV.size(), false);
        for (int i = 0; i < 1 + 3 * 10; i++)
            mask.set(i);
        RVBarycentricMapping bm;
        configure(bm, mesh, weights);
        ASSERT_TRUE(bm.doInteriorMapping_UsingUVGeometry(0, &mask));
        EXPECT_EQ(31, bm.m_numFreeUVs);
        for (int i = 0; i < layout.size(); i++)
            expectVecNear(layout[i], mesh.m_UVs.coordsUV[i], 2e-6);
        // Without a mask the chart's interior is solved, the same here.
        ASSERT_TRUE(bm.doInteriorMapping_UsingUVGeometry(0, nullptr));
        for (int i = 0; i < layout.size(); i++)
            expectVecNear(layout[i], mesh.m_UVs.coordsUV[i], 2e-6);
    }
    RVMesh3D mesh;
    RVChartFixtures::polarDisc(mesh, 2, 6, 1.f);
    RVBarycentricMapping bm;
    configure(bm, mesh, RVBarycentricMapping::INTERIOR_MAPPING_SHAPE_PRESERVING);
    bm.m_logErrors = false;
    EXPECT_FALSE(bm.doInteriorMapping_UsingUVGeometry(0, nullptr));
}

TEST(RVBarycentricMappingTest, UVGeometryWithCallerCentreUVsClosesAHole) {
    // As overlap removal does: the centre UV is added to the layer and the fans handed over.
    RVMesh3D mesh;
    RVMeshFixtures::annulus(mesh, 5);
    RVArray<int> fans;
    RVArray<RVVector2f> centres;
    RVBarycentricMapping::pushExtraTrianglesFromHolesInUV(fans, centres, mesh, 0,
                                                          RVBarycentricMapping::HOLE_FAN_FROM_CENTER_UV, false);
    ASSERT_EQ(1, centres.size());
    mesh.m_UVs.coordsUV.push_back(centres[0]);
    const RVArray<RVVector2f> layout = mesh.m_UVs.coordsUV;
    RVBoolArray mask(layout.size(), false);
    for (int i = 0; i < 5; i++)
        mask.set(i);
    mask.set(10);
    RVBarycentricMapping bm;
    configure(bm, mesh);
    bm.m_enableVirtualHoleClosure = false;
    bm.pushExtraTrianglesUV(fans);
    ASSERT_TRUE(bm.doInteriorMapping_UsingUVGeometry(0, &mask));
    EXPECT_EQ(6, bm.m_numFreeUVs);
    for (int i = 0; i < layout.size(); i++)
        expectVecNear(layout[i], mesh.m_UVs.coordsUV[i], 2e-6);

    // Triangles naming a UV outside the layer are refused.
    RVBarycentricMapping bad;
    configure(bad, mesh);
    bad.m_logErrors = false;
    bad.m_enableVirtualHoleClosure = false;
    bad.pushExtraTrianglesUV(RVArray<int>({0, 1, 99}));
    EXPECT_FALSE(bad.doInteriorMapping_UsingUVGeometry(0, &mask));
}

TEST(RVBarycentricMappingTest, SymmetricEntryHoldsTheLineUThenSolvesItsV) {
    RVMesh3D mesh;
    RVChartFixtures::polarDisc(mesh, 3, 8, 1.f, 0.f, 0.1f);
    // The centre and the first ring's sectors 2 and 6: a short line through the middle.
    const RVArray<int> line({3, 0, 7});
    RVArray<RVVector2f>& uv = mesh.m_UVs.coordsUV;
    // Mean-value weights taken on an unfolded layout reproduce it: the two passes give it back, the
    // line's u held exactly.
    RVArray<RVVector2f> layout = uv;
    RVBarycentricMapping bm;
    configure(bm, mesh);
    ASSERT_TRUE(bm.doInteriorMapping_UsingUVGeometry_Symmetry(0, line, nullptr));
    for (int u : line)
        EXPECT_EQ(layout[u].x, uv[u].x) << u;
    for (int u = 0; u < uv.size(); u++)
        expectVecNear(layout[u], uv[u], 2e-6);
    EXPECT_EQ(17, bm.m_numFreeUVs);
    // A folded layout (interior mirrored, boundary not) is moved; the line keeps its u.
    for (int u = 0; u < 17; u++)
        uv[u].x = -uv[u].x;
    layout = uv;
    ASSERT_TRUE(bm.doInteriorMapping_UsingUVGeometry_Symmetry(0, line, nullptr));
    for (int u : line)
        EXPECT_EQ(layout[u].x, uv[u].x) << u;
    double moved = 0.;
    for (int u = 0; u < 17; u++)
        moved = std::max(moved, double((uv[u] - layout[u]).length()));
    EXPECT_GT(moved, 0.01);
    EXPECT_TRUE(allUVsFinite(mesh));
    // The last system is pass v's: every interior UV.
    EXPECT_EQ(17, bm.m_numFreeUVs);

    for (int weights :
         {RVBarycentricMapping::INTERIOR_MAPPING_HARMONIC, RVBarycentricMapping::INTERIOR_MAPPING_SHAPE_PRESERVING}) {
        const RVArray<RVVector2f> before = uv;
        RVBarycentricMapping other;
        configure(other, mesh, weights);
        other.m_logErrors = false;
        EXPECT_FALSE(other.doInteriorMapping_UsingUVGeometry_Symmetry(0, line, nullptr));
        EXPECT_EQ(before, uv);
    }
}

TEST(RVBarycentricMappingTest, MeanValueWeightsOfOneRow) {
    // Centre of a unit square fan: each neighbour at distance sqrt(1/2) with two right angles around it,
    // so every weight is 2 tan(pi / 4) / sqrt(1/2) = 2 sqrt(2) and the diagonal is -8 sqrt(2).
    RVMesh3D mesh;
    RVMeshFixtures::buildFromPolygons(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}},
                                      {{0, 1, 4, -1}, {1, 2, 4, -1}, {2, 3, 4, -1}, {3, 0, 4, -1}});
    RVMeshFixtures::uvsFromPositions(mesh);
    RVBarycentricMapping bm;
    configure(bm, mesh);
    ASSERT_TRUE(bm.doBoundaryMapping(0));
    ASSERT_TRUE(bm.doInteriorMapping(0));
    ASSERT_EQ(1, bm.m_numFreeUVs);
    // The rows are freed by the solve; the right-hand sides stay: minus the weighted sum of the fixed
    // neighbours' UVs. With them, the centre solved back onto the centre of the boundary's square pins the
    // diagonal to minus the sum of the weights.
    const double w = 2. * std::sqrt(2.);
    double su = 0., sv = 0., sum = 0.;
    for (int i = 0; i < 4; i++) {
        su += w * mesh.m_UVs.coordsUV[i].x;
        sv += w * mesh.m_UVs.coordsUV[i].y;
        sum += w;
    }
    EXPECT_NEAR(-su, bm.m_rhsU[0], 1e-5);
    EXPECT_NEAR(-sv, bm.m_rhsV[0], 1e-5);
    expectVecNear(RVVector2f(float(su / sum), float(sv / sum)), mesh.m_UVs.coordsUV[4], 1e-6);

    // Harmonic: each spoke faces two 45 degree angles at the rim, cot = 1, so its weight is 2.
    RVBarycentricMapping hm;
    configure(hm, mesh, RVBarycentricMapping::INTERIOR_MAPPING_HARMONIC);
    ASSERT_TRUE(hm.doBoundaryMapping(0));
    ASSERT_TRUE(hm.doInteriorMapping(0));
    double hu = 0., hv = 0.;
    for (int i = 0; i < 4; i++) {
        hu += 2. * mesh.m_UVs.coordsUV[i].x;
        hv += 2. * mesh.m_UVs.coordsUV[i].y;
    }
    EXPECT_NEAR(-hu, hm.m_rhsU[0], 1e-5);
    EXPECT_NEAR(-hv, hm.m_rhsV[0], 1e-5);
    expectVecNear(RVVector2f(float(hu / 8.), float(hv / 8.)), mesh.m_UVs.coordsUV[4], 1e-6);
}

TEST(RVBarycentricMappingTest, NonFiniteGeometryFailsTheChartInsteadOfWritingNaN) {
    {
        // A triangle whose three vertices coincide: its loop has no length to map by.
        RVMesh3D mesh;
        RVMeshFixtures::buildFromPolygons(mesh, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{0, 1, 2, -1}});
        RVMeshFixtures::uvsFromPositions(mesh);
        RVBarycentricMapping bm;
        configure(bm, mesh);
        bm.m_logErrors = false;
        EXPECT_FALSE(bm.doBoundaryMapping(0));
        EXPECT_TRUE(allUVsFinite(mesh));
    }
    {
        // A NaN interior vertex: the solve is refused and the interior keeps its UVs.
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, 3, 3, false);
        mesh.m_vertices[5].x = std::nanf("");
        RVMeshFixtures::uvsFromPositions(mesh);
        mesh.m_UVs.coordsUV[5] = RVVector2f(0.25f, 0.25f);
        RVBarycentricMapping bm;
        configure(bm, mesh);
        bm.m_logErrors = false;
        ASSERT_TRUE(bm.doBoundaryMapping(0));
        EXPECT_FALSE(bm.doInteriorMapping(0));
        EXPECT_TRUE(allUVsFinite(mesh));
        EXPECT_EQ(RVVector2f(0.25f, 0.25f), mesh.m_UVs.coordsUV[5]);
    }
}

TEST(RVBarycentricMappingTest, EndsAtOnePointFallBackToOneCircle) {
    // Ends whose half has zero length would divide by zero: the loop goes on one circle from the first end.
    RVMesh3D mesh;
    RVChartFixtures::polarDisc(mesh, 1, 8, 1.f);
    RVBarycentricMapping bm;
    configure(bm, mesh);
    bm.m_symLineEndsByChart.resize(1);
    bm.m_symLineEndsByChart[0] = RVArray<int>({3, 4});
    bm.m_symLineFirstEndUpByChart.assign(1, 1);
    // Positions 3 and 4 made one point: edge 3 has zero length, so A = 0.
    const RVArrayByBlocs<int>& loops = mesh.m_UVs.getChartsCache(true).m_boundaryLoops[0];
    mesh.m_vertices[loops.getDataInBloc(0, 4)] = mesh.m_vertices[loops.getDataInBloc(0, 3)];
    ASSERT_TRUE(bm.doBoundaryMapping(0));
    EXPECT_TRUE(allUVsFinite(mesh));
    expectVecNear(RVVector2f(0.5f, 1.f), mesh.m_UVs.coordsUV[loops.getDataInBloc(0, 3)], 1e-6);
}

TEST(RVBarycentricMappingTest, VirtualTrianglesSurviveAFailedSolveAndAreReused) {
    RVMesh3D mesh;
    RVMeshFixtures::annulus(mesh, 5);
    const RVVector3f saved = mesh.m_vertices[2];
    mesh.m_vertices[2].y = std::nanf("");
    RVBarycentricMapping bm;
    configure(bm, mesh);
    bm.m_logErrors = false;
    ASSERT_TRUE(bm.doBoundaryMapping(0));
    EXPECT_FALSE(bm.doInteriorMapping(0));
    EXPECT_EQ(9, bm.m_extraTriangles.size());
    // The second call uses the triangles it finds instead of adding the fans again.
    EXPECT_FALSE(bm.doInteriorMapping(0));
    EXPECT_EQ(9, bm.m_extraTriangles.size());
    mesh.m_vertices[2] = saved;
    EXPECT_TRUE(bm.doInteriorMapping(0));
    EXPECT_TRUE(bm.m_extraTriangles.empty());
    // clearOutputs keeps them while hole closure is on, and drops them when it is off.
    bm.pushExtraTrianglesUV(RVArray<int>({0, 1, 2}));
    bm.clearOutputs();
    EXPECT_EQ(3, bm.m_extraTriangles.size());
    bm.m_enableVirtualHoleClosure = false;
    bm.clearOutputs();
    EXPECT_TRUE(bm.m_extraTriangles.empty());
}

TEST(RVBarycentricMappingTest, CentreFarOutOfItsRingIsStillSolved) {
    // The centre of a unit square fan pulled 1e6 above it: every angle at the centre is about 1e-6, which
    // a single-precision cosine rounds to 1. Its ring is still a ring: the centre lands inside the circle,
    // at the middle by symmetry.
    RVMesh3D mesh;
    RVMeshFixtures::buildFromPolygons(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1e6f}},
                                      {{0, 1, 4, -1}, {1, 2, 4, -1}, {2, 3, 4, -1}, {3, 0, 4, -1}});
    RVBarycentricMapping bm;
    configure(bm, mesh);
    bm.doUnwrap(-1);
    EXPECT_TRUE(bm.m_failedCharts.empty());
    expectVecNear(RVVector2f(0.5f, 0.5f), mesh.m_UVs.coordsUV[4], 1e-5);
    EXPECT_EQ(0, flippedOrFlat(mesh));
}

TEST(RVBarycentricMappingTest, EvenBoundaryShareSpreadsShortEdgesApart) {
    // A 3 x 1 rectangle split once: its loop has edges 3, 1, 3, 1 (length 8). By arc length they take
    // 3/8, 1/8, 3/8, 1/8 of the circle; with half spread evenly, 3/16 + 1/8 = 5/16 and 1/16 + 1/8 = 3/16.
    // On a circle a chord across the fraction f is proportional to sin(pi f).
    struct Case {
        const char* name;
        float share;
        double longFraction, shortFraction;
    };
    const Case cases[] = {
        {"arc length", 0.f, 3. / 8., 1. / 8.},
        {"half even", 0.5f, 5. / 16., 3. / 16.},
        {"all even", 1.f, 1. / 4., 1. / 4.},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        RVMeshFixtures::buildFromPolygons(mesh, {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
        RVBarycentricMapping bm;
        configure(bm, mesh);
        bm.setEvenBoundaryShare(c.share);
        bm.doUnwrap(-1);
        ASSERT_TRUE(bm.m_failedCharts.empty());
        const RVArray<RVVector2f>& uv = mesh.m_UVs.coordsUV;
        const double longChord = (uv[1] - uv[0]).length(), shortChord = (uv[2] - uv[1]).length();
        EXPECT_NEAR(std::sin(kPi * c.longFraction) / std::sin(kPi * c.shortFraction), longChord / shortChord, 1e-5);
        EXPECT_NEAR(longChord, (uv[3] - uv[2]).length(), 1e-6);
        EXPECT_NEAR(shortChord, (uv[0] - uv[3]).length(), 1e-6);
    }
    // Out of range, the share is off.
    RVBarycentricMapping bm;
    bm.setEvenBoundaryShare(2.f);
    EXPECT_EQ(0.f, bm.m_evenBoundaryShare);
    bm.setEvenBoundaryShare(-1.f);
    EXPECT_EQ(0.f, bm.m_evenBoundaryShare);
}

TEST(RVBarycentricMappingTest, UniformWeightsPutAVertexAtTheMeanOfItsNeighbours) {
    // A hexagon fan whose centre sits far off the middle in 3D: uniform weights ignore that, so the centre's
    // UV is the mean of its six neighbours' UVs, the centre of the circle.
    std::vector<RVVector3f> points;
    std::vector<RVMeshFixtures::Polygon> faces;
    for (int k = 0; k < 6; k++)
        points.push_back(RVVector3f(float(std::cos(kPi * k / 3)), float(std::sin(kPi * k / 3)), 0.f));
    points.push_back(RVVector3f(0.9f, 0.05f, 0.3f));
    for (int k = 0; k < 6; k++)
        faces.push_back({k, (k + 1) % 6, 6, -1});
    RVMesh3D mesh;
    RVMeshFixtures::buildFromPolygons(mesh, points, faces);
    RVBarycentricMapping bm;
    configure(bm, mesh, RVBarycentricMapping::INTERIOR_MAPPING_UNIFORM);
    bm.doUnwrap(-1);
    ASSERT_TRUE(bm.m_failedCharts.empty());
    RVVector2f mean(0.f, 0.f);
    for (int k = 0; k < 6; k++)
        mean = mean + mesh.m_UVs.coordsUV[k] / 6.f;
    expectVecNear(mean, mesh.m_UVs.coordsUV[6], 1e-6);
    expectVecNear(RVVector2f(0.5f, 0.5f), mesh.m_UVs.coordsUV[6], 1e-6);
    EXPECT_EQ(0, flippedOrFlat(mesh));
}
