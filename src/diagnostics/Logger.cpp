/*
 * Turns log calls into redacted JSON lines and hands them to the trace and the console on the
 * calling thread, and to the day's file later on the serial queue. Redaction comes before
 * rendering, so all three receive masked text. The constructor queues the folder's creation and
 * then the pruning, so both precede the first append. A context that cannot become JSON costs the
 * line its context and timestamp, not its message. File failures are kept as one remembered cause,
 * announced once and cleared by the next line written in full.
 */
#include "diagnostics/Logger.h"

#include "core/async/RealClock.h"
#include "core/files/FileGate.h"
#include "core/json/JsonWriter.h"
#include "core/paths/Paths.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/LogRedaction.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace quill {

namespace {

constexpr qint64 kRetentionSeconds = 14 * 24 * 60 * 60;
// A day's lines take megabytes; a file far past that at the day's path is no log of ours to grow.
constexpr qint64 kLargestDayFileBytes = qint64{1} << 30;

// Sanitised context values to JSON; nothing for a value the writer cannot represent.
std::optional<QJsonValue> toJson(const QVariant& value) {
    // The choice goes by the stored type, without coercion: a string of digits stays a string. One
    // unconvertible value at any depth fails the whole conversion, so no context is written with a
    // silent gap in it.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::SChar:
        return QJsonValue(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar: {
        const auto u = value.toULongLong();
        // QJsonValue holds integers as signed 64-bit. 9223372036854775807 still fits;
        // 9223372036854775808 would turn negative in the cast below, so it becomes a double, at
        // the price of exact digits for most values that large.
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            return QJsonValue(static_cast<double>(u));
        }
        return QJsonValue(static_cast<qint64>(u));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // JSON has no NaN or infinity, so a single one makes buildEntry fall back to the line
        // without context.
        if (!std::isfinite(d)) {
            return std::nullopt;
        }
        return QJsonValue(d);
    }
    case QMetaType::QString:
        return QJsonValue(value.toString());
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const auto map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            auto converted = toJson(it.value());
            if (!converted) {
                return std::nullopt;
            }
            object.insert(it.key(), *converted);
        }
        return QJsonValue(object);
    }
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const auto& element : value.toList()) {
            auto converted = toJson(element);
            if (!converted) {
                return std::nullopt;
            }
            array.append(*converted);
        }
        return QJsonValue(array);
    }
    // An invalid variant ends here, and so does a QStringList, because only QVariantList is
    // handled as a list.
    default:
        return std::nullopt;
    }
}

// Joins the two quoted strings by hand, so it does not depend on the conversion that has just
// failed. Nothing is masked here: the message must arrive redacted.
QString fallbackLine(const QString& levelName, const QString& message) {
    return QStringLiteral("{\"level\":") + QString::fromUtf8(json::quoteJsonString(levelName, true)) +
           QStringLiteral(",\"msg\":") + QString::fromUtf8(json::quoteJsonString(message, true)) + u'}';
}

// Flushed after each line, because the C library buffers standard output in blocks when it is a
// pipe or a file, and lines would show up late.
void writeToStandardOutput(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void writeToStandardError(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

QDateTime birthTime(const QFileInfo& info) {
    return info.birthTime();
}

// Dates are written from their numbers, not by Qt's date formatting: that goes through Qt's calendar
// registry, which is built on first use and torn down at exit before the logger and the statics that
// log from their destructors (the history store's last words), leaving "ts" and the day empty.
QString isoDate(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Converts first, so that date and time come from the same zone: 00:30 on the 2nd at UTC+2 is
// written as 22:30 on the 1st.
QString isoUtcMilliseconds(const QDateTime& date) {
    const QDateTime utc = date.toUTC();
    const QTime time = utc.time();
    return isoDate(utc.date()) + QStringLiteral("T%1:%2:%3.%4Z")
                                     .arg(time.hour(), 2, 10, QLatin1Char('0'))
                                     .arg(time.minute(), 2, 10, QLatin1Char('0'))
                                     .arg(time.second(), 2, 10, QLatin1Char('0'))
                                     .arg(time.msec(), 3, 10, QLatin1Char('0'));
}

} // namespace

Logger::Logger()
    : Logger(Options{}) {}

// Null pointers and empty functions are replaced by their defaults here, once, so the other
// methods use the members without testing them.
Logger::Logger(Options options)
    : m_logDir(options.logDirectory.isEmpty() ? paths::appStateDir() + QStringLiteral("/logs")
                                              : options.logDirectory)
    , m_maximumFileBytes(options.maximumFileBytes)
    , m_clock(options.clock ? *options.clock : RealClock::shared())
    , m_trace(options.trace ? *options.trace : DesktopDiagnosticTrace::shared())
    , m_console(options.console ? std::move(options.console) : writeToStandardOutput)
    , m_errorOutput(options.errorOutput ? std::move(options.errorOutput) : writeToStandardError)
    , m_creationTime(options.creationTime ? std::move(options.creationTime) : birthTime)
    , m_queue(QStringLiteral("quillorane.logger")) {
    // Runs on the queue, so a slow disk does not hold up construction. Being queued first, a
    // failure here is noted before any append can fail, which makes the folder's error the cause
    // that is kept.
    m_queue.async([this] {
        if (auto made = paths::ensurePrivateDir(m_logDir); !made.ok()) {
            noteFileResult(made.error());
        }
    });
    pruneOldLogs();
}

Logger::~Logger() = default;

Logger& Logger::shared() {
    static Logger logger;
    return logger;
}

void Logger::write(LogLevel level, const QString& message, const LogContext& context, bool printToConsole) {
    // Leaves before the redaction state is touched, so a dropped debug line neither begins nor
    // ends a private key block.
    if (level == LogLevel::Debug && !debugEnabled()) {
        return;
    }
    const QDateTime now = m_clock.now();
    QString text;
    {
        // The lock covers the message alone, because m_redaction is what carries over from one
        // entry to the next; the context is sanitised without it.
        std::lock_guard lock(m_redactionMutex);
        text = LogRedaction::sanitizeText(message, m_redaction);
    }
    const QString line = buildEntry(logLevelName(level), text, sanitize(context), now);
    // The filter is asked about the message as passed in, while the trace receives the redacted
    // line.
    if (m_trace.isEnabled() && DesktopDiagnosticTrace::capturesLogEvent(message)) {
        m_trace.recordLogLine(line);
    }
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    // No lock is held here, so a console function must cope with calls from several threads at
    // once.
    if (printToConsole) {
        m_console(bytes);
    }
    // The day is local while "ts" is UTC: at UTC+2 a line stamped 22:30Z goes into the next day's
    // file. It comes from the same clock reading as "ts", so a line queued just before midnight
    // keeps its day however late the queue runs.
    const QDate day = now.toLocalTime().date();
    m_queue.async([this, bytes = std::move(bytes), day]() mutable {
        append(m_logDir + u'/' + dayFileName(day), std::move(bytes), day);
    });
}

QString Logger::buildEntry(const QString& levelName, const QString& message, const QVariantMap& context,
                           const QDateTime& date) {
    QJsonObject object{
        {QStringLiteral("ts"), isoUtcMilliseconds(date)},
        {QStringLiteral("level"), levelName},
        {QStringLiteral("msg"), message},
    };
    if (!context.isEmpty()) {
        const auto ctx = toJson(QVariant(context));
        if (!ctx) {
            return fallbackLine(levelName, message);
        }
        object.insert(QStringLiteral("ctx"), *ctx);
    }
    auto bytes = json::writeJson(object, {.escapeSlash = true});
    if (!bytes.ok()) {
        return fallbackLine(levelName, message);
    }
    return QString::fromUtf8(bytes.value());
}

QString Logger::dayFileName(const QDate& localDate) {
    return QStringLiteral("quillorane-") + isoDate(localDate) + QStringLiteral(".log");
}

QString Logger::previousFileName(const QDate& localDate) {
    return QStringLiteral("quillorane-") + isoDate(localDate) + QStringLiteral(".previous.log");
}

void Logger::pruneOldLogs() {
    // Read at the call, not when the queue gets to it, so work queued earlier does not shift the
    // limit.
    const QDateTime cutoff = m_clock.now().addSecs(-kRetentionSeconds);
    m_queue.async([this, cutoff] {
        const QDir dir(m_logDir);
        if (!dir.exists()) {
            return;
        }
        const auto entries =
            dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // suffix() is what follows the last dot, so "….previous.log" files pass the same test and
        // are pruned too.
        for (const auto& info : entries) {
            // Only day files of ours: a link or anything else named so is left as it is.
            if (info.suffix() != QLatin1String("log") ||
                !FileLook::at(info.absoluteFilePath()).usable(false)) {
                continue;
            }
            // Filesystems without birth times fall back to the modification time, so logs stay bounded.
            QDateTime created = m_creationTime(info);
            if (!created.isValid()) {
                created = info.lastModified();
            }
            // The comparison is strict: a file exactly 14 days old stays, one a second older goes.
            // With neither time valid the file is kept.
            if (created.isValid() && created < cutoff) {
                QFile::remove(info.absoluteFilePath());
            }
        }
    });
}

// Works without the logger's m_redaction, so each text is judged alone and a key block spread over
// several calls is not followed.
QString Logger::sanitizeText(const QString& text) {
    return LogRedaction::sanitizeText(text);
}

QVariantMap Logger::sanitize(const QVariantMap& context) {
    return LogRedaction::sanitize(context);
}

void Logger::append(const QString& path, QByteArray bytes, const QDate& day) {
    // The size is tested before the append, so a file may pass the limit by its last line: with a
    // limit of 1000, a file of 990 bytes takes a 50-byte line and moves aside at 1040, on the next
    // call.
    if (m_maximumFileBytes) {
        // Only a day file of ours rolls over, onto nothing or a previous file of ours.
        const auto look = FileLook::at(path);
        const QString previous = m_logDir + u'/' + previousFileName(day);
        const auto before = FileLook::at(previous);
        if (look.kind == FileLook::Kind::regular && !look.link && look.size >= *m_maximumFileBytes &&
            before.usable(false)) {
            // QFile::rename does not overwrite an existing target, so the old previous file has to
            // go first. A day keeps one such file; a second rollover drops what the first set
            // aside.
            QFile::remove(previous);
            QFile::rename(path, previous);
        }
    }
    // Only a regular file is opened, never waited for: a FIFO put at the day's path would otherwise hold this
    // queue, and with it every drain (the quit) for good. An existing file that cannot be opened loses this
    // line, never its earlier lines.
    auto opened = FileGate::openForAppend(path, kLargestDayFileBytes);
    if (!opened.ok()) {
        const auto& refusal = opened.error();
        noteFileResult(refusal.foreign() ? QStringLiteral("%1 is %2; left as it is").arg(path, refusal.reason)
                                         : QStringLiteral("%1: %2").arg(path, refusal.reason));
        return;
    }
    const int fd = opened.value().get();
    const char* data = bytes.constData();
    auto left = static_cast<size_t>(bytes.size());
    // A write may take only part of the buffer: if 300 of 500 bytes go through, the next round
    // offers the other 200. EINTR means a signal came before any byte was taken, so the same bytes
    // are offered again.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 sets no errno, so it is reported as a full disk. Bytes already taken stay
        // in the file.
        if (written <= 0) {
            noteFileResult(QStringLiteral("%1: %2").arg(
                path, QString::fromLocal8Bit(std::strerror(written < 0 ? errno : ENOSPC))));
            return;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    // Reached only when the whole line is written; a later failure is then announced afresh.
    noteFileResult(std::nullopt);
}

void Logger::noteFileResult(const std::optional<QString>& cause) {
    bool tell = false;
    {
        std::lock_guard lock(m_problemMutex);
        if (!cause) {
            m_fileProblem.reset();
            return;
        }
        // The first cause is the telling one (a missing folder, not the file that then cannot be made in it).
        tell = !m_fileProblem;
        if (tell) {
            m_fileProblem = *cause;
        }
    }
    // Called after the lock is released: the mutex is not recursive, so an error output that asks
    // fileProblem() would otherwise deadlock.
    if (tell) {
        m_errorOutput(QStringLiteral("quillorane: log lines cannot be written to %1 (%2); they go to "
                                     "standard output only\n")
                          .arg(m_logDir, *cause)
                          .toUtf8());
    }
}

// Returns a copy, since the queue may reset the cause meanwhile. Lines still queued have not
// counted yet; drain() first to learn their outcome.
std::optional<QString> Logger::fileProblem() const {
    std::lock_guard lock(m_problemMutex);
    return m_fileProblem;
}

} // namespace quill
