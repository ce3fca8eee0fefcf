#include "ui/kit/WindowActivation.h"

#include "ui/kit/QtX11Display.h"

#include <QGuiApplication>
#include <QWidget>
#include <X11/Xlib.h>

namespace quill::window_activation {

namespace {

// _NET_ACTIVE_WINDOW with source indication 2 (a pager or the user's own request), which window
// managers honour without focus-stealing prevention.
void askWindowManager(QWidget& window) {
    Display* display = qtX11Display();
    if (!display) {
        return;
    }
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = static_cast<Window>(window.winId());
    message.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = 2;
    message.xclient.data.l[1] = CurrentTime;
    message.xclient.data.l[2] = 0;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &message);
    XFlush(display);
}

} // namespace

void bringToFront(QWidget& window) {
    if (window.isMinimized()) {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    }
    window.show();
    window.raise();
    window.activateWindow();
    if (!window.isActiveWindow()) {
        askWindowManager(window);
    }
}

} // namespace quill::window_activation
