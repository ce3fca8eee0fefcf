#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <mutex>

// Last: it defines min and max as macros.
#include <X11/Xlibint.h>

namespace quill::x11 {

namespace {
thread_local X11ErrorTrap* t_trap = nullptr;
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
} // namespace

void X11Display::prepareProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(recordError);
    });
}

std::unique_ptr<X11Display> X11Display::open(const char* name) {
    prepareProcess();
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<X11Display>(new X11Display(display));
}

X11Display::~X11Display() {
    XCloseDisplay(m_display);
}

XResourceId X11Display::root() const {
    return DefaultRootWindow(m_display);
}

XResourceId X11Display::resourceBase() const {
    // Xlib keeps no public accessor for it.
    return m_display->resource_base;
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
