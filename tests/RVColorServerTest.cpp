/*
 * Checks colour conversions, ramps, palettes and the mapping of value lists to colours, for float,
 * double and int input. The mapping first finds a range, from the given bounds or from the finite
 * data when the bounds are -1. It then scales each value to 0..1, linearly or by decades, and
 * passes it to the ramp chosen by the mode. Non-finite values bypass this and become white.
 * m_mixColors is state shared between tests, so the test that fills it also clears it.
 */
#include "RVColorServer.h"
#include "RVFloatServer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

static const float s_nan = std::numeric_limits<float>::quiet_NaN();
static const float s_inf = std::numeric_limits<float>::infinity();

// A NaN channel fails here too, because no comparison with NaN holds.
static void expectColor(const RVVector3f& expected, const RVVector3f& c, float eps = 1e-6f) {
    EXPECT_NEAR(expected.x, c.x, eps);
    EXPECT_NEAR(expected.y, c.y, eps);
    EXPECT_NEAR(expected.z, c.z, eps);
}

// T has to be named when the argument is a bare brace list, as in arr<float>({0, 5, 10}), because
// it cannot be deduced from braces.
template <class T> static RVArray<T> arr(std::vector<T> v) {
    RVArray<T> a;
    a.assign(v.begin(), v.end());
    return a;
}

TEST(RVColorServer, HSLConversions) {
    struct Case {
        const char* name;
        RVVector3f rgb, hsl;
    };
    // Hue is a fraction of a full turn: green at 1/3, blue at 2/3. For light green, lightness is
    // (1 + 0.5) / 2 = 0.75 and saturation is 0.5 / (2 - 1.5) = 1. Grey and white have no hue or
    // saturation and get 0 for both.
    const Case cases[] = {
        {"red", RVVector3f(1, 0, 0), RVVector3f(0, 1, 0.5f)},
        {"grey", RVVector3f(0.5f, 0.5f, 0.5f), RVVector3f(0, 0, 0.5f)},
        {"blue", RVVector3f(0, 0, 1), RVVector3f(2.f / 3.f, 1, 0.5f)},
        {"light green", RVVector3f(0.5f, 1, 0.5f), RVVector3f(1.f / 3.f, 1, 0.75f)},
        {"white", RVVector3f(1, 1, 1), RVVector3f(0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVVector3f hsl, rgb;
        RVColorServer::RGBtoHSL(hsl, c.rgb);
        expectColor(c.hsl, hsl);
        RVColorServer::HSLtoRGB(rgb, c.hsl);
        expectColor(c.rgb, rgb);
    }
    // A reddish colour with more blue than green gets a hue just below 0, not wrapped.
    RVVector3f hsl;
    RVColorServer::RGBtoHSL(hsl, RVVector3f(1, 0, 0.5f));
    // Red is the largest channel, so the hue is (0 - 0.5) / 1 / 6 = -1/12. HSLtoRGB has to accept
    // this negative value for the round trip.
    EXPECT_NEAR(-1.f / 12.f, hsl.x, 1e-6f);
    RVVector3f rgb;
    RVColorServer::HSLtoRGB(rgb, hsl);
    expectColor(RVVector3f(1, 0, 0.5f), rgb);
}

// Channels outside 0..1 or not finite must not divide by zero or leak NaN into the result.
TEST(RVColorServer, HSLGuardsOutOfRangeInput) {
    struct Case {
        const char* name;
        RVVector3f in;
    };
    // The first two rows make a saturation divisor zero: 2 - (1.5 + 0.5) and 0.5 + (-0.5).
    const Case rgbCases[] = {
        {"sum of two at the upper edge", RVVector3f(1.5f, 0.5f, 0.5f)},
        {"sum zero", RVVector3f(0.5f, -0.5f, 0.f)},
        {"NaN", RVVector3f(s_nan, 0.2f, 0.4f)},
        {"infinite", RVVector3f(s_inf, -s_inf, 0.f)},
    };
    for (const Case& c : rgbCases) {
        SCOPED_TRACE(c.name);
        RVVector3f hsl;
        RVColorServer::RGBtoHSL(hsl, c.in);
        for (int k = 0; k < 3; k++)
            EXPECT_TRUE(std::isfinite(hsl[k]));
    }
    const Case hslCases[] = {
        {"NaN hue", RVVector3f(s_nan, 1, 0.5f)},
        {"far hue", RVVector3f(7.25f, 1, 0.5f)},
        {"NaN saturation", RVVector3f(0.1f, s_nan, 0.5f)},
    };
    for (const Case& c : hslCases) {
        SCOPED_TRACE(c.name);
        RVVector3f rgb;
        RVColorServer::HSLtoRGB(rgb, c.in);
        for (int k = 0; k < 3; k++)
            EXPECT_TRUE(std::isfinite(rgb[k]));
    }
    // Hue repeats with each full turn, so 7.25 must match 0.25.
    RVVector3f far, near;
    RVColorServer::HSLtoRGB(far, RVVector3f(7.25f, 1, 0.5f));
    RVColorServer::HSLtoRGB(near, RVVector3f(0.25f, 1, 0.5f));
    expectColor(near, far);
}

TEST(RVColorServer, Ramps) {
    struct Case {
        const char* name;
        RVVector3f (*ramp)(float);
        float t;
        RVVector3f expected;
    };
    const Case cases[] = {
        {"yellow to red at 0", RVColorServer::getYellowToRedColor, 0, RVVector3f(1, 1, 0)},
        {"yellow to red at 1", RVColorServer::getYellowToRedColor, 1, RVVector3f(1, 0, 0)},
        {"yellow to red at 0.5", RVColorServer::getYellowToRedColor, 0.5f, RVVector3f(1, 0.5f, 0)},
        {"green to red at 1", RVColorServer::getGreenToRedColor, 1, RVVector3f(1, 0, 0)},
        {"cold to warm at 0", RVColorServer::getColdToWarmColor, 0, RVVector3f(0, 1, 1)},
        {"cold to warm at 1", RVColorServer::getColdToWarmColor, 1, RVVector3f(1, 0, 0)},
        {"white to red at 0", RVColorServer::getWhiteToRedColor, 0, RVVector3f(1, 1, 1)},
        {"white to red at 1", RVColorServer::getWhiteToRedColor, 1, RVVector3f(1, 0, 0)},
        {"black to white", RVColorServer::getBlackToWhiteColor, 0.25f, RVVector3f(0.25f, 0.25f, 0.25f)},
        {"white to black", RVColorServer::getWhiteToBlackColor, 0.25f, RVVector3f(0.75f, 0.75f, 0.75f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectColor(c.expected, c.ramp(c.t));
    }
    expectColor(RVColorServer::getColdToWarmColor(0), RVColorServer::getColdToWarmColor_Log(1e-9f, 1, 6));
    // 1e-3 is three decades under the maximum, so with the default of six decades it maps to 1 -
    // 3/6 = 0.5. The value 1e-9 gives 1 - 9/6 = -0.5, which must look the same as 0.
    expectColor(RVColorServer::getColdToWarmColor(0.5f), RVColorServer::getColdToWarmColor_Log(1e-3f, 1));
    expectColor(RVColorServer::getColdToWarmColor(-0.5f), RVColorServer::getColdToWarmColor_Log(1e-9f, 1));
    // The expected colour has saturation 0.25 / 0.5 = 0.5 and lightness 0.25, so a last argument
    // of 0 darkens red without making it black.
    expectColor(RVColorServer::getScaledSL(RVVector3f(1, 0, 0), 0.5f, 0), RVVector3f(0.375f, 0.125f, 0.125f));
}

TEST(RVColorServer, LogScale) {
    struct Case {
        double v, max, decades, expected;
    };
    // The scale is 1 + log10(v / max) / decades: 1 of 1000 over six decades gives 1 - 3/6 = 0.5,
    // and 1e4 over two gives 1 + 1/2 = 1.5, so there is no upper clamp. Values at or below 0 give
    // 0. Zero decades act as a step: 1 at the maximum, 0 below it.
    const Case cases[] = {
        {1000, 1000, 6, 1},  {1, 1000, 6, 0.5}, {0, 1000, 6, 0}, {-5, 1000, 6, 0},
        {1e4, 1000, 2, 1.5}, {5, 5, 0, 1},      {4, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_NEAR(c.expected, RVDoubleServer::logScale(c.v, c.max, c.decades), 1e-12);
        EXPECT_NEAR(c.expected, RVFloatServer::logScale(float(c.v), float(c.max), float(c.decades)), 1e-6);
    }
    EXPECT_TRUE(std::isnan(RVFloatServer::logScale(s_nan, 10, 6)));
}

TEST(RVColorServer, MixedColors) {
    RVArray<RVVector3f> none;
    EXPECT_EQ(RVColorServer::WHITE, RVColorServer::getMixedColor(none, 0.3f));
    const RVArray<RVVector3f> bw = arr(std::vector<RVVector3f>{RVColorServer::BLACK, RVColorServer::WHITE});
    expectColor(RVVector3f(0.25f, 0.25f, 0.25f), RVColorServer::getMixedColor(bw, 0.25f));
    const RVArray<RVVector3f> three =
        arr(std::vector<RVVector3f>{RVColorServer::RED, RVColorServer::GREEN, RVColorServer::BLUE});
    struct Case {
        float t;
        RVVector3f expected;
    };
    // Three colours span two segments: 0.75 * 2 = 1.5 is halfway from green to blue. Outside 0..1
    // the end colours apply, and NaN takes the first.
    const Case cases[] = {
        {-1, RVColorServer::RED}, {0, RVColorServer::RED},  {0.75f, RVVector3f(0, 0.5f, 0.5f)},
        {1, RVColorServer::BLUE}, {5, RVColorServer::BLUE}, {s_nan, RVColorServer::RED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        expectColor(c.expected, RVColorServer::getMixedColor(three, c.t));
    }
    expectColor(RVVector3f(0.75f, 0.25f, 0),
                RVColorServer::getMixedColor(RVColorServer::RED, RVColorServer::GREEN, 0.25f));
    expectColor(RVColorServer::RED, RVColorServer::getMixedColor(RVColorServer::RED, RVColorServer::GREEN, s_nan));
    // Two numbers are plain weights that are not normalised: 2 * red + 3 * green.
    expectColor(RVVector3f(2, 3, 0), RVColorServer::getMixedColor(RVColorServer::RED, RVColorServer::GREEN, 2, 3));
}

TEST(RVColorServer, CyclicPalettes) {
    struct Case {
        int i;
        RVVector3f c12, c5;
    };
    // Negative indexes wrap upwards: -1 is entry 11 of 12 and 4 of 5, -13 is entry 11 of 12 and 2
    // of 5. A plain % would leave them negative.
    const Case cases[] = {
        {14, RVVector3f(0, 1, 0), RVVector3f(0, 1, 0)},
        {7, RVVector3f(0.5f, 0.5f, 0), RVVector3f(0.5f, 0.5f, 0)},
        {-1, RVVector3f(0, 0.5f, 0.5f), RVVector3f(0, 1, 0)},
        {-13, RVVector3f(0, 0.5f, 0.5f), RVVector3f(0.5f, 0.5f, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.i);
        EXPECT_EQ(c.c12, RVColorServer::getCyclicColor12(c.i));
        EXPECT_EQ(c.c5, RVColorServer::getCyclicColor5(c.i));
    }
    RVArray<RVVector3f> out;
    RVColorServer::genCyclicColors(out, 5);
    ASSERT_EQ(5, out.size());
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(RVColorServer::getCyclicColor12(i), out[i]);
    RVColorServer::genCyclicColors(out, 1);
    EXPECT_EQ(arr(std::vector<RVVector3f>{RVColorServer::RED}), out);
    RVColorServer::genCyclicColors(out, 0);
    EXPECT_EQ(0, out.size());
    RVColorServer::genCyclicColors(out, -3);
    EXPECT_EQ(0, out.size());
    // Larger counts must not repeat a colour, not even at 13, where the palette of 12 would start
    // over. The tuple supplies the ordering std::set needs, and the match is exact.
    for (int n : {12, 13, 27, 100, 1000}) {
        SCOPED_TRACE(n);
        RVColorServer::genCyclicColors(out, n);
        ASSERT_EQ(n, out.size());
        std::set<std::tuple<float, float, float>> distinct;
        for (const RVVector3f& c : out)
            distinct.insert(std::make_tuple(c.x, c.y, c.z));
        EXPECT_EQ(size_t(n), distinct.size());
    }
    // 12 colours: k = 2, cells (0,0) d=2 -> 6, (0,1) d=1 -> 6.
    RVColorServer::genCyclicColors(out, 12);
    // Each cell spreads blue over six steps from 0 to 1, 0.2 apart, so index 5 ends the first cell
    // and 7 is the second colour of the next.
    EXPECT_EQ(RVVector3f(0, 0, 0), out[0]);
    EXPECT_EQ(RVVector3f(0, 0, 1), out[5]);
    EXPECT_EQ(RVVector3f(0, 1, 0), out[6]);
    EXPECT_EQ(RVVector3f(0, 1, 0.2f), out[7]);
}

TEST(RVColorServer, ColorsFromFloatAndDoubleValues) {
    struct Case {
        int mode;
        float g0, g1, g2;
    };
    // Mode 4 runs from black to white and mode 3 the other way. The bounds of -1 take the range
    // from the data, 0 to 10, so 5 lands on 0.5.
    const Case cases[] = {{4, 0, 0.5f, 1}, {3, 1, 0.5f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        RVArray<RVVector3f> out;
        RVColorServer::genColorsFromValues(out, arr<float>({0, 5, 10}), c.mode, -1.f, -1.f);
        ASSERT_EQ(3, out.size());
        expectColor(RVVector3f(c.g0, c.g0, c.g0), out[0]);
        expectColor(RVVector3f(c.g1, c.g1, c.g1), out[1]);
        expectColor(RVVector3f(c.g2, c.g2, c.g2), out[2]);
        RVColorServer::genColorsFromValues(out, arr<double>({0, 5, 10}), c.mode, -1.0, -1.0);
        expectColor(RVVector3f(c.g1, c.g1, c.g1), out[1]);
    }
    RVArray<RVVector3f> out;
    // Equal values give a range of zero width, which cannot be scaled, so white is expected.
    RVColorServer::genColorsFromValues(out, arr<float>({3, 3}), 2, -1.f, -1.f);
    EXPECT_EQ(arr(std::vector<RVVector3f>(2, RVColorServer::WHITE)), out);
    RVColorServer::genColorsFromValues(out, arr<double>({3, 3}), 2, -1.0, -1.0);
    EXPECT_EQ(arr(std::vector<RVVector3f>(2, RVColorServer::WHITE)), out);
    // An unknown mode keeps earlier colours, and only non-finite values are still set.
    out = arr(std::vector<RVVector3f>{RVColorServer::RED});
    RVColorServer::genColorsFromValues(out, arr<float>({1, s_nan, 2}), 9, 0.f, 2.f);
    EXPECT_EQ(arr(std::vector<RVVector3f>{RVColorServer::RED, RVColorServer::WHITE, RVVector3f()}), out);
    // A range too narrow for its reciprocal must not produce NaN colours.
    RVColorServer::genColorsFromValues(out, arr<double>({1e-310, 2e-310}), 4, 1e-310, 1.5e-310);
    // The range is 5e-311 wide, and its reciprocal, 2e310, exceeds what a double can hold. Zero
    // times infinity would be NaN for the first value.
    expectColor(RVVector3f(0, 0, 0), out[0]);
}

TEST(RVColorServer, NonFiniteValuesAreWhiteInEveryMode) {
    const RVArray<float> fv = arr<float>({s_nan, s_inf, -s_inf});
    const RVArray<double> dv = arr<double>({double(s_nan), double(s_inf), -double(s_inf)});
    for (int mode = 0; mode <= 6; mode++) {
        SCOPED_TRACE(mode);
        RVArray<RVVector3f> a, b, c, d;
        RVColorServer::genColorsFromValues(a, fv, mode, 0.f, 1.f);
        RVColorServer::genColorsFromValues(b, dv, mode, 0.0, 1.0);
        // No value here is finite, so the bounds of -1 find no range in the data either, and white
        // must still come out.
        RVColorServer::genColorsFromValues_LogScale(c, fv, mode, -1.f, -1.f, -1.f);
        RVColorServer::genColorsFromValues_LogScale(d, dv, mode, 0.0, 10.0, 3.0);
        for (const RVArray<RVVector3f>* out : {&a, &b, &c, &d}) {
            ASSERT_EQ(3, out->size());
            for (const RVVector3f& col : *out)
                EXPECT_EQ(RVColorServer::WHITE, col);
        }
    }
}

TEST(RVColorServer, ColorsFromIntValues) {
    RVArray<RVVector3f> out;
    RVColorServer::genColorsFromValues(out, arr<int>({1, 2}), 4, -1, -1);
    // The range starts 0.2 below the smallest value: (1 - 0.8) / (2 - 0.8) = 0.2 / 1.2. Two equal
    // values then give 0.2 / 0.2 = 1, so no zero width arises.
    const float low = 0.2f / 1.2f;
    expectColor(RVVector3f(low, low, low), out[0]);
    expectColor(RVVector3f(1, 1, 1), out[1]);
    RVColorServer::genColorsFromValues(out, arr<int>({7, 7}), 4, -1, -1);
    expectColor(RVVector3f(1, 1, 1), out[0]);
    // Extreme bounds must not overflow the int difference.
    RVColorServer::genColorsFromValues(out, arr<int>({INT_MIN, INT_MAX}), 4, -1, -1);
    expectColor(RVVector3f(0, 0, 0), out[0]);
    expectColor(RVVector3f(1, 1, 1), out[1]);
}

TEST(RVColorServer, LogScaleColors) {
    RVArray<RVVector3f> out;
    // A decades argument of -1 selects six: 1 gives 0.5, while 5e-4 lies about 6.3 decades down
    // and is held at black.
    RVColorServer::genColorsFromValues_LogScale(out, arr<float>({1000, 1, 5e-4f}), 4, 0.f, 1000.f, -1.f);
    ASSERT_EQ(3, out.size());
    expectColor(RVVector3f(1, 1, 1), out[0]);
    expectColor(RVVector3f(0.5f, 0.5f, 0.5f), out[1]);
    expectColor(RVVector3f(0, 0, 0), out[2]);
    RVColorServer::genColorsFromValues_LogScale(out, arr<double>({1000, 1}), 4, -1.0, -1.0, -1.0);
    expectColor(RVVector3f(0.5f, 0.5f, 0.5f), out[1]);
    // Zero decades and a non-positive maximum give the ends of the ramp, never NaN.
    RVColorServer::genColorsFromValues_LogScale(out, arr<float>({5, 4}), 4, 0.f, 5.f, 0.f);
    expectColor(RVVector3f(1, 1, 1), out[0]);
    expectColor(RVVector3f(0, 0, 0), out[1]);
    RVColorServer::genColorsFromValues_LogScale(out, arr<double>({5}), 4, 0.0, -2.0, 6.0);
    expectColor(RVVector3f(0, 0, 0), out[0]);
}

TEST(RVColorServer, MinMaxValues) {
    float fmin, fmax;
    bool nanOrNegInf, posInf;
    RVColorServer::computeMinMaxValues(fmin, fmax, nanOrNegInf, posInf, arr<float>({-3, -1}));
    EXPECT_EQ(-3.f, fmin);
    EXPECT_EQ(-1.f, fmax);
    EXPECT_FALSE(nanOrNegInf);
    EXPECT_FALSE(posInf);
    // Without a finite value the limits keep their crossed start values, minimum above maximum, by
    // which a caller can recognise the case. NaN and minus infinity share one flag.
    RVColorServer::computeMinMaxValues(fmin, fmax, nanOrNegInf, posInf, arr<float>({s_inf, s_nan}));
    EXPECT_EQ(std::numeric_limits<float>::max(), fmin);
    EXPECT_EQ(-std::numeric_limits<float>::max(), fmax);
    EXPECT_TRUE(nanOrNegInf);
    EXPECT_TRUE(posInf);
    double dmin, dmax;
    RVColorServer::computeMinMaxValues(dmin, dmax, nanOrNegInf, posInf, arr<double>({2, -double(s_inf), 7}));
    EXPECT_EQ(2.0, dmin);
    EXPECT_EQ(7.0, dmax);
    EXPECT_TRUE(nanOrNegInf);
    EXPECT_FALSE(posInf);
    int imin, imax;
    RVColorServer::computeMinMaxValues(imin, imax, arr<int>({}));
    EXPECT_EQ(INT_MAX, imin);
    EXPECT_EQ(INT_MIN, imax);
    RVColorServer::computeMinMaxValues(imin, imax, arr<int>({4, -2, 9}));
    EXPECT_EQ(-2, imin);
    EXPECT_EQ(9, imax);
}

TEST(RVColorServer, MixPaletteMode) {
    RVArray<RVVector3f> out;
    RVColorServer::m_mixColors.clear();
    RVColorServer::genColorsFromValues(out, arr<float>({0, 1}), 5, 0.f, 1.f);
    EXPECT_EQ(RVColorServer::WHITE, out[0]);
    RVColorServer::m_mixColors = arr(std::vector<RVVector3f>{RVColorServer::BLUE, RVColorServer::RED});
    RVColorServer::genColorsFromValues(out, arr<float>({0, 1}), 5, 0.f, 1.f);
    EXPECT_EQ(RVColorServer::BLUE, out[0]);
    EXPECT_EQ(RVColorServer::RED, out[1]);
    // The palette is static and outlives this test, so it is emptied again for the tests that
    // follow.
    RVColorServer::m_mixColors.clear();
}
