#include "platform/atspi/AtspiRoles.h"

#include "platform/AXAttribute.h"

namespace quill::atspi {

bool AtspiRoles::has(const QList<uint>& states, State state) {
    const int word = state / 32;
    return word < states.size() && (states.at(word) & (1U << (state % 32))) != 0;
}

QString AtspiRoles::axRole(quint32 role, const QList<uint>& states) {
    const bool isEditable = has(states, editable);
    switch (role) {
    case entry:
        return has(states, multiLine) ? ax::kRoleTextArea : ax::kRoleTextField;
    case passwordText:
    case spinButton:
    case editbar:
        return ax::kRoleTextField;
    case text:
        return has(states, singleLine) ? ax::kRoleTextField : ax::kRoleTextArea;
    case paragraph:
    case section:
    case documentText:
        return isEditable ? ax::kRoleTextArea : ax::kRoleStaticText;
    case comboBox:
        return ax::kRoleComboBox;
    case terminal:
        return ax::kRoleTerminal;
    case canvas:
    case drawingArea:
        return ax::kRoleCanvas;
    case documentWeb:
    case documentFrame:
        return ax::kRoleWebArea;
    case application:
        return ax::kRoleApplication;
    case frame:
    case window:
    case dialog:
        return ax::kRoleWindow;
    case label:
    case staticText:
        return ax::kRoleStaticText;
    case panel:
    case filler:
        return ax::kRoleGroup;
    default:
        return QStringLiteral("AXUnknown");
    }
}

std::optional<QString> AtspiRoles::axSubrole(quint32 role, const QList<uint>& states) {
    if (role == passwordText) {
        return ax::kRoleSecureTextField;
    }
    if (role == text && !has(states, singleLine)) {
        return ax::kSubroleStandardTextArea;
    }
    return std::nullopt;
}

} // namespace quill::atspi
