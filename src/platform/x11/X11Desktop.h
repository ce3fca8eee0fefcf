#pragma once

#include "platform/x11/X11Display.h"

#include <QByteArray>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace quill::x11 {

/// The main-thread connection the hot keys, the workspace, the input sources and the secure-input
/// probe share: its events are read from the Qt event loop and handed to the listeners in order.
class X11Desktop {
public:
    using Listener = std::function<void(XEventRef)>;

    /// Nothing when the server cannot be reached.
    [[nodiscard]] static std::unique_ptr<X11Desktop> open();
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    [[nodiscard]] XDisplay* display() const { return m_display->get(); }
    [[nodiscard]] XResourceId root() const { return m_display->root(); }
    [[nodiscard]] XResourceId atom(const char* name) const;
    /// The XKB event base (0 when XKB is missing).
    [[nodiscard]] int xkbEventBase() const { return m_xkbEventBase; }

    /// Adds a listener for every event read on this connection; returns its key for `removeListener`.
    int addListener(Listener listener);
    void removeListener(int key);
    /// Reads and dispatches what has arrived (also done whenever the socket is readable).
    void processEvents() const;
    /// Dispatches soon from the event loop: a synchronous call may have queued events that the
    /// socket no longer announces.
    void scheduleProcessing() const;

    /// Selects `mask` on the root window in addition to what others asked for.
    void addRootEventMask(long mask);

    /// A window property as raw bytes (8/16/32-bit items as Xlib returns them: 32-bit as long).
    [[nodiscard]] std::optional<QByteArray> property(XResourceId window, XResourceId property,
                                                     XResourceId type, long maxLength = 65536) const;
    [[nodiscard]] std::optional<unsigned long> cardinalProperty(XResourceId window,
                                                                XResourceId property) const;
    [[nodiscard]] std::optional<XResourceId> windowProperty(XResourceId window, XResourceId property) const;

private:
    explicit X11Desktop(std::unique_ptr<X11Display> display);

    std::unique_ptr<X11Display> m_display;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<int, Listener> m_listeners;
    int m_nextKey = 1;
    long m_rootMask = 0;
    int m_xkbEventBase = 0;
    mutable bool m_processingScheduled = false;
};

} // namespace quill::x11
