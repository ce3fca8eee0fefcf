#pragma once

#include "core/async/Clock.h"
#include "ui/kit/CubicBezier.h"

#include <functional>
#include <memory>

namespace quill {

/// One value animated along a curve on the clock, a frame at a time, only while it runs. Starting
/// again retargets from the current value. A duration of zero (reduce motion) jumps at once.
class ClockAnimation {
public:
    explicit ClockAnimation(Clock& clock, double initialValue = 0.0);
    ClockAnimation(const ClockAnimation&) = delete;
    ClockAnimation& operator=(const ClockAnimation&) = delete;

    /// Moves to `target` over `seconds`; `onFrame` sees every value, `onFinished` runs once when the
    /// target is reached (not when the animation is stopped or retargeted).
    void animateTo(double target, double seconds, CubicBezier curve, std::function<void()> onFinished = {});
    /// Sets the value without animation and stops a running one.
    void jumpTo(double value);
    void stop();
    /// Called with the new value after every change.
    void setOnFrame(std::function<void(double)> onFrame) { m_onFrame = std::move(onFrame); }

    [[nodiscard]] double value() const { return m_value; }
    [[nodiscard]] double target() const { return m_target; }
    [[nodiscard]] bool isRunning() const { return m_timer != nullptr; }

private:
    void tick();
    void emitFrame();

    Clock& m_clock;
    double m_value;
    double m_from;
    double m_target;
    double m_seconds = 0.0;
    double m_startSeconds = 0.0;
    CubicBezier m_curve;
    std::function<void(double)> m_onFrame;
    std::function<void()> m_onFinished;
    std::unique_ptr<TimerHandle> m_timer;
};

} // namespace quill
