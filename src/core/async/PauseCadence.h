#pragma once

#include "core/async/Clock.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <stop_token>

namespace quill {

/// A run of pauses that does not drift: how late a pause's timer fired (whole-millisecond timers, wake-up
/// delay) is taken off the next pause instead of adding up over the run. Lateness beyond `kMaximumCarry`
/// (a stall) is not made up for, so no burst of events follows it. Time spent between pauses is not
/// counted: only the timers' own lateness.
class PauseCadence {
public:
    static constexpr Nanoseconds kMaximumCarry = std::chrono::milliseconds(2);

    explicit PauseCadence(Clock& clock)
        : m_clock(clock) {}

    /// Suspends for `pause` less what earlier pauses overran. Returns true when it ran to its end, false
    /// as soon as `stop` is requested (then nothing is carried).
    [[nodiscard]] QCoro::Task<bool> pause(Nanoseconds pause, std::stop_token stop = {});
    /// Suspends for all of `duration` (a gap that must not shrink); its lateness is carried to the next
    /// `pause`. Nothing cuts it short.
    [[nodiscard]] QCoro::Task<void> hold(Nanoseconds duration);
    /// What the next pause will be shortened by.
    [[nodiscard]] Nanoseconds carried() const { return m_carried; }

private:
    /// Sleeps `delay`; afterwards `owed` plus the timer's lateness is carried.
    [[nodiscard]] QCoro::Task<bool> sleep(Nanoseconds delay, Nanoseconds owed, std::stop_token stop);

    Clock& m_clock;
    Nanoseconds m_carried{0};
};

} // namespace quill
