/*
 * Translates attribute names into the enum values that the backend branches on, through a single
 * lookup table.
 */
#include "platform/atspi/AtspiAttribute.h"

#include "platform/AXAttribute.h"

#include <QHash>

namespace quill::atspi {

// The match is exact, and a name not in the table gives nothing. Two names lead to `screenReader`,
// so the enum value cannot be turned back into the name asked for. The table is built on the first
// call and only read afterwards, so threads can share it.
std::optional<AtspiAttribute> attributeForName(const QString& name) {
    static const QHash<QString, AtspiAttribute> table{
        {ax::kFocusedUIElement, AtspiAttribute::focusedElement},
        {ax::kRole, AtspiAttribute::role},
        {ax::kSubrole, AtspiAttribute::subrole},
        {ax::kValue, AtspiAttribute::value},
        {ax::kSelectedTextRange, AtspiAttribute::selectedTextRange},
        {ax::kSelectionMark, AtspiAttribute::selectionMark},
        {ax::kCaretMark, AtspiAttribute::caretMark},
        {ax::kEditable, AtspiAttribute::editable},
        {ax::kWindow, AtspiAttribute::window},
        {ax::kFocusedWindow, AtspiAttribute::focusedWindow},
        {ax::kTitle, AtspiAttribute::title},
        {ax::kManualAccessibility, AtspiAttribute::screenReader},
        {ax::kEnhancedUserInterface, AtspiAttribute::screenReader},
    };
    const auto it = table.constFind(name);
    return it == table.cend() ? std::nullopt : std::optional(*it);
}

} // namespace quill::atspi
