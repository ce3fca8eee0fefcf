#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace quill {

/// A blurred drop shadow of a rounded rectangle, as a view's shadow modifier draws it: the shape
/// filled with `colour`, blurred by `radius`, moved by `offset`.
struct SoftShadow {
    double radius = 0.0;
    QPointF offset;
    QColor colour;

    /// Draws the shadow of the rounded rectangle `shape` (corner radius `cornerRadius`).
    void paint(QPainter& painter, const QRectF& shape, double cornerRadius) const;
    /// The shadow image of a shape of `size`, `margin()` bigger on every side; alpha only in `colour`.
    [[nodiscard]] QImage render(QSizeF size, double cornerRadius, qreal devicePixelRatio) const;
    /// Draws an image from `render()` for `shape`.
    void paintImage(QPainter& painter, const QImage& image, const QRectF& shape) const;
    /// Room the blur takes on every side of the shape.
    [[nodiscard]] double margin() const;
};

} // namespace quill
