// The application binary itself, headless in folders of its own: started by a launcher that stops reading
// its output, or asked to quit at any moment of its start while another program holds its history.
#include "support/LogFileMessages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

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

    /// The messages of the day's log lines, in order.
    [[nodiscard]] QStringList loggedMessages() const {
        return quill::testing::logFileMessages(folder("state") + QStringLiteral("/quillorane/logs"));
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<SQLite::Database> m_holder;
    QProcess m_process;
};

TEST(ApplicationProcessTest, TheApplicationOutlivesReadersOfItsOutputThatWentAway) {
    PrivateApplication app;
    std::array<int, 2> pipe{-1, -1};
    ASSERT_EQ(::pipe2(pipe.data(), O_CLOEXEC), 0);
    ::close(pipe[0]); // the reader is gone before the first line
    const int writeEnd = pipe[1];
    app.process().setProcessChannelMode(QProcess::ForwardedChannels);
    app.process().setChildProcessModifier([writeEnd] {
        ::dup2(writeEnd, STDOUT_FILENO);
        ::dup2(writeEnd, STDERR_FILENO);
    });
    app.process().start(QStringLiteral(QUILL_APPLICATION), {});
    ::close(writeEnd);
    ASSERT_TRUE(app.process().waitForStarted(10000));

    // Its console lines ("app launched" among them) go out before the start ends; the log file tells.
    QElapsedTimer waited;
    waited.start();
    const auto launched = [&app] { return app.loggedMessages().contains(QStringLiteral("app launched")); };
    while (app.process().state() == QProcess::Running && !launched() && waited.elapsed() < 30000) {
        app.process().waitForFinished(50);
    }
    ASSERT_EQ(app.process().state(), QProcess::Running)
        << "ended during its start ("
        << (app.process().exitStatus() == QProcess::CrashExit ? "signal " : "code ")
        << app.process().exitCode() << "): " << app.loggedMessages().join(u'\n').toStdString();
    ASSERT_TRUE(launched()) << app.loggedMessages().join(u'\n').toStdString();

    app.process().terminate();
    ASSERT_TRUE(app.process().waitForFinished(30000));
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit) << app.process().exitCode();
    EXPECT_EQ(app.process().exitCode(), 0);
}

// SIGTERM at moments stepped across the start, from the first log line on (before it, the default ends the
// process: nothing of its own exists yet), the history database held by another connection throughout: each
// start ends with a clean quit, whatever it was doing.
TEST(ApplicationProcessTest, AQuitAtAnyMomentOfTheStartEndsCleanly) {
    constexpr std::array kQuitAfterMs{0, 20, 60, 150, 400, 900};
    std::vector<std::unique_ptr<PrivateApplication>> apps;
    for (std::size_t i = 0; i < kQuitAfterMs.size(); ++i) {
        auto& app = *apps.emplace_back(std::make_unique<PrivateApplication>());
        app.holdHistory();
        app.process().setStandardOutputFile(QProcess::nullDevice());
        app.process().start(QStringLiteral(QUILL_APPLICATION), {});
        ASSERT_TRUE(app.process().waitForStarted(10000));
    }
    std::vector<qint64> launchedAt(apps.size(), -1);
    std::vector<bool> asked(apps.size(), false);
    QElapsedTimer clock;
    clock.start();
    const auto allAsked = [&asked] {
        return std::all_of(asked.begin(), asked.end(), [](bool a) { return a; });
    };
    while (!allAsked() && clock.elapsed() < 60000) {
        for (std::size_t i = 0; i < apps.size(); ++i) {
            auto& app = *apps[i];
            if (asked[i] || app.process().state() != QProcess::Running) {
                asked[i] = asked[i] || app.process().state() == QProcess::NotRunning;
                continue;
            }
            if (launchedAt[i] < 0 && app.loggedMessages().contains(QStringLiteral("app launched"))) {
                launchedAt[i] = clock.elapsed();
            }
            if (launchedAt[i] >= 0 && clock.elapsed() - launchedAt[i] >= kQuitAfterMs[i]) {
                app.process().terminate();
                asked[i] = true;
            }
        }
        QThread::msleep(2); // the moments' grain
    }
    for (std::size_t i = 0; i < apps.size(); ++i) {
        auto& process = apps[i]->process();
        SCOPED_TRACE(testing::Message() << kQuitAfterMs[i] << " ms after the first log line");
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_GE(launchedAt[i], 0) << "ended before it logged its launch: " << errors.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.exitCode() << errors.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("AddressSanitizer")) ||
                     errors.contains(QStringLiteral("runtime error")))
            << errors.toStdString();
    }
}

} // namespace
