#include "algo/RVLaplacianSmootherAlgo.h"

#include "RVMesh3D.h"
#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

typedef RVLaplacianSmootherAlgo Algo;

// Centre vertex 0 with its four neighbours 1..4 on the axes: a fan of four triangles, UVs from positions.
void fourFan(RVMesh3D& mesh) {
    RVMeshFixtures::buildFromPolygons(
        mesh,
        {RVVector3f(0, 0, 0), RVVector3f(1, 0, 0), RVVector3f(0, 1, 0), RVVector3f(-1, 0, 0), RVVector3f(0, -1, 0)},
        {{0, 1, 2, -1}, {0, 2, 3, -1}, {0, 3, 4, -1}, {0, 4, 1, -1}}, false);
    RVMeshFixtures::uvsFromPositions(mesh);
}

// Two equilateral triangles (0, 1, 2) and (1, 0, 3) sharing edge (0, 1), unit sides.
void equilateralPair(RVMesh3D& mesh) {
    const float h = float(std::sqrt(3.) / 2.);
    RVMeshFixtures::buildFromPolygons(
        mesh, {RVVector3f(0, 0, 0), RVVector3f(1, 0, 0), RVVector3f(0.5f, h, 0), RVVector3f(0.5f, -h, 0)},
        {{0, 1, 2, -1}, {1, 0, 3, -1}}, false);
    RVMeshFixtures::uvsFromPositions(mesh);
}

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
        EXPECT_NEAR(cot60, weightOfEdge(mesh, algo, 0, 1, onUVs), 1e-6);
        EXPECT_NEAR(0.5 * cot60, weightOfEdge(mesh, algo, 1, 2, onUVs), 1e-6);
        EXPECT_NEAR(0.5 * cot60, weightOfEdge(mesh, algo, 0, 3, onUVs), 1e-6);
    }
}

TEST(RVLaplacianSmootherAlgoTest, UVTargetWith3DGeometryMeasuresPositionsNotUVs) {
    RVMesh3D mesh;
    equilateralPair(mesh);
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
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(k + 1, row[k].m_index);
        EXPECT_FLOAT_EQ(0.25f, row[k].m_value);
    }
    // Vertex 1 has the centre and two rim neighbours.
    EXPECT_FLOAT_EQ(1.f / 3.f, algo.m_smoothingMatrix.getValue(0, 1));

    algo.buildLaplacianMatrix();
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
        EXPECT_EQ(RVArray<float>(8, 0.f), algo.m_edgeWeights);
        EXPECT_EQ(field, out);
    }
}

TEST(RVLaplacianSmootherAlgoTest, GeometrySmoothingMovesTheCentreOnly) {
    RVMesh3D mesh;
    fourFan(mesh);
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
    EXPECT_FALSE(algo.smoothGeometry(out));
}

TEST(RVLaplacianSmootherAlgoTest, TransfersBetweenTrianglesAndVertices) {
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    RVMeshFixtures::uvsFromPositions(mesh);
    Algo algo;
    algo.setMesh(&mesh);

    RVArray<float> tri;
    ASSERT_TRUE(algo.vertexFieldToTriangleField(tri, RVArray<float>({1.f, 2.f, 6.f, 3.f}), false));
    ASSERT_EQ(2, tri.size());
    EXPECT_FLOAT_EQ(3.f, tri[0]);
    EXPECT_FLOAT_EQ((1.f + 6.f + 3.f) / 3.f, tri[1]);

    RVArray<double> vtx;
    ASSERT_TRUE(algo.triangleFieldToVertexField(vtx, RVArray<double>({1., 3.}), true));
    // Vertices 0 and 2 lie on both triangles.
    EXPECT_EQ(RVArray<double>({2., 1., 2., 3.}), vtx);

    for (bool onUVs : {false, true}) {
        RVArray<double> untouched;
        EXPECT_FALSE(algo.triangleFieldToVertexField(untouched, RVArray<double>({1.}), onUVs));
        EXPECT_TRUE(untouched.empty());
        RVArray<float> kept = {5.f};
        EXPECT_FALSE(algo.vertexFieldToTriangleField(kept, RVArray<float>({1.f, 2.f, 3.f}), onUVs));
        EXPECT_EQ(RVArray<float>({5.f}), kept);
    }
}

// A smoother that keeps its corner terms gives, at every step of a sequence of changes, the weights a new
// smoother measures afresh: the cuts of the UV layer regroup the kept terms, a change of the triangles or an
// added vertex measures them again, and the UV target, whose positions move, never keeps them.
TEST(RVLaplacianSmootherAlgoTest, KeptCornerTermsGiveTheWeightsMeasuredAfresh) {
    // A unit square with a fifth vertex off its side, cut along its diagonal, then retriangulated.
    const std::vector<RVVector3f> square = {RVVector3f(0, 0, 0), RVVector3f(1, 0, 0), RVVector3f(0, 1, 0),
                                            RVVector3f(1, 1, 0), RVVector3f(2, 0.25f, 0)};
    RVMesh3D mesh, other;
    RVMeshFixtures::buildFromPolygons(mesh, square, {{0, 1, 2, -1}, {1, 3, 2, -1}, {1, 4, 3, -1}}, false);
    RVMeshFixtures::uvsFromPositions(mesh);
    RVMeshFixtures::buildFromPolygons(other, square, {{0, 1, 3, -1}, {0, 3, 2, -1}, {1, 4, 3, -1}}, false);
    RVMeshFixtures::uvsFromPositions(other);
    struct Step {
        const char* name;
        std::function<void()> change;
        RVMesh3D* target;
    };
    const Step steps[] = {
        {"first build", [] {}, &mesh},
        {"cut along the diagonal",
         [&] {
             // The second triangle takes new UVs 5 and 6 for vertices 1 and 2.
             mesh.m_UVs.coordsUV.push_back(mesh.m_UVs.coordsUV[1]);
             mesh.m_UVs.coordsUV.push_back(mesh.m_UVs.coordsUV[2]);
             mesh.m_UVs.indicesUV[3] = 5;
             mesh.m_UVs.indicesUV[5] = 6;
             mesh.m_UVs.clearAllCaches();
         },
         &mesh},
        {"other mesh", [] {}, &other},
        {"back to the first mesh", [] {}, &mesh},
        {"other diagonal",
         [&] {
             mesh.m_triangles = other.m_triangles;
             mesh.m_UVs.indicesUV = other.m_UVs.indicesUV;
             mesh.m_UVs.coordsUV = other.m_UVs.coordsUV;
             mesh.clearAllCaches();
             mesh.m_UVs.clearAllCaches();
         },
         &mesh},
        {"vertex added and used",
         [&] {
             mesh.m_vertices.push_back(RVVector3f(0.5f, -1, 0));
             mesh.m_triangles.push_back(0, 5, 1);
             mesh.m_UVs.coordsUV.push_back(RVVector2f(0.5f, -1));
             mesh.m_UVs.indicesUV.push_back(0, 5, 1);
             mesh.clearAllCaches();
             mesh.m_UVs.clearAllCaches();
         },
         &mesh},
    };
    for (int target : {Algo::SMOOTH_TARGET_MESH, Algo::SMOOTH_TARGET_UVS_3D_GEOMETRY, Algo::SMOOTH_TARGET_UVS}) {
        SCOPED_TRACE(target);
        RVMesh3D saved;
        saved.m_vertices = mesh.m_vertices;
        saved.m_triangles = mesh.m_triangles;
        saved.m_UVs.indicesUV = mesh.m_UVs.indicesUV;
        saved.m_UVs.coordsUV = mesh.m_UVs.coordsUV;
        Algo kept;
        kept.setLaplacianType(Algo::LAPLACIAN_COTANGENT).setSmoothTargetType(target);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.change();
            Algo fresh;
            fresh.setMesh(step.target).setLaplacianType(Algo::LAPLACIAN_COTANGENT).setSmoothTargetType(target);
            fresh.buildLaplacianSmoothingMatrix();
            kept.setMesh(step.target);
            kept.m_reuseCornerCotangents = true;
            kept.buildLaplacianSmoothingMatrix();
            EXPECT_EQ(fresh.m_edgeWeights, kept.m_edgeWeights);
            ASSERT_EQ(fresh.m_smoothingMatrix.m_numRows, kept.m_smoothingMatrix.m_numRows);
            for (int r = 0; r < fresh.m_smoothingMatrix.m_numRows; r++) {
                ASSERT_EQ(fresh.m_smoothingMatrix.m_rows[r].size(), kept.m_smoothingMatrix.m_rows[r].size());
                for (int k = 0; k < fresh.m_smoothingMatrix.m_rows[r].size(); k++) {
                    EXPECT_EQ(fresh.m_smoothingMatrix.m_rows[r][k].m_index,
                              kept.m_smoothingMatrix.m_rows[r][k].m_index);
                    EXPECT_EQ(fresh.m_smoothingMatrix.m_rows[r][k].m_value,
                              kept.m_smoothingMatrix.m_rows[r][k].m_value);
                }
            }
        }
        mesh.m_vertices = saved.m_vertices;
        mesh.m_triangles = saved.m_triangles;
        mesh.m_UVs.indicesUV = saved.m_UVs.indicesUV;
        mesh.m_UVs.coordsUV = saved.m_UVs.coordsUV;
        mesh.clearAllCaches();
        mesh.m_UVs.clearAllCaches();
    }
    Algo kept;
    kept.setMesh(&mesh).setSmoothTargetType(Algo::SMOOTH_TARGET_MESH);
    kept.m_reuseCornerCotangents = true;
    kept.buildEdgeWeights();
    // The diagonal faces two right angles; edge (0, 1) one 45-degree corner; edge (1, 3) a 45-degree corner
    // and, at vertex 4, atan(1 / 4) + atan(3 / 4), whose tangent is 1 / 0.8125.
    EXPECT_NEAR(0., weightOfEdge(mesh, kept, 1, 2, false), 1e-6);
    EXPECT_NEAR(0.5, weightOfEdge(mesh, kept, 0, 1, false), 1e-6);
    EXPECT_NEAR(0.5 * (1. + 0.8125), weightOfEdge(mesh, kept, 1, 3, false), 1e-6);
}
