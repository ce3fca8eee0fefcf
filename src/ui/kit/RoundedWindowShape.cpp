#include "ui/kit/RoundedWindowShape.h"

#include "ui/kit/CompositorWatch.h"
#include "ui/kit/DevicePixelMask.h"

#include <QEvent>
#include <QPainter>

namespace quill {

/// The topmost child of a shaped window: on a compositing desktop it erases what the window's views
/// painted outside the shape (their backgrounds are square), blending the edge.
class WindowShapeClip final : public QWidget {
public:
    WindowShapeClip(QWidget& window, RoundedWindowShape::ShapeFor shape)
        : QWidget(&window)
        , m_shape(std::move(shape)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void setErasing(bool erasing) {
        m_erasing = erasing;
        setVisible(erasing);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_erasing) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.fillPath(RoundedWindowShape::outside(m_shape(size()), size()), Qt::black);
    }

private:
    RoundedWindowShape::ShapeFor m_shape;
    bool m_erasing = false;
};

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
    m_clip = new WindowShapeClip(window, m_shape);
    m_clip->setGeometry(window.rect());
    window.installEventFilter(this);
    connect(&CompositorWatch::shared(), &CompositorWatch::activeChanged, this, &RoundedWindowShape::refresh);
    refresh();
}

QRegion RoundedWindowShape::maskFor(const QPainterPath& shape, bool composited) {
    if (composited || shape.isEmpty()) {
        return {};
    }
    return DevicePixelMask::logicalCover(DevicePixelMask::devicePixels(shape, 1.0), 1.0);
}

QPainterPath RoundedWindowShape::outside(const QPainterPath& shape, QSize size) {
    // A pixel wider all round: at a fractional scale the window's last screen pixels reach past its
    // logical size, and what the views paint there must go as well.
    QPainterPath whole;
    whole.addRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-1, -1, 1, 1));
    return whole.subtracted(shape);
}

bool RoundedWindowShape::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
            refresh();
            break;
        case QEvent::ChildAdded:
            // Views added later stack above it; it stays on top of them all.
            if (m_clip) {
                m_clip->raise();
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void RoundedWindowShape::refresh() {
    if (!m_window) {
        return;
    }
    const bool composited = CompositorWatch::shared().isActive();
    if (composited) {
        DevicePixelMask::of(*m_window).clear();
    } else {
        DevicePixelMask::of(*m_window).set(m_shape(m_window->size()));
    }
    if (m_clip) {
        m_clip->setGeometry(m_window->rect());
        m_clip->setErasing(composited);
        m_clip->raise();
    }
    m_window->update();
}

} // namespace quill
