#include "platform/x11/X11Display.h"

#include <QtGlobal>
#include <X11/Xlib.h>
#include <cstdlib>
#include <mutex>

// Last: it defines min and max as macros.
#include <X11/Xlibint.h>

namespace quill::x11 {

namespace {
thread_local X11ErrorTrap* t_trap = nullptr;
struct LastWords {
    void (*call)(void*) = nullptr;
    void* data = nullptr;
};
LastWords g_lastWords;
} // namespace

void X11ErrorTrap::noteError(XDisplay* display, int errorCode) {
    for (auto* trap = t_trap; trap != nullptr; trap = trap->m_previous) {
        if (trap->m_display == display) {
            if (trap->m_errorCode == 0) {
                trap->m_errorCode = errorCode;
            }
            break;
        }
    }
}

namespace {
// Errors outside a trap are dropped: a stale window id must never end the process.
int recordError(Display* display, XErrorEvent* event) {
    X11ErrorTrap::noteError(display, event->error_code);
    return 0;
}

// Xlib's own handler ends the process. Ours returns; each of our connections then carries on broken
// (see X11Display::connectionLost), while a connection of others still ends as Xlib decides.
int reportLostConnection(Display* display) {
    qWarning("X connection to %s lost", DisplayString(display));
    return 0;
}
} // namespace

void X11Display::prepareProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(recordError);
        XSetIOErrorHandler(reportLostConnection);
    });
}

void X11Display::endProcessWhenLost(Display* display, void (*lastWords)(void* data), void* data) {
    g_lastWords = {lastWords, data};
    XSetIOErrorExitHandler(
        display,
        [](Display*, void*) {
            if (g_lastWords.call != nullptr) {
                g_lastWords.call(g_lastWords.data);
            }
            std::exit(1); // never back into Xlib: its connection is gone
        },
        nullptr);
}

std::unique_ptr<X11Display> X11Display::open(const char* name) {
    prepareProcess();
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        return nullptr;
    }
    auto connection = std::unique_ptr<X11Display>(new X11Display(display));
    XSetIOErrorExitHandler(display, &X11Display::connectionLost, connection.get());
    return connection;
}

void X11Display::connectionLost(Display* /*display*/, void* self) {
    // Returning instead of exiting: the failing call returns, and so does every later one.
    static_cast<X11Display*>(self)->m_broken = true;
}

X11Display::~X11Display() {
    close();
}

void X11Display::close() {
    if (m_display != nullptr) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
}

X11Display::X11Display(Display* display)
    : m_display(display)
    // Xlib keeps no public accessor for it.
    , m_resourceBase(display->resource_base)
    , m_root(DefaultRootWindow(display)) {}

XResourceId X11Display::root() const {
    return m_root;
}

XResourceId X11Display::resourceBase() const {
    return m_resourceBase;
}

X11ErrorTrap::X11ErrorTrap(Display* display)
    : m_display(display)
    , m_previous(t_trap) {
    XSync(m_display, False); // errors of earlier requests are not ours
    t_trap = this;
}

X11ErrorTrap::~X11ErrorTrap() {
    XSync(m_display, False);
    t_trap = m_previous;
}

int X11ErrorTrap::sync() {
    XSync(m_display, False);
    return m_errorCode;
}

} // namespace quill::x11
