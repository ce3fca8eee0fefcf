#pragma once

#include "history/TypingActivitySnapshot.h"
#include "history/TypingBucket.h"
#include "history/TypingChartRange.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

namespace quill {

/// Bucketing of a snapshot's days into the bars of a chart range.
class TypingChartData {
public:
    TypingChartData() = delete;

    /// Oldest first. `week`: exactly 7 daily bars ending today. `month`: one bar per week of the month
    /// containing today (weeks start on Monday), the first starting on the 1st and the last ending on the
    /// month's last day; weeks after today still get a bar, and days after today never count.
    [[nodiscard]] static QList<TypingBucket> buckets(const TypingActivitySnapshot& snapshot,
                                                     TypingChartRange range, const QDateTime& now,
                                                     const QTimeZone& zone);
};

} // namespace quill
