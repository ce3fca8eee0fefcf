/*
 * Sets the desktop property on the native window directly through Xlib.
 */
#include "ui/toast/AllDesktops.h"

#include "ui/kit/QtX11Display.h"

#include <QGuiApplication>
#include <QWidget>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quill::all_desktops {

void apply(QWidget& window) {
    Display* display = qtX11Display();
    if (!display) {
        return;
    }
    const auto id = static_cast<Window>(window.winId()); // creates the native window, still unmapped
    // Xlib reads format 32 data as longs, 8 bytes each on 64-bit Linux, so a 32-bit variable would
    // be too short.
    const unsigned long everyDesktop = 0xFFFFFFFFUL;
    XChangeProperty(display, id, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&everyDesktop), 1);
    XFlush(display);
}

} // namespace quill::all_desktops
