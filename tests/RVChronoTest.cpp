#include "RVChrono.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(RVChrono, StartPointIsTakenOnce) {
    EXPECT_TRUE(RVChrono::InitTimingTools());
    EXPECT_TRUE(RVChrono::s_timingInitDone);
    const uint32_t first = RVChrono::startclock;
    EXPECT_TRUE(RVChrono::InitTimingTools());
    EXPECT_EQ(first, RVChrono::startclock);
    const double t = RVChrono::GetSystemTime();
    EXPECT_GE(t, 0.0);
    EXPECT_GE(RVChrono::GetSystemTime(), t);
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
