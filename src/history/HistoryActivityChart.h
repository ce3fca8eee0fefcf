#pragma once

#include "history/TypingActivitySnapshot.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QTimeZone>

namespace quill {

/// The conversions chart's data: the history store's day counts in the typed-word snapshot's shape, so the
/// one chart can show either series.
struct HistoryActivityChart {
    /// Day key ("yyyy-MM-dd") → conversions, as `HistoryStore::fetchDailyCounts` returns them.
    QMap<QString, qint64> dailyCounts;

    /// Days up to today (keys that do not parse are skipped, negative counts read as 0), ascending;
    /// `today` is today's count and `total` the sum over the month containing today.
    [[nodiscard]] static TypingActivitySnapshot snapshot(const QMap<QString, qint64>& dailyCounts,
                                                         const QDateTime& now, const QTimeZone& zone);
    [[nodiscard]] TypingActivitySnapshot snapshot(const QDateTime& now, const QTimeZone& zone) const {
        return snapshot(dailyCounts, now, zone);
    }

    /// Labels the chart shows for this series.
    static constexpr auto kTotalTitle = u"本月";
    static constexpr auto kUnitLabel = u"次";
    static constexpr auto kQuantityLabel = u"转换次数";
};

} // namespace quill
