/*
 * Lends out the X connection that Qt itself opened; it stays Qt's, so callers must not close it.
 */
#include "ui/kit/QtX11Display.h"

#include <QGuiApplication>
#include <X11/Xlib.h>

namespace quill {

Display* qtX11Display() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

} // namespace quill
