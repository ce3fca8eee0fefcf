#pragma once

#include "diagnostics/Logger.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>
#include <mutex>

namespace quill::test {

/// A logger writing into a temporary folder that keeps every echoed line as a JSON object.
class CapturingLogger {
public:
    explicit CapturingLogger(const Clock& clock)
        : m_logger(options(clock)) {}

    [[nodiscard]] Logger& logger() { return m_logger; }
    /// The lines whose message is `message`.
    [[nodiscard]] QList<QJsonObject> lines(const QString& message) const {
        std::lock_guard lock(m_mutex);
        QList<QJsonObject> found;
        for (const auto& line : m_lines) {
            if (line.value(QStringLiteral("msg")).toString() == message) {
                found.append(line);
            }
        }
        return found;
    }

private:
    Logger::Options options(const Clock& clock) {
        Logger::Options options;
        options.logDirectory = m_dir.path();
        options.clock = &clock;
        options.console = [this](const QByteArray& line) {
            std::lock_guard lock(m_mutex);
            m_lines.append(QJsonDocument::fromJson(line).object());
        };
        return options;
    }

    QTemporaryDir m_dir;
    mutable std::mutex m_mutex;
    QList<QJsonObject> m_lines;
    Logger m_logger; // last: its queue stops before the lines go away
};

} // namespace quill::test
