#pragma once

#include "platform/x11/XForward.h"

#include <atomic>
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

    [[nodiscard]] XDisplay* get() const { return m_display; } ///< null once closed
    /// The base of this client's resource ids: what RECORD reports as the sender of its requests.
    [[nodiscard]] XResourceId resourceBase() const;
    [[nodiscard]] XResourceId root() const;
    /// Whether the connection broke (the server went away). Every call on it then returns at once
    /// without effect; close it on the thread that saw it break, or Xlib may wait forever.
    [[nodiscard]] bool isBroken() const { return m_broken; }
    /// Closes the connection now, on this thread.
    void close();

    /// Once per process, before any connection: Xlib thread support and error handlers that record
    /// errors, and a lost connection, instead of ending the process.
    static void prepareProcess();
    /// A connection of others (Qt's) that breaks ends the process, as Xlib's own handler would, but first
    /// calls `lastWords` on the thread that saw it break. For one connection of the process.
    static void endProcessWhenLost(XDisplay* display, void (*lastWords)(void* data), void* data);

private:
    explicit X11Display(XDisplay* display);
    static void connectionLost(XDisplay* display, void* self);

    XDisplay* m_display;
    XResourceId m_resourceBase;
    XResourceId m_root;
    std::atomic<bool> m_broken = false;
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
