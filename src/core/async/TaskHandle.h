#pragma once

#include "core/async/MainThread.h"

#include <QCoro/QCoroTask>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <vector>

namespace quill {

namespace detail {

template <typename T> struct TaskState {
    std::stop_source stop;
    bool started = false;
    bool finished = false;
    std::optional<T> result;
    std::vector<std::coroutine_handle<>> waiters;
};

template <> struct TaskState<void> {
    std::stop_source stop;
    bool started = false;
    bool finished = false;
    std::vector<std::coroutine_handle<>> waiters;
};

} // namespace detail

/// A handle to a unit of asynchronous work started on the next event-loop turn (so a `cancel()` issued
/// right after `spawn()` is seen by the body before it does anything). Cancellation is cooperative: the
/// body receives a stop token and decides. Copies share the same task. Main thread only.
///
///     auto task = TaskHandle<int>::spawn([](std::stop_token stop) -> QCoro::Task<int> { ... });
///     task.cancel();
///     int value = co_await task;
template <typename T = void> class TaskHandle {
public:
    using Body = std::function<QCoro::Task<T>(std::stop_token)>;

    TaskHandle() = default;

    [[nodiscard]] static TaskHandle spawn(Body body) {
        TaskHandle handle;
        handle.m_state = std::make_shared<detail::TaskState<T>>();
        postToMain([state = handle.m_state, body = std::move(body)]() mutable {
            run(std::move(state), std::move(body));
        });
        return handle;
    }

    [[nodiscard]] bool isValid() const { return m_state != nullptr; }
    void cancel() {
        if (m_state) {
            m_state->stop.request_stop();
        }
    }
    [[nodiscard]] bool isCancelled() const { return m_state && m_state->stop.stop_requested(); }
    [[nodiscard]] bool isStarted() const { return m_state && m_state->started; }
    [[nodiscard]] bool isFinished() const { return m_state && m_state->finished; }
    [[nodiscard]] std::stop_token stopToken() const {
        return m_state ? m_state->stop.get_token() : std::stop_token{};
    }

    /// The result of a finished task (void tasks: nothing).
    [[nodiscard]] const std::optional<T>& result() const requires(!std::is_void_v<T>) {
        return m_state->result;
    }

    friend bool operator==(const TaskHandle& a, const TaskHandle& b) { return a.m_state == b.m_state; }

    /// Awaits completion; gives the body's result (a copy, so several awaiters may wait).
    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<detail::TaskState<T>> state;
            bool await_ready() const noexcept { return !state || state->finished; }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            T await_resume() const {
                if constexpr (!std::is_void_v<T>) {
                    return *state->result;
                }
            }
        };
        return Awaiter{m_state};
    }

private:
    static QCoro::Task<void> runBody(std::shared_ptr<detail::TaskState<T>> state, Body body) {
        if constexpr (std::is_void_v<T>) {
            co_await body(state->stop.get_token());
        } else {
            state->result = co_await body(state->stop.get_token());
        }
        state->finished = true;
        for (auto waiter : std::exchange(state->waiters, {})) {
            waiter.resume();
        }
    }

    static void run(std::shared_ptr<detail::TaskState<T>> state, Body body) {
        state->started = true;
        // The coroutine keeps running after the temporary Task is dropped.
        [[maybe_unused]] auto task = runBody(std::move(state), std::move(body));
    }

    std::shared_ptr<detail::TaskState<T>> m_state;
};

} // namespace quill
