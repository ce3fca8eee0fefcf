/*
 * One mutex guards the deque and the two flags that callers share with the worker thread. Callers
 * append work and signal m_wake; the loop takes the front item, runs it unlocked and signals
 * m_idle once the deque is empty. A sync call is an async item plus a local condition variable to
 * wait on.
 */
#include "core/async/SerialQueue.h"

#include <pthread.h>

namespace quill {

SerialQueue::SerialQueue(QString name)
    : m_name(std::move(name))
    , m_thread([this] { loop(); }) {
    pthread_setname_np(m_thread.native_handle(), m_name.left(15).toUtf8().constData());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SerialQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& work) {
    if (isCurrent()) {
        work();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    async([&] {
        work();
        std::lock_guard lock(doneMutex);
        done = true;
        // Signalled with the lock held: the waiter cannot return and destroy these locals before
        // the notify is done.
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

void SerialQueue::drain() {
    if (isCurrent()) {
        return;
    }
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_work.empty() && !m_busy; });
}

void SerialQueue::loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_work.empty(); });
        if (m_work.empty()) {
            return; // stopping and nothing left
        }
        auto work = std::move(m_work.front());
        m_work.pop_front();
        // The item has left the deque but has not run yet; this flag keeps drain waiting for it.
        m_busy = true;
        lock.unlock();
        work();
        lock.lock();
        m_busy = false;
        if (m_work.empty()) {
            m_idle.notify_all();
        }
    }
}

} // namespace quill
