#pragma once

#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace quill {

/// Cuts a window to a shape on a desktop that shows a window's transparent pixels as black, at the
/// resolution of the screen: a window mask is counted in logical pixels, so at a scale of 2 its curved
/// edges would step two device pixels at a time. Qt keeps a logical mask holding every device pixel of
/// the shape (it paints what the mask holds); the X window is then cut to the device pixels themselves.
/// Owned by the window.
class DevicePixelMask final : public QObject {
    Q_OBJECT
public:
    /// The window's mask, made on first use.
    [[nodiscard]] static DevicePixelMask& of(QWidget& window);

    /// Cuts the window to `shape`, in the window's logical coordinates.
    void set(const QPainterPath& shape);
    /// Removes the cut.
    void clear();

    /// The device pixels whose centres lie inside `shape` (logical coordinates) at `ratio` device pixels
    /// per logical pixel.
    [[nodiscard]] static QRegion devicePixels(const QPainterPath& shape, qreal ratio);
    /// The logical pixels holding any of the device pixels of `device`.
    [[nodiscard]] static QRegion logicalCover(const QRegion& device, qreal ratio);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit DevicePixelMask(QWidget& window);
    void apply();
    void applyNative(const QRegion& device);

    QPointer<QWidget> m_window;
    QPainterPath m_shape;
};

} // namespace quill
