#pragma once

#include "platform/x11/XForward.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace quill::x11 {

class X11Display;

/// Learns that the application our keys go to has handled every event the server sent it so far —
/// keyboard-map notices and key presses — through the window manager's ping (_NET_WM_PING): a client
/// answers it from its event loop, after the events before it. The ping is sent on the posting
/// connection, so it follows everything posted there; the answers come back on a connection of its
/// own. Posting thread only.
class X11ClientPing {
public:
    enum class Answer {
        answered,  ///< every client pinged answered
        noTarget,  ///< no window to ask (no focus, or a client that does not take pings)
        timedOut,  ///< a client did not answer in time
        cancelled, ///< `stop` said so while waiting
    };

    /// Null without a second connection to the server.
    [[nodiscard]] static std::unique_ptr<X11ClientPing> open(XDisplay* sender);
    ~X11ClientPing();
    X11ClientPing(const X11ClientPing&) = delete;
    X11ClientPing& operator=(const X11ClientPing&) = delete;

    /// Pings the client of the focused window, and the one pinged before when the focus has moved to
    /// another since (our keys may have gone to either), and waits for every answer at most `timeout`,
    /// asking `stop` every few milliseconds.
    [[nodiscard]] Answer ping(std::chrono::milliseconds timeout, const std::function<bool()>& stop);

private:
    X11ClientPing(XDisplay* sender, std::unique_ptr<X11Display> listener);
    /// The window taking pings at or above the focused one; 0 when none.
    [[nodiscard]] XResourceId focusedTarget();
    [[nodiscard]] bool takesPings(XResourceId window) const;

    XDisplay* m_sender;
    std::unique_ptr<X11Display> m_listener;
    XResourceId m_protocolsAtom = 0;
    XResourceId m_pingAtom = 0;
    XResourceId m_lastPinged = 0; // the target of the last answered ping
    long m_stamp = 0;
};

} // namespace quill::x11
