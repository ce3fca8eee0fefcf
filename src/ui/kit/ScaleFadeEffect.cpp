/*
 * Renders the source widget to a pixmap and draws that scaled and faded, so overlapping children
 * fade as one picture. New values schedule a redraw.
 */
#include "ui/kit/ScaleFadeEffect.h"

#include <QPainter>

namespace quill {

void ScaleFadeEffect::setScaleAndOpacity(double scale, double opacity) {
    // Unchanged values cost no repaint.
    if (scale == m_scale && opacity == m_opacity) {
        return;
    }
    m_scale = scale;
    m_opacity = opacity;
    update();
}

void ScaleFadeEffect::draw(QPainter* painter) {
    // Fully clear: the source need not even be rendered.
    if (m_opacity <= 0.0) {
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->translate(centre);
    painter->scale(m_scale, m_scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

} // namespace quill
