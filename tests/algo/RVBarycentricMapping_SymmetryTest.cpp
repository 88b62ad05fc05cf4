#include "algo/RVBarycentricMapping.h"

#include "RVMesh3D.h"
#include "fixtures/RVChartFixtures.h"
#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

void configure(RVBarycentricMapping& bm, RVMesh3D& mesh) {
    bm.clearInputs();
    bm.setMesh(&mesh)
        .setBoundaryShapeType(RVBarycentricMapping::BOUNDARY_SHAPE_CIRCLE)
        .setInteriorMappingType(RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE)
        .setUseSymmetryForBoundaryMapping(true);
    bm.m_log = false;
    bm.clearOutputs();
}

// Appends other's vertices shifted by offset and its triangles; UVs from positions afterwards.
void append(RVMesh3D& mesh, const RVMesh3D& other, const RVVector3f& offset) {
    const int base = mesh.m_vertices.size();
    for (const RVVector3f& p : other.m_vertices)
        mesh.m_vertices.push_back(p + offset);
    for (int i : other.m_triangles)
        mesh.m_triangles.push_back(base + i);
}

int loopPosition(const RVMesh3D& mesh, int chart, int uv) {
    const RVArrayByBlocs<int>& loops = mesh.m_UVs.getChartsCache(true).m_boundaryLoops[chart];
    for (int k = 0; k < loops.getNumIndices(0); k++)
        if (loops.getDataInBloc(0, k) == uv)
            return k;
    return -1;
}

std::vector<int> sorted(const RVArray<int>& a) {
    std::vector<int> v(a.begin(), a.end());
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(RVBarycentricMappingSymmetryTest, StripAcrossEachAxisPlane) {
    // Strip of 4 quads across the plane; the middle column (vertices 4 and 5) lies on it and both
    // its ends are boundary crossings joined by one interior edge.
    for (int axis = 0; axis < 3; axis++) {
        SCOPED_TRACE(axis);
        RVMesh3D mesh;
        RVMeshFixtures::mirroredQuadStrip(mesh, 4, axis);
        RVMeshFixtures::uvsFromPositions(mesh);
        ASSERT_TRUE(mesh.getSymmetryCache(true).hasSymmetry());
        ASSERT_EQ(axis, mesh.getSymmetryCache(true).getSymmetryPlaneType());
        RVBarycentricMapping bm;
        configure(bm, mesh);
        EXPECT_TRUE(bm.buildUVsOnSymPlaneInfo(-1));
        ASSERT_EQ(1, bm.m_uvsOnSymPlaneByChart.size());
        EXPECT_EQ(RVArray<int>({4, 5}), bm.m_uvsOnSymPlaneByChart[0]);
        const int p4 = loopPosition(mesh, 0, 4), p5 = loopPosition(mesh, 0, 5);
        EXPECT_EQ(RVArray<int>({std::min(p4, p5), std::max(p4, p5)}), bm.m_symLineEndsByChart[0]);
        // Vertex 5 has the greater y only when y is the strip's width axis (plane X); Z planes take y too.
        char expected = 1;
        if (axis == 0 || axis == 2) {
            const bool fiveHigher = mesh.m_vertices[5].y > mesh.m_vertices[4].y;
            const int upPos = fiveHigher ? p5 : p4, downPos = fiveHigher ? p4 : p5;
            expected = upPos < downPos ? 1 : 0;
        } else {
            expected = p4 < p5 ? 1 : 0;
        }
        EXPECT_EQ(expected, bm.m_symLineFirstEndUpByChart[0]);
    }
}

TEST(RVBarycentricMappingSymmetryTest, XSymmetricHemisphereLineAndCircleHalves) {
    const int rings = 3, sectors = 8;
    RVMesh3D mesh;
    RVChartFixtures::hemisphereX(mesh, rings, sectors);
    ASSERT_TRUE(mesh.getSymmetryCache(true).hasSymmetry());
    ASSERT_EQ(0, mesh.getSymmetryCache(true).getSymmetryPlaneType());
    RVBarycentricMapping bm;
    configure(bm, mesh);
    ASSERT_TRUE(bm.buildUVsOnSymPlaneInfo(-1));

    // The meridian x = 0: the pole and sectors 2 and 6 of every ring.
    std::vector<int> expected = {0};
    for (int r = 1; r <= rings; r++) {
        expected.push_back(1 + (r - 1) * sectors + 2);
        expected.push_back(1 + (r - 1) * sectors + 6);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, sorted(bm.m_uvsOnSymPlaneByChart[0]));
    const int top = 1 + (rings - 1) * sectors + 2, bottom = 1 + (rings - 1) * sectors + 6;
    const int pTop = loopPosition(mesh, 0, top), pBottom = loopPosition(mesh, 0, bottom);
    EXPECT_EQ(RVArray<int>({std::min(pTop, pBottom), std::max(pTop, pBottom)}), bm.m_symLineEndsByChart[0]);
    // The crossing of greater y goes to the top.
    EXPECT_EQ(pTop < pBottom ? 1 : 0, bm.m_symLineFirstEndUpByChart[0]);
    const RVArray<int>& list = bm.m_uvsOnSymPlaneByChart[0];
    EXPECT_TRUE(list.back() == top || list.back() == bottom);

    bm.doUnwrap(-1);
    const RVArray<RVVector2f>& uv = mesh.m_UVs.coordsUV;
    EXPECT_NEAR(0.5, uv[top].x, 1e-6);
    EXPECT_NEAR(1.0, uv[top].y, 1e-6);
    EXPECT_NEAR(0.5, uv[bottom].x, 1e-6);
    EXPECT_NEAR(0.0, uv[bottom].y, 1e-6);
    // A mirror-symmetric boundary and weights put the whole line on u = 0.5.
    for (int u : list)
        EXPECT_NEAR(0.5, uv[u].x, 1e-5) << u;
}

TEST(RVBarycentricMappingSymmetryTest, ChartsWithoutLineAndTheClosedChartStop) {
    // Strip across x = 0 (chart 0), a closed cube centred on the plane (chart 1), a second strip (chart 2).
    RVMesh3D strip, cube, mesh;
    RVMeshFixtures::mirroredQuadStrip(strip, 4, 0);
    RVMeshFixtures::cube(cube);
    append(mesh, strip, RVVector3f(0, 0, 0));
    append(mesh, cube, RVVector3f(-0.5f, 0, 5));
    append(mesh, strip, RVVector3f(0, 0, 10));
    RVMeshFixtures::uvsFromPositions(mesh);
    ASSERT_EQ(0, mesh.getSymmetryCache(true).getSymmetryPlaneType());
    RVBarycentricMapping bm;
    configure(bm, mesh);
    EXPECT_FALSE(bm.buildUVsOnSymPlaneInfo(-1));
    ASSERT_EQ(3, bm.m_uvsOnSymPlaneByChart.size());
    EXPECT_EQ(2, bm.m_uvsOnSymPlaneByChart[0].size());
    EXPECT_TRUE(bm.m_uvsOnSymPlaneByChart[2].empty());
    EXPECT_EQ(1, bm.m_symLineFirstEndUpByChart[2]);
    // Chart 2 on its own is traced.
    EXPECT_TRUE(bm.computeSymmetryLine(2));
    EXPECT_EQ(2, bm.m_uvsOnSymPlaneByChart[2].size());
    // The same outputs from a second run: the work state was put back where the walk touched it.
    const UVsOnSymPlaneInfo first = bm.m_uvsOnSymPlaneByChart;
    EXPECT_TRUE(bm.computeSymmetryLine(0));
    EXPECT_TRUE(bm.computeSymmetryLine(2));
    EXPECT_EQ(first[0], bm.m_uvsOnSymPlaneByChart[0]);
    EXPECT_EQ(first[2], bm.m_uvsOnSymPlaneByChart[2]);
}

TEST(RVBarycentricMappingSymmetryTest, NoCrossingAndNoSymmetry) {
    {
        // Two mirrored pieces away from the plane: no crossing, no line, still true.
        RVMesh3D piece, mesh;
        RVMeshFixtures::grid(piece, 2, 1, false);
        append(mesh, piece, RVVector3f(1, 0, 0));
        append(mesh, piece, RVVector3f(-3, 0, 0));
        RVMeshFixtures::uvsFromPositions(mesh);
        ASSERT_TRUE(mesh.getSymmetryCache(true).hasSymmetry());
        RVBarycentricMapping bm;
        configure(bm, mesh);
        EXPECT_TRUE(bm.buildUVsOnSymPlaneInfo(-1));
        for (int c = 0; c < 2; c++) {
            EXPECT_TRUE(bm.m_uvsOnSymPlaneByChart[c].empty());
            EXPECT_TRUE(bm.m_symLineEndsByChart[c].empty());
            EXPECT_EQ(1, bm.m_symLineFirstEndUpByChart[c]);
        }
    }
    {
        // Symmetry switched off: chart 0 is reset and the call stops there.
        RVMesh3D mesh;
        RVChartFixtures::manyDiscs(mesh, 2);
        RVBarycentricMapping bm;
        configure(bm, mesh);
        bm.setUseSymmetryForBoundaryMapping(false);
        bm.m_uvsOnSymPlaneByChart.resize(2);
        bm.m_symLineEndsByChart.resize(2);
        bm.m_symLineFirstEndUpByChart.assign(2, 0);
        bm.m_uvsOnSymPlaneByChart[0] = RVArray<int>({1, 2});
        bm.m_uvsOnSymPlaneByChart[1] = RVArray<int>({3, 4});
        EXPECT_FALSE(bm.buildUVsOnSymPlaneInfo(-1));
        EXPECT_TRUE(bm.m_uvsOnSymPlaneByChart[0].empty());
        EXPECT_EQ(1, bm.m_symLineFirstEndUpByChart[0]);
        EXPECT_EQ(RVArray<int>({3, 4}), bm.m_uvsOnSymPlaneByChart[1]);
        EXPECT_EQ(0, bm.m_symLineFirstEndUpByChart[1]);
    }
}
