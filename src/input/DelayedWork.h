#pragma once

#include "core/async/Clock.h"

#include <functional>
#include <memory>

namespace quill {

/// One cancellable piece of work scheduled on a clock. Owning it bounds the work's lifetime: destroying
/// it cancels the work, so the work may use its owner freely.
class DelayedWork {
public:
    DelayedWork() = default;
    DelayedWork(const DelayedWork&) = delete;
    DelayedWork& operator=(const DelayedWork&) = delete;

    /// Replaces any pending work by `work`, run once `delay` from now.
    void schedule(Clock& clock, Nanoseconds delay, std::function<void()> work);
    /// Cancels the pending work, if any.
    void cancel();
    /// True while the work is scheduled and has not started.
    [[nodiscard]] bool isPending() const { return m_pending; }

private:
    std::unique_ptr<TimerHandle> m_timer; // kept until replaced: the work may be running from it
    std::unique_ptr<TimerHandle> m_retired;
    bool m_pending = false;
    bool m_running = false;
};

} // namespace quill
