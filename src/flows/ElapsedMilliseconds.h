#pragma once

#include <QDateTime>
#include <algorithm>

namespace quill {

/// Whole milliseconds from `from` to `to`, never negative.
[[nodiscard]] inline qint64 elapsedMilliseconds(const QDateTime& from, const QDateTime& to) {
    return std::max<qint64>(0, from.msecsTo(to));
}

} // namespace quill
