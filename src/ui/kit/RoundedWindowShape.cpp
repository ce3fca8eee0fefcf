#include "ui/kit/RoundedWindowShape.h"

#include "ui/kit/CompositorWatch.h"

#include <QEvent>

namespace quill {

RoundedWindowShape& RoundedWindowShape::apply(QWidget& window, double radius) {
    return apply(window, [radius](QSize size) {
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
        return path;
    });
}

RoundedWindowShape& RoundedWindowShape::apply(QWidget& window, ShapeFor shape) {
    return *new RoundedWindowShape(window, std::move(shape)); // a child of the window
}

RoundedWindowShape::RoundedWindowShape(QWidget& window, ShapeFor shape)
    : QObject(&window)
    , m_window(&window)
    , m_shape(std::move(shape)) {
    // The visual with alpha is chosen when the native window is made: translucency stays on, and the
    // mask takes over where nothing composites.
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.installEventFilter(this);
    connect(&CompositorWatch::shared(), &CompositorWatch::activeChanged, this, &RoundedWindowShape::refresh);
    refresh();
}

QRegion RoundedWindowShape::maskFor(const QPainterPath& shape, bool composited) {
    if (composited || shape.isEmpty()) {
        return {};
    }
    return QRegion(shape.toFillPolygon().toPolygon());
}

bool RoundedWindowShape::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize) {
        refresh();
    }
    return QObject::eventFilter(watched, event);
}

void RoundedWindowShape::refresh() {
    if (!m_window) {
        return;
    }
    const QRegion mask = maskFor(m_shape(m_window->size()), CompositorWatch::shared().isActive());
    if (mask.isEmpty()) {
        m_window->clearMask();
    } else {
        m_window->setMask(mask);
    }
    m_window->update();
}

} // namespace quill
