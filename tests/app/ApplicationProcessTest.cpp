// The application binary itself, headless in folders of its own: started by a launcher that stops reading
// its output, or asked to quit at any moment of its start while another program holds its history.
#include "PrivateApplication.h"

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
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using quill::test::PrivateApplication;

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
    const bool launched = app.waitForLaunch();
    ASSERT_EQ(app.process().state(), QProcess::Running)
        << "ended during its start ("
        << (app.process().exitStatus() == QProcess::CrashExit ? "signal " : "code ")
        << app.process().exitCode() << "): " << app.loggedMessages().join(u'\n').toStdString();
    ASSERT_TRUE(launched) << app.loggedMessages().join(u'\n').toStdString();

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
            if (launchedAt[i] < 0 && app.launched()) {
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

// What sits at the settings path may be no settings record: a FIFO (opening it waited for a writer for
// good, and SIGTERM did not help) or a huge sparse file (read whole, minutes and gigabytes). The start goes
// on at once: the file is set aside, the log says so, and a quit ends cleanly.
TEST(ApplicationProcessTest, AStartGoesOnWhateverSitsAtTheSettingsPath) {
    const struct {
        const char* name;
        bool fifo;
    } cases[] = {{"FIFO", true}, {"2 GiB sparse file", false}};
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        PrivateApplication app;
        const QString folder = app.folder("config") + QStringLiteral("/quillorane");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/defaults.json"));
        if (example.fifo) {
            ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
        } else {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
            ::close(fd);
        }
        app.process().setStandardOutputFile(QProcess::nullDevice());
        app.process().start(QStringLiteral(QUILL_APPLICATION), {});
        ASSERT_TRUE(app.process().waitForStarted(10000));

        ASSERT_TRUE(app.waitForLaunch())
            << "the start did not go on: " << app.loggedMessages().join(u'\n').toStdString();
        const QStringList told = app.loggedMessages().filter(QStringLiteral("kept as"));
        ASSERT_EQ(told.size(), 1) << app.loggedMessages().join(u'\n').toStdString();
        EXPECT_TRUE(told.first().startsWith(QStringLiteral("settings file: "))) << told.first().toStdString();
        const QStringList kept = QDir(folder).entryList({QStringLiteral("defaults.json.unreadable-*")},
                                                        QDir::Files | QDir::System | QDir::Hidden);
        EXPECT_EQ(kept.size(), 1);

        app.process().terminate();
        ASSERT_TRUE(app.process().waitForFinished(30000));
        EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.process().exitCode(), 0);
        const QString errors = QString::fromLocal8Bit(app.process().readAllStandardError());
        EXPECT_FALSE(errors.contains(QStringLiteral("AddressSanitizer")) ||
                     errors.contains(QStringLiteral("runtime error")))
            << errors.toStdString();
    }
}

} // namespace
