/*
 * Checks two histograms: one with bins of equal width and one with a bin per power of ten. Values
 * are added, and the tests then read the counters, the running statistics and the cumulative
 * counts. Much of the work is at the borders: values that are ignored, values that are counted but
 * get no bin, and bins that must be added below the first one. The linear histogram stores its
 * bins upwards from m_firstCounterIndex, while the logarithmic one stores them downwards from
 * m_topPower.
 */
#include "RVHistogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

static std::vector<int> bins(const RVArray<int>& counters) {
    return std::vector<int>(counters.begin(), counters.end());
}

TEST(RVHistogram, DefaultStepCountsAndStatistics) {
    RVHistogram h;
    // The default is the float 0.1 widened to double, which is slightly more than 0.1. This is why
    // 0.1 itself falls in bin 0 in the queries below.
    EXPECT_EQ(0.10000000149011612, h.m_stepSize);
    h.addValue(0.05);
    h.addValue(0.25);
    h.addValue(0.25);
    // A negative value is ignored here: it reaches neither the counters nor the count, the minimum
    // or the mean.
    h.addValue(-1);
    EXPECT_EQ((std::vector<int>{1, 0, 2}), bins(h.m_counters));
    EXPECT_EQ(0, h.m_firstCounterIndex);
    EXPECT_EQ(3, h.m_numValues);
    EXPECT_EQ(0.05, h.m_minValue);
    EXPECT_EQ(0.25, h.m_maxValue);
    EXPECT_DOUBLE_EQ(0.55 / 3, h.getMeanValue());
    for (int b = 0; b < 3; b++)
        EXPECT_EQ(bins(h.m_counters)[b], h.getCounter2(b));
    h.clear();
    EXPECT_EQ(0, h.m_numValues);
    EXPECT_EQ(1e100, h.m_minValue);
    EXPECT_TRUE(h.m_counters.empty());
    EXPECT_EQ(0.0, h.getMeanValue());
}

TEST(RVHistogram, CounterQueries) {
    RVHistogram h;
    h.addValue(0.25);
    struct Case {
        double x;
        int counter, smaller, greater;
    };
    // The one value sits in bin 2. Cumulative counts work on whole bins, so 0.21 reports one value
    // equal or smaller although 0.25 is larger. Positions outside the bins give -1 from
    // getCounter.
    const Case cases[] = {
        {0.21, 1, 1, 1}, {5, -1, 1, 0}, {0.1, 0, 0, 1}, {0.0, 0, 0, 1}, {-3, -1, 0, 1}, {1e300, -1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(c.counter, h.getCounter(c.x));
        EXPECT_EQ(c.smaller, h.getNumEqualOrSmaller(c.x));
        EXPECT_EQ(c.greater, h.getNumEqualOrGreater(c.x));
    }
}

// Values far from 0 get bins from the scope's minimum, not a run of empty bins from 0.
TEST(RVHistogram, BinsStartAtTheScope) {
    RVHistogram h;
    h.setHistoScope(1e6, 1e6 + 1).setStepSize(0.05);
    h.addValue(1e6 + 0.5);
    h.addValue(1e6);
    // The first bin is 1e6 / 0.05 = 20000000. The value 0.5 higher is ten bins further on, which
    // makes eleven counters.
    EXPECT_EQ(20000000, h.m_firstCounterIndex);
    EXPECT_EQ(11, h.m_counters.size());
    EXPECT_EQ(1, h.getCounter(1e6));
    EXPECT_EQ(1, h.getCounter(1e6 + 0.5));
    EXPECT_EQ(2, h.getNumEqualOrSmaller(1e6 + 0.5));
    // A value below the scope still lands in its own bin.
    h.addValue(1e6 - 0.2);
    EXPECT_EQ(1, h.getCounter(1e6 - 0.2));
    EXPECT_EQ(15, h.m_counters.size());
}

TEST(RVHistogram, UnusableStepsAndValuesGetNoBin) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double step, value;
        // Says whether the second value is counted, since the 0 added first always is. Non-finite
        // values are not counted at all, while a finite value that cannot be binned still enters
        // the statistics.
        int numValues;
    };
    const Case cases[] = {
        {"zero step", 0, 3, 1},        {"NaN step", nan, 3, 1},         {"infinite step", inf, 3, 1},
        {"NaN value", 0.1, nan, 0},    {"infinite value", 0.1, inf, 0}, {"bin beyond int", 1e-300, 1e10, 1},
        {"huge bin span", 1e-9, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVHistogram h;
        h.setStepSize(c.step);
        h.addValue(0);
        h.addValue(c.value);
        EXPECT_EQ(c.numValues + 1, h.m_numValues);
        EXPECT_LE(h.m_counters.size(), 1);
        EXPECT_FALSE(std::isnan(h.getMeanValue()));
        EXPECT_EQ(std::isfinite(c.step) && c.step != 0 ? 1 : -1, h.getCounter(0));
    }
}

TEST(RVLogarithmicHistogram, Decades) {
    RVLogarithmicHistogram h;
    struct Case {
        double x;
        int decade;
    };
    // Decades are limited to the range -20 to 20, and 0 goes to the lowest. Below 1 the numbers
    // start at -1 for 0.5, and 0.01 is expected in -3.
    const Case cases[] = {{5, 0},   {9.9, 0},     {10, 1},    {0.5, -1}, {0.01, -3},
                          {0, -20}, {1e-25, -20}, {1e30, 20}, {1, 0},    {1e300, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(c.decade, h.getDecade(c.x));
    }
}

TEST(RVLogarithmicHistogram, GrowsUpAndDown) {
    RVLogarithmicHistogram h;
    h.addValue(3);
    h.addValue(40);
    h.addValue(0.5);
    h.addValue(-1);
    EXPECT_EQ(1, h.m_topPower);
    // The counters run from the top decade down: 40 in decade 1, 3 in decade 0 and 0.5 in decade
    // -1. The queries below take a decade, not a value.
    EXPECT_EQ((std::vector<int>{1, 1, 1}), bins(h.m_counters));
    EXPECT_EQ(3, h.m_numValues);
    EXPECT_EQ(1, h.getCounter(-1));
    EXPECT_EQ(-1, h.getCounter(2));
    EXPECT_EQ(2, h.getNumEqualOrSmaller(0));
    EXPECT_EQ(3, h.getNumEqualOrSmaller(5));
    EXPECT_EQ(0, h.getNumEqualOrSmaller(-5));
    EXPECT_EQ(2, h.getNumEqualOrGreater(0));
    EXPECT_EQ(3, h.getNumEqualOrGreater(-9));
    EXPECT_EQ(0, h.getNumEqualOrGreater(2));
    // Removing 40 empties decade 1 but keeps its counter, so the top power still matches the first
    // entry. Removing 1e10, whose decade has no counter, changes nothing.
    h.removeValue(40);
    EXPECT_EQ((std::vector<int>{0, 1, 1}), bins(h.m_counters));
    EXPECT_EQ(2, h.m_numValues);
    EXPECT_DOUBLE_EQ(3.5, h.m_sumOfValues);
    h.removeValue(1e10);
    EXPECT_EQ((std::vector<int>{0, 1, 1}), bins(h.m_counters));
}

TEST(RVLogarithmicHistogram, ExtremesAndNonFinite) {
    RVLogarithmicHistogram h;
    h.addValue(1e30);
    EXPECT_EQ(20, h.m_topPower);
    // Twenty counters cover decades 20 down to 1. After the clear, the value 0 needs decades 0
    // down to -20, which makes twenty-one.
    EXPECT_EQ(20, h.m_counters.size());
    EXPECT_EQ(1, h.getCounter(20));
    EXPECT_EQ(0, h.getCounter(1));
    h.clear();
    h.addValue(0);
    EXPECT_EQ(0.0, h.m_sumOfValues);
    EXPECT_EQ(21, h.m_counters.size());
    EXPECT_EQ(1, h.getCounter(-20));
    h.addValue(std::numeric_limits<double>::quiet_NaN());
    h.addValue(std::numeric_limits<double>::infinity());
    EXPECT_EQ(1, h.m_numValues);
    EXPECT_EQ(0.0, h.getMeanValue());
    // Even with such a wide power range, the number of counters must stay within MaxNumBins.
    h.setHistoMinMaxPower(-2000000000, 2000000000);
    h.addValue(1e-300);
    EXPECT_EQ(2, h.m_numValues);
    EXPECT_LE(h.m_counters.size(), int(RVHistogram::MaxNumBins));
}

TEST(RVLogarithmicHistogram, Clean) {
    RVLogarithmicHistogram h;
    for (int d = 11; d >= 0; d--)
        h.addValue(2 * std::pow(10.0, d));
    h.addValue(3e11);
    ASSERT_EQ(12, h.m_counters.size());
    // Entries 0 to 8 stay, and the three beyond them are added to entry 8. That entry then holds 1
    // + 3 = 4, and no value is lost.
    h.clean(8);
    EXPECT_EQ((std::vector<int>{2, 1, 1, 1, 1, 1, 1, 1, 4}), bins(h.m_counters));
    EXPECT_EQ(11, h.m_topPower);

    RVLogarithmicHistogram g;
    g.addValue(0.5);
    g.addValue(0.05);
    ASSERT_EQ((std::vector<int>{0, 1, 1}), bins(g.m_counters));
    // The empty top decade is dropped and m_topPower falls from 0 to -1 with it, so the remaining
    // counters keep their decades. With -1 nothing is merged at the low end.
    g.clean(-1);
    EXPECT_EQ((std::vector<int>{1, 1}), bins(g.m_counters));
    EXPECT_EQ(-1, g.m_topPower);
    g.clean(5);
    EXPECT_EQ((std::vector<int>{1, 1}), bins(g.m_counters));

    RVLogarithmicHistogram zeros;
    // When all the counters are zero there is no top decade to stop at, so the list is left as it
    // is.
    zeros.m_counters.assign(3, 0);
    zeros.clean(-1);
    EXPECT_EQ(3, zeros.m_counters.size());
    EXPECT_EQ(0, zeros.m_topPower);
}
