/*
 * Prepares dialogs so that they appear over the right window and cannot stay minimised. inform and
 * tell build a box and pass it through prepare, which calls prepareWindow for the owner, flags,
 * title and icon; only then is the box shown. inform blocks until the box is closed, while tell
 * returns with it open.
 */
#include "ui/kit/AppMessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace quill::app_message_box {

namespace {

constexpr int kIconSide = 64;

// A window that floats above the others and takes the user's clicks (toasts and overlays do not).
bool floatsAboveAndTakesInput(const QWidget& window) {
    const Qt::WindowFlags flags = window.windowFlags();
    return window.isVisible() && !window.isMinimized() && flags.testFlag(Qt::WindowStaysOnTopHint) &&
           !flags.testFlag(Qt::WindowDoesNotAcceptFocus) && !flags.testFlag(Qt::WindowTransparentForInput) &&
           window.windowType() != Qt::Tool && window.windowType() != Qt::ToolTip &&
           window.windowType() != Qt::Popup;
}

/// Brings its dialog back whenever the window manager minimises it: a modal dialog out of sight would
/// leave every other window of the application unanswering.
class RestoreWhenMinimised final : public QObject {
public:
    // The dialog is the parent, so the filter is deleted with it, and parent() also identifies the
    // watched object in eventFilter.
    explicit RestoreWhenMinimised(QDialog& dialog)
        : QObject(&dialog) {
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::WindowStateChange || watched != parent()) {
            return false;
        }
        auto* dialog = static_cast<QWidget*>(watched);
        if (dialog->isMinimized()) {
            // After the window manager's change has been taken in.
            QTimer::singleShot(0, this, [dialog = QPointer<QWidget>(dialog)] {
                // Checked again because the dialog may have been closed, destroyed or restored
                // before the timer fires.
                if (dialog && dialog->isVisible() && dialog->isMinimized()) {
                    // Clears just the minimised bit, so other window states survive.
                    dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
                    dialog->show();
                    dialog->raise();
                    dialog->activateWindow();
                }
            });
        }
        // The event is only observed; returning false lets the dialog handle it as usual.
        return false;
    }
};

} // namespace

QWidget* ownerFor(QWidget* subject) {
    // A floating window wins even over a visible subject, because a box belonging to a window
    // beneath could open behind it.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (floatsAboveAndTakesInput(*window)) {
            return window;
        }
    }
    QWidget* window = subject ? subject->window() : nullptr;
    return window && window->isVisible() && !window->isMinimized() ? window : nullptr;
}

// Call this once and before the dialog is shown: setParent and setWindowFlags both hide a visible
// widget, and each call installs another restore filter.
void prepareWindow(QDialog& dialog) {
    QWidget* parent = dialog.parentWidget();
    QWidget* owner = ownerFor(parent);
    // Without CustomizeWindowHint a window manager is free to add its own minimise and maximise.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    if (owner && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        flags |= Qt::WindowStaysOnTopHint; // a transient of a window kept above stays above it too
    }
    // Reparenting happens only when the owner is a different window. With no owner, the dialog
    // loses its parent and stands alone.
    if (owner != (parent ? parent->window() : nullptr)) {
        dialog.setParent(owner, flags);
    } else {
        dialog.setWindowFlags(flags);
    }
    // A title set by the caller is kept.
    if (dialog.windowTitle().isEmpty()) {
        dialog.setWindowTitle(QStringLiteral("Quillorane"));
    }
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        dialog.setWindowIcon(icon);
    }
    new RestoreWhenMinimised(dialog);
}

void prepare(QMessageBox& box, QAbstractButton* defaultButton, QAbstractButton* cancelButton) {
    prepareWindow(box);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        box.setIconPixmap(icon.pixmap(kIconSide, kIconSide));
    }
    // QMessageBox accepts only a QPushButton as its default, so another kind of button, or null,
    // leaves the default unset.
    if (auto* button = qobject_cast<QPushButton*>(defaultButton)) {
        box.setDefaultButton(button);
    }
    if (cancelButton) {
        box.setEscapeButton(cancelButton);
    }
}

void inform(const QString& text) {
    QMessageBox box;
    // Plain text keeps characters such as < and & from being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    // The box has no parent, so it can only be placed over a floating window, or else stands
    // alone.
    prepare(box, ok, ok);
    box.exec();
}

QMessageBox* tell(QWidget& over, const QString& text, const QString& informative) {
    auto* box = new QMessageBox(&over);
    // The box frees itself on closing, so a caller that keeps the returned pointer should hold it
    // in a QPointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setInformativeText(informative);
    QPushButton* ok = box->addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    prepare(*box, ok, ok);
    // Set before open, since a change of modality has no effect on a window already visible.
    box->setWindowModality(Qt::WindowModal);
    box->open();
    return box;
}

} // namespace quill::app_message_box
