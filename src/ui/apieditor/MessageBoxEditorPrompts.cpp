/*
 * Puts the editor's questions to the user in modal message boxes. Each prompt builds its box on
 * the stack, runs it and compares the clicked button with the ones it added; any other outcome,
 * such as cancelling, gives the answer that changes nothing: stay, false or no name. Texts are set
 * as plain text, so markup characters in them show as they are. The name prompt also fits a line
 * edit into the box's own grid.
 */
#include "ui/apieditor/MessageBoxEditorPrompts.h"

#include "ui/kit/AppMessageBox.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quill {

namespace {

constexpr int kNameFieldWidth = 260;
constexpr int kNameFieldHeight = 24;

// QMessageBox has no slot for a control of its own, and it lays itself out anew whenever its icon or
// texts change: once it is complete, `widget` goes in the column of its text, under it, and the buttons
// one row further down.
void placeUnderTheText(QMessageBox& box, QWidget& widget) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* buttons = box.findChild<QDialogButtonBox*>();
    // Without the expected grid or button box, the widget is simply appended to whatever layout
    // there is.
    if (!grid || !buttons) {
        box.layout()->addWidget(&widget);
        return;
    }
    // The last column is the fallback if no label carries the box's text. Grid items without a
    // widget give a null label and are passed over.
    int textColumn = grid->columnCount() - 1;
    for (int index = 0; index < grid->count(); ++index) {
        const auto* label = qobject_cast<QLabel*>(grid->itemAt(index)->widget());
        if (label && label->text() == box.text()) {
            int row = 0;
            int rowSpan = 0;
            int columnSpan = 0;
            grid->getItemPosition(index, &row, &textColumn, &rowSpan, &columnSpan);
            break;
        }
    }
    // One past the last row, unless the buttons are found in the grid; then their row is freed for
    // the widget. removeWidget only takes them out of the layout, so they can be added again
    // below.
    int buttonRow = grid->rowCount();
    if (const int index = grid->indexOf(buttons); index >= 0) {
        int column = 0;
        int rowSpan = 0;
        int columnSpan = 0;
        grid->getItemPosition(index, &buttonRow, &column, &rowSpan, &columnSpan);
        grid->removeWidget(buttons);
    }
    const int columns = grid->columnCount();
    // With the text in column 1 of 2 and the buttons in row 2, the widget goes to row 2, column 1,
    // and the buttons to row 3 across both columns.
    grid->addWidget(&widget, buttonRow, textColumn, 1, columns - textColumn, Qt::AlignLeft);
    grid->addWidget(buttons, buttonRow + 1, 0, 1, columns);
}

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
    // Reached by the cancel button and by closing the box without a choice.
    return LeaveChoice::stay;
}

bool MessageBoxEditorPrompts::confirmRemoval(const QString& message, const QString& informative) {
    QMessageBox box(m_parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setInformativeText(informative);
    auto* remove = box.addButton(QStringLiteral("删除"), QMessageBox::DestructiveRole);
    auto* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // Cancel is passed in both places here, where the other prompts pass their accepting button
    // first.
    app_message_box::prepare(box, cancel, cancel);
    box.exec();
    return box.clickedButton() == remove;
}

std::optional<QString> MessageBoxEditorPrompts::askForName(const QString& message, const QString& current) {
    QMessageBox box(m_parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    auto* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    auto* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    app_message_box::prepare(box, ok, cancel);
    // Created without a parent; adding it to the box's layout makes the box its owner, so it is
    // deleted with the box and its text must be read before this function returns.
    auto* field = new QLineEdit(current);
    field->setAccessibleName(message);
    field->setFixedSize(kNameFieldWidth, kNameFieldHeight);
    // Must follow setText and the addButton calls: the text label is found by its content, and the
    // button box is moved.
    placeUnderTheText(box, *field);
    field->setFocus();
    box.exec();
    if (box.clickedButton() != ok) {
        return std::nullopt;
    }
    // The text is returned as typed, neither trimmed nor checked. An empty name is therefore an
    // empty string, distinct from the nullopt of a cancelled prompt.
    return field->text();
}

} // namespace quill
