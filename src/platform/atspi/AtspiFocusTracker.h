#pragma once

#include "platform/atspi/AtspiEventSubscription.h"
#include "platform/atspi/AtspiFocusHistory.h"
#include "platform/atspi/AtspiObjectRef.h"

#include <QList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QDBusMessage;

namespace quill::atspi {

class AtspiConnection;

/// Follows the keyboard focus from the applications' "focused" state changes, on a thread of its own
/// so that events keep arriving while the GUI thread is busy. The answer is a candidate: readers check
/// it against the element's current state.
class AtspiFocusTracker {
public:
    /// Asks the registry to have applications send focus events, and listens for them.
    explicit AtspiFocusTracker(std::shared_ptr<AtspiConnection> connection);
    AtspiFocusTracker(const AtspiFocusTracker&) = delete;
    AtspiFocusTracker& operator=(const AtspiFocusTracker&) = delete;

    /// The element that most recently reported gaining the focus and has not lost it since.
    [[nodiscard]] std::optional<AtspiObjectRef> current() const;
    /// The objects that gained the focus most recently, newest first (the current one among them), a few
    /// of each application (see `AtspiFocusHistory`): an application may keep its own focused object below
    /// the one the focus went to last.
    [[nodiscard]] QList<AtspiObjectRef> recent() const;
    /// Remember `ref` as focused (a walk found it).
    void setCurrent(const AtspiObjectRef& ref);
    /// Called on the tracker's thread whenever an element reports that it gained the focus.
    void setOnFocusGained(std::function<void()> onFocusGained);

private:
    void stateChanged(const QDBusMessage& message);

    mutable std::mutex m_mutex;
    AtspiFocusHistory m_history;
    std::function<void()> m_onFocusGained;
    AtspiEventSubscription m_subscription; ///< last: ends before what it reports into
};

} // namespace quill::atspi
