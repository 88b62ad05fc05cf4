// The logarithmic scale of the colour ramps, in float and double: 1 at max, 0 at max / 10^decades.
#pragma once

class RVFloatServer {
public:
    // 0 for v <= 0; otherwise (decades - log10(max / v)) / decades, unclamped.
    static float logScale(float v, float max, float decades);
};

class RVDoubleServer {
public:
    static double logScale(double v, double max, double decades);
};
