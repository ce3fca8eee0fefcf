#include "core/async/Clock.h"

namespace quill {

RepeatingTimer::RepeatingTimer(Clock& clock, Nanoseconds interval, std::function<void()> tick)
    : m_clock(clock)
    , m_interval(interval)
    , m_tick(std::move(tick)) {
    arm();
}

void RepeatingTimer::arm() {
    if (m_pending) {
        m_pending->reschedule(m_interval);
        return;
    }
    m_pending = m_clock.schedule(m_interval, [this] {
        arm(); // re-arm first so the tick may stop() the timer
        m_tick();
    });
}

} // namespace quill
