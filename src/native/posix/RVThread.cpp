/*
 * Runs a subclass's body on a joinable POSIX thread. startThread creates a task record and passes
 * the object to taskProc, which runs the first hook, the body and the last hook in that order. The
 * record holds the thread handle and the running flag, and it stays until releaseTask has joined
 * the thread.
 */
#include "native/posix/RVThread.h"

#include <cstdint>
#include <pthread.h>

// In bytes, 512 KiB for each worker.
static const size_t s_stackSize = 524288;

struct RVThreadTask {
    pthread_t thread;
    std::atomic<bool> running{true};
};

// A one-shot notification: the new thread signals it when its body is about to start.
struct RVThreadStartQueue {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    bool notified = false;

    void notify() {
        pthread_mutex_lock(&mutex);
        notified = true;
        pthread_cond_broadcast(&cond);
        pthread_mutex_unlock(&mutex);
    }
    void wait() {
        pthread_mutex_lock(&mutex);
        // The flag covers a notify that comes before the wait, and the loop covers wake-ups
        // without a notify.
        while (!notified)
            pthread_cond_wait(&cond, &mutex);
        pthread_mutex_unlock(&mutex);
    }
    ~RVThreadStartQueue() {
        pthread_cond_destroy(&cond);
        pthread_mutex_destroy(&mutex);
    }
};

RVThread::RVThread() : m_taskId(nullptr), m_result(-1), m_startQueue(nullptr) {}

RVThread::~RVThread() {
    endThread();
}

bool RVThread::isRunning() const {
    return m_taskId && m_taskId->running.load();
}

void* RVThread::taskProc(void* thread) {
    RVThread* self = static_cast<RVThread*>(thread);
    RVThreadTask* task = self->m_taskId;
    self->m_result = -1;
    self->doStartThread();
    if (self->m_startQueue)
        self->m_startQueue->notify();
    const int result = self->doThreadWork();
    self->m_result = result;
    self->doEndThread();
    // Cleared last, so whoever sees isRunning turn false after a normal end finds the final result
    // stored.
    task->running = false;
    return (void*)intptr_t(result);
}

// A finished thread is still joined, so its resources are given back.
void RVThread::releaseTask() {
    pthread_join(m_taskId->thread, nullptr);
    delete m_taskId;
    m_taskId = nullptr;
}

bool RVThread::startThread(bool waitStarted) {
    if (isRunning())
        return false;
    // A thread that ended by itself still has its record, which must be joined before the pointer
    // is replaced.
    if (m_taskId)
        releaseTask();
    RVThreadStartQueue* queue = waitStarted ? new RVThreadStartQueue : nullptr;
    m_startQueue = queue;
    m_taskId = new RVThreadTask;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, s_stackSize);
    const int rc = pthread_create(&m_taskId->thread, &attr, taskProc, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread exists here, so the record is deleted directly: releaseTask would join an
        // unset handle.
        delete m_taskId;
        m_taskId = nullptr;
        m_startQueue = nullptr;
        delete queue;
        return false;
    }
    if (queue) {
        queue->wait();
        m_startQueue = nullptr;
        delete queue;
    }
    return true;
}

bool RVThread::endThread() {
    if (!m_taskId)
        return false;
    const bool wasRunning = m_taskId->running.load();
    if (wasRunning)
        pthread_cancel(m_taskId->thread);
    if (m_startQueue)
        m_startQueue->notify();
    releaseTask();
    return wasRunning;
}

bool RVThread::waitEndThread(unsigned int) {
    return false;
}
