// A worker thread over POSIX threads: a subclass gives the body (doThreadWork) and optional hooks run
// before and after it in the new thread; the creator may wait until the body is about to start. No class
// of the library derives from it. A subclass ends its thread in its own destructor, while its body exists.
#pragma once

#include <atomic>

struct RVThreadTask;
struct RVThreadStartQueue;

class RVThread {
public:
    RVThread();
    virtual ~RVThread();

    // False when a thread already runs or cannot be created; with waitStarted, returns once the body
    // is about to run.
    bool startThread(bool waitStarted);
    // Stops the running thread at its next cancellation point and waits for it; false when none runs.
    bool endThread();
    // Does not wait: always false.
    bool waitEndThread(unsigned int ms);

    bool isRunning() const;
    // -1 until the body has returned, then its result.
    int getResult() const { return m_result; }

protected:
    virtual void doStartThread() {}
    virtual int doThreadWork() = 0;
    virtual void doEndThread() {}

private:
    RVThread(const RVThread&) = delete;
    RVThread& operator=(const RVThread&) = delete;

    static void* taskProc(void* thread);
    void releaseTask();

    RVThreadTask* m_taskId;
    std::atomic<int> m_result;
    RVThreadStartQueue* m_startQueue;
};
