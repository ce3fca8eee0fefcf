/*
 * Keeps the current focus and a bounded, newest-first list of gains as events arrive.
 */
#include "platform/atspi/AtspiFocusHistory.h"

namespace quill::atspi {

void AtspiFocusHistory::gained(const AtspiObjectRef& ref) {
    m_current = ref;
    m_recent.removeAll(ref);
    m_recent.prepend(ref);
    qsizetype sameApplication = 0;
    m_recent.removeIf([&](const AtspiObjectRef& told) {
        // Counts from the newest, so a fifth entry of one bus is its oldest.
        return told.bus == ref.bus && ++sameApplication > kPerApplication;
    });
    if (m_recent.size() > kRecent) {
        m_recent.removeLast();
    }
}

void AtspiFocusHistory::lost(const AtspiObjectRef& ref) {
    // A loss told after another element's gain leaves that newer focus alone.
    if (m_current == ref) {
        m_current.reset();
    }
}

} // namespace quill::atspi
