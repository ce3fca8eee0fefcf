#include "app/ExitRelauncher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>

namespace quill {

bool ExitRelauncher::relaunch() {
    auto* app = QCoreApplication::instance();
    if (!app) {
        return false;
    }
    m_requested = true;
    // exit, not quit: the paused onboarding window asking for this refuses to close, and quit would
    // give up on that refusal.
    QMetaObject::invokeMethod(
        app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    return true;
}

bool ExitRelauncher::startIfRequested() const {
    return m_requested && QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
}

} // namespace quill
