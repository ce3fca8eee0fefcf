#pragma once

#include "platform/x11/XForward.h"

#include <memory>

namespace quill::x11 {

/// One Xlib connection, closed on destruction. Every backend thread owns its own.
class X11Display {
public:
    /// Nothing when the server cannot be reached (`name` empty: $DISPLAY).
    [[nodiscard]] static std::unique_ptr<X11Display> open(const char* name = nullptr);
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    [[nodiscard]] XDisplay* get() const { return m_display; }
    /// The base of this client's resource ids: what RECORD reports as the sender of its requests.
    [[nodiscard]] XResourceId resourceBase() const;
    [[nodiscard]] XResourceId root() const;

    /// Once per process, before any connection: Xlib thread support and an error handler that
    /// records errors instead of ending the process.
    static void prepareProcess();

private:
    explicit X11Display(XDisplay* display)
        : m_display(display) {}
    XDisplay* m_display;
};

/// Collects the X errors this thread's requests cause on one connection while it lives.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(XDisplay* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    /// Waits for the server's answer to everything sent so far; the first error code, 0 when none.
    [[nodiscard]] int sync();

    /// Called by the process's error handler: records `errorCode` in this thread's trap on `display`.
    static void noteError(XDisplay* display, int errorCode);

private:
    XDisplay* m_display;
    X11ErrorTrap* m_previous;
    int m_errorCode = 0;
};

} // namespace quill::x11
