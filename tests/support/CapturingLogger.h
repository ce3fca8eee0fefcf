#pragma once

#include "core/async/Clock.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/Logger.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <mutex>

namespace quill::test {

/// A logger on the given clock, writing into a temporary folder, that keeps every echoed line (from any
/// thread) for the test to read back as text or as JSON objects.
class CapturingLogger {
public:
    /// Mirrored lines go to `trace` when given (it must outlive the logger), otherwise to a trace of the
    /// logger's own, never to the process-wide one.
    explicit CapturingLogger(const Clock& clock, DesktopDiagnosticTrace* trace = nullptr)
        : m_ownTrace(clock)
        , m_logger(options(clock, trace != nullptr ? *trace : m_ownTrace)) {}

    [[nodiscard]] Logger& logger() { return m_logger; }

    /// Every line, oldest first, without its line end.
    [[nodiscard]] QStringList lines() const {
        std::lock_guard lock(m_mutex);
        QStringList out;
        for (const auto& line : m_lines) {
            out.append(QString::fromUtf8(line));
        }
        return out;
    }
    [[nodiscard]] QStringList linesContaining(const QString& text) const { return lines().filter(text); }

    /// Every line with message `message`, oldest first.
    [[nodiscard]] QList<QJsonObject> entries(const QString& message) const {
        std::lock_guard lock(m_mutex);
        QList<QJsonObject> out;
        for (const auto& line : m_lines) {
            const auto object = QJsonDocument::fromJson(line).object();
            if (object.value(QStringLiteral("msg")).toString() == message) {
                out.append(object);
            }
        }
        return out;
    }
    /// The context of every line with message `message`.
    [[nodiscard]] QList<QJsonObject> contexts(const QString& message) const {
        QList<QJsonObject> out;
        for (const auto& entry : entries(message)) {
            out.append(entry.value(QStringLiteral("ctx")).toObject());
        }
        return out;
    }

    [[nodiscard]] int lineCount() const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_lines.size());
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    Logger::Options options(const Clock& clock, DesktopDiagnosticTrace& trace) {
        Logger::Options options;
        options.logDirectory = m_dir.path();
        options.clock = &clock;
        options.trace = &trace;
        options.console = [this](const QByteArray& line) {
            std::lock_guard lock(m_mutex);
            m_lines.append(line.trimmed());
        };
        return options;
    }

    QTemporaryDir m_dir;
    DesktopDiagnosticTrace m_ownTrace;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_lines;
    Logger m_logger; // last: its queue stops before the lines go away
};

} // namespace quill::test
