/*
 * Computes plain geometry from the sizes passed in, without painting or keeping state; callers
 * move the result into place and fill or stroke it.
 */
#include "ui/kit/ShapeGeometry.h"

namespace quill::shapes {

std::array<QRectF, 4> centeredDots(QSizeF canvas, double dotSize, double spacing) {
    // With dots of 2 and spacing 2 on a 10 × 10 canvas, the step is 4 and the grid 6, so dots
    // start at 2 and 6 on each axis.
    const double step = dotSize + spacing;
    const double grid = 2.0 * dotSize + spacing;
    const double x = (canvas.width() - grid) / 2.0;
    const double y = (canvas.height() - grid) / 2.0;
    const QSizeF dot(dotSize, dotSize);
    return {QRectF(QPointF(x, y), dot), QRectF(QPointF(x, y + step), dot), QRectF(QPointF(x + step, y), dot),
            QRectF(QPointF(x + step, y + step), dot)};
}

QPainterPath bracket(QSizeF size, bool mirrored) {
    constexpr double kDesignWidth = 5.82925;
    constexpr double kDesignHeight = 25.2526;
    constexpr std::array<QPointF, 4> kPoints{QPointF(5.5, 0.376288), QPointF(0.5, 4.75129),
                                             QPointF(0.5, 20.5013), QPointF(5.5, 24.8763)};
    const double sx = size.width() / kDesignWidth;
    const double sy = size.height() / kDesignHeight;
    QPainterPath path;
    for (std::size_t i = 0; i < kPoints.size(); ++i) {
        // Mirroring happens in design units, before scaling: x 5.5 becomes 0.32925, and the y
        // values stay the same.
        const double x = mirrored ? kDesignWidth - kPoints[i].x() : kPoints[i].x();
        const QPointF point(x * sx, kPoints[i].y() * sy);
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    return path;
}

} // namespace quill::shapes
