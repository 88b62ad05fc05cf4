#include "RVMesh3D.h"

#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float s_pi = 3.14159265f;

void buildTorus(RVMesh3D& mesh, bool sensitivity) {
    RVMeshFixtures::torus(mesh, 24, 12);
    RVMesh3DCurvatureCache& cache = mesh.m_curvatureCache;
    cache.m_radiusPercent = 8.f;
    cache.m_checkSensitivity = sensitivity;
    ASSERT_TRUE(mesh.buildCurvatureCache());
}

} // namespace

TEST(RVMesh3DCurvatureCache_ChecksTest, TestEigenPairs) {
    const RVTensor3f tensor(1, 0, 0, 2, 0, 0);
    RVEigenPair3f exact[3];
    exact[0].vec = RVVector3f(1, 0, 0), exact[0].value = 1;
    exact[1].vec = RVVector3f(0, 2, 0), exact[1].value = 2;
    exact[2].vec = RVVector3f(0, 0, 1), exact[2].value = 0;
    RVEigenPair3f swapped[3] = {exact[0], exact[1], exact[2]};
    swapped[0].vec = RVVector3f(0, 1, 0);
    struct Case {
        const char* name;
        const RVEigenPair3f* pairs;
        bool ok;
        float residual, angle;
    };
    const Case cases[] = {
        // The zero pair is skipped; the unnormalised vector is normalised first.
        {"exact", exact, true, 0.f, 0.f},
        // (0, 1, 0) taken as eigenvalue 1 maps to (0, 2, 0): a residual of 1 along the same line.
        {"wrong value", swapped, false, 1.f, 0.f},
    };
    RVMesh3DCurvatureCache cache;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float residual = -1, angle = -1;
        bool ok = !c.ok;
        cache.testEigenPairs(tensor, c.pairs, residual, angle, ok, 1e-4f);
        EXPECT_EQ(c.ok, ok);
        EXPECT_FLOAT_EQ(c.residual, residual);
        EXPECT_NEAR(c.angle, angle, 1e-6f);
    }

    // The reference decomposition orders by magnitude: 0, 1, 2. Given pairs 1 and 2 lie along x and y.
    float mean = -1;
    bool ok = false;
    cache.testEigenPairs2(tensor, exact, mean, ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(s_pi / 2, mean, 1e-5f);
    // No significant pair: nothing to average.
    RVEigenPair3f zero[3];
    cache.testEigenPairs2(tensor, zero, mean, ok);
    EXPECT_EQ(0.f, mean);
}

// The eigen checks count every vertex once; a pair turned towards the vertex normal is a mismatch.
TEST(RVMesh3DCurvatureCache_ChecksTest, EigenCountersOverOneExtraction) {
    RVMesh3D mesh;
    buildTorus(mesh, false);
    const RVMesh3DCurvatureCache& cache = mesh.m_curvatureCache;
    const int n = mesh.getNumVertices();
    EXPECT_EQ(n, cache.m_numEigenCheckPassed + cache.m_numEigenCheckFailed);
    EXPECT_EQ(n, cache.m_eigenResidualHisto.m_numValues);
    int flipped = 0;
    for (int v = 0; v < n; v++) {
        RVEigenPair3f pairs[3];
        cache.m_tensors[v].computeEigenPairsJacobi(pairs, cache.m_jacobiMaxSweeps, 1e-20);
        if (pairs[0].vec.dot(mesh.getVertexNormals()[v]) < 0)
            flipped++;
        EXPECT_LT(cache.m_eigenResiduals[v], 1e-4f);
    }
    EXPECT_GT(flipped, 0);
    EXPECT_EQ(flipped, cache.m_numEigenPairMismatches);
}

// The noise check puts back what it disturbs, and its noise stays at the given amplitude: the well
// separated directions of the torus barely move.
TEST(RVMesh3DCurvatureCache_ChecksTest, SensitivityRestoresTheResults) {
    RVMesh3D quiet, noisy;
    buildTorus(quiet, false);
    buildTorus(noisy, true);
    const RVMesh3DCurvatureCache& a = quiet.m_curvatureCache;
    const RVMesh3DCurvatureCache& b = noisy.m_curvatureCache;
    EXPECT_TRUE(b.m_tensors == b.m_builtTensors);
    EXPECT_TRUE(a.m_vertexMajorDirs == b.m_vertexMajorDirs);
    EXPECT_TRUE(a.m_vertexMinorDirs == b.m_vertexMinorDirs);
    EXPECT_TRUE(a.m_cornerMajorDirs == b.m_cornerMajorDirs);
    const int n = noisy.getNumVertices();
    ASSERT_EQ(n, b.m_sensitivityAngles.size());
    EXPECT_EQ(10 * n, b.m_sensitivityHisto.m_numValues);
    for (int v = 0; v < n; v++)
        EXPECT_LT(b.m_sensitivityAngles[v], 1e-3f) << v;
    // The eigen counters describe the last perturbed extraction.
    EXPECT_EQ(n, b.m_numEigenCheckPassed + b.m_numEigenCheckFailed);
}

TEST(RVMesh3DCurvatureCache_ChecksTest, ClearEmptiesTheMeasures) {
    RVMesh3D mesh;
    buildTorus(mesh, true);
    RVMesh3DCurvatureCache& cache = mesh.m_curvatureCache;
    cache.m_sensitivityNoise = 2e-6f;
    cache.clear();
    EXPECT_EQ(0, cache.m_sensitivityAngles.size());
    EXPECT_EQ(0, cache.m_eigenResiduals.size());
    EXPECT_EQ(0, cache.m_symDirErrors.size());
    EXPECT_EQ(0, cache.m_sensitivityHisto.m_numValues);
    EXPECT_EQ(0, cache.m_numEigenCheckPassed);
    EXPECT_EQ(0, cache.m_numSignificantEigenValues.size());
    EXPECT_TRUE(cache.m_checkSensitivity);
    EXPECT_EQ(2e-6f, cache.m_sensitivityNoise);
    EXPECT_EQ(8.f, cache.m_radiusPercent);
}

// On a mirror-symmetric torus the estimate is symmetric: small errors, written at both partners, and
// plane vertices counted by both the geometry and the tensor check.
TEST(RVMesh3DCurvatureCache_ChecksTest, SymmetricTorus) {
    RVMesh3D mesh;
    buildTorus(mesh, false);
    const RVMesh3DCurvatureCache& cache = mesh.m_curvatureCache;
    const RVMesh3DSymmetryCache& symmetry = mesh.getSymmetryCache(true);
    ASSERT_TRUE(symmetry.hasSymmetry());
    const RVArray<int>& pairs = symmetry.getSymPointsInd();
    const int n = mesh.getNumVertices();
    ASSERT_EQ(n, pairs.size());
    int onPlane = 0, mirrored = 0, up = 0;
    for (int v = 0; v < n; v++) {
        if (pairs[v] == v)
            onPlane++;
        else if (pairs[v] != -1)
            mirrored++;
        if (pairs[v] != -1 && pairs[v] != v && symmetry.getPointType(v) == 1)
            up++;
    }
    EXPECT_GT(onPlane, 0);
    EXPECT_GT(up, 0);
    EXPECT_EQ(2 * onPlane, cache.m_numPlaneVertices);
    EXPECT_EQ(mirrored, cache.m_numSymVertices);
    EXPECT_EQ(2 * up, cache.m_symTensorHisto.m_numValues);
    for (int v = 0; v < n; v++) {
        SCOPED_TRACE(v);
        const int p = pairs[v];
        if (p == -1)
            continue;
        if (p == v) {
            EXPECT_EQ(0.f, cache.m_symTensorErrors[v]);
            EXPECT_EQ(0.f, cache.m_symDirErrors[v]);
            continue;
        }
        EXPECT_EQ(cache.m_symTensorErrors[v], cache.m_symTensorErrors[p]);
        EXPECT_LT(cache.m_symTensorErrors[v], 1e-4f);
        // The quads' diagonals are not mirrored, so the vertex normals that the directions are turned
        // onto differ slightly between partners.
        EXPECT_LT(cache.m_symDirErrors[v], 0.05f);
        EXPECT_LT(cache.m_symVertexNormalErrors[v], 1e-5f);
        EXPECT_LT(cache.m_symVertexCenterErrors[v], 1e-5f);
        EXPECT_LT(cache.m_symVertexAngleErrors[v], 1e-5f);
    }
}

// Without mirror partners every measure stays 0 and no histogram holds a value.
TEST(RVMesh3DCurvatureCache_ChecksTest, MeshWithoutSymmetry) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 3, 3);
    for (int v = 0; v < mesh.getNumVertices(); v++)
        mesh.m_vertices[v] +=
            RVVector3f(0.3f * std::fmod(0.618f * float(v), 1.f), 0.3f * std::fmod(0.414f * float(v), 1.f),
                       0.5f * std::fmod(0.732f * float(v * v), 1.f));
    RVMesh3DCurvatureCache& cache = mesh.m_curvatureCache;
    cache.m_radiusPercent = 30.f;
    ASSERT_TRUE(mesh.buildCurvatureCache());
    ASSERT_FALSE(mesh.getSymmetryCache(true).hasSymmetry());
    EXPECT_EQ(0, cache.m_numSymVertices);
    EXPECT_EQ(0, cache.m_numPlaneVertices);
    for (const RVArray<float>* a :
         {&cache.m_symFaceNormalErrors, &cache.m_symVertexNormalErrors, &cache.m_symFaceCenterErrors,
          &cache.m_symVertexCenterErrors, &cache.m_symEdgeAngleErrors, &cache.m_symVertexAngleErrors,
          &cache.m_symDirErrors, &cache.m_symTensorErrors, &cache.m_symEigenDirErrors}) {
        EXPECT_GT(a->size(), 0);
        for (int i = 0; i < a->size(); i++)
            EXPECT_EQ(0.f, (*a)[i]);
    }
    for (const RVLogarithmicHistogram* h :
         {&cache.m_symFaceNormalHisto, &cache.m_symFaceCenterHisto, &cache.m_symEdgeAngleHisto, &cache.m_symDirHisto,
          &cache.m_symTensorHisto, &cache.m_symEigenDirHisto})
        EXPECT_EQ(0, h->m_numValues);
}
