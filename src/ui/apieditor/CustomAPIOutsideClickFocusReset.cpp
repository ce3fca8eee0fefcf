/*
 * Filters events at two levels: on the page, to learn when it is shown or hidden, and on the
 * application in between, to see presses on other widgets of the window. A left press in the
 * page's window goes to resetFocus(), which decides from the widget hit and the window's focus
 * widget.
 */
#include "ui/apieditor/CustomAPIOutsideClickFocusReset.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quill {

namespace {

bool isEditableText(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

} // namespace

CustomAPIOutsideClickFocusReset::CustomAPIOutsideClickFocusReset(QWidget& page)
    : QObject(&page)
    , m_page(&page) {
    page.installEventFilter(this);
    // A page that is already visible sends no further Show event for the filter to act on.
    if (page.isVisible()) {
        qApp->installEventFilter(this);
    }
}

bool CustomAPIOutsideClickFocusReset::resetFocus(QWidget* window, QWidget* target) {
    if (window == nullptr || target == nullptr || target->window() != window) {
        return false;
    }
    // The widget hit may be an inner part, such as the viewport of a QTextEdit, so its parents are
    // tested too.
    for (const QWidget* walk = target; walk != nullptr; walk = walk->parentWidget()) {
        if (isEditableText(walk)) {
            return false; // a click on editable text keeps (or moves) the focus as usual
        }
    }
    QWidget* focused = window->focusWidget();
    // focusWidget() also names a child that would get the focus once the window is active;
    // hasFocus() limits this to a field that has it now.
    if (focused != nullptr && isEditableText(focused) && focused->hasFocus()) {
        focused->clearFocus();
        return true;
    }
    return false;
}

bool CustomAPIOutsideClickFocusReset::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_page && event->type() == QEvent::Show) {
        qApp->installEventFilter(this); // once, however many shows: Qt replaces an installed filter
    } else if (watched == m_page && event->type() == QEvent::Hide) {
        qApp->removeEventFilter(this);
    }
    if (event->type() == QEvent::MouseButtonPress && m_page) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The application filter also sees presses sent to objects that are not widgets, such as
        // the native window; the cast gives null for them.
        auto* target = qobject_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton && target != nullptr && target->window() == m_page->window()) {
            resetFocus(m_page->window(), target);
        }
    }
    return false;
}

} // namespace quill
