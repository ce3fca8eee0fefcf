#pragma once

#include <QProcess>

namespace quill::test {

/// Ends a child the way a session's end does: SIGTERM, then SIGKILL once `graceMs` has passed, waiting up
/// to `killWaitMs` for the kill. A child that never started or has ended is left alone.
inline void stopChild(QProcess& process, int graceMs = 5000, int killWaitMs = 5000) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(killWaitMs);
    }
}

} // namespace quill::test
