#include "ui/menu/MenuWindowAttachment.h"

#include "ui/menu/MainMenu.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace quill {

namespace {

constexpr auto kAttachedProperty = "quill.mainMenuAttached";

} // namespace

MenuWindowAttachment::MenuWindowAttachment(const MainMenu& menu, QObject* parent)
    : QObject(parent)
    , m_menu(menu) {
    QCoreApplication::instance()->installEventFilter(this);
}

MenuWindowAttachment::~MenuWindowAttachment() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

bool MenuWindowAttachment::takesMenu(const QWidget& window) {
    if (!window.isWindow()) {
        return false;
    }
    const Qt::WindowType type = window.windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !window.testAttribute(Qt::WA_ShowWithoutActivating);
}

bool MenuWindowAttachment::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto& widget = static_cast<QWidget&>(*watched);
        if (takesMenu(widget) && !widget.property(kAttachedProperty).toBool()) {
            widget.setProperty(kAttachedProperty, true);
            m_menu.attach(widget);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quill
