#pragma once

#include "core/async/TaskHandle.h"

namespace quill {

/// Shares one in-flight task among every caller that asks while it runs; the next call after it
/// finished starts a new one. Main thread only.
template <typename T> class SingleFlight {
public:
    using Body = typename TaskHandle<T>::Body;

    /// Joins the running task, or starts `body` when none runs.
    [[nodiscard]] QCoro::Task<T> run(Body body) {
        if (!m_current.isValid() || m_current.isFinished()) {
            m_current = TaskHandle<T>::spawn(std::move(body));
        }
        auto current = m_current;
        co_return co_await current;
    }

    [[nodiscard]] bool isRunning() const { return m_current.isValid() && !m_current.isFinished(); }
    void cancel() { m_current.cancel(); }

private:
    TaskHandle<T> m_current;
};

} // namespace quill
