#pragma once

#include "core/async/Clock.h"
#include "core/async/SerialQueue.h"
#include "diagnostics/LogLevel.h"
#include "diagnostics/LogRedaction.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace quill {

class DesktopDiagnosticTrace;

/// Context of a log line: snake_case keys to numbers, booleans, strings, maps or lists.
using LogContext = QVariantMap;

/// The process-wide JSON-lines logger. Each call redacts message and context, renders one JSON object
/// with sorted keys ("ctx" when not empty, "level", "msg", "ts"), mirrors selected flow messages into the
/// diagnostic trace, echoes the line to standard output and appends it, on the logger's own serial queue,
/// to one file per local day. Files created more than 14 days before the logger started are removed once.
class Logger {
public:
    struct Options {
        /// Log folder; empty means `$XDG_STATE_HOME/quillorane/logs`.
        QString logDirectory;
        /// Size at which a day file rolls over to "<day>.previous.log"; none means never.
        std::optional<qint64> maximumFileBytes;
        /// Time source for "ts", the day file and pruning; the real clock when null. Must outlive the logger.
        const Clock* clock = nullptr;
        /// Trace that receives mirrored lines; the shared trace when null. Must outlive the logger.
        DesktopDiagnosticTrace* trace = nullptr;
        /// Where echoed lines go (with their "\n"); standard output when empty.
        std::function<void(const QByteArray&)> console;
        /// Where the one notice goes that lines cannot reach the log folder (with its "\n"); standard
        /// error when empty.
        std::function<void(const QByteArray&)> errorOutput;
        /// Creation time of a log file; invalid when the filesystem cannot tell. Defaults to the file's
        /// birth time. Pruning falls back to the modification time.
        std::function<QDateTime(const QFileInfo&)> creationTime;
    };

    /// Creates the folder and prunes old files on the queue, before any line is appended.
    Logger();
    explicit Logger(Options options);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    /// The shared logger: default folder, no size limit, real clock, shared trace.
    [[nodiscard]] static Logger& shared();

    /// Logs one line. Never fails and never blocks on file input or output; callable from any thread.
    /// Debug lines are dropped entirely while `debugEnabled()` is false.
    void write(LogLevel level, const QString& message, const LogContext& context = {},
               bool printToConsole = true);

    [[nodiscard]] bool debugEnabled() const { return m_debugEnabled.load(std::memory_order_relaxed); }
    /// Set once at launch from the settings record's `debugMode`.
    void setDebugEnabled(bool enabled) { m_debugEnabled.store(enabled, std::memory_order_relaxed); }

    /// Renders one line from already sanitised values: sorted keys, "/" escaped, compact; "ctx" only when
    /// `context` is not empty; "ts" in ISO 8601 UTC with milliseconds. A context the JSON writer cannot
    /// represent gives {"level":…,"msg":…} with the message escaped as a JSON string.
    [[nodiscard]] static QString buildEntry(const QString& levelName, const QString& message,
                                            const QVariantMap& context, const QDateTime& date);

    /// "quillorane-yyyy-MM-dd.log" for a local date.
    [[nodiscard]] static QString dayFileName(const QDate& localDate);
    /// "quillorane-yyyy-MM-dd.previous.log" for a local date.
    [[nodiscard]] static QString previousFileName(const QDate& localDate);

    /// Enqueues the removal of "*.log" files created more than 14 days ago.
    void pruneOldLogs();

    /// Redaction, as `LogRedaction` does it.
    [[nodiscard]] static QString sanitizeText(const QString& text);
    [[nodiscard]] static QVariantMap sanitize(const QVariantMap& context);

    [[nodiscard]] const QString& logDirectory() const { return m_logDir; }
    /// Why lines do not reach the log folder (it or the day file could not be written), with the cause the
    /// system gave; none while they do. Told once on the error output when it starts.
    [[nodiscard]] std::optional<QString> fileProblem() const;
    [[nodiscard]] std::optional<qint64> maximumFileBytes() const { return m_maximumFileBytes; }
    /// The queue "quillorane.logger" that runs all file work in call order (the archive export uses it too).
    [[nodiscard]] SerialQueue& queue() { return m_queue; }
    /// Waits until every file operation queued so far has run (tests, shutdown, export).
    void drain() { m_queue.drain(); }

private:
    void append(const QString& path, QByteArray bytes, const QDate& day);
    /// On the queue: a file operation failed (`cause`) or, with none, a line was written.
    void noteFileResult(const std::optional<QString>& cause);

    QString m_logDir;
    std::optional<qint64> m_maximumFileBytes;
    const Clock& m_clock;
    DesktopDiagnosticTrace& m_trace;
    std::function<void(const QByteArray&)> m_console;
    std::function<void(const QByteArray&)> m_errorOutput;
    std::function<QDateTime(const QFileInfo&)> m_creationTime;
    std::atomic<bool> m_debugEnabled{false};
    std::mutex m_redactionMutex; // entries may come from several threads; a key block spans entries
    LogRedaction::Continuation m_redaction;
    mutable std::mutex m_problemMutex;
    std::optional<QString> m_fileProblem;
    SerialQueue m_queue; // last: its thread stops first
};

} // namespace quill
