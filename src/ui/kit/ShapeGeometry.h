#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <array>

/// Geometry of the small drawn shapes of the settings controls.
namespace quill::shapes {

/// Four squares of `dotSize`, two by two with `spacing` between neighbours, centred in `canvas`
/// (overflowing equally on both sides when the canvas is smaller than the grid).
[[nodiscard]] std::array<QRectF, 4> centeredDots(QSizeF canvas, double dotSize, double spacing);

/// The slanted bracket of the hot-key tile: an open polyline in a 5.82925 × 25.2526 design box
/// scaled to `size` on each axis independently, from the shape's own origin; `mirrored` gives the
/// closing bracket.
[[nodiscard]] QPainterPath bracket(QSizeF size, bool mirrored);

} // namespace quill::shapes
