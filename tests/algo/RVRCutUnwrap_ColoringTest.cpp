/*
 * Pins the colour side of the unwrapper: density to a normalized value, that value to a legend
 * colour and back, and painted colours to seam weights and protection. Most tests run a table of
 * inputs against hand-computed results on the free functions, then repeat a few through the
 * RVRCutUnwrap wrappers, so a changed constant shows up in both. Normalized 0.5 is density 1 and
 * white throughout. The last test leaves colours behind and turns per-vertex normalized densities
 * into one factor per triangle.
 */
#include "algo/RVRCutUnwrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The expected values follow 0.5 + 0.5 (d - 1) / (max - 1) above density 1 and the same step taken
// down on 1 / d below it. With max 4, density 2 gives 0.5 + 0.5 / 3 = 2/3 and density 0.5 gives
// 0.5 - 0.5 / 3 = 1/3. The bottom is cut at 0 but the top is not: 8 gives 5/3. With max 1 the
// result is a step of 0, 0.5 or 1.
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
        // No case expects -9, so an output left unwritten fails.
        float v = -9;
        densityToNormalizedValue(v, c.density, c.min, c.max);
        EXPECT_FLOAT_EQ(c.expected, v);
    }
    // NaN equals nothing, itself included, so it cannot sit in the table above.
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
        // The non-zero top byte must survive: the function may replace only the three colour
        // bytes.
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
    // Percent is the normalized value rescaled to -100..100: density 1 sits at 0.5, hence 0.
    EXPECT_FLOAT_EQ(0.f, RVRCutUnwrap::realDensityValueToPourcentizedValue(1.f, 0.25f, 4.f));
    EXPECT_FLOAT_EQ(100.f, RVRCutUnwrap::realDensityValueToPourcentizedValue(4.f, 0.25f, 4.f));
    EXPECT_FLOAT_EQ(-100.f, RVRCutUnwrap::realDensityValueToPourcentizedValue(0.25f, 0.25f, 4.f));
    EXPECT_TRUE(RVRCutUnwrap::m_useInfiniteRegionCenter_default);
}

namespace {

// Red lands in bits 16 to 23 and the top byte stays 0. Nothing is masked, so each channel must be
// within 0..255 or it spills into its neighbour.
uint32_t rgb(int r, int g, int b) {
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

} // namespace

TEST(RVRCutUnwrap_ColoringTest, ProtectAndAttractFromColour) {
    struct Case {
        const char* name;
        uint32_t colour;
        // Protection runs from 0 (free) to 1 (full); weight runs the other way for seams, 0
        // attracting most and 1 being neutral.
        float protection, weight;
    };
    // Both ramps saturate at 0.7 of full intensity. Blue 128 gives 0.502 / 0.7 = 0.717, so weight
    // 0.283, while blue 255 would pass 1 and is held at weight 0.
    const Case cases[] = {
        {"pure red protects", rgb(255, 0, 0), 1.f, 1.f},
        {"dark red protects partly", rgb(150, 10, 10), (150.f / 255.f / 0.7f) * (150.f / 255.f / 0.7f), 1.f},
        {"brown is not red enough", rgb(100, 30, 0), 0.f, 1.f},
        {"pure blue attracts most", rgb(0, 0, 255), 0.f, 0.f},
        {"dark blue attracts partly", rgb(0, 0, 128), 0.f, 1.f - (128.f / 255.f) / 0.7f},
        {"white is neutral", rgb(255, 255, 255), 0.f, 1.f},
        {"black is neutral", rgb(0, 0, 0), 0.f, 1.f},
        {"purple is neutral", rgb(200, 0, 200), 0.f, 1.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float protection = -1, weight = -1;
        protectAndWeightFromColor(protection, weight, c.colour);
        EXPECT_NEAR(c.protection, protection, 1e-6f);
        EXPECT_NEAR(c.weight, weight, 1e-6f);
    }
    EXPECT_NEAR(0.706f, (150.f / 255.f / 0.7f) * (150.f / 255.f / 0.7f), 1e-3f);

    RVArray<float> weights, protection;
    const RVArray<uint32_t> colours{rgb(255, 0, 0), rgb(0, 0, 255), rgb(255, 255, 255)};
    // Weights come first here, the reverse of protectAndWeightFromColor; both are float arrays, so
    // a swap would still compile.
    EXPECT_TRUE(RVRCutUnwrap::build_WeightsAndProtection_FromColors(weights, protection, colours));
    EXPECT_EQ((std::vector<float>{1.f, 0.f, 1.f}), std::vector<float>(weights.begin(), weights.end()));
    EXPECT_EQ((std::vector<float>{1.f, 0.f, 0.f}), std::vector<float>(protection.begin(), protection.end()));
    RVRCutUnwrap d;
    EXPECT_TRUE(d.buildAndStore_WeightsAndProtection_FromColors(colours));
    EXPECT_EQ(3, d.m_vertexWeight.size());
    EXPECT_EQ(3, d.m_vertexProtection.size());
    // Reuses the filled driver: an empty colour array counts as success and must drop the three
    // stored values.
    EXPECT_TRUE(d.buildAndStore_WeightsAndProtection_FromColors(RVArray<uint32_t>()));
    EXPECT_TRUE(d.m_vertexWeight.empty() && d.m_vertexProtection.empty());
}

// Black's 1.17 fits a projection onto the line from white to the top colour: t = 255 (100 + 229.5)
// / (100² + 229.5²) = 1.34, and 0.5 + 0.5 t = 1.17.
TEST(RVRCutUnwrap_ColoringTest, DensityFromColour) {
    struct Case {
        const char* name;
        uint32_t colour;
        float value, tolerance;
    };
    // The ramp ends are bytes, so they land within a byte's step of 0 and 1.
    const Case cases[] = {
        {"white is density 1", rgb(255, 255, 255), 0.5f, 1e-6f},
        {"cyan is the bottom", rgb(0, 255, 255), 0.f, 1e-6f},
        {"the top colour", rgb(155, 255, 26), 1.f, 5e-3f},
        {"black lies beyond the top", rgb(0, 0, 0), 1.17f, 1e-2f},
        {"half way to cyan", rgb(128, 255, 255), 0.251f, 2e-3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float value = -9;
        normalizedPixelDensityFromColor(value, c.colour);
        EXPECT_NEAR(c.value, value, c.tolerance);
    }
    RVArray<float> density;
    EXPECT_TRUE(
        RVRCutUnwrap::build_PixelDensity_FromColors(density, RVArray<uint32_t>{rgb(255, 255, 255), rgb(0, 255, 255)}));
    ASSERT_EQ(2, density.size());
    EXPECT_FLOAT_EQ(0.5f, density[0]);
    EXPECT_NEAR(0.f, density[1], 1e-6f);
}

TEST(RVRCutUnwrap_ColoringTest, PixelDensityFactorPerTriangle) {
    RVMesh3D mesh;
    mesh.m_vertices =
        RVArray<RVVector3f>{RVVector3f(0, 0, 0), RVVector3f(1, 0, 0), RVVector3f(0, 1, 0), RVVector3f(1, 1, 0)};
    mesh.m_triangles = RVArray<int>{0, 1, 2, 1, 3, 2};
    RVRCutUnwrap d;
    d.setMesh(&mesh);
    // The driver is not prepared here, so the entry that receives the result has to be created by
    // hand.
    d.m_bySubMeshData.resize(1);
    // White at every vertex of triangle 0; triangle 1 has normalized densities 0.5, 1, 0.5.
    d.m_vertexPixelDensity = RVArray<float>{0.5f, 0.5f, 0.5f, 1.f};
    d.buildPixelDensityByTriangles(-1);
    // A reference, so it also shows the second call's result below; resizing m_bySubMeshData in
    // between could leave it dangling.
    const RVArray<float>& f = d.m_bySubMeshData[0].m_pixelDensityByTriangle;
    ASSERT_EQ(2, f.size());
    // The mean of the three corners is mapped linearly onto 0.25..4, so 0.5 becomes 0.25 + 3.75 *
    // 0.5 = 2.125 and not density 1.
    EXPECT_FLOAT_EQ(2.125f, f[0]);
    EXPECT_FLOAT_EQ(0.25f + 3.75f * (2.f / 3.f), f[1]);
    // Without one value per vertex there is no density control.
    d.m_vertexPixelDensity.push_back(0.5f);
    d.buildPixelDensityByTriangles(-1);
    EXPECT_TRUE(f.empty());
}
