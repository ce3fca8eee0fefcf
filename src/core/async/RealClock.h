#pragma once

#include "core/async/Clock.h"

namespace quill {

/// The production clock: CLOCK_MONOTONIC uptime, system wall time, precise QTimers.
class RealClock final : public Clock {
public:
    [[nodiscard]] Nanoseconds uptime() const override;
    [[nodiscard]] QDateTime now() const override;
    [[nodiscard]] std::unique_ptr<TimerHandle> schedule(Nanoseconds delay,
                                                        std::function<void()> callback) override;

    /// The process-wide real clock.
    [[nodiscard]] static RealClock& shared();
};

} // namespace quill
