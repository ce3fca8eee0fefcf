/*
 * Runs a blocking call and then its completion, either at once on the caller's thread or on a
 * per-process lane whose completion is posted to the main thread. A null Lanes pointer selects the
 * inline way. The queues, the running threads and the ended threads are shared under one mutex,
 * which is released while a call runs.
 */
#include "input/AXBackendExecutor.h"

#include "core/async/MainThread.h"
#include "core/async/OneShotSignal.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quill {

/// One queue of calls per process, each drained by a thread that starts with its first call and ends
/// when none is left. Destruction runs what is queued, then joins.
class AXBackendExecutor::Lanes {
public:
    Lanes() = default;
    Lanes(const Lanes&) = delete;
    Lanes& operator=(const Lanes&) = delete;

    ~Lanes() {
        std::unique_lock lock(m_mutex);
        // Drain threads use this object's members, so destruction waits until every lane has
        // emptied its queue and then joins the threads that have signed off.
        m_laneEnded.wait(lock, [this] { return m_running.empty(); });
        auto ended = std::exchange(m_ended, {});
        lock.unlock();
        joinAll(ended);
    }

    void post(std::int64_t lane, std::function<void()> work) {
        std::vector<std::thread> ended;
        {
            const std::lock_guard lock(m_mutex);
            // Queued under the same lock in which drain decides to end. Either the running thread
            // still finds this work, or it has already left m_running and a new thread is started.
            m_work[lane].push_back(std::move(work));
            if (!m_running.contains(lane)) {
                // The thread waits for the lock until it is registered.
                std::thread thread([this, lane] { drain(lane); });
                pthread_setname_np(thread.native_handle(), "ax-resolver");
                m_running.emplace(lane, std::move(thread));
            }
            ended = std::exchange(m_ended, {});
        }
        // Joined after the lock is released, so other lanes are not held up meanwhile. These
        // threads have finished their work and only have to return.
        joinAll(ended);
    }

private:
    static void joinAll(std::vector<std::thread>& threads) {
        for (auto& thread : threads) {
            thread.join();
        }
    }

    void drain(std::int64_t lane) {
        std::unique_lock lock(m_mutex);
        for (;;) {
            auto& queue = m_work[lane];
            if (queue.empty()) {
                m_work.erase(lane);
                // Joined by the next post or the destructor: a thread cannot join itself.
                m_ended.push_back(std::move(m_running.extract(lane).mapped()));
                m_laneEnded.notify_all();
                return;
            }
            auto work = std::move(queue.front());
            queue.pop_front();
            // Unlocked during the call, so a hung application blocks neither post nor the other
            // lanes. An exception escaping the work would leave the thread function and terminate
            // the process.
            lock.unlock();
            work();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_laneEnded;
    std::unordered_map<std::int64_t, std::deque<std::function<void()>>> m_work;
    std::unordered_map<std::int64_t, std::thread> m_running;
    std::vector<std::thread> m_ended;
};

AXBackendExecutor AXBackendExecutor::offMainThread() {
    return AXBackendExecutor(std::make_shared<Lanes>());
}

AXBackendExecutor AXBackendExecutor::inlineCalls() {
    return AXBackendExecutor(nullptr);
}

void AXBackendExecutor::post(std::function<void()> call, std::function<void()> done,
                             std::int64_t processID) const {
    if (!m_lanes) {
        call();
        done();
        return;
    }
    m_lanes->post(processID, [call = std::move(call), done = std::move(done)]() mutable {
        call();
        // Posted after the call has returned, so done can rely on whatever the call wrote.
        postToMain(std::move(done));
    });
}

QCoro::Task<void> AXBackendExecutor::run(std::function<void()> call, std::int64_t processID) const {
    // Shared with the completion, which may fire it later from the main thread's queue. With
    // inline calls it has already fired before it is awaited.
    auto done = std::make_shared<OneShotSignal>();
    post(
        std::move(call), [done] { done->fire(); }, processID);
    OneShotSignal::Awaiter awaiter{done};
    (void)co_await awaiter;
}

} // namespace quill
