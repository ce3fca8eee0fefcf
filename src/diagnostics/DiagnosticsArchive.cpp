/*
 * Assembles the export in a staging folder beside the target archive, zips that folder and deletes
 * it again. Source files pass through one redacting copy step and the summaries are redacted as
 * they are staged, so callers may hand over raw text. Staging runs strictly in sequence, and the
 * first error ends it and is returned as text. An unreadable or binary source is not such an
 * error: a marker takes its place and the build goes on. The zip step comes last because it packs
 * whatever the folder holds at that moment.
 */
#include "diagnostics/DiagnosticsArchive.h"

#include "core/files/FileGate.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/paths/Paths.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/LogRedaction.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUuid>
#include <algorithm>
#include <sys/stat.h>

namespace quill {

namespace {

const QString kLogs = QStringLiteral("logs");
const QString kCrashReports = QStringLiteral("crash-reports");

QString join(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Entries directly inside a folder; a folder that cannot be listed has none.
QFileInfoList entries(const QString& folder) {
    // Hidden and System also list dot files, FIFOs and dangling links, so a matching name of that
    // kind reaches sanitizeTextFile and leaves a marker instead of vanishing silently. The order
    // is unspecified, and no caller may rely on it.
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                      QDir::NoSort);
}

// Removes the staging folder however the build ends.
class StagingCleanup {
public:
    explicit StagingCleanup(QString path)
        : m_path(std::move(path)) {}
    ~StagingCleanup() { QDir(m_path).removeRecursively(); }
    // A copy would delete the folder from its own destructor while the build still uses it.
    StagingCleanup(const StagingCleanup&) = delete;
    StagingCleanup& operator=(const StagingCleanup&) = delete;

private:
    QString m_path;
};

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Rebuilds a trace line from the fields known here, so an unexpected field is dropped rather than
// passed on. Sequence and uptime must be numbers, ts and msg strings; otherwise the whole line is
// refused. For example, a record with ts, msg and an extra "x" comes back with ts, msg and level
// "INFO", without "x".
std::optional<QJsonObject> sanitizedTraceLine(const QByteArray& line) {
    const auto parsed = json::parseJsonObject(line);
    if (!parsed) {
        return std::nullopt;
    }
    const auto sequence = parsed->value(QStringLiteral("sequence"));
    const auto uptime = parsed->value(QStringLiteral("uptime"));
    const auto recordValue = parsed->value(QStringLiteral("record"));
    if (!sequence.isDouble() || !uptime.isDouble() || !recordValue.isObject()) {
        return std::nullopt;
    }
    const auto record = recordValue.toObject();
    const auto ts = record.value(QStringLiteral("ts"));
    const auto msg = record.value(QStringLiteral("msg"));
    if (!ts.isString() || !msg.isString()) {
        return std::nullopt;
    }
    // Unlike ts and msg, a missing or non-string level does not cost the line; it becomes INFO.
    const auto level = record.value(QStringLiteral("level"));
    QJsonObject cleaned{
        {QStringLiteral("level"),
         LogRedaction::sanitizeText(level.isString() ? level.toString() : QStringLiteral("INFO"))},
        {QStringLiteral("msg"), LogRedaction::sanitizeText(msg.toString())},
        {QStringLiteral("ts"), LogRedaction::sanitizeText(ts.toString())},
    };
    // A ctx that is not an object is left out and the rest of the line is kept. The key goes along
    // with each value because it decides whether a string may stay.
    if (const auto ctx = record.value(QStringLiteral("ctx")); ctx.isObject()) {
        QJsonObject context;
        const auto object = ctx.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            context.insert(it.key(), QJsonValue::fromVariant(LogRedaction::sanitizeContextValue(
                                         it.value().toVariant(), it.key())));
        }
        cleaned.insert(QStringLiteral("ctx"), context);
    }
    return QJsonObject{
        {QStringLiteral("record"), cleaned},
        {QStringLiteral("sequence"), sequence},
        {QStringLiteral("uptime"), uptime},
    };
}

} // namespace

QString DiagnosticsArchive::archiveFileName(const QDate& localDate) {
    return QStringLiteral("quillorane-diagnostics-%1.zip")
        .arg(localDate.toString(QStringLiteral("yyyy-MM-dd")));
}

QString DiagnosticsArchive::newStagingFolderName() {
    return QStringLiteral("quillorane-diag-") + newUuid();
}

QString DiagnosticsArchive::newFailureFolderName() {
    return QStringLiteral("quillorane-diag-failed-") + newUuid();
}

// The text tells the user what the archive holds, and it is written unredacted. It must change
// together with the staged parts and with the trace's limit of 2048 records.
QString DiagnosticsArchive::readmeText() {
    return QStringLiteral(
        "增强诊断开启时包含最近最多 2048 条状态与事件记录（仅当前进程，重启不保留）；"
        "不记录输入正文或模型正文。problem_reported 标记反馈时间；导出时前台可能已切换，"
        "请查看标记前的记录。\n"
        "诊断包包含运行日志、Quillorane 崩溃报告、系统信息和部分设置。部分日志可能包含应用与"
        "设备信息；不会自动上传，也不包含翻译历史数据库。分享前请检查。");
}

// QSaveFile writes to a temporary file and renames it on commit, so an early return leaves a file
// already at `path` untouched.
Result<Ok, QString> DiagnosticsArchive::writeText(const QString& path, const QString& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    // Private before the first byte: the temporary file is made with the umask's mode.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        return fail(QStringLiteral("cannot make %1 private").arg(path));
    }
    const auto bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        return fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    // Sets the mode again on the final path. By now the file is in place, so an error from here
    // does not mean that nothing was written.
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        return fail(QStringLiteral("cannot make %1 private").arg(path));
    }
    return Ok{};
}

// Fails only when the destination cannot be written. A source that cannot be read yields the
// marker and success, so one bad log does not stop the export.
Result<Ok, QString> DiagnosticsArchive::sanitizeTextFile(const QString& source, const QString& destination) {
    // Only a regular file, never waited for (a FIFO named like a log) and never read past a bound.
    constexpr qint64 kLargestCopied = qint64{256} << 20;
    const auto read = FileGate::read(source, kLargestCopied, FileGate::Links::refuse);
    if (!read.ok() || !read.value()) {
        return writeText(destination, QString::fromLatin1(kOmissionMarker));
    }
    // Stateless makes a multi-byte character cut off at the end of the data an error, instead of
    // holding it back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and the conversion to QString does the decoding. With `auto`
    // here, hasError() would be asked before any byte was decoded.
    const QString text = decoder.decode(*read.value());
    if (decoder.hasError()) {
        return writeText(destination, QString::fromLatin1(kOmissionMarker));
    }
    return writeText(destination, LogRedaction::sanitizeText(text));
}

// Lines that cannot be parsed or written are skipped without notice: three lines with a malformed
// second one give two, each ended by a newline.
QString DiagnosticsArchive::sanitizeDiagnosticTrace(const QString& snapshot) {
    QString output;
    for (const auto& piece : snapshot.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto line = sanitizedTraceLine(piece.toUtf8());
        if (!line) {
            continue;
        }
        const auto written = json::writeJson(*line, {.escapeSlash = true});
        if (!written.ok()) {
            continue;
        }
        output += QString::fromUtf8(written.value());
        output += QLatin1Char('\n');
    }
    return output;
}

// The desktopDiagnostics line comes from the trace's own switch, not from the settings. Nothing is
// redacted here; createDiagnosticsArchive does that when it stages the text.
QString DiagnosticsArchive::diagnosticSettingsSnapshot(const SettingsStore& store,
                                                       const DesktopDiagnosticTrace& trace) {
    const auto& settings = store.settings();
    const QStringList lines{
        QStringLiteral("enabled: ") + boolText(settings.enabled),
        QStringLiteral("realtimeEnabled: ") + boolText(settings.realtimeEnabled),
        QStringLiteral("realtimeFeedbackMode: ") + rawValue(settings.realtimeFeedbackMode),
        QStringLiteral("proofreadAfterTranslation: ") + boolText(settings.proofreadAfterTranslation),
        QStringLiteral("shuangpin: ") + boolText(settings.shuangpin),
        QStringLiteral("historyRetention: ") + QString::number(settings.historyRetention),
        QStringLiteral("inputLengthLimit: ") + QString::number(settings.inputLengthLimit),
        QStringLiteral("debugMode: ") + boolText(settings.debugMode),
        QStringLiteral("desktopDiagnostics: ") + boolText(trace.isEnabled()),
        QStringLiteral("doubleSpaceAnyInputSource: ") + boolText(settings.doubleSpaceAnyInputSource),
        QStringLiteral("spaceGestureMode: ") + rawValue(settings.spaceGestureMode),
        QStringLiteral("hotkey: ") + settings.hotkey.displayName(),
    };
    return lines.join(QLatin1Char('\n'));
}

// The path is returned even when the folder could not be made, so a caller must not take it as
// proof that the folder exists.
QString DiagnosticsArchive::writeFailureFolder(const QString& directory) {
    const auto folder = join(directory, newFailureFolderName());
    if (paths::ensurePrivateDir(folder).ok()) {
        [[maybe_unused]] const auto written =
            writeText(join(folder, QStringLiteral("README.txt")), QString::fromLatin1(kFailureReadme));
    }
    return folder;
}

Result<QString, QString> DiagnosticsArchive::createDiagnosticsArchive(const Request& request,
                                                                      ZipRunner& zip) {
    const QFileInfo archive(request.archivePath);
    const auto parent = archive.absolutePath();
    const auto stagingName = newStagingFolderName();
    const auto staging = join(parent, stagingName);

    if (auto created = paths::ensurePrivateDir(staging); !created.ok()) {
        return fail(created.error());
    }
    // Declared once the folder exists and before anything is copied into it, so each later return
    // removes the copies. It needs a name: an unnamed temporary would delete the folder at once.
    const StagingCleanup cleanup(staging);

    const auto logsFolder = join(staging, kLogs);
    if (auto created = paths::ensurePrivateDir(logsFolder); !created.ok()) {
        return fail(created.error());
    }
    // Kept in a variable because the search for the newest crash log below uses the same listing.
    const auto logEntries = entries(request.logDirectory);
    for (const auto& entry : logEntries) {
        // suffix() is the part after the last dot, compared with case: "app.log" is taken, while
        // "app.log.1" has the suffix "1" and is skipped.
        if (entry.suffix() != QLatin1String("log")) {
            continue;
        }
        if (auto copied = sanitizeTextFile(entry.filePath(), join(logsFolder, entry.fileName()));
            !copied.ok()) {
            return fail(copied.error());
        }
    }

    const auto crashFolder = join(staging, kCrashReports);
    if (auto created = paths::ensurePrivateDir(crashFolder); !created.ok()) {
        return fail(created.error());
    }
    for (const auto& entry : entries(request.crashReportsDirectory)) {
        if (!entry.fileName().startsWith(QLatin1String(kCrashReportPrefix))) {
            continue;
        }
        if (auto copied = sanitizeTextFile(entry.filePath(), join(crashFolder, entry.fileName()));
            !copied.ok()) {
            return fail(copied.error());
        }
    }

    // The newest "crash-" file of the log folder is also placed at the top level, where it is easy
    // to find. Newest means the greatest name, which holds while names sort by time: of
    // "crash-0009.log" and "crash-0010.log" the second wins.
    QStringList crashNames;
    for (const auto& entry : logEntries) {
        if (entry.fileName().startsWith(QLatin1String("crash-"))) {
            crashNames << entry.fileName();
        }
    }
    // max_element returns end() for an empty list, which must not be dereferenced.
    if (!crashNames.isEmpty()) {
        const auto newest = *std::max_element(crashNames.begin(), crashNames.end());
        if (auto copied = sanitizeTextFile(join(request.logDirectory, newest), join(staging, newest));
            !copied.ok()) {
            return fail(copied.error());
        }
    }

    const std::pair<QString, QString> texts[] = {
        {QStringLiteral("system-info.txt"), LogRedaction::sanitizeText(request.systemInfo)},
        {QStringLiteral("settings.txt"), LogRedaction::sanitizeText(request.settingsSnapshot)},
    };
    for (const auto& [name, text] : texts) {
        if (auto written = writeText(join(staging, name), text); !written.ok()) {
            return fail(written.error());
        }
    }
    // An empty trace produces no file, whereas a trace whose lines are all refused produces an
    // empty one.
    if (!request.triggerTrace.isEmpty()) {
        if (auto written = writeText(join(staging, QStringLiteral("desktop-trigger-trace.jsonl")),
                                     sanitizeDiagnosticTrace(request.triggerTrace));
            !written.ok()) {
            return fail(written.error());
        }
    }
    if (auto written = writeText(join(staging, QStringLiteral("README.txt")), readmeText()); !written.ok()) {
        return fail(written.error());
    }

    QFile::remove(request.archivePath); // a second export on the same day replaces the first
    // The staging folder is named relative to `parent`, so the entries start with its name and not
    // with an absolute path of this machine. The archive path is absolute and so does not depend
    // on the folder zip runs in.
    const auto status = zip.run(
        {QStringLiteral("-q"), QStringLiteral("-r"), archive.absoluteFilePath(), stagingName}, parent);
    if (!status.ok()) {
        return fail(status.error());
    }
    // A run without an error can still carry a non-zero exit status, and that counts as a failure
    // too.
    if (status.value() != 0) {
        QFile::remove(request.archivePath); // never leave a partial archive behind
        return fail(QStringLiteral("zip exited with status %1").arg(status.value()));
    }
    // zip creates this file itself, so it does not get its mode from writeText like the staged
    // ones.
    QFile::setPermissions(request.archivePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return archive.absoluteFilePath();
}

} // namespace quill
