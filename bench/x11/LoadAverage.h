#pragma once

#include <QFile>
#include <QString>
#include <string>

/// The machine's load average, printed with the figures.
inline std::string loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : std::string("?");
}
