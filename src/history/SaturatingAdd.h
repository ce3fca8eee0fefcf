#pragma once

#include <QtGlobal>
#include <limits>

namespace quill {

/// a + b, held at the 64-bit limits instead of overflowing (counts come from a file anyone can edit).
[[nodiscard]] inline qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    return sum;
}

} // namespace quill
