/*
 * Decides whether a focused widget shows a ring, and strokes it. An application-wide event filter
 * records in a property of the top-level window whether the keyboard moved its focus; shows
 * combines that property with the widget's own focus, and paint draws only if both hold. The first
 * call of shows installs the filter, so a control that paints through here needs no setup.
 */
#include "ui/kit/FocusRing.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace quill::focus_ring {

namespace {

constexpr const char* kKeyboardProperty = "quillKeyboardFocus";

// An unset property reads as false, so a window starts without a ring. On a change the focused
// widget is repainted, because a click elsewhere can end the keyboard state without moving the
// focus.
void setKeyboardFocus(QWidget* window, bool keyboard) {
    if (window->property(kKeyboardProperty).toBool() == keyboard) {
        return;
    }
    window->setProperty(kKeyboardProperty, keyboard);
    if (QWidget* focused = window->focusWidget()) {
        focused->update();
    }
}

// Records per window whether its focus last moved by the keyboard; a press of the pointer anywhere in
// the window ends that.
class FocusOrigin final : public QObject {
public:
    using QObject::QObject;

protected:
    // An application filter also receives events for objects that are not widgets, so the type is
    // checked before the cast. Returning false lets each event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::FocusIn:
            switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
                setKeyboardFocus(widget->window(), true);
                break;
            case Qt::MouseFocusReason:
                setKeyboardFocus(widget->window(), false);
                break;
            default: // a window coming back keeps what its focus was
                break;
            }
            break;
        // A press may land on something that takes no focus, where no FocusIn would follow to
        // clear the state.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            setKeyboardFocus(widget->window(), false);
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

void watchFocusChanges() {
    // Becomes null when the application deletes its child, so a later application object gets a
    // filter of its own.
    static QPointer<FocusOrigin> origin;
    if (origin || !qApp) {
        return;
    }
    origin = new FocusOrigin(qApp);
    qApp->installEventFilter(origin);
}

bool shows(const QWidget& widget) {
    // Painting starts the watch: every window paints before the keyboard can move its focus.
    watchFocusChanges();
    return widget.hasFocus() && widget.window()->property(kKeyboardProperty).toBool();
}

void paint(QPainter& painter, const QWidget& widget, const QPainterPath& shape) {
    if (!shows(widget)) {
        return;
    }
    painter.save();
    painter.setPen(QPen(widget.palette().color(QPalette::Highlight), kWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

QPainterPath roundedRect(const QRectF& bounds, double radius) {
    // A pen is centred on its path; at a width of 2 the path moves in by 1 and the stroke's outer
    // edge meets the bounds.
    const QRectF inner = bounds.adjusted(kWidth / 2, kWidth / 2, -kWidth / 2, -kWidth / 2);
    // Bounds of 20 by 10 leave 18 by 8, so a radius of 6 is cut to 4.
    const double r = std::clamp(radius, 0.0, std::min(inner.width(), inner.height()) / 2.0);
    QPainterPath path;
    path.addRoundedRect(inner, r, r);
    return path;
}

} // namespace quill::focus_ring
