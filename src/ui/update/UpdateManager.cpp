/*
 * Keeps the latest check result for the interface, replacing it whole on each report. Fields are
 * set before the signal, so slots read a consistent state.
 */
#include "ui/update/UpdateManager.h"

#include "diagnostics/Logger.h"

namespace quill {

UpdateManager::UpdateManager(Logger& logger, QObject* parent)
    : QObject(parent)
    , m_logger(logger) {}

void UpdateManager::updateFound(const UpdateRelease& release) {
    m_updateAvailable = true;
    m_updateVersion = release.version;
    m_releasePage = release.releasePage;
    Q_EMIT updateStateChanged();
    m_logger.write(LogLevel::Info, QStringLiteral("update available"),
                   {{QStringLiteral("version"), release.version}});
}

// FeedUpdateChecker also calls this after a failed check, which clears a release found earlier.
void UpdateManager::noUpdateFound() {
    m_updateAvailable = false;
    m_updateVersion.reset();
    m_releasePage.reset();
    Q_EMIT updateStateChanged();
}

} // namespace quill
