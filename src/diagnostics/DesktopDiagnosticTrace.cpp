#include "diagnostics/DesktopDiagnosticTrace.h"

#include "core/async/RealClock.h"
#include "diagnostics/LogRedaction.h"
#include "diagnostics/Logger.h"

#include <QSet>
#include <charconv>

namespace quill {

namespace {

// Shortest text that reads back as the same double, always with a fractional part.
QString formatUptime(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i')) {
        text += QStringLiteral(".0");
    }
    return text;
}

} // namespace

DesktopDiagnosticTrace::DesktopDiagnosticTrace(const Clock& clock, std::size_t capacity)
    : m_clock(clock)
    , m_capacity(std::max<std::size_t>(capacity, 1)) {}

DesktopDiagnosticTrace& DesktopDiagnosticTrace::shared() {
    static DesktopDiagnosticTrace trace(RealClock::shared());
    return trace;
}

void DesktopDiagnosticTrace::setEnabled(bool enabled) {
    std::lock_guard lock(m_lock);
    if (enabled && !m_enabled) {
        m_entries.clear();
        m_cursor = 0;
        m_nextSequence = 0;
    }
    m_enabled = enabled;
}

bool DesktopDiagnosticTrace::isEnabled() const {
    std::lock_guard lock(m_lock);
    return m_enabled;
}

void DesktopDiagnosticTrace::record(const QString& name, const QVariantMap& fields) {
    std::lock_guard lock(m_lock);
    append(Metadata{name, fields});
}

void DesktopDiagnosticTrace::recordLogLine(const QString& line) {
    std::lock_guard lock(m_lock);
    append(line);
}

void DesktopDiagnosticTrace::append(std::variant<QString, Metadata> payload) {
    if (!m_enabled) {
        return;
    }
    Entry entry{++m_nextSequence, m_clock.uptimeSeconds(), m_clock.now(), std::move(payload)};
    if (m_entries.size() >= m_capacity) {
        m_entries[m_cursor] = std::move(entry);
        m_cursor = (m_cursor + 1) % m_capacity;
    } else {
        m_entries.push_back(std::move(entry));
    }
}

QString DesktopDiagnosticTrace::snapshot() const {
    std::vector<Entry> ordered;
    {
        std::lock_guard lock(m_lock);
        ordered.reserve(m_entries.size());
        ordered.insert(ordered.end(), m_entries.begin() + static_cast<std::ptrdiff_t>(m_cursor),
                       m_entries.end());
        ordered.insert(ordered.end(), m_entries.begin(),
                       m_entries.begin() + static_cast<std::ptrdiff_t>(m_cursor));
    }
    QString out;
    for (const auto& entry : ordered) {
        QString record;
        if (const auto* line = std::get_if<QString>(&entry.payload)) {
            record = *line;
        } else {
            const auto& event = std::get<Metadata>(entry.payload);
            record = Logger::buildEntry(logLevelName(LogLevel::Info), LogRedaction::sanitizeText(event.name),
                                        LogRedaction::sanitize(event.fields), entry.date);
        }
        out += QStringLiteral("{\"sequence\":") + QString::number(entry.sequence) +
               QStringLiteral(",\"uptime\":") + formatUptime(entry.uptime) + QStringLiteral(",\"record\":") +
               record + QStringLiteral("}\n");
    }
    return out;
}

bool DesktopDiagnosticTrace::capturesLogEvent(const QString& message) {
    static const QSet<QString> messages{
        QStringLiteral("[sentence-command] recognized"),
        QStringLiteral("[sentence-command] skipped"),
        QStringLiteral("[sentence-command] completed"),
        QStringLiteral("[sentence-command] unchanged"),
        QStringLiteral("[sentence-command] aborted"),
        QStringLiteral("[sentence-command] context selected"),
        QStringLiteral("[text-probe] available"),
        QStringLiteral("[text-probe] unavailable"),
        QStringLiteral("[inline-validation] rejected"),
        QStringLiteral("[inline-feedback] synthetic character post failed"),
        QStringLiteral("[latency] response_completed"),
        QStringLiteral("[latency] first_output_dispatched"),
        QStringLiteral("[latency] replacement_completed"),
        QStringLiteral("llm request"),
        QStringLiteral("llm response"),
        QStringLiteral("llm normalized"),
        QStringLiteral("intent bridge"),
        QStringLiteral("realtime replace"),
        QStringLiteral("double modifier recognized"),
        QStringLiteral("translating"),
        QStringLiteral("translation write-back fallback armed"),
        QStringLiteral("translation unchanged (input already English)"),
        QStringLiteral("[ax-diagnostic] focused element unavailable"),
        QStringLiteral("[ax-diagnostic] focused text unavailable"),
        QStringLiteral("event tap safety pause requested"),
    };
    return messages.contains(message);
}

} // namespace quill
