#include "platform/x11/X11SecureInput.h"

#include "platform/x11/X11Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quill::x11 {

namespace {
// Far enough ahead to be "later than now", well inside the server's half-month window.
constexpr Time kFutureOffsetMs = 60 * 60 * 1000;
// Our count of the server's time is asked again after this long; its drift stays far below the offset.
constexpr auto kTimeBaseLifetime = std::chrono::minutes(10);

[[nodiscard]] Bool isClockNotify(Display*, XEvent* event, XPointer window) {
    return event->type == PropertyNotify && event->xproperty.window == *reinterpret_cast<Window*>(window)
               ? True
               : False;
}
} // namespace

X11SecureInput::X11SecureInput(X11Desktop& desktop)
    : m_desktop(desktop) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    m_clockWindow = XCreateWindow(desktop.display(), desktop.root(), -1, -1, 1, 1, 0, CopyFromParent,
                                  InputOnly, CopyFromParent, CWEventMask, &attributes);
}

X11SecureInput::~X11SecureInput() {
    XDestroyWindow(m_desktop.display(), m_clockWindow);
}

XResourceId X11SecureInput::serverTime() const {
    // A zero-length append changes nothing but reports the server's time.
    Display* display = m_desktop.display();
    const Atom atom = m_desktop.atom("_QUILL_TIME");
    XChangeProperty(display, m_clockWindow, atom, XA_CARDINAL, 32, PropModeAppend, nullptr, 0);
    XEvent event;
    Window window = m_clockWindow;
    XIfEvent(display, &event, isClockNotify, reinterpret_cast<XPointer>(&window));
    return event.xproperty.time;
}

XResourceId X11SecureInput::estimatedServerTime() const {
    const auto now = std::chrono::steady_clock::now();
    if (!m_timeBase || now - m_timeBase->readAt > kTimeBaseLifetime) {
        m_timeBase = TimeBase{serverTime(), std::chrono::steady_clock::now()};
        return m_timeBase->serverTime;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_timeBase->readAt);
    // X time is milliseconds modulo 2^32.
    return static_cast<Time>((m_timeBase->serverTime + static_cast<Time>(elapsed.count())) & 0xFFFFFFFFUL);
}

bool X11SecureInput::isSecureEventInputEnabled() const {
    Display* display = m_desktop.display();
    const Time future = (estimatedServerTime() + kFutureOffsetMs) & 0xFFFFFFFFUL;
    const int status = XGrabKeyboard(display, m_desktop.root(), False, GrabModeAsync, GrabModeAsync, future);
    if (status == GrabSuccess) {
        XUngrabKeyboard(display, CurrentTime); // not expected; never keep it
        XFlush(display);
    }
    m_desktop.scheduleProcessing();
    return status == AlreadyGrabbed || status == GrabFrozen;
}

} // namespace quill::x11
