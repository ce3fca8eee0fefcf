#include "diagnostics/Logger.h"

#include "core/async/RealClock.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/LogRedaction.h"

namespace quill {

Logger::Logger(Options options)
    : m_logDir(options.logDirectory)
    , m_maximumFileBytes(options.maximumFileBytes)
    , m_clock(options.clock ? *options.clock : RealClock::shared())
    , m_trace(options.trace ? *options.trace : DesktopDiagnosticTrace::shared())
    , m_console(std::move(options.console))
    , m_creationTime(std::move(options.creationTime))
    , m_queue(QStringLiteral("quillorane.logger")) {}

Logger::Logger()
    : Logger(Options{}) {}

Logger::~Logger() = default;

Logger& Logger::shared() {
    static Logger logger;
    return logger;
}

void Logger::write(LogLevel, const QString&, const LogContext&, bool) {}
QString Logger::buildEntry(const QString&, const QString&, const QVariantMap&, const QDateTime&) {
    return {};
}
QString Logger::dayFileName(const QDate&) {
    return {};
}
QString Logger::previousFileName(const QDate&) {
    return {};
}
void Logger::pruneOldLogs() {}
QString Logger::sanitizeText(const QString& text) {
    return LogRedaction::sanitizeText(text);
}
QVariantMap Logger::sanitize(const QVariantMap& context) {
    return LogRedaction::sanitize(context);
}
void Logger::append(const QString&, QByteArray, const QDate&) {}

} // namespace quill
