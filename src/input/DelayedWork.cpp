/*
 * Runs one piece of work after a delay, reusing a single timer for later calls.
 */
#include "input/DelayedWork.h"

namespace quill {

DelayedWork::DelayedWork(std::function<void()> work)
    : m_work(std::move(work)) {}

void DelayedWork::schedule(Clock& clock, Nanoseconds delay) {
    m_pending = true;
    if (m_timer) {
        m_timer->reschedule(delay); // also from inside the work's own run
        return;
    }
    m_timer = clock.schedule(delay, [this] {
        // Cleared before the work runs, so a schedule() made inside it stays pending.
        m_pending = false;
        m_work();
    });
}

void DelayedWork::cancel() {
    if (m_timer) {
        m_timer->cancel();
    }
    m_pending = false;
}

} // namespace quill
