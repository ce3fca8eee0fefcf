#pragma once

#include <QFile>
#include <QtGlobal>

namespace quill::test {

/// Bytes this process has read so far through read calls (rchar of /proc/self/io); -1 when unknown.
inline qint64 bytesReadByProcess() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const auto& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:")) {
            return line.mid(6).trimmed().toLongLong();
        }
    }
    return -1;
}

} // namespace quill::test
