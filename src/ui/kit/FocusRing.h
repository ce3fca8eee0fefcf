#pragma once

#include <QPainterPath>
#include <QRectF>

class QPainter;
class QWidget;

/// Where the keyboard is: the ring a painted control draws around itself (or the part of it that has
/// the keyboard) while it holds the focus, in the desktop's highlight colour.
namespace quill::focus_ring {

inline constexpr double kWidth = 2.0;

/// Strokes `shape` when `widget` has the focus; nothing otherwise.
void paint(QPainter& painter, const QWidget& widget, const QPainterPath& shape);
/// A rounded rectangle inside `bounds`, kept clear of the edge by half the ring's width.
[[nodiscard]] QPainterPath roundedRect(const QRectF& bounds, double radius);

} // namespace quill::focus_ring
