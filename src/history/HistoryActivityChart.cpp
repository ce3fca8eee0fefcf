#include "history/HistoryActivityChart.h"

#include "history/DayKey.h"
#include "history/SaturatingAdd.h"

#include <algorithm>

namespace quill {

TypingActivitySnapshot HistoryActivityChart::snapshot(const QMap<QString, qint64>& dailyCounts,
                                                      const QDateTime& now, const QTimeZone& zone) {
    const auto today = now.toTimeZone(zone).date();
    TypingActivitySnapshot result;
    for (auto it = dailyCounts.cbegin(); it != dailyCounts.cend(); ++it) {
        const auto day = day_key::parse(it.key());
        if (!day || *day > today) {
            continue;
        }
        result.days.append({*day, std::max<qint64>(it.value(), 0)});
    }
    std::stable_sort(result.days.begin(), result.days.end(),
                     [](const TypingDay& a, const TypingDay& b) { return a.date < b.date; });
    for (const auto& day : result.days) {
        if (day.date.year() == today.year() && day.date.month() == today.month()) {
            result.total = saturatingAdd(result.total, day.words);
        }
        if (day.date == today) {
            result.today = day.words;
        }
    }
    return result;
}

} // namespace quill
