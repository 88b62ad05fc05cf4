/*
 * Maps single parameters, indices and whole value arrays to RGB colours. The coloured ramps
 * interpolate in hue, saturation and lightness and convert at the end, while greys and palettes
 * are blended directly in RGB. getModeColor picks a ramp by number; the array functions reduce
 * each finite value to a parameter in 0..1, linearly or through a log scale, and then call it.
 * Mode 5 reads the shared palette m_mixColors, which has to be filled beforehand, as an empty one
 * gives WHITE. In float and double arrays, non-finite values get WHITE instead of a ramp colour.
 */
#include "RVColorServer.h"
#include "RVFloatServer.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

RVArray<RVVector3f> RVColorServer::m_mixColors;

// Six full colours, each followed by its half-bright version, so neighbouring indices stay
// distinct. genCyclicColors also takes its short lists from here.
static constexpr RVVector3f s_cyclicColors12[12] = {
    RVVector3f(1, 0, 0), RVVector3f(0.5f, 0, 0),    RVVector3f(0, 1, 0), RVVector3f(0, 0.5f, 0),
    RVVector3f(0, 0, 1), RVVector3f(0, 0, 0.5f),    RVVector3f(1, 1, 0), RVVector3f(0.5f, 0.5f, 0),
    RVVector3f(1, 0, 1), RVVector3f(0.5f, 0, 0.5f), RVVector3f(0, 1, 1), RVVector3f(0, 0.5f, 0.5f),
};

static constexpr RVVector3f s_cyclicColors5[5] = {
    RVVector3f(1, 0, 0),         RVVector3f(0.75f, 0.25f, 0), RVVector3f(0.5f, 0.5f, 0),
    RVVector3f(0.25f, 0.75f, 0), RVVector3f(0, 1, 0),
};

// Colour channels outside 0..1 (NaN included) are brought to the nearest bound before conversion.
static float s_clampChannel(float c) {
    // The order of the tests matters: NaN fails c > 0 and so ends at 0.
    return c > 0.f ? (c < 1.f ? c : 1.f) : 0.f;
}

static float s_finiteOrZero(float c) {
    return std::isfinite(c) ? c : 0.f;
}

// Hue is counted in sixths of the circle from the largest channel, then divided by 6. It can come
// out slightly negative: (1, 0, 0.5) gives (0 - 0.5) / 1 / 6, about -0.083, which HSLtoRGB wraps
// back to 0.917.
void RVColorServer::RGBtoHSL(RVVector3f& hsl, const RVVector3f& rgb) {
    const float r = s_clampChannel(rgb.x), g = s_clampChannel(rgb.y), b = s_clampChannel(rgb.z);
    const float M = std::fmax(r, std::fmax(g, b));
    const float m = std::fmin(r, std::fmin(g, b));
    const float L = (M + m) / 2;
    // Greys have no hue, and leaving here also avoids dividing by a zero d, or by a zero M + m for
    // black.
    if (M == m) {
        hsl.set(0, 0, L);
        return;
    }
    const float d = M - m;
    const float S = L <= 0.5f ? d / (M + m) : d / (2 - M - m);
    float h;
    if (M == r)
        h = (g - b) / d;
    else if (M == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    hsl.set(h / 6, S, L);
}

// One channel as a function of hue: it climbs from p to q over the first sixth, stays at q up to
// one half, falls back by two thirds and rests at p. At x = 1/12 it is halfway between p and q.
static float s_hueToChannel(float p, float q, float x) {
    if (6 * x < 1)
        return p + (q - p) * 6 * x;
    if (2 * x < 1)
        return q;
    if (3 * x < 2)
        return p + (q - p) * (2.f / 3.f - x) * 6;
    return p;
}

// Hues wrap into 0..1 whatever their distance from it; a non-finite hue, saturation or lightness counts as 0.
static float s_wrapHue(float x) {
    // Exactly 1 is left alone, which is harmless because s_hueToChannel gives p at both 0 and 1.
    if (x < 0 || x > 1)
        x -= std::floor(x);
    return x;
}

void RVColorServer::HSLtoRGB(RVVector3f& rgb, const RVVector3f& hsl) {
    const float h = s_finiteOrZero(hsl.x), S = s_finiteOrZero(hsl.y), L = s_finiteOrZero(hsl.z);
    if (S == 0) {
        rgb.set(L, L, L);
        return;
    }
    // q is the highest channel and p the lowest, with L as their mean. L = 0.5 and S = 1 give q =
    // 1 and p = 0. The three channels then read the same curve a third of a turn apart.
    const float q = L < 0.5f ? L * (1 + S) : L + S - L * S;
    const float p = 2 * L - q;
    const float third = 1.f / 3.f;
    rgb.set(s_hueToChannel(p, q, s_wrapHue(h + third)), s_hueToChannel(p, q, s_wrapHue(h)),
            s_hueToChannel(p, q, s_wrapHue(h - third)));
}

// Keeps the hue and scales saturation and lightness together; the last parameter is ignored. Pure
// red with f = 0.5 becomes S 0.5 and L 0.25, hence (0.375, 0.125, 0.125).
RVVector3f RVColorServer::getScaledSL(const RVVector3f& c, float f, float) {
    RVVector3f hsl, rgb;
    RGBtoHSL(hsl, c);
    hsl.y *= f;
    hsl.z *= f;
    HSLtoRGB(rgb, hsl);
    return rgb;
}

// The hue is interpolated as a plain number, so the ramp passes through the hues in between and
// never takes the short way across 0. t is not clamped here.
static RVVector3f s_hslRamp(const RVVector3f& from, const RVVector3f& to, float t) {
    RVVector3f rgb;
    RVColorServer::HSLtoRGB(rgb, (1 - t) * from + t * to);
    return rgb;
}

RVVector3f RVColorServer::getBlackToWhiteColor(float t) {
    return RVVector3f(t, t, t);
}

RVVector3f RVColorServer::getWhiteToBlackColor(float t) {
    return RVVector3f(1 - t, 1 - t, 1 - t);
}

RVVector3f RVColorServer::getYellowToRedColor(float t) {
    return s_hslRamp(RVVector3f(1.f / 6.f, 1, 0.5f), RVVector3f(0, 1, 0.5f), t);
}

RVVector3f RVColorServer::getGreenToRedColor(float t) {
    return s_hslRamp(RVVector3f(0.33f, 1, 0.5f), RVVector3f(0, 1, 0.5f), t);
}

// Runs from cyan through green and yellow to red; t = 0.5 lands on hue 0.25, which is (0.5, 1, 0).
RVVector3f RVColorServer::getColdToWarmColor(float t) {
    return s_hslRamp(RVVector3f(0.5f, 1, 0.5f), RVVector3f(0, 1, 0.5f), t);
}

RVVector3f RVColorServer::getWhiteToRedColor(float t) {
    RVVector3f white, red;
    RGBtoHSL(white, WHITE);
    RGBtoHSL(red, RED);
    return s_hslRamp(white, red, t);
}

RVVector3f RVColorServer::getColdToWarmColor_Log(float v, float max, float decades) {
    const float t = RVFloatServer::logScale(v, max, decades);
    // A negative or NaN scale result takes the cold end.
    return getColdToWarmColor(t > 0 ? t : 0.f);
}

RVVector3f RVColorServer::getColdToWarmColor_Log(float v, float max) {
    return getColdToWarmColor(RVFloatServer::logScale(v, max, 6));
}

RVVector3f RVColorServer::getMixedColor(const RVVector3f& a, const RVVector3f& b, float t) {
    if (std::isnan(t))
        t = 0;
    return (1 - t) * a + t * b;
}

// The weights are applied as given, without being normalised to a sum of 1.
RVVector3f RVColorServer::getMixedColor(const RVVector3f& a, const RVVector3f& b, float wa, float wb) {
    return wa * a + wb * b;
}

RVVector3f RVColorServer::getMixedColor(const RVArray<RVVector3f>& colors, float t) {
    const int n = colors.size();
    if (n == 0)
        return WHITE;
    if (n == 1)
        return colors[0];
    // Handling t >= 1 first keeps k + 1 inside the array below.
    if (t >= 1)
        return colors[n - 1];
    // Written as a negation so that NaN also takes the first colour and never reaches the
    // conversion to int.
    if (!(t > 0))
        return colors[0];
    const float x = float(n - 1) * t;
    const int k = int(x);
    const float f = x - float(k);
    return f * colors[k + 1] + (1 - f) * colors[k];
}

RVVector3f RVColorServer::getCyclicColor12(int i) {
    // The remainder of a negative index is negative in C++, so 12 is added before the second
    // remainder: -1 gives 11.
    return s_cyclicColors12[(i % 12 + 12) % 12];
}

RVVector3f RVColorServer::getCyclicColor5(int i) {
    return s_cyclicColors5[(i % 5 + 5) % 5];
}

void RVColorServer::genCyclicColors(RVArray<RVVector3f>& out, int n) {
    out.clear();
    if (n == 1) {
        out.push_back(RVVector3f(1, 0, 0));
        return;
    }
    // A zero or negative n also leaves here, with an empty list, before it could be cast to an
    // unsigned size.
    if (n < 12) {
        for (int i = 0; i < n; i++)
            out.push_back(s_cyclicColors12[i]);
        return;
    }
    out.reserve(size_t(n));
    // The cube root rounded to the nearest integer: 12 gives 2 and 27 gives 3.
    const int k = int(float(std::pow(double(n), 1.0 / 3.0)) + 0.5f);
    for (int i = 0; i < k; i++) {
        const float r = k == 1 ? 0.5f : float(i) / float(k - 1);
        for (int j = 0; j < k; j++) {
            const float g = k == 1 ? 0.5f : float(j) / float(k - 1);
            const int d = (k - 1 - i) * (k - 1 - j) + 1;
            const int m = int(float(n - out.size()) / float(d) + 0.5f);
            // Blue runs from 0 to 1 in m even steps; a single step takes 0.5, as m - 1 would be a
            // zero divisor.
            for (int l = 0; l < m; l++)
                out.push_back(RVVector3f(r, g, m == 1 ? 0.5f : float(l) / float(m - 1)));
        }
    }
}

// An unknown mode answers false and leaves out unwritten. t is passed on as it is, so callers that
// need 0..1 clamp it first.
bool RVColorServer::getModeColor(RVVector3f& out, int mode, float t) {
    switch (mode) {
    case 0:
        out = getYellowToRedColor(t);
        return true;
    case 1:
        out = getGreenToRedColor(t);
        return true;
    case 2:
        out = getColdToWarmColor(t);
        return true;
    case 3:
        out = getWhiteToBlackColor(t);
        return true;
    case 4:
        out = getBlackToWhiteColor(t);
        return true;
    case 5:
        out = getMixedColor(m_mixColors, t);
        return true;
    default:
        return false;
    }
}

// A parameter that is not a number (a degenerate range) goes to the low end.
static float s_clampParameter(double t) {
    if (!(t > 0))
        return 0.f;
    return t < 1 ? float(t) : 1.f;
}

// Only finite values count towards the range; {3, NaN, -2, +inf} gives -2 and 3 with both flags
// set. Without a finite value min stays above max.
template <class T>
static void s_computeMinMax(T& min, T& max, bool& hasNaNOrNegInf, bool& hasPosInf, const RVArray<T>& values) {
    hasNaNOrNegInf = false;
    hasPosInf = false;
    min = std::numeric_limits<T>::max();
    // The lowest finite value is the negated max(), because min() of a floating-point type is its
    // smallest positive normal number.
    max = -std::numeric_limits<T>::max();
    for (int i = 0; i < values.size(); i++) {
        const T v = values[i];
        if (v == std::numeric_limits<T>::infinity())
            hasPosInf = true;
        else if (!std::isfinite(v))
            hasNaNOrNegInf = true;
        else {
            if (v < min)
                min = v;
            if (v > max)
                max = v;
        }
    }
}

// A min and max of -1 together ask for the range of the values themselves. With a range of 10 to
// 30, the value 15 gives 5 / 20 = 0.25; values outside the range take the end colours.
template <class T>
static void s_genColorsLinear(RVArray<RVVector3f>& out, const RVArray<T>& values, int mode, T min, T max) {
    if (min == T(-1) && max == T(-1)) {
        bool a, b;
        s_computeMinMax(min, max, a, b, values);
    }
    const int n = values.size();
    // An empty range would divide by zero below, so every entry becomes WHITE.
    if (max == min) {
        out.reinit(n, RVColorServer::WHITE);
        return;
    }
    out.resize(size_t(n), RVVector3f());
    // Taken in double because the span of two extreme floats would overflow a float.
    const double s = 1.0 / (double(max) - double(min));
    for (int i = 0; i < n; i++) {
        const T v = values[i];
        if (!std::isfinite(v)) {
            out[i] = RVColorServer::WHITE;
            continue;
        }
        RVColorServer::getModeColor(out[i], mode, s_clampParameter((double(v) - double(min)) * s));
    }
}

// Same conventions as the linear version, but scale computes the parameter from max and decades.
// It is passed in so that float and double each use their own function.
template <class T, class Scale>
static void s_genColorsLog(RVArray<RVVector3f>& out, const RVArray<T>& values, int mode, T min, T max, T decades,
                           Scale scale) {
    if (min == T(-1) && max == T(-1)) {
        bool a, b;
        s_computeMinMax(min, max, a, b, values);
    }
    // Here -1 stands for the default of 6 decades.
    if (decades == T(-1))
        decades = T(6);
    const int n = values.size();
    out.resize(size_t(n), RVVector3f());
    for (int i = 0; i < n; i++) {
        const T v = values[i];
        if (!std::isfinite(v)) {
            out[i] = RVColorServer::WHITE;
            continue;
        }
        RVColorServer::getModeColor(out[i], mode, s_clampParameter(double(scale(v, max, decades))));
    }
}

void RVColorServer::genColorsFromValues(RVArray<RVVector3f>& out, const RVArray<float>& values, int mode, float min,
                                        float max) {
    s_genColorsLinear(out, values, mode, min, max);
}

void RVColorServer::genColorsFromValues(RVArray<RVVector3f>& out, const RVArray<double>& values, int mode, double min,
                                        double max) {
    s_genColorsLinear(out, values, mode, min, max);
}

// The lowest value maps to 0.2 / (max - min + 0.2), so a constant array is fully coloured. Differences are
// taken in double: extreme ints would overflow.
void RVColorServer::genColorsFromValues(RVArray<RVVector3f>& out, const RVArray<int>& values, int mode, int min,
                                        int max) {
    if (min == -1 && max == -1)
        computeMinMaxValues(min, max, values);
    const int n = values.size();
    out.resize(size_t(n), RVVector3f());
    // With values from 0 to 4 the divisor is 4.2, so 0 maps to about 0.048, 2 to about 0.524 and 4
    // to 1.
    const float den = float(double(max) - double(min)) + 0.2f;
    for (int i = 0; i < n; i++) {
        const float num = float(double(values[i]) - double(min)) + 0.2f;
        getModeColor(out[i], mode, s_clampParameter(num / den));
    }
}

void RVColorServer::genColorsFromValues_LogScale(RVArray<RVVector3f>& out, const RVArray<float>& values, int mode,
                                                 float min, float max, float decades) {
    s_genColorsLog(out, values, mode, min, max, decades, RVFloatServer::logScale);
}

void RVColorServer::genColorsFromValues_LogScale(RVArray<RVVector3f>& out, const RVArray<double>& values, int mode,
                                                 double min, double max, double decades) {
    s_genColorsLog(out, values, mode, min, max, decades, RVDoubleServer::logScale);
}

// An empty array leaves min at INT_MAX and max at INT_MIN, so min > max tells that there were no
// values.
void RVColorServer::computeMinMaxValues(int& min, int& max, const RVArray<int>& values) {
    min = INT_MAX;
    max = INT_MIN;
    for (int i = 0; i < values.size(); i++) {
        if (values[i] < min)
            min = values[i];
        // Not an else branch: the first value has to set both bounds, or the maximum of a falling
        // sequence would be missed.
        if (values[i] > max)
            max = values[i];
    }
}

void RVColorServer::computeMinMaxValues(float& min, float& max, bool& hasNaNOrNegInf, bool& hasPosInf,
                                        const RVArray<float>& values) {
    s_computeMinMax(min, max, hasNaNOrNegInf, hasPosInf, values);
}

void RVColorServer::computeMinMaxValues(double& min, double& max, bool& hasNaNOrNegInf, bool& hasPosInf,
                                        const RVArray<double>& values) {
    s_computeMinMax(min, max, hasNaNOrNegInf, hasPosInf, values);
}
