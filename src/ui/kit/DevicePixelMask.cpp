/*
 * Turns a path into window masks at two resolutions. set and clear store the path and run apply,
 * which rasterises it at the window's pixel ratio, gives Qt a coarser logical region and then sets
 * the exact one on the X window. The order matters, because Qt's setMask shapes the X window too
 * and would overwrite a finer cut made before it. The event filter repeats apply from the stored
 * path when the native window or its scale may have changed.
 */
#include "ui/kit/DevicePixelMask.h"

#include "ui/kit/QtX11Display.h"

#include <QBitmap>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <vector>
// Last: the X11 headers define macros (None, Bool, Status …) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace quill {

DevicePixelMask& DevicePixelMask::of(QWidget& window) {
    // Reusing the child keeps one stored shape and one event filter per window.
    if (auto* existing = window.findChild<DevicePixelMask*>(QString(), Qt::FindDirectChildrenOnly)) {
        return *existing;
    }
    return *new DevicePixelMask(window); // a child of the window
}

DevicePixelMask::DevicePixelMask(QWidget& window)
    : QObject(&window)
    , m_window(&window) {
    window.installEventFilter(this);
}

QRegion DevicePixelMask::devicePixels(const QPainterPath& shape, qreal ratio) {
    // The image begins at the origin, so whatever lies at negative coordinates is dropped, and a
    // shape wholly left of or above the window gives an empty region.
    const QRectF bounds = shape.boundingRect();
    if (shape.isEmpty() || bounds.right() <= 0 || bounds.bottom() <= 0) {
        return {};
    }
    // Rounded up so that a partly covered last pixel has room: 10.3 at a ratio of 1.5 is 15.45,
    // hence 16.
    QImage image(static_cast<int>(std::ceil(bounds.right() * ratio)),
                 static_cast<int>(std::ceil(bounds.bottom() * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // Aliased filling takes exactly the pixels whose centres lie inside.
        QPainter painter(&image);
        painter.scale(ratio, ratio);
        painter.fillPath(shape, Qt::black);
    }
    return {QBitmap::fromImage(image.createAlphaMask())};
}

QRegion DevicePixelMask::logicalCover(const QRegion& device, qreal ratio) {
    QRegion cover;
    for (const QRect& rect : device) {
        const int left = static_cast<int>(std::floor(rect.left() / ratio));
        const int top = static_cast<int>(std::floor(rect.top() / ratio));
        // QRect::right() is the last pixel inside, so one is added to get the edge. At a ratio of
        // 2, device columns 3 to 6 give left 1 and right 4, which are the logical columns 1 to 3.
        const int right = static_cast<int>(std::ceil((rect.right() + 1) / ratio));
        const int bottom = static_cast<int>(std::ceil((rect.bottom() + 1) / ratio));
        cover += QRect(left, top, right - left, bottom - top);
    }
    return cover;
}

void DevicePixelMask::set(const QPainterPath& shape) {
    m_shape = shape;
    apply();
}

void DevicePixelMask::clear() {
    m_shape = QPainterPath();
    apply();
}

bool DevicePixelMask::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WinIdChange:
        case QEvent::ScreenChangeInternal: // the device pixel ratio may change with the screen
            // With no shape stored, apply would call clearMask and remove a mask that other code
            // had set.
            if (!m_shape.isEmpty()) {
                apply();
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void DevicePixelMask::apply() {
    if (!m_window) {
        return;
    }
    if (m_shape.isEmpty()) {
        m_window->clearMask();
        return;
    }
    const qreal ratio = m_window->devicePixelRatioF();
    const QRegion device = devicePixels(m_shape, ratio);
    m_window->setMask(logicalCover(device, ratio));
    applyNative(device);
}

// Tests the created state before calling winId, which would otherwise force a native window into
// being.
void DevicePixelMask::applyNative(const QRegion& device) {
    Display* display = qtX11Display();
    // Before the native window exists Qt applies its logical mask when making it; the Show that follows
    // brings the finer cut.
    if (!display || !m_window->testAttribute(Qt::WA_WState_Created) || device.isEmpty()) {
        return;
    }
    std::vector<XRectangle> rectangles;
    rectangles.reserve(static_cast<std::size_t>(device.rectCount()));
    for (const QRect& rect : device) {
        rectangles.push_back({static_cast<short>(rect.x()), static_cast<short>(rect.y()),
                              static_cast<unsigned short>(rect.width()),
                              static_cast<unsigned short>(rect.height())});
    }
    // YXBanded promises rectangles sorted by y and then x in bands, the order in which QRegion
    // yields them. ShapeSet replaces the former cut instead of combining with it.
    XShapeCombineRectangles(display, static_cast<::Window>(m_window->winId()), ShapeBounding, 0, 0,
                            rectangles.data(), static_cast<int>(rectangles.size()), ShapeSet, YXBanded);
    XFlush(display);
}

} // namespace quill
