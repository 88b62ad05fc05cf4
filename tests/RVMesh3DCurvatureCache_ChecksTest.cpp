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
