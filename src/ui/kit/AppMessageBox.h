#pragma once

class QAbstractButton;
class QDialog;
class QMessageBox;
class QString;
class QWidget;

/// The application's questions in the desktop's message box.
namespace quill::app_message_box {

/// The window a box about `subject` (may be null) belongs to: the application's window kept above the
/// others (the about window) while it is up, else `subject`'s window while it is shown, else none.
[[nodiscard]] QWidget* ownerFor(QWidget* subject);
/// Makes `dialog` a dialog of the window manager with a title and a close button only (nothing to
/// maximise), transient for the window `ownerFor` its parent gives and above it, with the application's
/// icon; a window manager that minimises it anyway gets it back at once, since it holds the
/// application's other windows. Keeps the dialog's parent when that is the owner's window or inside it.
void prepareWindow(QDialog& dialog);
/// Gives `box` the application's look and keys: `prepareWindow`, the application's icon beside the text
/// (its palette is the application's, following light and dark); Return presses `defaultButton`, Escape
/// and the close button press `cancelButton`. Call once every button is added.
void prepare(QMessageBox& box, QAbstractButton* defaultButton, QAbstractButton* cancelButton);
/// Tells the user `text` in such a box with one button, which Return and Escape press; returns when it
/// is closed.
void inform(const QString& text);
/// Tells the user `text` and `informative` in such a box with one button over `over`'s window, without
/// waiting: the box is open when this returns, keeps that window from input until it is closed (Return or
/// Escape), and deletes itself then.
QMessageBox* tell(QWidget& over, const QString& text, const QString& informative);

} // namespace quill::app_message_box
