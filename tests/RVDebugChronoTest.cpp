/*
 * Checks a lap timer that keeps times and labels in parallel arrays beside a run name and a start
 * time. Several cases push laps through the real clock, then overwrite m_times with round numbers
 * so that searches and printed text compare exactly. The last cases cover ownership: texts given
 * through startC and pushTimeC are copied, and must survive both the caller's buffer and the timer
 * they were copied from.
 */
#include "RVDebugChrono.h"

#include "RVChrono.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(RVDebugChrono, LapsWithoutStartCountFromZero) {
    RVDebugChrono c;
    EXPECT_EQ(0.0, c.m_start);
    EXPECT_EQ(nullptr, c.m_name);
    const double before = RVChrono::GetSystemTime();
    // With m_start still 0 the lap holds the plain system time, so it must fall between the two
    // clock reads around the call.
    c.pushTime("a");
    const double after = RVChrono::GetSystemTime();
    ASSERT_EQ(1, c.m_times.size());
    EXPECT_LE(before, c.m_times[0]);
    EXPECT_LE(c.m_times[0], after);
    EXPECT_STREQ("a", c.m_labels[0]);
}

TEST(RVDebugChrono, StartDropsLaps) {
    RVDebugChrono c;
    c.pushTime("a");
    c.pushTimeC("b");
    c.start("run");
    EXPECT_EQ(0, c.m_times.size());
    EXPECT_EQ(0, c.m_labels.size());
    EXPECT_STREQ("run", c.m_name);
    // The first fifteen laps of a run find their room ready: the arrays never move.
    const double* times = c.m_times.data();
    const char* const* labels = c.m_labels.data();
    for (int i = 0; i < 15; i++)
        c.pushTime("lap");
    EXPECT_EQ(times, c.m_times.data());
    EXPECT_EQ(labels, c.m_labels.data());
    c.clearDebug();
    EXPECT_EQ(nullptr, c.m_name);
}

TEST(RVDebugChrono, FindTime) {
    RVDebugChrono c;
    c.pushTime("one");
    c.pushTime(RVString("two"));
    c.m_times[0] = 1.0;
    c.m_times[1] = 3.0;
    // Starting from 7, which is neither answer, shows that findTime writes index on a hit (1) and
    // on a miss (-1).
    int index = 7;
    EXPECT_EQ(3.0, c.findTime("two", index, 0));
    EXPECT_EQ(1, index);
    EXPECT_EQ(0.0, c.findTime("three", index, 0));
    EXPECT_EQ(-1, index);
}

TEST(RVDebugChrono, ReportLines) {
    RVDebugChrono c;
    c.start("run");
    c.pushTime("first");
    c.pushTime("second");
    c.m_times[0] = 1.0;
    c.m_times[1] = 3.0;
    // The last lap, 3.0, is the total: lap 0 takes 1.0, or 33.33%, and lap 1 takes 3.0 - 1.0 =
    // 2.0, or 66.67%.
    EXPECT_STREQ("0: first \t= 1.00000   [1.00000]   [33.33%] \n", c.getReportLine(0).c_str());
    EXPECT_STREQ("1: second \t= 3.00000   [2.00000]   [66.67%] \n", c.getReportLine(1).c_str());
    c.printInLog();
}

static std::vector<std::string> s_printed;
static void collect(const char* text) {
    s_printed.push_back(text);
}

TEST(RVDebugChrono, PrintGoesToOutFunction) {
    RVDebugChrono c;
    c.pushTime("a");
    c.pushTime("b");
    c.m_times[0] = 0.5;
    c.m_times[1] = 2.0;
    s_printed.clear();
    c.print();
    EXPECT_TRUE(s_printed.empty());
    RVDebugChrono::setOutFunction(collect);
    EXPECT_EQ(&collect, RVDebugChrono::getOutFunction());
    c.print();
    // The function pointer is static, so it is reset before the ASSERT below, whose early return
    // would otherwise leave collect installed for later tests.
    RVDebugChrono::setOutFunction(nullptr);
    ASSERT_EQ(2u, s_printed.size());
    EXPECT_EQ(" 0: a = 0.50000  [0.50000]", s_printed[0]);
    EXPECT_EQ(" 1: b = 2.00000  [1.50000]", s_printed[1]);
}

// Copied labels belong to each timer: copies survive the original and free their own texts once.
TEST(RVDebugChrono, CopiesOwnTheirLabels) {
    char label[] = "phase";
    RVDebugChrono* a = new RVDebugChrono;
    a->startC(label);
    a->pushTimeC(label);
    a->pushTime(RVString("kept"));
    a->pushTime("static");
    RVDebugChrono b(*a);
    RVDebugChrono c;
    c = *a;
    label[0] = 'X';
    EXPECT_STREQ("phase", a->m_labels[0]);
    EXPECT_NE(a->m_labels[0], b.m_labels[0]);
    EXPECT_NE(a->m_name, c.m_name);
    // This label was pushed without a copy, so both timers share one pointer.
    EXPECT_EQ(a->m_labels[2], b.m_labels[2]);
    delete a;
    EXPECT_STREQ("phase", b.m_name);
    EXPECT_STREQ("phase", b.m_labels[0]);
    EXPECT_STREQ("kept", b.m_labels[1]);
    EXPECT_STREQ("kept", c.m_labels[1]);
    EXPECT_STREQ("phase", c.m_name);
    c = b;
    c = c;
    EXPECT_STREQ("kept", c.m_labels[1]);
}

TEST(RVDebugChrono, RestartUnderOwnCopiedName) {
    RVDebugChrono c;
    c.startC("run");
    c.pushTimeC("lap");
    // The argument points into the timer's own copied name, so start must not read it after
    // freeing that text.
    c.start(c.m_name);
    EXPECT_STREQ("run", c.m_name);
    c.start(c.m_name);
    EXPECT_STREQ("run", c.m_name);
    c.pushTimeC("lap");
    // The new name comes from the label list that start empties, so its text has to outlast the
    // laps.
    c.start(c.m_labels[0]);
    EXPECT_STREQ("lap", c.m_name);
    EXPECT_EQ(0, c.m_labels.size());
}
