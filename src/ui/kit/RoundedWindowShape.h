#pragma once

#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace quill {

class WindowShapeClip;

/// Keeps a frameless window that paints a rounded shape looking right on any desktop: where a
/// compositor shows its transparent pixels, everything outside the shape is erased (children paint up to
/// the window's edges), with soft edges; where none does (its transparent pixels would show black), the
/// window is cut to the shape. Follows the compositor arriving and leaving, and the window's size. Owned
/// by the window.
class RoundedWindowShape final : public QObject {
    Q_OBJECT
public:
    /// The window's shape for its size.
    using ShapeFor = std::function<QPainterPath(QSize)>;

    /// Makes `window` translucent and shapes it by the rounded rectangle of its whole area with
    /// `radius`. Call before the window is first shown.
    static RoundedWindowShape& apply(QWidget& window, double radius);
    /// The same with any shape.
    static RoundedWindowShape& apply(QWidget& window, ShapeFor shape);

    /// The mask for `shape` on a desktop without a compositor, none with one.
    [[nodiscard]] static QRegion maskFor(const QPainterPath& shape, bool composited);
    /// What is erased around `shape` in a window of `size` on a compositing desktop: the area outside it.
    [[nodiscard]] static QPainterPath outside(const QPainterPath& shape, QSize size);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RoundedWindowShape(QWidget& window, ShapeFor shape);
    void refresh();

    QPointer<QWidget> m_window;
    ShapeFor m_shape;
    QPointer<WindowShapeClip> m_clip;
};

} // namespace quill
