#pragma once

#include "core/async/Clock.h"

#include <functional>
#include <memory>

namespace quill {

/// One cancellable piece of work run after a delay on a clock. Owning it bounds the work's lifetime:
/// destroying it cancels the work, so the work may use its owner freely. One timer serves every run,
/// as the work is scheduled again on nearly every key.
class DelayedWork {
public:
    explicit DelayedWork(std::function<void()> work);
    DelayedWork(const DelayedWork&) = delete;
    DelayedWork& operator=(const DelayedWork&) = delete;

    /// Runs the work once `delay` from now, in place of any pending run; the same clock every time.
    void schedule(Clock& clock, Nanoseconds delay);
    /// Cancels the pending run, if any.
    void cancel();
    /// True while the work is scheduled and has not started.
    [[nodiscard]] bool isPending() const { return m_pending; }

private:
    std::function<void()> m_work;
    std::unique_ptr<TimerHandle> m_timer;
    bool m_pending = false;
};

} // namespace quill
