#include "RVChrono.h"

#include <cmath>
#include <cstdint>
#include <ctime>

bool RVChrono::s_timingInitDone = false;
uint32_t RVChrono::startclock = 0;

bool RVChrono::InitTimingTools() {
    if (!s_timingInitDone) {
        (void)time(nullptr);
        startclock = uint32_t(clock());
        s_timingInitDone = true;
    }
    return true;
}

static const double s_clockPerSecDouble = 1000000.0;

double RVChrono::GetSystemTime() {
    const uint32_t elapsed = uint32_t(clock()) - startclock;
    return double(elapsed) / s_clockPerSecDouble;
}

double RVChrono::GetElapsedTime(double since) {
    // A reading is a whole number of ticks below 2^32 over the tick rate: it converts back exactly.
    const uint32_t sinceTicks = uint32_t(uint64_t(std::llround(since * s_clockPerSecDouble)));
    const uint32_t nowTicks = uint32_t(clock()) - startclock;
    return double(uint32_t(nowTicks - sinceTicks)) / s_clockPerSecDouble;
}
