// The X server goes away under the running application (the session ends, a display manager restarts):
// Xlib and Qt end the process from inside the event loop. It still ends as on a quit: the line that says
// why, the history store closed, the log kept.
#include "PrivateApplication.h"
#include "support/ChildProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using quill::test::PrivateApplication;

/// An X server of this test's own, on a display number no other session holds (the desktop sessions'
/// lock files).
class OwnXServer {
public:
    OwnXServer() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            return;
        }
        const QByteArray folder = qgetenv("TMPDIR").isEmpty() ? QByteArray("/tmp") : qgetenv("TMPDIR");
        for (int number = 600; number < 999 && m_display.isEmpty(); ++number) {
            const QByteArray lock = folder + "/quill-x-display-" + QByteArray::number(number) + ".lock";
            const int fd = ::open(lock.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if (fd >= 0) {
                    ::close(fd);
                }
                continue;
            }
            m_lock = fd;
            // It writes its display number once it takes connections.
            m_server.start(xvfb,
                           {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                            QStringLiteral("-displayfd"), QStringLiteral("1")});
            QElapsedTimer waited;
            waited.start();
            while (m_server.state() != QProcess::NotRunning && !m_server.canReadLine() &&
                   waited.elapsed() < 20000) {
                m_server.waitForReadyRead(100);
            }
            if (m_server.canReadLine()) {
                m_display = QStringLiteral(":%1").arg(number);
                return;
            }
            m_server.kill();
            m_server.waitForFinished(5000);
            ::close(m_lock);
            m_lock = -1;
        }
    }
    ~OwnXServer() {
        stop();
        if (m_lock >= 0) {
            ::close(m_lock);
        }
    }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    /// Empty when it could not start.
    [[nodiscard]] const QString& display() const { return m_display; }
    /// Ends the server as a session's end does.
    void stop() { quill::test::stopChild(m_server, 10000, 5000); }

private:
    QProcess m_server;
    QString m_display;
    int m_lock = -1;
};

// Another program holds the history database throughout, so the store is still waiting for it when the
// server goes.
TEST(DisplayLossDesktopTest, TheXServerGoingFirstEndsTheApplicationAsAQuitDoes) {
    OwnXServer server;
    if (server.display().isEmpty()) {
        GTEST_SKIP() << "no X server of our own could start";
    }
    PrivateApplication app;
    app.useDisplay(server.display());
    app.holdHistory();
    app.process().setStandardOutputFile(QProcess::nullDevice());
    app.process().start(QStringLiteral(QUILL_APPLICATION), {});
    ASSERT_TRUE(app.process().waitForStarted(10000));

    ASSERT_TRUE(app.waitForLaunch()) << app.loggedMessages().join(u'\n').toStdString();

    server.stop();
    ASSERT_TRUE(app.process().waitForFinished(30000)) << "still running without its X server";
    const QString errors = QString::fromLocal8Bit(app.process().readAllStandardError());
    const QStringList messages = app.loggedMessages();
    EXPECT_TRUE(messages.contains(QStringLiteral("app ending without a quit")))
        << messages.join(u'\n').toStdString() << "\n"
        << errors.toStdString();
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("AddressSanitizer")) ||
                 errors.contains(QStringLiteral("runtime error")))
        << errors.toStdString();
}

} // namespace
