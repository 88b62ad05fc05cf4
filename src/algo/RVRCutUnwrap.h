// The seam-cutting unwrap driver of one request. Its class statics hold the defaults that every new
// driver copies, set by the host between requests; its static colour functions give the host the
// legend of the pixel-density map.
#pragma once

#include <cstdint>

class RVRCutUnwrap {
public:
    static bool m_useInfiniteRegionCenter_default;
    static bool m_useLessSmoothAndMinDisto_default;

    // Density legend: -100 at 1/max, 0 at density 1, 100 at max.
    static float realDensityValueToPourcentizedValue(float density, float min, float max);
    static void pourcentizedDensityValueToColor(uint32_t& colour, float percent);
    static void densityValueToColor(uint32_t& colour, float density, float min, float max);
    static void normalizedDensityValueToColor(uint32_t& colour, float value);
};

// Normalized density scale: 0 at cyan, 0.5 at white (density 1), 1 at the yellow-green of the maximum.
// Writes bytes 2, 1, 0 of the caller's word.
void normalizedPixelDensityToColor(uint32_t& colour, float value);
// A density d >= 1 maps linearly onto 0.5..1 with max at 1; below 1 it is mirrored through 1/d. The
// minimum is not used: with the defaults 1/max is the minimum.
void densityToNormalizedValue(float& value, float density, float min, float max);
