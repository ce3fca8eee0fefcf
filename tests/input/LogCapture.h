#pragma once

#include "core/async/Clock.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/Logger.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>

namespace quill::test {

/// A logger on the given clock whose echoed lines the test reads back as JSON objects.
class LogCapture {
public:
    explicit LogCapture(const Clock& clock)
        : m_trace(clock)
        , m_logger(Logger::Options{m_dir.path(),
                                   std::nullopt,
                                   &clock,
                                   &m_trace,
                                   [this](const QByteArray& line) { m_lines.append(line.trimmed()); },
                                   {}}) {
        m_logger.setDebugEnabled(true);
    }

    [[nodiscard]] Logger& logger() { return m_logger; }

    /// Every line with message `message`, oldest first.
    [[nodiscard]] QList<QJsonObject> entries(const QString& message) const {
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
    [[nodiscard]] int lineCount() const { return static_cast<int>(m_lines.size()); }
    void clear() { m_lines.clear(); }

private:
    QTemporaryDir m_dir;
    DesktopDiagnosticTrace m_trace;
    QList<QByteArray> m_lines;
    Logger m_logger; // last: its queue stops before the lines go away
};

} // namespace quill::test
