// The library's clock: one start point for the whole process, and processor seconds since then as a double.
// The algorithms time their phases with it; the named lap timer of the timing report is RVDebugChrono.
#pragma once

#include <cstdint>

class RVChrono {
public:
    // Takes the start point on the first call only; always answers true.
    static bool InitTimingTools();
    // Processor seconds since InitTimingTools; the 32-bit tick difference is unsigned, so a clock wrap
    // still gives a positive interval.
    static double GetSystemTime();
    // Seconds from an earlier GetSystemTime reading to now, on the 32-bit tick counter itself: unlike the
    // difference of two readings, it stays positive across the counter's wrap.
    static double GetElapsedTime(double since);

    static bool s_timingInitDone;
    static uint32_t startclock;
};
