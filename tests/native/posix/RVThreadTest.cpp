/*
 * Drives a recording thread through a natural end, a restart and a forced end. The hooks append to
 * one plain string, which the test reads only once isRunning is false; the atomics are what both
 * threads may touch while the body runs.
 */
#include "native/posix/RVThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <unistd.h>

namespace {

class RecordingThread : public RVThread {
public:
    // Ends the thread while this class's hooks and members still exist; in the base destructor
    // they would be gone.
    ~RecordingThread() override { endThread(); }
    std::string m_steps;
    std::atomic<bool> m_block{false};
    std::atomic<bool> m_inBody{false};

protected:
    void doStartThread() override { m_steps += "start "; }
    int doThreadWork() override {
        m_steps += "work ";
        m_inBody = true;
        while (m_block)
            usleep(1000);
        return 42;
    }
    void doEndThread() override { m_steps += "end"; }
};

static void waitUntilEnded(const RVThread& t) {
    // At most 2000 waits of 1 ms, so a hung thread fails the checks instead of blocking the run.
    for (int i = 0; i < 2000 && t.isRunning(); i++)
        usleep(1000);
}

TEST(RVThread, RunsHooksAndBody) {
    RecordingThread t;
    EXPECT_EQ(-1, t.getResult());
    EXPECT_FALSE(t.endThread());
    ASSERT_TRUE(t.startThread(true));
    waitUntilEnded(t);
    EXPECT_FALSE(t.isRunning());
    EXPECT_EQ(42, t.getResult());
    EXPECT_EQ("start work end", t.m_steps);
    EXPECT_FALSE(t.waitEndThread(100));
    EXPECT_FALSE(t.endThread());
    // A finished thread may be started again.
    t.m_steps.clear();
    ASSERT_TRUE(t.startThread(false));
    waitUntilEnded(t);
    EXPECT_EQ("start work end", t.m_steps);
}

TEST(RVThread, OneThreadAtATimeAndEndStopsIt) {
    RecordingThread t;
    t.m_block = true;
    ASSERT_TRUE(t.startThread(true));
    EXPECT_TRUE(t.isRunning());
    EXPECT_FALSE(t.startThread(false));
    // Wait for the body, so that endThread meets a working thread and not one still starting.
    for (int i = 0; i < 2000 && !t.m_inBody; i++)
        usleep(1000);
    EXPECT_TRUE(t.endThread());
    EXPECT_FALSE(t.isRunning());
    // m_block stays true, so the body never reaches its return of 42.
    EXPECT_EQ(-1, t.getResult());
    EXPECT_FALSE(t.endThread());
}

} // namespace
