#pragma once

#include "core/async/Clock.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <mutex>
#include <variant>
#include <vector>

namespace quill {

/// In-memory ring of the most recent diagnostic events, kept only while diagnostics mode is on. Recording
/// is cheap (raw fields are stored); redaction and JSON rendering happen in `snapshot()`.
/// Thread-safe: one lock guards the ring.
class DesktopDiagnosticTrace {
public:
    static constexpr std::size_t kDefaultCapacity = 2048;

    /// `clock` supplies uptime and wall time; it must outlive the trace.
    explicit DesktopDiagnosticTrace(const Clock& clock, std::size_t capacity = kDefaultCapacity);
    DesktopDiagnosticTrace(const DesktopDiagnosticTrace&) = delete;
    DesktopDiagnosticTrace& operator=(const DesktopDiagnosticTrace&) = delete;

    /// The process-wide trace (real clock, capacity 2048).
    [[nodiscard]] static DesktopDiagnosticTrace& shared();

    /// Switching on while off clears the ring; switching off keeps the entries.
    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const;

    /// Appends a named event with its raw fields (redacted only when rendered).
    void record(const QString& name, const QVariantMap& fields = {});
    /// Appends a finished, already redacted log line.
    void recordLogLine(const QString& line);

    /// One line per entry, oldest first, each ending in "\n":
    /// {"sequence":N,"uptime":U,"record":<log line>}. Empty when the ring is empty.
    [[nodiscard]] QString snapshot() const;

    [[nodiscard]] std::size_t capacity() const { return m_capacity; }

    /// True exactly when `message` is one of the flow messages the logger mirrors into the trace.
    [[nodiscard]] static bool capturesLogEvent(const QString& message);

private:
    struct Metadata {
        QString name;
        QVariantMap fields;
    };
    struct Entry {
        quint64 sequence = 0;
        double uptime = 0;
        QDateTime date;
        std::variant<QString, Metadata> payload; // a sanitised log line, or a named event
    };

    void append(std::variant<QString, Metadata> payload); // lock held

    const Clock& m_clock;
    const std::size_t m_capacity;
    mutable std::mutex m_lock;
    bool m_enabled = false;
    std::vector<Entry> m_entries;
    std::size_t m_cursor = 0;
    quint64 m_nextSequence = 0;
};

} // namespace quill
