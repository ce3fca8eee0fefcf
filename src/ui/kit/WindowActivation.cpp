#include "ui/kit/WindowActivation.h"

#include "ui/kit/QtX11Display.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Expose // Xlib's event type; ours is QEvent::Expose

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

/// The window the window manager names active; None when it names none or there is no X display.
Window activeWindow() {
    Display* display = qtX11Display();
    if (!display) {
        return None;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display),
                                          XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &remaining, &data);
    Window active = None;
    if (status == Success && type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
        active = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) {
        XFree(data);
    }
    return active;
}

bool isOwnWindow(Window window) {
    for (const QWindow* own : QGuiApplication::allWindows()) {
        // winId() would create a platform window for one that has none.
        if (own->handle() != nullptr && own->winId() == window) {
            return true;
        }
    }
    return false;
}

void activateNow(QWidget& window) {
    window.activateWindow();
    if (!window.isActiveWindow()) {
        askWindowManager(window);
    }
}

/// Activates a window once it is mapped. Qt's own activateWindow() on an unmapped window waits for the
/// map and then asks for the activation however late it comes (a busy start); by then the user may
/// have put another application in front, which keeps the keyboard.
class ActivationOnMap final : public QObject {
public:
    static constexpr const char* kName = "quill-activation-on-map";

    ActivationOnMap(QWidget& widget, QWindow& handle)
        : QObject(&handle)
        , m_widget(&widget)
        , m_handle(handle)
        , m_activeAtRequest(activeWindow()) {
        setObjectName(QLatin1String(kName));
        handle.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_handle && event->type() == QEvent::Expose && m_handle.isExposed()) {
            const Window active = activeWindow();
            if (m_widget && (active == m_activeAtRequest || active == None || isOwnWindow(active))) {
                activateNow(*m_widget);
            }
            m_handle.removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    QWindow& m_handle;
    Window m_activeAtRequest;
};

} // namespace

void bringToFront(QWidget& window) {
    if (window.isMinimized()) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    }
    window.show();
    window.raise();
    QWindow* handle = window.windowHandle();
    if (handle == nullptr || handle->isExposed()) {
        activateNow(window);
    } else if (handle->findChild<QObject*>(QLatin1String(ActivationOnMap::kName),
                                           Qt::FindDirectChildrenOnly) == nullptr) {
        new ActivationOnMap(window, *handle); // owned by the handle; gone once it has acted
    }
}

} // namespace quill::window_activation
