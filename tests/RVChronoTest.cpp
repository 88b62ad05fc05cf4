#include "RVChrono.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(RVChrono, StartPointIsTakenOnce) {
    EXPECT_TRUE(RVChrono::InitTimingTools());
    EXPECT_TRUE(RVChrono::s_timingInitDone);
    const uint32_t first = RVChrono::startclock;
    EXPECT_TRUE(RVChrono::InitTimingTools());
    EXPECT_EQ(first, RVChrono::startclock);
}

// Seconds of processor time: an interval lies between the process-clock readings taken inside and
// around it.
TEST(RVChrono, SystemTimeCountsProcessorSeconds) {
    RVChrono::InitTimingTools();
    const clock_t outerStart = clock();
    const double t0 = RVChrono::GetSystemTime();
    const clock_t innerStart = clock();
    volatile double sink = 0.0;
    while (clock() - innerStart < CLOCKS_PER_SEC / 50)
        for (int i = 0; i < 10000; i++)
            sink = sink + 1.0;
    const clock_t innerEnd = clock();
    const double t1 = RVChrono::GetSystemTime();
    const clock_t outerEnd = clock();
    EXPECT_LE(double(innerEnd - innerStart) / CLOCKS_PER_SEC, t1 - t0);
    EXPECT_LE(t1 - t0, double(outerEnd - outerStart) / CLOCKS_PER_SEC);
}

// The tick difference is taken modulo 2^32, so a start point just "after" the clock still gives a short
// positive interval instead of a negative or huge one.
TEST(RVChrono, ClockWrapGivesPositiveInterval) {
    RVChrono::InitTimingTools();
    const uint32_t saved = RVChrono::startclock;
    RVChrono::startclock = uint32_t(clock()) + 0xFFFFFFFFu - 999u;
    const double t = RVChrono::GetSystemTime();
    EXPECT_GT(t, 0.0);
    EXPECT_LT(t, 10.0);
    RVChrono::startclock = saved;
}

// An interval from a reading taken just before the 32-bit tick counter wraps to one just after it: the two
// readings lie a whole period (2^32 ticks, 4294.967296 s) apart, the interval is what the clock ran.
TEST(RVChrono, ElapsedTimeAcrossTheWrap) {
    RVChrono::InitTimingTools();
    const uint32_t saved = RVChrono::startclock;
    // 20 ms of processor time before the counter wraps.
    RVChrono::startclock = uint32_t(clock()) + 20000u;
    const clock_t before = clock();
    const double since = RVChrono::GetSystemTime();
    volatile double sink = 0.0;
    while (RVChrono::GetSystemTime() >= since)
        for (int i = 0; i < 1000; i++)
            sink = sink + 1.0;
    const double now = RVChrono::GetSystemTime();
    const double elapsed = RVChrono::GetElapsedTime(since);
    const clock_t after = clock();
    RVChrono::startclock = saved;
    EXPECT_GT(since, 4294.9);
    EXPECT_LT(now, 1.0);
    EXPECT_GE(elapsed, now + 4294.967296 - since);
    EXPECT_LE(elapsed, double(after - before) / CLOCKS_PER_SEC + 1e-6);
    // Without a wrap it is the plain difference.
    const double start = RVChrono::GetSystemTime();
    const double plain = RVChrono::GetElapsedTime(start);
    EXPECT_GE(plain, 0.0);
    EXPECT_LE(plain, RVChrono::GetSystemTime() - start + 1e-6);
}
