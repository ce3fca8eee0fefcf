#pragma once

#include <QString>

/// Attribute, role and subrole names of the accessibility vocabulary the services read. Backends map
/// their own (AT-SPI roles and states) onto these names.
namespace quill::ax {

inline const QString kFocusedUIElement = QStringLiteral("AXFocusedUIElement");
inline const QString kRole = QStringLiteral("AXRole");
inline const QString kSubrole = QStringLiteral("AXSubrole");
inline const QString kValue = QStringLiteral("AXValue");
inline const QString kSelectedTextRange = QStringLiteral("AXSelectedTextRange");
/// The selection (empty at the caret) in the application's own offsets, read without the text: as cheap
/// in a long document as in a short one. Comparable only with another such read of the same element.
inline const QString kSelectionMark = QStringLiteral("AXSelectionMark");
/// The caret alone (an empty range), in the offsets of `kSelectionMark`, whether anything is selected not
/// asked: a browser takes as long again to count the selections of a long text as to place its caret. For
/// a read no selection could turn into a key typed over it.
inline const QString kCaretMark = QStringLiteral("AXCaretMark");
inline const QString kEditable = QStringLiteral("AXEditable");
inline const QString kWindow = QStringLiteral("AXWindow");
inline const QString kFocusedWindow = QStringLiteral("AXFocusedWindow");
inline const QString kTitle = QStringLiteral("AXTitle");
inline const QString kManualAccessibility = QStringLiteral("AXManualAccessibility");
inline const QString kEnhancedUserInterface = QStringLiteral("AXEnhancedUserInterface");

inline const QString kRoleApplication = QStringLiteral("AXApplication");
/// A surface the application draws its own content on (AT-SPI CANVAS, DRAWING_AREA).
inline const QString kRoleCanvas = QStringLiteral("AXCanvas");
inline const QString kRoleComboBox = QStringLiteral("AXComboBox");
inline const QString kRoleGroup = QStringLiteral("AXGroup");
inline const QString kRoleStaticText = QStringLiteral("AXStaticText");
inline const QString kRoleTextArea = QStringLiteral("AXTextArea");
inline const QString kRoleTerminal = QStringLiteral("AXTerminal");
inline const QString kRoleTextField = QStringLiteral("AXTextField");
inline const QString kRoleWebArea = QStringLiteral("AXWebArea");
inline const QString kRoleWindow = QStringLiteral("AXWindow");
/// The password field (AT-SPI PASSWORD_TEXT); also used as a subrole.
inline const QString kRoleSecureTextField = QStringLiteral("AXSecureTextField");
inline const QString kSubroleSearchField = QStringLiteral("AXSearchField");
inline const QString kSubroleStandardTextArea = QStringLiteral("AXStandardTextArea");

} // namespace quill::ax
