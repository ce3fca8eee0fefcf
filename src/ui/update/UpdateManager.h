#pragma once

#include "ui/update/UpdateCheckDelegate.h"
#include "ui/update/UpdateChecker.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace quill {

class Logger;

/// What the application knows about updates: whether the last finished check found one and its
/// version, for the status menu and the windows to show. Nothing is persisted. Main thread only.
class UpdateManager final : public QObject, public UpdateCheckDelegate {
    Q_OBJECT
public:
    explicit UpdateManager(Logger& logger, QObject* parent = nullptr);

    [[nodiscard]] bool updateAvailable() const { return m_updateAvailable; }
    [[nodiscard]] const std::optional<QString>& updateVersion() const { return m_updateVersion; }
    /// The page of the found release, which "update" opens in the browser.
    [[nodiscard]] const std::optional<QUrl>& releasePage() const { return m_releasePage; }

    /// The updater the shell created at launch; not owned.
    void setUpdater(UpdateChecker* updater) { m_updater = updater; }
    [[nodiscard]] UpdateChecker* updater() const { return m_updater; }

    void updateFound(const UpdateRelease& release) override;
    void noUpdateFound() override;

Q_SIGNALS:
    /// After either value changed.
    void updateStateChanged();

private:
    Logger& m_logger;
    UpdateChecker* m_updater = nullptr;
    bool m_updateAvailable = false;
    std::optional<QString> m_updateVersion;
    std::optional<QUrl> m_releasePage;
};

} // namespace quill
