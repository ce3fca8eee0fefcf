#pragma once

#include "history/TypingDay.h"

#include <QList>

namespace quill {

/// Today's words, a total and the per-day list (ascending by date, none later than today).
struct TypingActivitySnapshot {
    qint64 today = 0;
    qint64 total = 0;
    QList<TypingDay> days;

    [[nodiscard]] static TypingActivitySnapshot empty() { return {}; }

    friend bool operator==(const TypingActivitySnapshot&, const TypingActivitySnapshot&) = default;
};

} // namespace quill
