#pragma once

#include "diagnostics/Logger.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <mutex>

namespace quill::test {

/// A logger writing into a temporary folder that also keeps every echoed line (from any thread).
class CapturingLogger {
public:
    explicit CapturingLogger(const Clock& clock)
        : m_logger(options(clock)) {}

    [[nodiscard]] Logger& logger() { return m_logger; }
    [[nodiscard]] QStringList lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    [[nodiscard]] QStringList linesContaining(const QString& text) const { return lines().filter(text); }

private:
    Logger::Options options(const Clock& clock) {
        Logger::Options options;
        options.logDirectory = m_dir.path();
        options.clock = &clock;
        options.console = [this](const QByteArray& line) {
            std::lock_guard lock(m_mutex);
            m_lines.append(QString::fromUtf8(line).trimmed());
        };
        return options;
    }

    QTemporaryDir m_dir;
    mutable std::mutex m_mutex;
    QStringList m_lines;
    Logger m_logger; // last: its queue stops before the lines go away
};

} // namespace quill::test
