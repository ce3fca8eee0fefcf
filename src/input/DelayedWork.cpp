#include "input/DelayedWork.h"

namespace quill {

void DelayedWork::schedule(Clock& clock, Nanoseconds delay, std::function<void()> work) {
    cancel();
    // A timer whose work is running must outlive that run.
    m_retired = m_running ? std::move(m_timer) : nullptr;
    m_pending = true;
    m_timer = clock.schedule(delay, [this, work = std::move(work)] {
        m_pending = false;
        m_running = true;
        work();
        m_running = false;
    });
}

void DelayedWork::cancel() {
    if (m_timer) {
        m_timer->cancel();
    }
    m_pending = false;
}

} // namespace quill
