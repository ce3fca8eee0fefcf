#include "input/AccessibilityReader.h"
#include "platform/AXAttribute.h"
#include "platform/Accessibility.h"

#include <QSet>

namespace quill {

namespace {

/// Processes remembered as not telling their focus, at most (pids of ended processes pile up).
constexpr qsizetype kFocusUntoldKept = 64;

/// What a focus's role says of keys typed blind into it.
enum class RoleRule {
    text,           ///< keys land as text whatever the states say: fields, terminals (keys go to a program)
    editableOnly,   ///< a surface drawn on, a list to pick from, a whole window: keys are commands there
    unlessReadOnly, ///< any other: taken unless it says it is not editable
};

RoleRule ruleFor(const QString& role) {
    static const QSet<QString> text{ax::kRoleTextField, ax::kRoleTextArea, ax::kRoleTerminal};
    static const QSet<QString> editableOnly{ax::kRoleCanvas, ax::kRoleComboBox, ax::kRoleWindow,
                                            ax::kRoleApplication};
    if (text.contains(role)) {
        return RoleRule::text;
    }
    return editableOnly.contains(role) ? RoleRule::editableOnly : RoleRule::unlessReadOnly;
}

} // namespace

bool AccessibilityReader::takesTextTypedBlind(const QString& role, std::optional<bool> editable) {
    switch (ruleFor(role)) {
    case RoleRule::text:
        return true;
    case RoleRule::editableOnly:
        return editable.value_or(false);
    case RoleRule::unlessReadOnly:
        return editable.value_or(true);
    }
    return false;
}

QString AccessibilityReader::NonTextFocus::reason() const {
    if (isUnread()) {
        return QStringLiteral("focus_unread");
    }
    return missed ? QStringLiteral("focused_field_not_found") : QStringLiteral("focus_takes_no_text");
}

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
    // Where keys typed blind go: the process holding the keyboard focus, which a window manager that
    // lags a click has yet to make frontmost.
    const auto focused = m_env.workspace.keyboardFocusProcess();
    if (!focused || *focused < 1) {
        return std::nullopt;
    }
    const qint64 focusedPid = *focused;
    // The focus as the desktop knows it, else as the application says: only an element of that process
    // counts (an application that answers nothing leaves the last focus elsewhere). A read that ran out
    // of time leaves the focus unknown, whatever the other read answered.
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
        return pid.succeeded() && *pid.value == focusedPid ? element : std::nullopt;
    };
    // A focus the desktop names is asked for every time: what was remembered of the application never
    // stands against it.
    auto element = ownedFocus(accessibility.systemWideElement());
    if (!element) {
        if (m_focusUntold.contains(focusedPid)) {
            return std::nullopt; // not on the accessibility bus: only keys reach it
        }
        element = ownedFocus(accessibility.applicationElement(focusedPid));
        // Not on the accessibility bus (a definite answer): so it stays for this process.
        if (!element && error == AXError::invalidUIElement) {
            if (m_focusUntold.size() >= kFocusUntoldKept) {
                m_focusUntold.clear();
            }
            m_focusUntold.insert(focusedPid);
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
    if (!role || ruleFor(*role) == RoleRule::text) {
        return std::nullopt;
    }
    const auto editable = accessibility.copyAttribute(*element, ax::kEditable, kMessagingTimeout);
    if (editable.error == AXError::cannotComplete) {
        return NonTextFocus{*role, Unread::editability};
    }
    const auto isEditable =
        editable.error == AXError::success && editable.value ? editable.value->boolean() : std::nullopt;
    if (takesTextTypedBlind(*role, isEditable)) {
        return std::nullopt;
    }
    return NonTextFocus{*role, Unread::none};
}

std::optional<AccessibilityReader::NonTextFocus> AccessibilityReader::blindKeysRefusal(qint64 processID,
                                                                                       bool focusIdentified) {
    if (auto focus = focusedNonTextRole()) {
        return focus;
    }
    // The application publishes its fields but names no focus: typed blind, the keys would land unchecked
    // and, where the application needs them paced, out of order.
    if (!focusIdentified && focusMissedIn(processID)) {
        return NonTextFocus{{}, NonTextFocus::Unread::none, true};
    }
    return std::nullopt;
}

bool AccessibilityReader::focusIsTerminal(qint64 processID) {
    const auto focus = focusedElementNow().element;
    return focus && processID > 0 && processOf(*focus, kMessagingTimeout) == processID &&
           readString(*focus, ax::kRole, kMessagingTimeout) == ax::kRoleTerminal;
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
