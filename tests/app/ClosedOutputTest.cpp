// The application binary started by a launcher that stops reading its output (a pipe into `grep -m1`, a
// terminal tool that went away): it keeps running and ends cleanly when asked.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>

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

    /// The messages of the day's log lines, in order.
    [[nodiscard]] QStringList loggedMessages() const {
        QStringList messages;
        const QDir logs(folder("state") + QStringLiteral("/quillorane/logs"));
        for (const auto& name : logs.entryList(QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            for (const auto& line : file.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    messages.append(
                        QJsonDocument::fromJson(line).object().value(QStringLiteral("msg")).toString());
                }
            }
        }
        return messages;
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
};

TEST(ClosedOutputTest, TheApplicationOutlivesReadersOfItsOutputThatWentAway) {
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

} // namespace
