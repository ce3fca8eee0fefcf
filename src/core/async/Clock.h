#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>

namespace quill {

using Nanoseconds = std::chrono::nanoseconds;

/// A pending single-shot timer; destroying the handle cancels it.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
    /// Runs the same callback once after `delay` from now, in place of a pending run; also after the
    /// timer has fired or was cancelled, and from inside its own callback. A timer that runs again and
    /// again keeps one handle instead of making a timer per run.
    virtual void reschedule(Nanoseconds delay) = 0;
};

/// All time goes through a clock so that tests can drive it (VirtualClock) instead of sleeping.
/// Timers and their callbacks live on the thread that owns the clock (the main thread).
class Clock {
public:
    virtual ~Clock() = default;

    /// Monotonic time since an arbitrary origin (system uptime for the real clock).
    [[nodiscard]] virtual Nanoseconds uptime() const = 0;
    /// Wall-clock time, UTC.
    [[nodiscard]] virtual QDateTime now() const = 0;
    /// Runs `callback` once after `delay` (negative delays count as zero).
    [[nodiscard]] virtual std::unique_ptr<TimerHandle> schedule(Nanoseconds delay,
                                                                std::function<void()> callback) = 0;

    [[nodiscard]] double uptimeSeconds() const { return std::chrono::duration<double>(uptime()).count(); }
};

/// A repeating timer on a clock; stops when destroyed.
class RepeatingTimer {
public:
    RepeatingTimer(Clock& clock, Nanoseconds interval, std::function<void()> tick);
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    void stop() { m_pending.reset(); }
    [[nodiscard]] bool isActive() const { return m_pending && m_pending->isActive(); }

private:
    void arm();

    Clock& m_clock;
    Nanoseconds m_interval;
    std::function<void()> m_tick;
    std::unique_ptr<TimerHandle> m_pending;
};

} // namespace quill
