#pragma once

#include "platform/AXAttribute.h"
#include "platform/sim/SimAccessibility.h"

namespace quill::test {

/// The read of an application's focus that does not answer in time.
enum class UnreadPart { element, process, role, editability };

inline const char* nameOf(UnreadPart part) {
    switch (part) {
    case UnreadPart::element:
        return "element";
    case UnreadPart::process:
        return "process";
    case UnreadPart::role:
        return "role";
    case UnreadPart::editability:
        return "editability";
    }
    return "";
}

/// Gives the focus of application `pid` to a button (a busy page's, with no text of its own) and makes
/// `part` of it run out of time, as a browser busy with a large page does. Returns the button.
inline sim::SimAccessibility::ElementID focusNotToldInTime(sim::SimAccessibility& ax, qint64 pid,
                                                           UnreadPart part) {
    sim::SimAccessibility::Element button;
    button.pid = pid;
    button.role = QStringLiteral("AXButton");
    button.editable = false;
    button.showsFocusedField = false;
    const auto id = ax.addElement(button);
    ax.setFocusedElement(pid, id);
    const Accessibility::Read<AccessibilityValue> late{AXError::cannotComplete, std::nullopt};
    switch (part) {
    case UnreadPart::element:
        ax.overrideSystemWideAttribute(ax::kFocusedUIElement, late);
        ax.overrideApplicationAttribute(pid, ax::kFocusedUIElement, late);
        break;
    case UnreadPart::process:
        ax.failProcessID(id, AXError::cannotComplete);
        break;
    case UnreadPart::role:
        ax.overrideAttribute(id, ax::kRole, late);
        break;
    case UnreadPart::editability:
        ax.overrideAttribute(id, ax::kEditable, late);
        break;
    }
    return id;
}

} // namespace quill::test
