#pragma once

#include <QDBusPendingCall>
#include <QObject>
#include <QThread>
#include <chrono>
#include <memory>

namespace quill::atspi {

/// Lets a thread wait for a D-Bus reply until a deadline of its own. `QDBusPendingCall::waitForFinished`
/// has none: it returns when the D-Bus library ends the call, and that library's timer is armed only once
/// the process's D-Bus thread gets to send the message, fires on a coarse timer and is handled on that
/// same thread, which serves every connection of the process. On a busy machine a call overran its
/// time-out by tens of milliseconds. The reply is passed on by a thread of the relay's own.
class AtspiReplyRelay {
public:
    AtspiReplyRelay();
    ~AtspiReplyRelay();
    AtspiReplyRelay(const AtspiReplyRelay&) = delete;
    AtspiReplyRelay& operator=(const AtspiReplyRelay&) = delete;

    /// Waits until `call` has finished or `deadline` has passed; true when it has finished. Not from
    /// the relay's own thread.
    [[nodiscard]] bool waitUntil(const QDBusPendingCall& call,
                                 std::chrono::steady_clock::time_point deadline) const;

private:
    QThread m_thread;
    /// Lives on `m_thread`; the parent of the watchers not yet finished.
    std::unique_ptr<QObject> m_anchor;
};

} // namespace quill::atspi
