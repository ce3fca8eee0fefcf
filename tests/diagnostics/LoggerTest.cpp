#include "diagnostics/Logger.h"

#include "core/async/VirtualClock.h"
#include "core/defaults/DefaultsStore.h"
#include "core/paths/Paths.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "settings/QtPrinters.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace quill {
namespace {

const QDateTime kNoon = QDateTime(QDate(2026, 3, 9), QTime(8, 15, 30, 123), Qt::UTC);

class LoggerTest : public ::testing::Test {
protected:
    std::unique_ptr<Logger> makeLogger(std::optional<qint64> limit = std::nullopt,
                                       std::function<QDateTime(const QFileInfo&)> creationTime = {}) {
        Logger::Options options;
        options.logDirectory = dir.path() + QStringLiteral("/logs");
        options.maximumFileBytes = limit;
        options.clock = &clock;
        options.trace = &trace;
        options.console = [this](const QByteArray& bytes) {
            std::lock_guard lock(consoleMutex);
            console += bytes;
        };
        options.creationTime = std::move(creationTime);
        return std::make_unique<Logger>(std::move(options));
    }

    QByteArray readLog(const QString& name) const {
        QFile file(dir.path() + QStringLiteral("/logs/") + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString dayFile() const { return Logger::dayFileName(clock.now().toLocalTime().date()); }

    QTemporaryDir dir;
    VirtualClock clock{kNoon};
    DesktopDiagnosticTrace trace{clock};
    std::mutex consoleMutex;
    QByteArray console;
};

TEST_F(LoggerTest, GoldenLinesInFileAndOnTheConsole) {
    auto logger = makeLogger();
    logger->write(LogLevel::Info, QStringLiteral("app launched"));
    logger->write(LogLevel::Warn, QStringLiteral("fetch https://h/p?key=abc failed"),
                  {{QStringLiteral("status"), 503},
                   {QStringLiteral("reason"), QStringLiteral("a/b 中")},
                   {QStringLiteral("text"), QStringLiteral("user text")}});
    logger->write(LogLevel::Error, QStringLiteral("x"),
                  {{QStringLiteral("detail"), QStringLiteral("hidden")}}, false);
    logger->drain();

    const QByteArray first = R"({"level":"INFO","msg":"app launched","ts":"2026-03-09T08:15:30.123Z"})"
                             "\n";
    const QByteArray second =
        R"({"ctx":{"reason":"a\/b 中","status":503,"text":"***"},"level":"WARN",)"
        R"("msg":"fetch https:\/\/h\/p?key=*** failed","ts":"2026-03-09T08:15:30.123Z"})"
        "\n";
    const QByteArray third =
        R"({"ctx":{"detail":"***"},"level":"ERROR","msg":"x","ts":"2026-03-09T08:15:30.123Z"})"
        "\n";
    EXPECT_EQ(readLog(dayFile()), first + second + third);
    EXPECT_EQ(console, first + second); // the third asked for no echo
}

/// Sets the process umask for the scope of a test.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask)
        : m_saved(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_saved); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_saved;
};

TEST_F(LoggerTest, EveryFolderAndFileMadeIsPrivateWhateverTheUmask) {
    const test::ScopedXdgHome home;
    const ScopedUmask open(0);
    Logger::Options options;
    options.clock = &clock;
    options.trace = &trace;
    options.console = [](const QByteArray&) {};
    Logger logger(std::move(options)); // the default folder under $XDG_STATE_HOME
    logger.write(LogLevel::Info, QStringLiteral("first line"));
    logger.drain();

    const QString defaultsPath = paths::appConfigDir() + QStringLiteral("/defaults.json");
    {
        DefaultsStore defaults(defaultsPath);
        defaults.setBool(QStringLiteral("flag"), true);
    }
    QFile damaged(defaultsPath);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("{\"cut");
    damaged.close();
    ASSERT_TRUE(
        damaged.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    {
        DefaultsStore reloaded(defaultsPath); // keeps the damaged file aside
        reloaded.setBool(QStringLiteral("flag"), true);
    }
    const auto keptAside =
        QDir(paths::appConfigDir()).entryList({QStringLiteral("defaults.json.unreadable*")});
    ASSERT_EQ(keptAside.size(), 1);

    struct Made {
        QString path;
        int mode;
    };
    const Made made[] = {
        {paths::stateHome(), 0700},
        {paths::appStateDir(), 0700},
        {paths::appStateDir() + QStringLiteral("/logs"), 0700},
        {paths::appStateDir() + QStringLiteral("/logs/") + dayFile(), 0600},
        {paths::appConfigDir(), 0700},
        {defaultsPath, 0600},
        {paths::appConfigDir() + u'/' + keptAside.first(), 0600},
    };
    for (const auto& m : made) {
        SCOPED_TRACE(m.path.toStdString());
        EXPECT_EQ(test::unixMode(m.path), m.mode);
    }
}

TEST_F(LoggerTest, APrivateKeyLoggedLineByLineIsMaskedToItsEndLine) {
    auto logger = makeLogger();
    for (const char* line : {"-----BEGIN OPENSSH PRIVATE KEY-----", "b3BlbnNzaC1rZXktdjEAAAAABG5vbmU",
                             "-----END OPENSSH PRIVATE KEY-----", "key written"}) {
        logger->write(LogLevel::Info, QString::fromLatin1(line));
    }
    logger->drain();
    const QByteArray ts = R"(,"ts":"2026-03-09T08:15:30.123Z"})";
    const QByteArray masked = R"({"level":"INFO","msg":"***")" + ts + "\n";
    EXPECT_EQ(readLog(dayFile()),
              masked + masked + masked + R"({"level":"INFO","msg":"key written")" + ts + "\n");
}

TEST_F(LoggerTest, FallbackLineEscapesItsMessage) {
    auto logger = makeLogger();
    logger->write(LogLevel::Info, QStringLiteral("he said \"hi\" \\ a/b\n"),
                  {{QStringLiteral("status"), std::numeric_limits<double>::quiet_NaN()}});
    logger->drain();
    EXPECT_EQ(readLog(dayFile()), QByteArray(R"({"level":"INFO","msg":"he said \"hi\" \\ a\/b\n"})"
                                             "\n"));
}

TEST_F(LoggerTest, DebugLinesOnlyWhileEnabled) {
    auto logger = makeLogger();
    trace.setEnabled(true);
    logger->write(LogLevel::Debug, QStringLiteral("translating"));
    logger->drain();
    EXPECT_TRUE(console.isEmpty());
    EXPECT_TRUE(readLog(dayFile()).isEmpty());
    EXPECT_TRUE(trace.snapshot().isEmpty());

    logger->setDebugEnabled(true);
    logger->write(LogLevel::Debug, QStringLiteral("translating"));
    logger->drain();
    EXPECT_TRUE(readLog(dayFile()).startsWith(R"({"level":"DEBUG","msg":"translating")"));
    EXPECT_FALSE(trace.snapshot().isEmpty());
}

TEST_F(LoggerTest, MirrorsExactFlowMessagesAsTheRedactedLine) {
    auto logger = makeLogger();
    const QString mirrored = QStringLiteral("[sentence-command] completed");
    logger->write(LogLevel::Info, mirrored); // trace off: not mirrored
    trace.setEnabled(true);
    logger->write(LogLevel::Info, mirrored + u' ');
    logger->write(LogLevel::Info, QStringLiteral("LLM REQUEST"));
    logger->write(LogLevel::Info, mirrored, {{QStringLiteral("model"), QStringLiteral("secret-model")}},
                  false);
    logger->drain();

    const QString expectedLine =
        R"({"ctx":{"model":"***"},"level":"INFO","msg":"[sentence-command] completed","ts":"2026-03-09T08:15:30.123Z"})";
    EXPECT_EQ(trace.snapshot(), QStringLiteral(R"({"sequence":1,"uptime":1000.0,"record":)") + expectedLine +
                                    QStringLiteral("}\n"));
    EXPECT_TRUE(readLog(dayFile()).endsWith(expectedLine.toUtf8() + '\n'));
}

TEST_F(LoggerTest, RollsOverAtTheSizeLimitAndReplacesThePreviousFile) {
    const QByteArray line = R"({"level":"INFO","msg":"line 1","ts":"2026-03-09T08:15:30.123Z"})"
                            "\n";
    auto logger = makeLogger(line.size());
    for (int i = 1; i <= 3; ++i) {
        logger->write(LogLevel::Info, QStringLiteral("line %1").arg(i));
    }
    logger->drain();
    const auto day = clock.now().toLocalTime().date();
    EXPECT_EQ(readLog(Logger::dayFileName(day)), QByteArray(line).replace("line 1", "line 3"));
    EXPECT_EQ(readLog(Logger::previousFileName(day)), QByteArray(line).replace("line 1", "line 2"));
}

TEST_F(LoggerTest, LinesAroundLocalMidnightLandInTwoDayFiles) {
    auto logger = makeLogger();
    const QDateTime midnight(QDate(2026, 3, 10), QTime(0, 0), Qt::LocalTime);
    clock.setWallTime(midnight.addMSecs(-1));
    logger->write(LogLevel::Info, QStringLiteral("before"));
    clock.setWallTime(midnight);
    logger->write(LogLevel::Info, QStringLiteral("after"));
    logger->drain();
    EXPECT_TRUE(readLog(QStringLiteral("quillorane-2026-03-09.log")).contains("before"));
    EXPECT_TRUE(readLog(QStringLiteral("quillorane-2026-03-10.log")).contains("after"));
}

TEST_F(LoggerTest, PrunesOldLogFilesOnceAtStart) {
    const QString logs = dir.path() + QStringLiteral("/logs");
    ASSERT_TRUE(QDir().mkpath(logs));
    const QDateTime old = kNoon.addDays(-15);
    const QDateTime recent = kNoon.addDays(-13);
    // name → creation time the filesystem reports (invalid: unknown) and modification time
    const std::map<QString, std::pair<QDateTime, QDateTime>> files{
        {QStringLiteral("quillorane-2026-02-01.log"), {old, recent}},
        {QStringLiteral("quillorane-2026-02-01.previous.log"), {old, recent}},
        {QStringLiteral("notes.txt"), {old, old}},
        {QStringLiteral("quillorane-2026-02-25.log"), {recent, old}},
        {QStringLiteral("no-birth-old.log"), {QDateTime(), old}},
        {QStringLiteral("no-birth-recent.log"), {QDateTime(), recent}},
    };
    for (const auto& [name, times] : files) {
        QFile file(logs + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x\n");
        file.flush();
        ASSERT_TRUE(file.setFileTime(times.second, QFileDevice::FileModificationTime));
    }
    auto logger = makeLogger(std::nullopt, [&files](const QFileInfo& info) {
        const auto it = files.find(info.fileName());
        return it == files.end() ? QDateTime() : it->second.first;
    });
    logger->drain();
    QStringList left = QDir(logs).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, (QStringList{QStringLiteral("no-birth-recent.log"), QStringLiteral("notes.txt"),
                                 QStringLiteral("quillorane-2026-02-25.log")}));
}

// A log folder that cannot be made (its parent is a file here; a read-only state folder does the same):
// the lines are lost, and that is said once on the error output with the cause the system gave.
TEST_F(LoggerTest, AnUnwritableLogFolderIsToldOnceWithItsCause) {
    QFile blocker(dir.path() + QStringLiteral("/state"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList told;
    Logger::Options options;
    options.logDirectory = dir.path() + QStringLiteral("/state/logs");
    options.clock = &clock;
    options.trace = &trace;
    options.console = [](const QByteArray&) {};
    options.errorOutput = [&told](const QByteArray& bytes) { told.append(QString::fromUtf8(bytes)); };
    Logger logger(std::move(options));
    logger.write(LogLevel::Info, QStringLiteral("first"));
    logger.write(LogLevel::Info, QStringLiteral("second"));
    logger.drain();

    const QString cause = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
    EXPECT_TRUE(told[0].contains(dir.path() + QStringLiteral("/state/logs"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(cause)) << told[0].toStdString();
    EXPECT_TRUE(told[0].endsWith(u'\n'));
    ASSERT_TRUE(logger.fileProblem().has_value());
    EXPECT_TRUE(logger.fileProblem()->contains(cause));

    auto healthy = makeLogger();
    healthy->write(LogLevel::Info, QStringLiteral("kept"));
    healthy->drain();
    EXPECT_EQ(healthy->fileProblem(), std::nullopt);
}

// Something that is no log file of ours at the day's path (a FIFO: appending to it waited for a reader for
// good, and with it every drain and the quit): each line is written to the console only, the drain returns,
// what is there is left as it is, and that is said once on the error output.
TEST_F(LoggerTest, WhatIsNoLogFileAtTheDaysPathIsLeftAsItIsAndToldOnce) {
    const struct {
        const char* name;
        std::function<void(const QByteArray& path)> make;
        const char* told;
    } rows[] = {
        {"FIFO", [](const QByteArray& path) { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); }, "a FIFO"},
        {"folder", [](const QByteArray& path) { ASSERT_EQ(::mkdir(path.constData(), 0700), 0); }, "a folder"},
        {"link to a FIFO",
         [](const QByteArray& path) {
             const QByteArray target = path + ".fifo";
             ASSERT_EQ(::mkfifo(target.constData(), 0600), 0);
             ASSERT_EQ(::symlink(target.constData(), path.constData()), 0);
         },
         "a link to a FIFO"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QTemporaryDir folder;
        QStringList told;
        Logger::Options options;
        options.logDirectory = folder.path();
        options.clock = &clock;
        options.trace = &trace;
        QByteArray echoed;
        options.console = [&echoed](const QByteArray& bytes) { echoed += bytes; };
        options.errorOutput = [&told](const QByteArray& bytes) { told.append(QString::fromUtf8(bytes)); };
        const QString path = folder.path() + u'/' + dayFile();
        row.make(QFile::encodeName(path));
        struct stat before {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &before), 0);
        {
            Logger logger(std::move(options));
            logger.write(LogLevel::Info, QStringLiteral("first"));
            logger.write(LogLevel::Info, QStringLiteral("second"));
            logger.drain(); // returns: nothing waits for a reader
        }
        EXPECT_EQ(echoed.count('\n'), 2);
        ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
        EXPECT_TRUE(told[0].contains(path + QStringLiteral(" is ") + QLatin1String(row.told)))
            << told[0].toStdString();
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

// Lines logged while the process ends (a static's destructor, after Qt's own lazily built statics have
// gone) reach the day's file with their time, as those logged before.
TEST(LoggerAtExitTest, LinesLoggedAtExitKeepTheirTimeAndDay) {
    const QTemporaryDir state;
    QProcess probe;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(QUILL_LOGGER_AT_EXIT_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(30000)) << probe.errorString().toStdString();
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();

    const QDir logs(state.path() + QStringLiteral("/quillorane/logs"));
    QStringList messages;
    for (const auto& name : logs.entryList(QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        for (const auto& line : file.readAll().split('\n')) {
            if (line.isEmpty()) {
                continue;
            }
            const auto object = QJsonDocument::fromJson(line).object();
            const auto message = object.value(QStringLiteral("msg")).toString();
            const auto time =
                QDateTime::fromString(object.value(QStringLiteral("ts")).toString(), Qt::ISODateWithMs);
            SCOPED_TRACE(message.toStdString());
            ASSERT_TRUE(time.isValid()) << line.toStdString();
            EXPECT_EQ(name, Logger::dayFileName(time.toLocalTime().date()));
            messages.append(message);
        }
    }
    EXPECT_EQ(messages,
              (QStringList{QStringLiteral("probe: running"), QStringLiteral("probe: logged at exit")}));
}

TEST_F(LoggerTest, KeepsAnExistingDayFileItCannotOpen) {
    auto logger = makeLogger();
    logger->write(LogLevel::Info, QStringLiteral("first"));
    logger->drain();
    const QString path = dir.path() + QStringLiteral("/logs/") + dayFile();
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    logger->write(LogLevel::Info, QStringLiteral("second"));
    logger->drain();
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const auto content = readLog(dayFile());
    EXPECT_TRUE(content.contains("first"));
    if (::geteuid() != 0) { // root writes regardless of the mode
        EXPECT_FALSE(content.contains("second"));
    }
}

} // namespace
} // namespace quill
