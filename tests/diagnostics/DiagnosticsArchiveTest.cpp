#include "diagnostics/DiagnosticsArchive.h"

#include "core/async/SerialQueue.h"
#include "core/async/VirtualClock.h"
#include "core/defaults/DefaultsStore.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/DesktopDiagnostics.h"
#include "diagnostics/DiagnosticsExporter.h"
#include "diagnostics/FileManagerReveal.h"
#include "diagnostics/Logger.h"
#include "diagnostics/ProcessZipRunner.h"
#include "diagnostics/SystemSummary.h"
#include "settings/QtPrinters.h"
#include "settings/SettingsStore.h"
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <map>

namespace quill {
namespace {

using test::unixMode;

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stands in for the zip program: records how it was called and what the staging folder held then.
class FakeZip : public ZipRunner {
public:
    Result<int, QString> run(const QStringList& arguments, const QString& workingDirectory) override {
        this->arguments = arguments;
        this->workingDirectory = workingDirectory;
        staged.clear();
        const auto root = workingDirectory + QLatin1Char('/') + arguments.value(3);
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const auto path = it.next();
            const auto relative = QDir(root).relativeFilePath(path);
            staged[relative] = {QFileInfo(path).isDir() ? QByteArray("<dir>") : readFile(path),
                                unixMode(path)};
        }
        if (!startError.isEmpty()) {
            return fail(startError);
        }
        if (exitCode == 0) {
            writeFile(arguments.value(2), "PK");
        }
        return exitCode;
    }

    struct Staged {
        QByteArray content;
        int mode;
    };
    int exitCode = 0;
    QString startError;
    QStringList arguments;
    QString workingDirectory;
    std::map<QString, Staged> staged;
};

class DiagnosticsArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(exportDir));
        ASSERT_TRUE(QDir().mkpath(logDir));
        ASSERT_TRUE(QDir().mkpath(crashDir));
    }

    DiagnosticsArchive::Request request(QString trace = {}) const {
        return {logDir,
                crashDir,
                QStringLiteral("debugMode: true"),
                exportDir + QStringLiteral("/quillorane-diagnostics-2026-03-09.zip"),
                std::move(trace),
                QStringLiteral("App: Quillorane 1.0 (?)")};
    }

    QStringList exportEntries() const {
        return QDir(exportDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    QString exportDir = dir.path() + QStringLiteral("/export");
    QString logDir = dir.path() + QStringLiteral("/logs");
    QString crashDir = dir.path() + QStringLiteral("/crash-reports");
    FakeZip zip;
};

TEST_F(DiagnosticsArchiveTest, StagesRedactedCopiesAndZipsTheFolderByName) {
    writeFile(logDir + QStringLiteral("/quillorane-2026-03-09.log"), "auth Bearer abc.def-123 sent\n");
    writeFile(logDir + QStringLiteral("/quillorane-2026-03-08.previous.log"), "older\n");
    writeFile(logDir + QStringLiteral("/broken.log"), QByteArray("ok \xff\xfe", 5));
    writeFile(logDir + QStringLiteral("/notes.txt"), "not a log");
    writeFile(logDir + QStringLiteral("/crash-20260301.txt"), "old crash");
    writeFile(logDir + QStringLiteral("/crash-20260308.txt"), "new crash api_key=sk-secret");
    writeFile(crashDir + QStringLiteral("/quillorane-2026-03-08.crash"), "our crash");
    writeFile(crashDir + QStringLiteral("/otherapp-2026-03-08.crash"), "their crash");
    const auto trace = QStringLiteral(
        R"({"sequence":1,"uptime":5.5,"record":{"level":"INFO","msg":"diagnostics.enabled","ts":"t"}})"
        "\n");

    const auto archive = DiagnosticsArchive::createDiagnosticsArchive(request(trace), zip);

    ASSERT_TRUE(archive.ok()) << archive.error().toStdString();
    EXPECT_EQ(archive.value(), request().archivePath);
    EXPECT_EQ(unixMode(archive.value()), 0600);
    EXPECT_EQ(zip.workingDirectory, exportDir);
    ASSERT_EQ(zip.arguments.size(), 4);
    EXPECT_EQ(zip.arguments.mid(0, 3),
              (QStringList{QStringLiteral("-q"), QStringLiteral("-r"), archive.value()}));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^quillorane-diag-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
            .match(zip.arguments[3])
            .hasMatch())
        << zip.arguments[3].toStdString();

    std::map<QString, QByteArray> contents;
    for (const auto& [path, staged] : zip.staged) {
        contents[path] = staged.content;
        EXPECT_EQ(staged.mode, staged.content == "<dir>" ? 0700 : 0600) << path.toStdString();
    }
    const std::map<QString, QByteArray> expected = {
        {QStringLiteral("logs"), "<dir>"},
        {QStringLiteral("logs/quillorane-2026-03-09.log"), "auth Bearer *** sent\n"},
        {QStringLiteral("logs/quillorane-2026-03-08.previous.log"), "older\n"},
        {QStringLiteral("logs/broken.log"), DiagnosticsArchive::kOmissionMarker},
        {QStringLiteral("crash-reports"), "<dir>"},
        {QStringLiteral("crash-reports/quillorane-2026-03-08.crash"), "our crash"},
        {QStringLiteral("crash-20260308.txt"), "new crash api_key=***"},
        {QStringLiteral("system-info.txt"), "App: Quillorane 1.0 (?)"},
        {QStringLiteral("settings.txt"), "debugMode: true"},
        {QStringLiteral("desktop-trigger-trace.jsonl"),
         R"({"record":{"level":"INFO","msg":"diagnostics.enabled","ts":"t"},"sequence":1,"uptime":5.5})"
         "\n"},
        {QStringLiteral("README.txt"), DiagnosticsArchive::readmeText().toUtf8()},
    };
    EXPECT_EQ(contents, expected);
    EXPECT_EQ(exportEntries(), QStringList{QFileInfo(archive.value()).fileName()}); // staging folder gone
}

TEST_F(DiagnosticsArchiveTest, EmptyFoldersAndNoTraceGiveEmptyFoldersAndNoTraceFile) {
    const auto archive = DiagnosticsArchive::createDiagnosticsArchive(request(), zip);
    ASSERT_TRUE(archive.ok());
    QStringList staged;
    for (const auto& [path, entry] : zip.staged) {
        staged << path;
    }
    EXPECT_EQ(staged, (QStringList{QStringLiteral("README.txt"), QStringLiteral("crash-reports"),
                                   QStringLiteral("logs"), QStringLiteral("settings.txt"),
                                   QStringLiteral("system-info.txt")}));
}

TEST_F(DiagnosticsArchiveTest, AZipFailureFailsAndLeavesNoArchiveNorStagingFolder) {
    struct Row {
        int exitCode;
        QString startError;
    };
    const Row rows[] = {{12, {}}, {0, QStringLiteral("cannot start /usr/bin/zip")}};
    for (const auto& row : rows) {
        writeFile(request().archivePath, "yesterday's first export");
        zip.exitCode = row.exitCode;
        zip.startError = row.startError;
        const auto archive = DiagnosticsArchive::createDiagnosticsArchive(request(), zip);
        EXPECT_FALSE(archive.ok());
        EXPECT_TRUE(exportEntries().isEmpty()) << exportEntries().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(DiagnosticsArchiveTest, TheRealZipReplacesTheDaysEarlierArchive) {
    writeFile(logDir + QStringLiteral("/quillorane-2026-03-09.log"), "line\n");
    ProcessZipRunner realZip;
    ASSERT_TRUE(DiagnosticsArchive::createDiagnosticsArchive(request(), realZip).ok());
    // The second one on a worker queue, as the export runs it.
    std::optional<Result<QString, QString>> built;
    SerialQueue worker(QStringLiteral("export"));
    worker.sync([&] { built = DiagnosticsArchive::createDiagnosticsArchive(request(), realZip); });
    ASSERT_TRUE(built && built->ok()) << (built ? built->error().toStdString() : "");
    const auto& second = *built;

    QProcess list;
    list.start(QStringLiteral("/usr/bin/zipinfo"), {QStringLiteral("-1"), second.value()});
    ASSERT_TRUE(list.waitForFinished());
    const auto names =
        QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList roots;
    for (const auto& name : names) {
        roots << name.section(QLatin1Char('/'), 0, 0);
    }
    roots.removeDuplicates();
    ASSERT_EQ(roots.size(), 1); // one staging folder: the second export's
    EXPECT_TRUE(names.contains(roots[0] + QStringLiteral("/logs/quillorane-2026-03-09.log")));
    EXPECT_TRUE(names.contains(roots[0] + QStringLiteral("/README.txt")));
    EXPECT_EQ(exportEntries(), QStringList{QFileInfo(second.value()).fileName()});
    EXPECT_EQ(unixMode(second.value()), 0600);
}

TEST(DiagnosticsArchiveTrace, KeepsWellFormedLinesRebuiltFromRedactedRecords) {
    struct Row {
        const char* line;
        const char* expected; // nullptr: dropped
    };
    const Row rows[] = {
        {R"({"sequence":2,"uptime":86400.0,"record":{"ts":"t","msg":"m","level":"WARN","ctx":{"reason":"a/b","model":"x","n":3}}})",
         R"({"record":{"ctx":{"model":"***","n":3,"reason":"a\/b"},"level":"WARN","msg":"m","ts":"t"},"sequence":2,"uptime":86400})"},
        {R"({"sequence":3,"uptime":1.25,"record":{"ts":"t","msg":"Bearer abcdefgh"}})",
         R"({"record":{"level":"INFO","msg":"Bearer ***","ts":"t"},"sequence":3,"uptime":1.25})"},
        {R"({"sequence":4,"uptime":1,"record":{"ts":"t","msg":"m","level":7,"ctx":"flat"}})",
         R"({"record":{"level":"INFO","msg":"m","ts":"t"},"sequence":4,"uptime":1})"},
        {R"({"sequence":5,"uptime":1,"record":{"ts":"t"}})", nullptr},
        {R"({"sequence":"6","uptime":1,"record":{"ts":"t","msg":"m"}})", nullptr},
        {R"({"sequence":7,"record":{"ts":"t","msg":"m"}})", nullptr},
        {R"({"sequence":8,"uptime":1,"record":[]})", nullptr},
        {R"(not json)", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        const auto expected = row.expected ? QString::fromUtf8(row.expected) + QLatin1Char('\n') : QString();
        EXPECT_EQ(
            DiagnosticsArchive::sanitizeDiagnosticTrace(QString::fromUtf8(row.line) + QLatin1Char('\n')),
            expected);
    }
    EXPECT_EQ(DiagnosticsArchive::sanitizeDiagnosticTrace(QString()), QString());
}

TEST(DiagnosticsArchiveSettings, TwelveLinesFromTheRecordAndTheTrace) {
    DefaultsStore defaults;
    const SettingsStore store(defaults);
    VirtualClock clock;
    DesktopDiagnosticTrace trace(clock);
    trace.setEnabled(true);
    EXPECT_EQ(DiagnosticsArchive::diagnosticSettingsSnapshot(store, trace),
              QStringLiteral("enabled: true\n"
                             "realtimeEnabled: true\n"
                             "realtimeFeedbackMode: inline\n"
                             "proofreadAfterTranslation: true\n"
                             "shuangpin: false\n"
                             "historyRetention: 300\n"
                             "inputLengthLimit: 1000\n"
                             "debugMode: true\n"
                             "desktopDiagnostics: true\n"
                             "doubleSpaceAnyInputSource: false\n"
                             "spaceGestureMode: sentenceOnDouble\n"
                             "hotkey: Ctrl Ctrl"));
}

TEST(SystemSummary, FormatsItsLines) {
    SystemSummary summary{QStringLiteral("1.2.0"),
                          QStringLiteral("?"),
                          QStringLiteral("quillorane"),
                          QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                          QStringLiteral("x86_64"),
                          17'179'869'184,
                          12'345.9,
                          std::nullopt};
    EXPECT_EQ(summary.text(), QStringLiteral("App: Quillorane 1.2.0 (?)\n"
                                             "BundleID: quillorane\n"
                                             "OS: Debian GNU/Linux 12 (bookworm)\n"
                                             "Architecture: x86_64\n"
                                             "Memory: 16.0 GB\n"
                                             "Uptime: 12345s"));
    summary.homeVolumeFreeBytes = 5'368'709'120 + 53'687'091; // 5.05 GiB
    EXPECT_TRUE(summary.text().endsWith(QLatin1String("\nDisk free: 5.0 GB")));
}

TEST(SystemSummary, ReadsPrettyNameFromOsRelease) {
    EXPECT_EQ(SystemSummary::prettyNameFromOsRelease("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
                                                     "(bookworm)\"\nID=debian\n"),
              QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(SystemSummary::prettyNameFromOsRelease("PRETTY_NAME='A \\\"quoted\\\" name'\n"),
              QStringLiteral("A \"quoted\" name"));
    EXPECT_EQ(SystemSummary::prettyNameFromOsRelease("PRETTY_NAME=Plain\n"), QStringLiteral("Plain"));
    EXPECT_EQ(SystemSummary::prettyNameFromOsRelease("NAME=x\n"), QString());
}

class DiagnosticsExporterTest : public DiagnosticsArchiveTest {
protected:
    std::unique_ptr<Logger> makeLogger(const QString& folder = {}) {
        Logger::Options options;
        options.logDirectory = folder.isEmpty() ? logDir : folder;
        options.clock = &clock;
        options.trace = &trace;
        options.console = [](const QByteArray&) {};
        options.errorOutput = [](const QByteArray&) {};
        return std::make_unique<Logger>(std::move(options));
    }

    void exportNow(Logger& logger, DesktopDiagnostics& diagnostics) {
        DiagnosticsExporter exporter(logger, diagnostics, trace, clock, zip,
                                     {exportDir, crashDir, [this](const QString& path) { revealed << path; },
                                      [this](const QString& path) { opened << path; }, QStringLiteral("42")});
        exporter.exportDiagnosticsZip(settings);
        logger.drain();
        clock.settle();
    }

    VirtualClock clock{QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::LocalTime)};
    DesktopDiagnosticTrace trace{clock};
    DefaultsStore defaults;
    SettingsStore settings{defaults};
    QStringList revealed;
    QStringList opened;
};

TEST_F(DiagnosticsExporterTest, RevealsTheArchiveHoldingEverythingLoggedBeforeTheRequest) {
    auto logger = makeLogger();
    DesktopDiagnostics diagnostics(defaults, trace, clock, [] { return QVariantMap{}; });
    ASSERT_TRUE(diagnostics.setEnabled(true).ok());
    logger->write(LogLevel::Info, QStringLiteral("before the export"));

    exportNow(*logger, diagnostics);

    EXPECT_EQ(revealed, QStringList{exportDir + QStringLiteral("/quillorane-diagnostics-2026-03-09.zip")});
    EXPECT_TRUE(opened.isEmpty());
    const auto log = zip.staged.at(QStringLiteral("logs/") + Logger::dayFileName(QDate(2026, 3, 9))).content;
    EXPECT_TRUE(log.contains("before the export"));
    const auto traced = zip.staged.at(QStringLiteral("desktop-trigger-trace.jsonl")).content;
    EXPECT_TRUE(traced.contains("diagnostics.problem_reported"));
    EXPECT_TRUE(zip.staged.at(QStringLiteral("settings.txt")).content.contains("desktopDiagnostics: true"));
    // The build number the about window shows, not "(?)".
    EXPECT_TRUE(zip.staged.at(QStringLiteral("system-info.txt")).content.startsWith("App: Quillorane "));
    EXPECT_TRUE(
        zip.staged.at(QStringLiteral("system-info.txt")).content.split('\n').value(0).endsWith(" (42)"));
    EXPECT_EQ(unixMode(exportDir), 0700);
}

TEST_F(DiagnosticsExporterTest, AFailureOpensAFolderWithOnlyTheExplanation) {
    auto logger = makeLogger();
    DesktopDiagnostics diagnostics(defaults, trace, clock, [] { return QVariantMap{}; });
    zip.exitCode = 12;

    exportNow(*logger, diagnostics);

    EXPECT_TRUE(revealed.isEmpty());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(QFileInfo(opened[0]).fileName().startsWith(QLatin1String("quillorane-diag-failed-")));
    EXPECT_EQ(QDir(opened[0]).entryList(QDir::Files), QStringList{QStringLiteral("README.txt")});
    EXPECT_EQ(readFile(opened[0] + QStringLiteral("/README.txt")), DiagnosticsArchive::kFailureReadme);
    EXPECT_EQ(exportEntries(), QStringList{QFileInfo(opened[0]).fileName()});
    EXPECT_TRUE(trace.snapshot().isEmpty()); // the mode was off: nothing marked
}

TEST_F(DiagnosticsExporterTest, SaysWhenTheLogFolderCouldNotBeWritten) {
    writeFile(dir.path() + QStringLiteral("/state"), "a file where the state folder should be");
    auto logger = makeLogger(dir.path() + QStringLiteral("/state/logs"));
    DesktopDiagnostics diagnostics(defaults, trace, clock, [] { return QVariantMap{}; });
    logger->write(LogLevel::Info, QStringLiteral("lost"));

    exportNow(*logger, diagnostics);

    ASSERT_EQ(revealed.size(), 1);
    const auto info = zip.staged.at(QStringLiteral("system-info.txt")).content;
    EXPECT_TRUE(info.contains("\nLogs: the log folder could not be written (")) << info.toStdString();
    EXPECT_TRUE(info.contains(std::strerror(ENOTDIR))) << info.toStdString();

    auto healthy = makeLogger();
    revealed.clear();
    exportNow(*healthy, diagnostics);
    EXPECT_FALSE(zip.staged.at(QStringLiteral("system-info.txt")).content.contains("Logs:"));
}

TEST(FileManagerReveal, WithoutABusOpensTheFolders) {
    QList<QUrl> opened;
    const FileManagerReveal reveal(QDBusConnection(QStringLiteral("none")), [&](const QUrl& url) {
        opened << url;
        return true;
    });
    reveal.revealFile(QStringLiteral("/private/export/quillorane-diagnostics-2026-03-09.zip"));
    reveal.openFolder(QStringLiteral("/private/export/quillorane-diag-failed-X"));
    EXPECT_EQ(opened,
              (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/private/export")),
                           QUrl::fromLocalFile(QStringLiteral("/private/export/quillorane-diag-failed-X"))}));
}

} // namespace
} // namespace quill
