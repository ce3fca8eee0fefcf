#include "ui/kit/AppMessageBox.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

namespace quill::app_message_box {

namespace {

constexpr int kIconSide = 64;

} // namespace

void prepare(QMessageBox& box, QAbstractButton* defaultButton, QAbstractButton* cancelButton) {
    // Without CustomizeWindowHint a window manager is free to add its own minimise and maximise.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    if (box.windowTitle().isEmpty()) {
        box.setWindowTitle(QStringLiteral("Quillorane"));
    }
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        box.setWindowIcon(icon);
        box.setIconPixmap(icon.pixmap(kIconSide, kIconSide));
    }
    if (auto* button = qobject_cast<QPushButton*>(defaultButton)) {
        box.setDefaultButton(button);
    }
    if (cancelButton) {
        box.setEscapeButton(cancelButton);
    }
}

void inform(const QString& text) {
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    prepare(box, ok, ok);
    box.exec();
}

} // namespace quill::app_message_box
