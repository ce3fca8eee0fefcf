#include "ui/apieditor/MessageBoxEditorPrompts.h"

#include "ui/kit/AppMessageBox.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quill {

namespace {

constexpr int kNameFieldWidth = 260;
constexpr int kNameFieldHeight = 24;

} // namespace

MessageBoxEditorPrompts::MessageBoxEditorPrompts(QWidget* parent)
    : m_parent(parent) {}

CustomAPIEditorPrompts::LeaveChoice MessageBoxEditorPrompts::askToSaveChanges(const QString& message,
                                                                              const QString& informative) {
    QMessageBox box(m_parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setInformativeText(informative);
    auto* save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    auto* discard = box.addButton(QStringLiteral("放弃修改"), QMessageBox::DestructiveRole);
    auto* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    app_message_box::prepare(box, save, cancel);
    box.exec();
    if (box.clickedButton() == save) {
        return LeaveChoice::save;
    }
    if (box.clickedButton() == discard) {
        return LeaveChoice::discard;
    }
    return LeaveChoice::stay;
}

bool MessageBoxEditorPrompts::confirmRemoval(const QString& message, const QString& informative) {
    QMessageBox box(m_parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setInformativeText(informative);
    auto* remove = box.addButton(QStringLiteral("删除"), QMessageBox::DestructiveRole);
    auto* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    app_message_box::prepare(box, cancel, cancel);
    box.exec();
    return box.clickedButton() == remove;
}

std::optional<QString> MessageBoxEditorPrompts::askForName(const QString& message, const QString& current) {
    QMessageBox box(m_parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    auto* field = new QLineEdit(current);
    field->setFixedSize(kNameFieldWidth, kNameFieldHeight);
    // QMessageBox has no accessory slot; its grid layout takes one more row under the texts.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addWidget(field, grid->rowCount(), 0, 1, grid->columnCount());
    }
    auto* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    auto* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    app_message_box::prepare(box, ok, cancel);
    field->setFocus();
    box.exec();
    if (box.clickedButton() != ok) {
        return std::nullopt;
    }
    return field->text();
}

} // namespace quill
