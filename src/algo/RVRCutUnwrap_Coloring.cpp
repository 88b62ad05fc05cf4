#include "algo/RVRCutUnwrap.h"

#include "RVColorServer.h"
#include "RVVector.h"
#include "io/RVTavIO.h"

#include <cmath>

namespace {

const RVVector3f s_color1(0.f, 1.f, 1.f);
const RVVector3f s_color2(155.f / 255.f, 1.f, 0.1f);

} // namespace

void normalizedPixelDensityToColor(uint32_t& colour, float value) {
    RVVector3f rgb = RVColorServer::WHITE;
    if (value < 0.5f)
        rgb = RVColorServer::getMixedColor(s_color1, RVColorServer::WHITE, 2.f * value);
    else if (value > 0.5f)
        rgb = RVColorServer::getMixedColor(RVColorServer::WHITE, s_color2, 2.f * (value - 0.5f));
    RVTavIO::color3fToKColor(colour, rgb);
}

void densityToNormalizedValue(float& value, float density, float /*min*/, float max) {
    if (density == 1.f) {
        value = 0.5f;
        return;
    }
    // Zero and negative densities stand below the whole scale; inverting them would never end.
    if (density <= 0.f) {
        value = 0.f;
        return;
    }
    const bool below = density < 1.f;
    const float d = below ? 1.f / density : density;
    float upper;
    if (max > 1.f)
        upper = (d - 1.f) / (max - 1.f) * 0.5f + 0.5f;
    else
        // A maximum of 1 or less leaves no scale above density 1: everything above it is the top.
        upper = std::isnan(d) ? d : 1.f;
    value = below ? 1.f - upper : upper;
}

float RVRCutUnwrap::realDensityValueToPourcentizedValue(float density, float min, float max) {
    float value;
    densityToNormalizedValue(value, density, min, max);
    return (2.f * value - 1.f) * 100.f;
}

void RVRCutUnwrap::pourcentizedDensityValueToColor(uint32_t& colour, float percent) {
    normalizedPixelDensityToColor(colour, (100.f + percent) / 200.f);
}

void RVRCutUnwrap::densityValueToColor(uint32_t& colour, float density, float min, float max) {
    float value;
    densityToNormalizedValue(value, density, min, max);
    normalizedPixelDensityToColor(colour, value);
}

void RVRCutUnwrap::normalizedDensityValueToColor(uint32_t& colour, float value) {
    normalizedPixelDensityToColor(colour, value);
}
