#pragma once

class QAbstractButton;
class QMessageBox;
class QString;

/// The application's questions in the desktop's message box.
namespace quill::app_message_box {

/// Gives `box` the application's look and keys: a dialog of the window manager with a title and a close
/// button only (nothing to minimise or maximise), the application's icon in the window and beside the
/// text (its palette is the application's, following light and dark); Return presses `defaultButton`, Escape
/// and the close button press `cancelButton`. Call once every button is added.
void prepare(QMessageBox& box, QAbstractButton* defaultButton, QAbstractButton* cancelButton);
/// Tells the user `text` in such a box with one button, which Return and Escape press; returns when it
/// is closed.
void inform(const QString& text);

} // namespace quill::app_message_box
