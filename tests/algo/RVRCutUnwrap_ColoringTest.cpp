#include "algo/RVRCutUnwrap.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(RVRCutUnwrap_ColoringTest, DensityToNormalizedValue) {
    struct Case {
        float density, min, max, expected;
    };
    const Case cases[] = {
        {4, 0.25f, 4, 1.f},  {0.25f, 0.25f, 4, 0.f},   {2, 0.5f, 4, 2.f / 3.f}, {0.5f, 0.5f, 4, 1.f / 3.f},
        {1, 0.25f, 4, 0.5f}, {8, 0.25f, 4, 5.f / 3.f}, {0, 0.25f, 4, 0.f},      {-3, 0.25f, 4, 0.f},
        {5, 0.25f, 1, 1.f},  {0.2f, 0.25f, 1, 0.f},    {1, 0.25f, 1, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.density);
        float v = -9;
        densityToNormalizedValue(v, c.density, c.min, c.max);
        EXPECT_FLOAT_EQ(c.expected, v);
    }
    float v = 0;
    densityToNormalizedValue(v, NAN, 0.25f, 4);
    EXPECT_TRUE(std::isnan(v));
}

TEST(RVRCutUnwrap_ColoringTest, LegendColoursAndPercent) {
    struct Case {
        float value;
        uint32_t word;
    };
    // Cyan, white, the top colour (155, 255, 25), halfway down to cyan, and extrapolation past the top:
    // at 1.2509765625 the mix from white runs t = 1.501953125 of the way to the top colour and beyond,
    // red 255 - 100 t = 104.8 and blue 255 (1 - 0.9 t) = -89.7, truncated and cut to a byte (0xA7).
    const Case cases[] = {
        {0.f, 0x0000FFFF},   {0.5f, 0x00FFFFFF}, {1.f, 0x009BFF19},
        {0.25f, 0x007FFFFF}, {NAN, 0x00FFFFFF},  {1.2509765625f, 0x0068FFA7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        uint32_t word = 0xAA000000u;
        normalizedPixelDensityToColor(word, c.value);
        EXPECT_EQ(c.word | 0xAA000000u, word);
        uint32_t same = 0;
        RVRCutUnwrap::normalizedDensityValueToColor(same, c.value);
        EXPECT_EQ(c.word, same);
    }
    uint32_t word = 0;
    RVRCutUnwrap::pourcentizedDensityValueToColor(word, 0.f);
    EXPECT_EQ(0x00FFFFFFu, word);
    RVRCutUnwrap::densityValueToColor(word, 4.f, 0.25f, 4.f);
    EXPECT_EQ(0x009BFF19u, word);
    EXPECT_FLOAT_EQ(0.f, RVRCutUnwrap::realDensityValueToPourcentizedValue(1.f, 0.25f, 4.f));
    EXPECT_FLOAT_EQ(100.f, RVRCutUnwrap::realDensityValueToPourcentizedValue(4.f, 0.25f, 4.f));
    EXPECT_FLOAT_EQ(-100.f, RVRCutUnwrap::realDensityValueToPourcentizedValue(0.25f, 0.25f, 4.f));
    EXPECT_TRUE(RVRCutUnwrap::m_useInfiniteRegionCenter_default);
}
