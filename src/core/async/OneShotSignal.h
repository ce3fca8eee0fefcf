#pragma once

#include <coroutine>
#include <memory>
#include <utility>

namespace quill {

/// Something one coroutine awaits that happens once: the first `fire` decides the value and resumes the
/// waiter if it already waits; later ones change nothing. Shared (`std::make_shared`), as whoever fires
/// may come after the waiter's frame is gone. Main thread only.
class OneShotSignal {
public:
    void fire(bool value = true) {
        if (m_fired) {
            return;
        }
        m_fired = true;
        m_value = value;
        if (auto handle = std::exchange(m_waiter, {})) {
            handle.resume();
        }
    }
    [[nodiscard]] bool fired() const { return m_fired; }

    /// `co_await` it through a named local (GCC 12 destroys a braced temporary awaiter twice); gives the
    /// value fired.
    struct Awaiter {
        std::shared_ptr<OneShotSignal> signal;
        [[nodiscard]] bool await_ready() const noexcept { return signal->m_fired; }
        void await_suspend(std::coroutine_handle<> handle) { signal->m_waiter = handle; }
        [[nodiscard]] bool await_resume() const noexcept { return signal->m_value; }
    };

private:
    bool m_fired = false;
    bool m_value = false;
    std::coroutine_handle<> m_waiter;
};

} // namespace quill
