/*
 * Turns clock timers and main-thread posts into things a coroutine can await. A sleep schedules a
 * timer and, where a stop is possible, registers a stop callback; both lead to the same finish
 * function, and the first to arrive resumes the coroutine. Its result tells which one it was.
 */
#include "core/async/Sleep.h"

#include "core/async/MainThread.h"

#include <coroutine>
#include <optional>

namespace quill {

namespace {

/// Resumes the awaiting coroutine exactly once: on the timer, or (queued) on a stop request.
class SleepAwaiter {
public:
    SleepAwaiter(Clock& clock, Nanoseconds delay, std::stop_token stop)
        : m_clock(clock)
        , m_delay(delay)
        , m_stop(std::move(stop))
        , m_state(std::make_shared<State>()) {}

    // A stop requested beforehand skips the suspension; completed is still false, so the sleep
    // reports false.
    bool await_ready() const noexcept { return m_stop.stop_requested(); }

    void await_suspend(std::coroutine_handle<> handle) {
        m_state->handle = handle;
        // The state owns the timer and the stop callback, so a strong pointer in their lambdas
        // could form a cycle that keeps it alive.
        std::weak_ptr<State> weak = m_state;
        m_state->timer = m_clock.schedule(m_delay, [weak] {
            if (auto state = weak.lock()) {
                state->finish(true);
            }
        });
        if (m_stop.stop_possible()) {
            // If the stop came in after await_ready, this constructor runs the callback at once.
            // Posting it keeps the coroutine from being resumed inside its own await_suspend.
            m_state->onStop.emplace(m_stop, [weak] {
                postToMain([weak] {
                    if (auto state = weak.lock()) {
                        state->finish(false);
                    }
                });
            });
        }
    }

    bool await_resume() {
        m_state->onStop.reset();
        if (m_state->timer) {
            m_state->timer->cancel();
        }
        return m_state->completed;
    }

private:
    struct State {
        std::coroutine_handle<> handle;
        std::unique_ptr<TimerHandle> timer;
        std::optional<std::stop_callback<std::function<void()>>> onStop;
        bool resumed = false;
        bool completed = false;

        void finish(bool full) {
            if (resumed || !handle) {
                return;
            }
            // Both flags are set before resuming, since the coroutine runs on from there, reads
            // completed and may destroy the awaiter.
            resumed = true;
            completed = full;
            handle.resume();
        }
    };

    Clock& m_clock;
    Nanoseconds m_delay;
    std::stop_token m_stop;
    std::shared_ptr<State> m_state; // shared, so the awaiter may be copied by the coroutine machinery
};

struct YieldAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        postToMain([handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<bool> sleepFor(Clock& clock, Nanoseconds delay, std::stop_token stop) {
    SleepAwaiter awaiter(clock, delay, std::move(stop));
    co_return co_await awaiter;
}

QCoro::Task<void> sleepFor(Clock& clock, Nanoseconds delay) {
    SleepAwaiter awaiter(clock, delay, std::stop_token{});
    co_await awaiter;
}

QCoro::Task<void> yieldToEventLoop() {
    YieldAwaiter awaiter;
    co_await awaiter;
}

} // namespace quill
