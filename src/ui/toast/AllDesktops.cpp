#include "ui/toast/AllDesktops.h"

#include <QGuiApplication>
#include <QWidget>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quill::all_desktops {

void apply(QWidget& window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) {
        return;
    }
    const auto id = static_cast<Window>(window.winId()); // creates the native window, still unmapped
    const unsigned long everyDesktop = 0xFFFFFFFFUL;
    XChangeProperty(display, id, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&everyDesktop), 1);
    XFlush(display);
}

} // namespace quill::all_desktops
