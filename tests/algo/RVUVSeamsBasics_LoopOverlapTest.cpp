/*
 * Checks that removeUVLoopSelfIntersections accepts a self-crossing loop, leaving its indices and
 * the UV compared afterwards unchanged, and returns false when the loop passes through a UV with a
 * NaN coordinate.
 */
#include "algo/RVUVSeamsBasics.h"

#include "RVMesh3DUVs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(RVUVSeamsBasicsLoopOverlap, ExaminesTheLayersLoopWithoutMovingUVs) {
    RVMesh3DUVs uvs;
    uvs.coordsUV = RVArray<RVVector2f>{{0, 0}, {1, 1}, {1, 0}, {0, 1}, {std::nanf(""), 0}};
    RVArray<int> figureEight{0, 1, 2, 3};
    EXPECT_TRUE(RVUVSeamsBasics::removeUVLoopSelfIntersections(figureEight, uvs));
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3}), std::vector<int>(figureEight.begin(), figureEight.end()));
    EXPECT_EQ(RVVector2f(1, 1), uvs.coordsUV[1]);
    RVArray<int> throughNaN{0, 1, 2, 4};
    EXPECT_FALSE(RVUVSeamsBasics::removeUVLoopSelfIntersections(throughNaN, uvs));
}
