#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <thread>

namespace quill {

class DesktopTypingActivity;
class HistoryStore;
class Logger;

/// When the X server goes away (the session ends, a display manager restarts), Xlib and Qt's X connection
/// end the process with exit(1) from inside the event loop: `main` never returns, so the stores it owns
/// never close. Their last step before that exit calls `endAsOnAQuit`, which ends as a quit does: a line
/// that tells why, the typed-word counts written, the history store closed (its waiting rows written or
/// each logged as dropped) and the log drained. Qt's own exit is met through its last warning ("The X11
/// connection broke"), Xlib's through the connection's exit handler, which `main` points here. One guard
/// at a time, made on the main thread once the stores exist.
class AbruptExitGuard {
public:
    AbruptExitGuard(Logger& logger, HistoryStore& history, DesktopTypingActivity& typingActivity);
    ~AbruptExitGuard();
    AbruptExitGuard(const AbruptExitGuard&) = delete;
    AbruptExitGuard& operator=(const AbruptExitGuard&) = delete;

    /// Once, on the main thread; later calls and calls from other threads (whose exit must not touch what
    /// the main thread may still be using) do nothing. `reason` goes to the log line.
    void endAsOnAQuit(const QString& reason);
    /// `endAsOnAQuit` of the guard that lives now, if any.
    static void endCurrent(const QString& reason);

private:
    static void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

    Logger& m_logger;
    HistoryStore& m_history;
    DesktopTypingActivity& m_typingActivity;
    std::thread::id m_thread; // the main thread, which made the guard
    std::atomic<bool> m_ended = false;
};

} // namespace quill
