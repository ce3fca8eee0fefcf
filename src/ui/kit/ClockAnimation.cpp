/*
 * Moves one value towards a target, taking progress from the clock's uptime and not from a count
 * of frames, so late frames cost smoothness but do not stretch the duration. animateTo starts
 * either a beat listener or a timer, and both lead to tick; tick arms the timer again itself,
 * while a beat needs no such step. The two handles also serve as the running state.
 */
#include "ui/kit/ClockAnimation.h"

#include "ui/kit/Motion.h"

#include <chrono>
#include <utility>

namespace quill {

ClockAnimation::ClockAnimation(Clock& clock, double initialValue)
    : m_clock(clock)
    , m_value(initialValue)
    , m_from(initialValue)
    , m_target(initialValue) {}

void ClockAnimation::animateTo(double target, double seconds, CubicBezier curve,
                               std::function<void()> onFinished) {
    m_timer.reset();
    m_beat.reset();
    m_onFinished = std::move(onFinished);
    m_target = target;
    m_from = m_value;
    m_curve = curve;
    m_seconds = seconds > 0.0 ? seconds : 0.0;
    // The negated test catches NaN as well as zero and negative durations, so tick never divides
    // by a zero m_seconds.
    if (!(seconds > 0.0)) {
        m_value = target;
        emitFrame();
        if (auto done = std::exchange(m_onFinished, {})) {
            done();
        }
        return;
    }
    m_startSeconds = m_clock.uptimeSeconds();
    if (m_framePeriod) {
        m_beat = FrameBeat::listen(m_clock, *m_framePeriod, [this] { tick(); });
    } else {
        scheduleTick();
    }
}

void ClockAnimation::scheduleTick() {
    constexpr auto frame = std::chrono::milliseconds(motion::kFrameMilliseconds);
    if (m_timer) {
        m_timer->reschedule(frame);
    } else {
        m_timer = m_clock.schedule(frame, [this] { tick(); });
    }
}

void ClockAnimation::jumpTo(double value) {
    stop();
    m_value = value;
    m_from = value;
    m_target = value;
    m_seconds = 0.0;
    emitFrame();
}

void ClockAnimation::stop() {
    m_timer.reset();
    m_beat.reset();
    m_onFinished = {};
}

void ClockAnimation::tick() {
    const double progress = (m_clock.uptimeSeconds() - m_startSeconds) / m_seconds;
    if (progress >= 1.0) {
        m_timer.reset();
        m_beat.reset();
        m_value = m_target;
        emitFrame();
        // Emptied before the call, so that done can start another animation whose own callback
        // stays in place.
        if (auto done = std::exchange(m_onFinished, {})) {
            done();
        }
        return;
    }
    // From 10 to 20 with a curve value of 0.25 this gives 12.5.
    m_value = m_from + (m_target - m_from) * m_curve(progress);
    emitFrame();
    if (!m_beat) {
        scheduleTick();
    }
}

void ClockAnimation::emitFrame() {
    if (m_onFrame) {
        m_onFrame(m_value);
    }
}

} // namespace quill
