#pragma once

#include <QPainterPath>
#include <QRectF>

class QPainter;
class QWidget;

/// Where the keyboard is: the ring a painted control draws around itself (or the part of it that has
/// the keyboard) while it holds a focus the keyboard gave it, in the desktop's highlight colour. A
/// click or a window opening gives focus too, and shows no ring.
namespace quill::focus_ring {

inline constexpr double kWidth = 2.0;
/// Room a control leaves around its label so that the ring runs outside the text.
inline constexpr int kMargin = 3;

/// Strokes `shape` when `widget` has the focus and the keyboard moved it there; nothing otherwise.
void paint(QPainter& painter, const QWidget& widget, const QPainterPath& shape);
/// A rounded rectangle inside `bounds`, kept clear of the edge by half the ring's width.
[[nodiscard]] QPainterPath roundedRect(const QRectF& bounds, double radius);
/// Whether `widget` has the focus and it came from the keyboard (Tab, Shift+Tab, a shortcut) since the
/// last click in its window.
[[nodiscard]] bool shows(const QWidget& widget);
/// Starts following how focus moves in every window of the application (once; later calls do nothing).
void watchFocusChanges();

} // namespace quill::focus_ring
