/*
 * Tests the smoothing of values over small meshes whose weights can be worked out by hand. The
 * target picks the graph, mesh vertices or UVs, and the geometry that is measured; the Laplacian
 * type turns this into one weight per edge; the weights are then normalised into matrix rows that
 * mix neighbouring values. smoothVertexField and smoothGeometry do all of this themselves, with no
 * build call before them. The transfer functions average between triangles and vertices.
 */
#include "algo/RVLaplacianSmootherAlgo.h"

#include "RVMesh3D.h"
#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

typedef RVLaplacianSmootherAlgo Algo;

// Centre vertex 0 with its four neighbours 1..4 on the axes: a fan of four triangles, UVs from positions.
void fourFan(RVMesh3D& mesh) {
    // Four spokes and four rim edges make 8 edges. The centre has four neighbours, each rim vertex
    // three.
    RVMeshFixtures::buildFromPolygons(
        mesh,
        {RVVector3f(0, 0, 0), RVVector3f(1, 0, 0), RVVector3f(0, 1, 0), RVVector3f(-1, 0, 0), RVVector3f(0, -1, 0)},
        {{0, 1, 2, -1}, {0, 2, 3, -1}, {0, 3, 4, -1}, {0, 4, 1, -1}}, false);
    RVMeshFixtures::uvsFromPositions(mesh);
}

// Two equilateral triangles (0, 1, 2) and (1, 0, 3) sharing edge (0, 1), unit sides.
void equilateralPair(RVMesh3D& mesh) {
    const float h = float(std::sqrt(3.) / 2.);
    // The second triangle runs along the shared edge from 1 to 0, so both have the same
    // orientation.
    RVMeshFixtures::buildFromPolygons(
        mesh, {RVVector3f(0, 0, 0), RVVector3f(1, 0, 0), RVVector3f(0.5f, h, 0), RVVector3f(0.5f, -h, 0)},
        {{0, 1, 2, -1}, {1, 0, 3, -1}}, false);
    RVMeshFixtures::uvsFromPositions(mesh);
}

// Looks a weight up by its end points, since edge numbers depend on the topology. onUVs must match
// the target the weights were built for. A missing edge gives NAN, which makes EXPECT_NEAR fail
// instead of reading entry -1.
float weightOfEdge(const RVMesh3D& mesh, const Algo& algo, int a, int b, bool onUVs) {
    const RVMesh3DTopoCache& topo =
        onUVs ? static_cast<const RVMesh3DTopoCache&>(mesh.m_UVs.getTopoCache(true)) : mesh.getTopoCache(true);
    const int e = topo.findCommonEdgeFrom2Points(a, b);
    return e < 0 ? NAN : algo.m_edgeWeights[e];
}

} // namespace

TEST(RVLaplacianSmootherAlgoTest, CotangentWeightsOfTwoEquilateralTrianglesOnEveryTarget) {
    RVMesh3D mesh;
    equilateralPair(mesh);
    const double cot60 = 1. / std::sqrt(3.);
    for (int target : {Algo::SMOOTH_TARGET_MESH, Algo::SMOOTH_TARGET_UVS, Algo::SMOOTH_TARGET_UVS_3D_GEOMETRY}) {
        SCOPED_TRACE(target);
        Algo algo;
        algo.setMesh(&mesh).setLaplacianType(Algo::LAPLACIAN_COTANGENT).setSmoothTargetType(target);
        algo.buildEdgeWeights();
        const bool onUVs = target != Algo::SMOOTH_TARGET_MESH;
        ASSERT_EQ(5, algo.m_edgeWeights.size());
        // An edge weighs half the sum of the cotangents opposite it. The shared edge faces two 60
        // degree angles, (0.577 + 0.577) / 2 = 0.577; a border edge faces one and gets 0.289.
        EXPECT_NEAR(cot60, weightOfEdge(mesh, algo, 0, 1, onUVs), 1e-6);
        EXPECT_NEAR(0.5 * cot60, weightOfEdge(mesh, algo, 1, 2, onUVs), 1e-6);
        EXPECT_NEAR(0.5 * cot60, weightOfEdge(mesh, algo, 0, 3, onUVs), 1e-6);
    }
}

TEST(RVLaplacianSmootherAlgoTest, UVTargetWith3DGeometryMeasuresPositionsNotUVs) {
    RVMesh3D mesh;
    equilateralPair(mesh);
    // Only the UVs are stretched, so the two UV targets must now disagree: 0.577 from the
    // positions against about 2.502 from the UVs.
    for (RVVector2f& uv : mesh.m_UVs.coordsUV)
        uv.y *= 3.f;
    Algo algo;
    algo.setMesh(&mesh).setSmoothTargetType(Algo::SMOOTH_TARGET_UVS_3D_GEOMETRY);
    algo.buildEdgeWeights();
    EXPECT_NEAR(1. / std::sqrt(3.), weightOfEdge(mesh, algo, 0, 1, true), 1e-6);
    algo.setSmoothTargetType(Algo::SMOOTH_TARGET_UVS);
    algo.buildEdgeWeights();
    // In the stretched UVs the angles opposite edge (0, 1) are 2 atan(1 / (3 sqrt 3)) each.
    const double gamma = 2. * std::atan(1. / (3. * std::sqrt(3.)));
    EXPECT_NEAR(1. / std::tan(gamma), weightOfEdge(mesh, algo, 0, 1, true), 1e-5);
}

TEST(RVLaplacianSmootherAlgoTest, UniformRowsAverageTheNeighbours) {
    RVMesh3D mesh;
    fourFan(mesh);
    Algo algo;
    algo.setMesh(&mesh).setLaplacianType(Algo::LAPLACIAN_UNIFORM);
    algo.buildLaplacianSmoothingMatrix();
    ASSERT_EQ(5, algo.m_smoothingMatrix.m_numRows);
    const RVSparseVector<float>& row = algo.m_smoothingMatrix.m_rows[0];
    ASSERT_EQ(4, row.size());
    // The row leaves out the vertex itself and lists its neighbours in rising order.
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(k + 1, row[k].m_index);
        EXPECT_FLOAT_EQ(0.25f, row[k].m_value);
    }
    // Vertex 1 has the centre and two rim neighbours.
    EXPECT_FLOAT_EQ(1.f / 3.f, algo.m_smoothingMatrix.getValue(0, 1));

    algo.buildLaplacianMatrix();
    // This matrix is not normalised: the diagonal holds the weight sum, 4, and each neighbour -1.
    // Rows sum to 0, so a constant field maps to 0.
    EXPECT_FLOAT_EQ(4.f, algo.m_laplacianMatrix.getValue(0, 0));
    EXPECT_FLOAT_EQ(-1.f, algo.m_laplacianMatrix.getValue(3, 0));
    for (int i = 0; i < 5; i++) {
        float sum = 0.f;
        for (const auto& cell : algo.m_laplacianMatrix.m_rows[i])
            sum += cell.m_value;
        EXPECT_FLOAT_EQ(0.f, sum);
    }
}

TEST(RVLaplacianSmootherAlgoTest, SmoothingFactorAndPasses) {
    RVMesh3D mesh;
    fourFan(mesh);
    const RVArray<double> field = {0., 1., 2., 3., 4.};
    struct Case {
        const char* name;
        float factor;
        int passes;
        double centre;
    };
    // A pass gives (1 - factor) * value + factor * mean. The centre starts at 0 and its neighbours
    // average (1 + 2 + 3 + 4) / 4 = 2.5, so factor 0.5 gives 1.25.
    const Case cases[] = {
        {"factor 1 takes the mean", 1.f, 1, 2.5},
        {"factor 0.5 blends", 0.5f, 1, 1.25},
        {"factor 0 keeps", 0.f, 3, 0.},
        {"no pass returns the input", 1.f, 0, 0.},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Algo algo;
        algo.setMesh(&mesh).setLaplacianType(Algo::LAPLACIAN_UNIFORM);
        algo.m_smoothFactor = c.factor;
        algo.m_numPasses = c.passes;
        RVArray<double> out;
        ASSERT_TRUE(algo.smoothVertexField(out, field));
        ASSERT_EQ(5, out.size());
        EXPECT_DOUBLE_EQ(c.centre, out[0]);
        if (c.factor == 0.f || c.passes == 0) {
            EXPECT_EQ(field, out);
        }
    }
    // Two passes: the centre first becomes 2.5 and vertices 2 and 4, whose rim neighbours are 1 and 3,
    // become 4/3; then vertex 1 (neighbours 0, 2, 4) takes (2.5 + 4/3 + 4/3) / 3.
    Algo algo;
    algo.setMesh(&mesh).setLaplacianType(Algo::LAPLACIAN_UNIFORM);
    // The factor keeps its default, which acts as 1 here. Each pass must read the values of the
    // pass before: updating in place would feed the new centre 2.5 into vertices 2 and 4 too early
    // and miss 4/3.
    algo.m_numPasses = 2;
    RVArray<double> out;
    ASSERT_TRUE(algo.smoothVertexField(out, field));
    EXPECT_NEAR((2.5 + 8. / 3.) / 3., out[1], 1e-6);
}

TEST(RVLaplacianSmootherAlgoTest, FieldOfWrongSizeIsRefused) {
    RVMesh3D mesh;
    fourFan(mesh);
    struct Case {
        const char* name;
        int target;
        int size;
    };
    // The UV count of the fan is 5 as well; a vertex count would not do for a layer with more UVs.
    mesh.m_UVs.coordsUV.push_back(RVVector2f(9, 9));
    // The mesh takes 5 values and the UVs now 6. Size 5 fits the mesh, so in the last case the
    // target itself causes the refusal.
    const Case cases[] = {
        {"short field on the mesh", Algo::SMOOTH_TARGET_MESH, 4},
        {"long field on the mesh", Algo::SMOOTH_TARGET_MESH, 6},
        {"vertex-sized field on the UVs", Algo::SMOOTH_TARGET_UVS_3D_GEOMETRY, 5},
        {"unknown target", 7, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Algo algo;
        algo.setMesh(&mesh).setSmoothTargetType(c.target);
        // The preset value shows that a refusal leaves the output untouched.
        RVArray<double> out = {42.};
        EXPECT_FALSE(algo.smoothVertexField(out, RVArray<double>(c.size, 1.)));
        EXPECT_EQ(RVArray<double>({42.}), out);
    }
    Algo algo;
    algo.setMesh(&mesh).setSmoothTargetType(Algo::SMOOTH_TARGET_UVS_3D_GEOMETRY);
    RVArray<double> out;
    RVArray<double> field(6, 1.);
    field[5] = 7.;
    ASSERT_TRUE(algo.smoothVertexField(out, field));
    // The unused UV has no edge: it keeps its value instead of dividing by a zero weight sum.
    EXPECT_DOUBLE_EQ(7., out[5]);
}

TEST(RVLaplacianSmootherAlgoTest, DegenerateTrianglesAddNoInfiniteWeight) {
    // Triangle (0, 1, 4) has vertices 1 and 4 at one point: two of its angles are 0.
    RVMesh3D mesh;
    // Edge (1, 4) has zero length and faces the zero angle at vertex 0, where the cotangent is
    // unbounded. An infinite weight would turn normalised rows into NaN, and a second pass would
    // spread it further.
    RVMeshFixtures::buildFromPolygons(
        mesh, {RVVector3f(0, 0, 0), RVVector3f(1, 0, 0), RVVector3f(0, 1, 0), RVVector3f(1, 1, 0), RVVector3f(1, 0, 0)},
        {{0, 1, 2, -1}, {1, 3, 2, -1}, {0, 4, 1, -1}}, false);
    RVMeshFixtures::uvsFromPositions(mesh);
    for (int target : {Algo::SMOOTH_TARGET_MESH, Algo::SMOOTH_TARGET_UVS, Algo::SMOOTH_TARGET_UVS_3D_GEOMETRY}) {
        SCOPED_TRACE(target);
        Algo algo;
        algo.setMesh(&mesh).setSmoothTargetType(target);
        algo.m_numPasses = 2;
        RVArray<double> out;
        ASSERT_TRUE(algo.smoothVertexField(out, RVArray<double>({1., 2., 3., 4., 5.})));
        for (float w : algo.m_edgeWeights)
            EXPECT_TRUE(std::isfinite(w));
        for (double v : out)
            EXPECT_TRUE(std::isfinite(v));
        // Edge (0, 1) keeps the term of its proper triangle: cot 45 / 2.
        const bool onUVs = target != Algo::SMOOTH_TARGET_MESH;
        EXPECT_NEAR(0.5, weightOfEdge(mesh, algo, 0, 1, onUVs), 1e-6);
    }
}

TEST(RVLaplacianSmootherAlgoTest, KindsWithoutFormulaLeaveTheFieldAlone) {
    RVMesh3D mesh;
    fourFan(mesh);
    const RVArray<double> field = {0., 1., 2., 3., 4.};
    for (int kind : {Algo::LAPLACIAN_MEYER_COTANGENT, Algo::LAPLACIAN_SHAPE_PRESERVING, Algo::LAPLACIAN_MEAN_VALUE,
                     Algo::LAPLACIAN_WACHSPRESS}) {
        SCOPED_TRACE(kind);
        Algo algo;
        algo.setMesh(&mesh).setLaplacianType(kind);
        RVArray<double> out;
        ASSERT_TRUE(algo.smoothVertexField(out, field));
        // All 8 edges weigh 0, so each vertex has a zero weight sum and keeps its value. The call
        // still reports success.
        EXPECT_EQ(RVArray<float>(8, 0.f), algo.m_edgeWeights);
        EXPECT_EQ(field, out);
    }
}

TEST(RVLaplacianSmootherAlgoTest, GeometrySmoothingMovesTheCentreOnly) {
    RVMesh3D mesh;
    fourFan(mesh);
    // The neighbours average to (0, 0, 0), so factor 0.5 halves the height of the centre from 1 to
    // 0.5.
    mesh.m_vertices[0] = RVVector3f(0.f, 0.f, 1.f);
    Algo algo;
    algo.setMesh(&mesh).setLaplacianType(Algo::LAPLACIAN_UNIFORM);
    algo.m_smoothFactor = 0.5f;
    RVArray<RVVector3f> out;
    ASSERT_TRUE(algo.smoothGeometry(out));
    ASSERT_EQ(5, out.size());
    EXPECT_NEAR(0.5f, out[0].z, 1e-6);
    EXPECT_NEAR(0.f, out[0].x, 1e-6);
    EXPECT_EQ(RVVector3f(0.f, 0.f, 1.f), mesh.m_vertices[0]);

    algo.setSmoothTargetType(Algo::SMOOTH_TARGET_UVS);
    // The same call is refused once the target is the UVs: it smooths vertex positions.
    EXPECT_FALSE(algo.smoothGeometry(out));
}

TEST(RVLaplacianSmootherAlgoTest, TransfersBetweenTrianglesAndVertices) {
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    RVMeshFixtures::uvsFromPositions(mesh);
    Algo algo;
    algo.setMesh(&mesh);

    RVArray<float> tri;
    // A triangle takes the mean of its corners: (1 + 2 + 6) / 3 = 3 for vertices 0, 1 and 2.
    ASSERT_TRUE(algo.vertexFieldToTriangleField(tri, RVArray<float>({1.f, 2.f, 6.f, 3.f}), false));
    ASSERT_EQ(2, tri.size());
    EXPECT_FLOAT_EQ(3.f, tri[0]);
    EXPECT_FLOAT_EQ((1.f + 6.f + 3.f) / 3.f, tri[1]);

    RVArray<double> vtx;
    // The way back averages the triangles around a vertex: (1 + 3) / 2 = 2 on the shared diagonal,
    // while vertices 1 and 3 take the value of their single triangle.
    ASSERT_TRUE(algo.triangleFieldToVertexField(vtx, RVArray<double>({1., 3.}), true));
    // Vertices 0 and 2 lie on both triangles.
    EXPECT_EQ(RVArray<double>({2., 1., 2., 3.}), vtx);

    // One value is too few for 2 triangles, and three are too few for 4 vertices or UVs. Both
    // topologies must refuse and leave the output as it was.
    for (bool onUVs : {false, true}) {
        RVArray<double> untouched;
        EXPECT_FALSE(algo.triangleFieldToVertexField(untouched, RVArray<double>({1.}), onUVs));
        EXPECT_TRUE(untouched.empty());
        RVArray<float> kept = {5.f};
        EXPECT_FALSE(algo.vertexFieldToTriangleField(kept, RVArray<float>({1.f, 2.f, 3.f}), onUVs));
        EXPECT_EQ(RVArray<float>({5.f}), kept);
    }
}
