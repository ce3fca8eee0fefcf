#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace quill {

/// Turns SIGINT and SIGTERM into a clean end of the event loop (self-pipe; the handler only writes).
class SignalExit final : public QObject {
    Q_OBJECT
public:
    SignalExit();
    ~SignalExit() override;

    /// A reader of the standard output or error that goes away (a launcher's pipe, `| grep -m1`) must not
    /// end the process at its next log line: SIGPIPE is caught and the write just fails. Caught, not
    /// ignored, so that programs started from here get the default back. For the whole process: call
    /// first in `main`.
    static void outliveClosedOutput();

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace quill
