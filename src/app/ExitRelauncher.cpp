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
    QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}

bool ExitRelauncher::startIfRequested() const {
    return m_requested && QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
}

} // namespace quill
