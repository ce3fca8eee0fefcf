#include "input/AccessibilityReader.h"
#include "platform/AXAttribute.h"
#include "platform/Accessibility.h"

#include <QSet>

namespace quill {

namespace {

/// Processes remembered as not telling their focus, at most (pids of ended processes pile up).
constexpr qsizetype kFocusUntoldKept = 64;

/// Roles where keys may land as text whatever the states say: fields, terminals (keys go to a program),
/// surfaces an application draws its own text on, and whole windows, which say nothing of where inside
/// them the keys go.
bool mayTakeText(const QString& role) {
    static const QSet<QString> roles{ax::kRoleTextField,  ax::kRoleTextArea, ax::kRoleComboBox,
                                     ax::kRoleTerminal,   ax::kRoleCanvas,   ax::kRoleWindow,
                                     ax::kRoleApplication};
    return roles.contains(role);
}

} // namespace

QString AccessibilityReader::NonTextFocus::unreadName() const {
    switch (unread) {
    case Unread::none:
        return {};
    case Unread::element:
        return QStringLiteral("element");
    case Unread::process:
        return QStringLiteral("process");
    case Unread::role:
        return QStringLiteral("role");
    case Unread::editability:
        return QStringLiteral("editability");
    }
    return {};
}

std::optional<AccessibilityReader::NonTextFocus> AccessibilityReader::focusedNonTextRole() {
    using Unread = NonTextFocus::Unread;
    auto& accessibility = m_env.accessibility;
    const auto front = m_env.workspace.frontmostApplication();
    if (!front || front->pid < 1) {
        return std::nullopt;
    }
    // The focus as the desktop knows it, else as the application says: only an element of the frontmost
    // application counts (an application that answers nothing leaves the last focus elsewhere). A read
    // that ran out of time leaves the focus unknown, whatever the other read answered.
    AXError error = AXError::success;
    Unread slow = Unread::none;
    const auto ownedFocus = [&](const AccessibilityElement& holder) -> std::optional<AccessibilityElement> {
        const auto read = accessibility.copyAttribute(holder, ax::kFocusedUIElement, kMessagingTimeout);
        error = read.error;
        if (read.error == AXError::cannotComplete && slow == Unread::none) {
            slow = Unread::element;
        }
        const auto element =
            read.error == AXError::success && read.value ? read.value->element() : std::nullopt;
        if (!element) {
            return std::nullopt;
        }
        const auto pid = accessibility.processID(*element, kMessagingTimeout);
        if (pid.error == AXError::cannotComplete && slow == Unread::none) {
            slow = Unread::process;
        }
        return pid.succeeded() && *pid.value == front->pid ? element : std::nullopt;
    };
    // A focus the desktop names is asked for every time: what was remembered of the application never
    // stands against it.
    auto element = ownedFocus(accessibility.systemWideElement());
    if (!element) {
        if (m_focusUntold.contains(front->pid)) {
            return std::nullopt; // not on the accessibility bus: only keys reach it
        }
        element = ownedFocus(accessibility.applicationElement(front->pid));
        // Not on the accessibility bus (a definite answer): so it stays for this process.
        if (!element && error == AXError::invalidUIElement) {
            if (m_focusUntold.size() >= kFocusUntoldKept) {
                m_focusUntold.clear();
            }
            m_focusUntold.insert(front->pid);
            return std::nullopt;
        }
    }
    if (!element) {
        // On the bus, but its focus was not told in time (a large page keeps a browser busy): keys typed
        // blind might land anywhere. An answer that there is no focus is left to the caller.
        return slow == Unread::none ? std::nullopt : std::optional(NonTextFocus{{}, slow});
    }
    // A focus that answered but whose role or editability did not is no place to type blind either: the
    // reads after a walk cut short may wait behind its calls in a busy application.
    const auto roleRead = accessibility.copyAttribute(*element, ax::kRole, kMessagingTimeout);
    if (roleRead.error == AXError::cannotComplete) {
        return NonTextFocus{{}, Unread::role};
    }
    const auto role = roleRead.succeeded() ? roleRead.value->string() : std::nullopt;
    if (!role || mayTakeText(*role)) {
        return std::nullopt;
    }
    const auto editable = accessibility.copyAttribute(*element, ax::kEditable, kMessagingTimeout);
    if (editable.error == AXError::cannotComplete) {
        return NonTextFocus{*role, Unread::editability};
    }
    const auto isEditable =
        editable.error == AXError::success && editable.value ? editable.value->boolean() : std::nullopt;
    if (!isEditable || *isEditable) {
        return std::nullopt;
    }
    return NonTextFocus{*role, Unread::none};
}

AccessibilityReader::FocusOwnership AccessibilityReader::focusOwnership(qint64 processID) {
    auto& accessibility = m_env.accessibility;
    if (processID < 1) {
        return FocusOwnership::none;
    }
    bool slow = false;
    for (const auto& holder :
         {accessibility.systemWideElement(), accessibility.applicationElement(processID)}) {
        const auto read = accessibility.copyAttribute(holder, ax::kFocusedUIElement, kMessagingTimeout);
        const auto element = read.succeeded() ? read.value->element() : std::nullopt;
        slow = slow || read.error == AXError::cannotComplete;
        if (element) {
            const auto pid = accessibility.processID(*element, kMessagingTimeout);
            if (pid.succeeded() && *pid.value == processID) {
                return FocusOwnership::found;
            }
            slow = slow || pid.error == AXError::cannotComplete;
        }
    }
    return slow ? FocusOwnership::unknown : FocusOwnership::none;
}

bool AccessibilityReader::focusMissedIn(qint64 processID) {
    auto& accessibility = m_env.accessibility;
    return processID > 0 &&
           accessibility
                   .copyAttribute(accessibility.applicationElement(processID), ax::kRole, kMessagingTimeout)
                   .error == AXError::success &&
           focusOwnership(processID) == FocusOwnership::none;
}

} // namespace quill
