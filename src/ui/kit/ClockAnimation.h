#pragma once

#include "core/async/Clock.h"
#include "ui/kit/CubicBezier.h"
#include "ui/kit/FrameBeat.h"

#include <functional>
#include <memory>
#include <optional>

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
    /// Frames at this period on the window's shared beat (FrameBeat) instead of the motion frame
    /// rate; for slow motion that needs fewer frames. Takes effect from the next `animateTo`.
    void setFramePeriod(Nanoseconds period) { m_framePeriod = period; }

    [[nodiscard]] double value() const { return m_value; }
    [[nodiscard]] double target() const { return m_target; }
    [[nodiscard]] bool isRunning() const { return m_timer != nullptr || m_beat != nullptr; }
    /// The last `animateTo`: where it started, how long it takes and its curve (0 s for a jump).
    [[nodiscard]] double startValue() const { return m_from; }
    [[nodiscard]] double seconds() const { return m_seconds; }
    [[nodiscard]] const CubicBezier& curve() const { return m_curve; }

private:
    void tick();
    void scheduleTick();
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
    std::optional<Nanoseconds> m_framePeriod;
    std::unique_ptr<TimerHandle> m_timer;
    std::unique_ptr<FrameBeat::Listener> m_beat;
};

} // namespace quill
