#include "RVFloatServer.h"

#include <cmath>

// Zero decades is a step at max rather than a division by zero.
float RVFloatServer::logScale(float v, float max, float decades) {
    if (v <= 0)
        return 0.f;
    if (decades == 0)
        return v >= max ? 1.f : 0.f;
    const float ratio = max / v;
    return float((double(decades) - std::log10(double(ratio))) / double(decades));
}

double RVDoubleServer::logScale(double v, double max, double decades) {
    if (v <= 0)
        return 0.0;
    if (decades == 0)
        return v >= max ? 1.0 : 0.0;
    return (decades - std::log10(max / v)) / decades;
}
