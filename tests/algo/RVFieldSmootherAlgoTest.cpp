/*
 * Checks that the smoother's setters return the object itself, so calls can be chained, and store
 * what they are given, and that clearOutputs() keeps the mesh while clear() puts the three inputs
 * back to their defaults.
 */
#include "algo/RVFieldSmootherAlgo.h"

#include <gtest/gtest.h>

#include "RVMesh3D.h"

TEST(RVFieldSmootherAlgo, SettersChainAndClearResetsEveryInput) {
    RVMesh3D mesh;
    RVArray<int> map;
    RVFieldSmootherAlgo algo;
    EXPECT_EQ(algo.m_mesh, nullptr);
    EXPECT_EQ(algo.m_laplacianType, 0);
    EXPECT_EQ(algo.m_uvsToVertices, nullptr);

    RVFieldSmootherAlgo& same = algo.setMesh(&mesh).setLaplacianType(2).setUVsToVertices(&map);
    EXPECT_EQ(&same, &algo);
    EXPECT_EQ(algo.m_mesh, &mesh);
    EXPECT_EQ(algo.m_laplacianType, 2);
    EXPECT_EQ(algo.m_uvsToVertices, &map);

    algo.clearOutputs();
    EXPECT_EQ(algo.m_mesh, &mesh);
    algo.clear();
    EXPECT_EQ(algo.m_mesh, nullptr);
    EXPECT_EQ(algo.m_laplacianType, 0);
    EXPECT_EQ(algo.m_uvsToVertices, nullptr);
}
