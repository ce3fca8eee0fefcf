#include "ui/kit/FocusRing.h"

#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <algorithm>

namespace quill::focus_ring {

void paint(QPainter& painter, const QWidget& widget, const QPainterPath& shape) {
    if (!widget.hasFocus()) {
        return;
    }
    painter.save();
    painter.setPen(QPen(widget.palette().color(QPalette::Highlight), kWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

QPainterPath roundedRect(const QRectF& bounds, double radius) {
    const QRectF inner = bounds.adjusted(kWidth / 2, kWidth / 2, -kWidth / 2, -kWidth / 2);
    const double r = std::clamp(radius, 0.0, std::min(inner.width(), inner.height()) / 2.0);
    QPainterPath path;
    path.addRoundedRect(inner, r, r);
    return path;
}

} // namespace quill::focus_ring
