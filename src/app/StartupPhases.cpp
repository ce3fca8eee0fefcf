#include "app/StartupPhases.h"

#include "diagnostics/Logger.h"

#include <QFile>
#include <cmath>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace quill {

namespace {

/// Seconds since boot at which this process started (field 22 of /proc/self/stat), read once.
double processStartSeconds() {
    static const double start = [] {
        QFile file(QStringLiteral("/proc/self/stat"));
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nan("");
        }
        const QByteArray stat = file.readAll();
        // The command name may hold spaces and parentheses: the fields follow its last ')'.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        constexpr int kStartTimeField = 22 - 3; // fields 1 and 2 come before the cut
        if (fields.size() <= kStartTimeField) {
            return std::nan("");
        }
        return fields.at(kStartTimeField).toDouble() / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }();
    return start;
}

} // namespace

double StartupPhases::sinceProcessStart() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const double seconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    return std::round((seconds - processStartSeconds()) * 10000.0) / 10.0;
}

double StartupPhases::processorTime() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0;
    };
    return std::round((ms(usage.ru_utime) + ms(usage.ru_stime)) * 10.0) / 10.0;
}

void StartupPhases::mark(const QString& phase) {
    if (m_finished) {
        return;
    }
    const Phase ended{phase, sinceProcessStart(), processorTime()};
    if (m_logger != nullptr) {
        write(ended);
    } else {
        m_kept.append(ended);
    }
}

void StartupPhases::attach(Logger& logger) {
    m_logger = &logger;
    for (const Phase& phase : std::as_const(m_kept)) {
        write(phase);
    }
    m_kept.clear();
}

void StartupPhases::finish(const QString& phase) {
    mark(phase);
    m_finished = true;
    m_kept.clear();
}

void StartupPhases::write(const Phase& phase) const {
    if (!m_logger->debugEnabled()) {
        return;
    }
    m_logger->write(LogLevel::Debug, QStringLiteral("[startup] phase"),
                    {{QStringLiteral("phase"), phase.name},
                     {QStringLiteral("elapsed_ms"), phase.elapsedMs},
                     {QStringLiteral("cpu_ms"), phase.cpuMs}},
                    false);
}

} // namespace quill
