#pragma once

#include <QList>
#include <QString>

namespace quill {

class Logger;

/// How long after the process started each step of the start-up ended, up to the running key listener,
/// and the processor time the process had used by then (the rest was waiting: for a processor under
/// load, for the disk, for a server), as DEBUG lines "[startup] phase". Steps marked before the logger knows
/// whether it writes DEBUG lines are kept until `attach`. Main thread only.
class StartupPhases {
public:
    /// Notes that `phase` ended now; after `finish` it does nothing.
    void mark(const QString& phase);
    /// Writes the phases kept so far, and each later one as it ends, to `logger` (when it writes DEBUG).
    void attach(Logger& logger);
    /// The last phase (the key listener runs): later marks are not start-up.
    void finish(const QString& phase);

    /// Milliseconds since this process started.
    [[nodiscard]] static double sinceProcessStart();
    /// Milliseconds of processor time this process has used, all its threads together.
    [[nodiscard]] static double processorTime();

private:
    struct Phase {
        QString name;
        double elapsedMs;
        double cpuMs;
    };
    void write(const Phase& phase) const;

    QList<Phase> m_kept;
    Logger* m_logger = nullptr;
    bool m_finished = false;
};

} // namespace quill
