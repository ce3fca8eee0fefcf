/*
 * Turns a snapshot's per-day counts into chart bars, either seven single days or the weeks of the
 * current month. The given time and zone decide which day is today, and both layouts are built
 * from that date.
 */
#include "history/TypingChartData.h"

#include "history/SaturatingAdd.h"

#include <algorithm>

namespace quill {

QString rawValue(TypingChartRange range) {
    switch (range) {
    case TypingChartRange::week:
        return QStringLiteral("周");
    case TypingChartRange::month:
        return QStringLiteral("月");
    }
    return {};
}

QList<TypingBucket> TypingChartData::buckets(const TypingActivitySnapshot& snapshot, TypingChartRange range,
                                             const QDateTime& now, const QTimeZone& zone) {
    const auto today = now.toTimeZone(zone).date();
    QList<TypingBucket> bars;
    // An invalid time has no date to count from, so the result is an empty list.
    if (!today.isValid()) {
        return bars;
    }
    if (range == TypingChartRange::week) {
        for (int offset = -6; offset <= 0; ++offset) {
            const auto day = today.addDays(offset);
            const auto entry = std::find_if(snapshot.days.cbegin(), snapshot.days.cend(),
                                            [&](const TypingDay& d) { return d.date == day; });
            // A day without an entry still gets a bar, with 0 words, which keeps the count at
            // seven.
            bars.append({day, day, entry != snapshot.days.cend() ? entry->words : 0});
        }
        return bars;
    }

    const QDate monthStart(today.year(), today.month(), 1);
    const auto monthEnd = monthStart.addMonths(1); // exclusive
    for (auto cursor = monthStart; cursor < monthEnd;) {
        // dayOfWeek runs from 1 (Monday) to 7, so the step is 7 down to 1 days and the loop
        // advances. For May 2024, Wednesday the 1st gives 8 - 3 = 5 and a bar for 1 to 5 May; the
        // last bar starts on Monday the 27th and is cut at 1 June, so it ends on the 31st.
        const auto weekEnd = cursor.addDays(8 - cursor.dayOfWeek()); // the next Monday
        const auto limit = std::min(weekEnd, monthEnd);
        qint64 words = 0;
        for (const auto& day : snapshot.days) {
            if (day.date >= cursor && day.date < limit && day.date <= today) {
                words = saturatingAdd(words, day.words);
            }
        }
        bars.append({cursor, limit.addDays(-1), words});
        cursor = limit;
    }
    return bars;
}

} // namespace quill
