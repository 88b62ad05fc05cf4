#include "RVChrono.h"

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

double RVChrono::GetSystemTime() {
    const double clockPerSecDouble = 1000000.0;
    const uint32_t elapsed = uint32_t(clock()) - startclock;
    return double(elapsed) / clockPerSecDouble;
}
