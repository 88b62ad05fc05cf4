// Turns scalars into display colours (RVVector3f red, green, blue in 0..1): colour ramps over t in 0..1,
// whole value arrays mapped linearly or by decades with an automatic range, cyclic palettes, HSL
// conversion and mixing. Static members only; m_mixColors is the shared palette of mode 5.
#pragma once

#include "RVArray.h"
#include "RVVector.h"

class RVColorServer {
public:
    static constexpr RVVector3f WHITE = RVVector3f(1, 1, 1);
    static constexpr RVVector3f BLACK = RVVector3f(0, 0, 0);
    static constexpr RVVector3f RED = RVVector3f(1, 0, 0);
    static constexpr RVVector3f GREEN = RVVector3f(0, 1, 0);
    static constexpr RVVector3f BLUE = RVVector3f(0, 0, 1);
    static constexpr RVVector3f MAGENTA = RVVector3f(1, 0, 1);
    static constexpr RVVector3f YELLOW = RVVector3f(1, 1, 0);
    static constexpr RVVector3f CYAN = RVVector3f(0, 1, 1);
    static constexpr RVVector3f GRAY = RVVector3f(0.5f, 0.5f, 0.5f);
    // The palette of mode 5; the data-layer colouring overwrites it before each use.
    static RVArray<RVVector3f> m_mixColors;

    // HSL holds hue in 0..1 (1 = 360 degrees), saturation and lightness.
    static void RGBtoHSL(RVVector3f& hsl, const RVVector3f& rgb);
    static void HSLtoRGB(RVVector3f& rgb, const RVVector3f& hsl);
    static RVVector3f getScaledSL(const RVVector3f& c, float f, float);

    // Ramps; outside 0..1 the formulas extrapolate.
    static RVVector3f getBlackToWhiteColor(float t);
    static RVVector3f getWhiteToBlackColor(float t);
    static RVVector3f getYellowToRedColor(float t);
    static RVVector3f getGreenToRedColor(float t);
    static RVVector3f getColdToWarmColor(float t);
    static RVVector3f getWhiteToRedColor(float t);
    static RVVector3f getColdToWarmColor_Log(float v, float max, float decades);
    static RVVector3f getColdToWarmColor_Log(float v, float max);

    // A NaN parameter counts as 0: the first colour.
    static RVVector3f getMixedColor(const RVVector3f& a, const RVVector3f& b, float t);
    static RVVector3f getMixedColor(const RVVector3f& a, const RVVector3f& b, float wa, float wb);
    static RVVector3f getMixedColor(const RVArray<RVVector3f>& colors, float t);

    // Any index, negative ones included, wraps into the palette.
    static RVVector3f getCyclicColor12(int i);
    static RVVector3f getCyclicColor5(int i);
    static void genCyclicColors(RVArray<RVVector3f>& out, int n);

    // min = max = -1 asks for the range of the values; NaN and infinite values become WHITE.
    static void genColorsFromValues(RVArray<RVVector3f>& out, const RVArray<float>& values, int mode, float min,
                                    float max);
    static void genColorsFromValues(RVArray<RVVector3f>& out, const RVArray<double>& values, int mode, double min,
                                    double max);
    static void genColorsFromValues(RVArray<RVVector3f>& out, const RVArray<int>& values, int mode, int min, int max);
    // decades = -1 means 6.
    static void genColorsFromValues_LogScale(RVArray<RVVector3f>& out, const RVArray<float>& values, int mode,
                                             float min, float max, float decades);
    static void genColorsFromValues_LogScale(RVArray<RVVector3f>& out, const RVArray<double>& values, int mode,
                                             double min, double max, double decades);

    static void computeMinMaxValues(int& min, int& max, const RVArray<int>& values);
    static void computeMinMaxValues(float& min, float& max, bool& hasNaNOrNegInf, bool& hasPosInf,
                                    const RVArray<float>& values);
    static void computeMinMaxValues(double& min, double& max, bool& hasNaNOrNegInf, bool& hasPosInf,
                                    const RVArray<double>& values);

    // The colour of mode 0..5 for t; false for another mode.
    static bool getModeColor(RVVector3f& out, int mode, float t);
};
