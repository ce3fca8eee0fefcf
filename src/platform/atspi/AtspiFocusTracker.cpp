/*
 * Turns focus signals into a history that other threads can read. The subscription calls
 * `stateChanged` on its own thread, which updates the history under the mutex and then runs the
 * gained callback; the accessors take the same mutex and return copies.
 */
#include "platform/atspi/AtspiFocusTracker.h"

#include <QDBusMessage>

namespace quill::atspi {

AtspiFocusTracker::AtspiFocusTracker(std::shared_ptr<AtspiConnection> connection)
    // Qt reads the CamelCase form of the kind, GTK's bridge the lower-case one.
    : m_subscription(
          std::move(connection),
          {QStringLiteral("atspi-focus"),
           {QStringLiteral("StateChanged")},
           {QStringLiteral("object:state-changed:focused"), QStringLiteral("Object:StateChanged:Focused")}},
          [this](const QDBusMessage& message) { stateChanged(message); }) {}

std::optional<AtspiObjectRef> AtspiFocusTracker::current() const {
    const std::lock_guard lock(m_mutex);
    return m_history.current();
}

QList<AtspiObjectRef> AtspiFocusTracker::recent() const {
    const std::lock_guard lock(m_mutex);
    return m_history.recent();
}

void AtspiFocusTracker::setCurrent(const AtspiObjectRef& ref) {
    const std::lock_guard lock(m_mutex);
    m_history.setCurrent(ref);
}

void AtspiFocusTracker::stateChanged(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    // The subscription matches state changes of every kind, so others are dropped here, as are
    // messages too short to hold the new value.
    if (arguments.size() < 2 || arguments.at(0).toString() != QStringLiteral("focused")) {
        return;
    }
    const AtspiObjectRef ref{message.service(), message.path()};
    std::function<void()> onFocusGained;
    {
        const std::lock_guard lock(m_mutex);
        if (arguments.at(1).toInt() != 0) {
            m_history.gained(ref);
            // Copied under the lock but called after its release, so the callback can use
            // `current` or `recent` without waiting on its own thread. One replaced meanwhile may
            // still run once.
            onFocusGained = m_onFocusGained;
        } else {
            m_history.lost(ref);
        }
    }
    if (onFocusGained) {
        onFocusGained();
    }
}

void AtspiFocusTracker::setOnFocusGained(std::function<void()> onFocusGained) {
    const std::lock_guard lock(m_mutex);
    m_onFocusGained = std::move(onFocusGained);
}

} // namespace quill::atspi
