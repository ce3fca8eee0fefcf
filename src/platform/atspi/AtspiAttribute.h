#pragma once

#include <QString>
#include <optional>

namespace quill::atspi {

/// The accessibility attributes the services use, as the AT-SPI backend answers them. `forName` is
/// the one table from attribute names to AT-SPI calls:
///
/// | attribute                | read                                   | write                     |
/// |--------------------------|----------------------------------------|---------------------------|
/// | AXFocusedUIElement       | tracked focus, checked by GetState     | —                         |
/// | AXRole, AXSubrole        | GetRole + GetState                     | —                         |
/// | AXValue                  | Text.GetText(0, -1)                    | EditableText.SetTextContents |
/// | AXSelectedTextRange      | Text selection 0 or CaretOffset        | SetCaretOffset / SetSelection |
/// | AXSelectionMark          | the same, without the text: no offsets converted | —               |
/// | AXCaretMark              | CaretOffset alone, as AXSelectionMark reads it   | —               |
/// | AXEditable               | GetState: EDITABLE                     | —                         |
/// | AXWindow                 | Parent chain up to the application     | —                         |
/// | AXFocusedWindow          | application's child with ACTIVE state  | —                         |
/// | AXTitle                  | Accessible.Name                        | —                         |
/// | AXManualAccessibility,   | org.a11y.Status ScreenReaderEnabled    | held on while needed      |
/// | AXEnhancedUserInterface  |                                        |                           |
enum class AtspiAttribute {
    focusedElement,
    role,
    subrole,
    value,
    selectedTextRange,
    selectionMark,
    caretMark,
    editable,
    window,
    focusedWindow,
    title,
    screenReader,
};

[[nodiscard]] std::optional<AtspiAttribute> attributeForName(const QString& name);

} // namespace quill::atspi
