#include "native/posix/RVTimeService.h"

#include <gtest/gtest.h>

#include <chrono>

// Only the lower bound: a loaded machine may wake the thread arbitrarily late.
TEST(RVTimeService, SleepWaitsAtLeastTheDuration) {
    RVTimeService::sleep(0);
    const auto t1 = std::chrono::steady_clock::now();
    RVTimeService::sleep(20);
    const auto t2 = std::chrono::steady_clock::now();
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(t2 - t1).count(), 20);
}

// Long durations keep their value: no 32-bit product of milliseconds and microseconds.
TEST(RVTimeService, DurationOfLargeValues) {
    struct Case {
        unsigned int ms;
        long sec, nsec;
    };
    const Case cases[] = {
        {0, 0, 0}, {1, 0, 1000000}, {1500, 1, 500000000}, {4295000, 4295, 0}, {4294967295u, 4294967, 295000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        const timespec t = RVTimeService::durationOf(c.ms);
        EXPECT_EQ(c.sec, long(t.tv_sec));
        EXPECT_EQ(c.nsec, t.tv_nsec);
    }
}

// Read between two readings of the process clock with work before it: a clock of another kind, another
// unit or a constant falls outside.
TEST(RVTimeService, ClockIsTheProcessClock) {
    const clock_t before = clock();
    volatile double sink = 0.0;
    while (clock() - before < CLOCKS_PER_SEC / 50)
        for (int i = 0; i < 10000; i++)
            sink = sink + 1.0;
    const clock_t reading = RVTimeService::clock();
    const clock_t after = clock();
    EXPECT_LT(before, reading);
    EXPECT_LE(reading, after);
}
