#pragma once

// The application binary in folders of its own, for the tests that start it as a process.
#include "support/LogFileMessages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <array>
#include <memory>
#include <utility>

namespace quill::test {

/// The application in folders of its own, headless, with no session bus and no X server to reach.
class PrivateApplication {
public:
    PrivateApplication() {
        auto environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "QT_IM_MODULE"}) {
            environment.remove(QLatin1String(name));
        }
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + folder("no-bus"));
        environment.insert(QStringLiteral("HOME"), folder("home"));
        const std::array<std::pair<const char*, const char*>, 5> folders{{{"XDG_CONFIG_HOME", "config"},
                                                                          {"XDG_DATA_HOME", "data"},
                                                                          {"XDG_STATE_HOME", "state"},
                                                                          {"XDG_CACHE_HOME", "cache"},
                                                                          {"XDG_RUNTIME_DIR", "runtime"}}};
        for (const auto& [variable, name] : folders) {
            QDir().mkpath(folder(name));
            QFile::setPermissions(folder(name),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            environment.insert(QLatin1String(variable), folder(name));
        }
        m_process.setProcessEnvironment(environment);
    }

    /// Runs on the X server `display` instead of headless.
    void useDisplay(const QString& display) {
        auto environment = m_process.processEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(environment);
    }

    [[nodiscard]] QString folder(const char* name) const {
        return m_home.path() + u'/' + QLatin1String(name);
    }
    [[nodiscard]] QProcess& process() { return m_process; }

    /// Another connection takes the history database and keeps it (a database browser, a backup tool).
    void holdHistory() {
        const QString folder = this->folder("data") + QStringLiteral("/quillorane");
        QDir().mkpath(folder);
        m_holder =
            std::make_unique<SQLite::Database>((folder + QStringLiteral("/history.sqlite")).toStdString(),
                                               SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        m_holder->exec("CREATE TABLE held (x INTEGER)");
        m_holder->exec("BEGIN EXCLUSIVE");
    }

    /// Waits, up to 30 s, while the started process runs and has not logged its launch; true once it has.
    [[nodiscard]] bool waitForLaunch() {
        QElapsedTimer waited;
        waited.start();
        while (m_process.state() == QProcess::Running && !launched() && waited.elapsed() < 30000) {
            m_process.waitForFinished(50);
        }
        return launched();
    }

    [[nodiscard]] bool launched() const { return loggedMessages().contains(QStringLiteral("app launched")); }

    /// The messages of the day's log lines, in order.
    [[nodiscard]] QStringList loggedMessages() const {
        return quill::testing::logFileMessages(folder("state") + QStringLiteral("/quillorane/logs"));
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<SQLite::Database> m_holder;
    QProcess m_process;
};

} // namespace quill::test
