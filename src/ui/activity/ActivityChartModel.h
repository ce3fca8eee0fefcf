#pragma once

#include "history/TypingActivitySnapshot.h"
#include "history/TypingBucket.h"
#include "history/TypingChartRange.h"
#include "ui/activity/ActivityChartLabels.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace quill {

/// What the activity chart shows: the periods of the chosen range with their scale, the two figures, the
/// labels and the footnote, and the selected period. Recomputed on every read from the snapshot and the
/// moment given; nothing is cached.
class ActivityChartModel {
public:
    /// Height of the tallest fill and of the whole bar area, in points.
    static constexpr double kMaxFill = 110.0;
    static constexpr double kMinFill = 2.0;

    explicit ActivityChartModel(ActivityChartLabels labels, QLocale locale = QLocale());

    void setSnapshot(TypingActivitySnapshot snapshot, bool unavailable);
    [[nodiscard]] const TypingActivitySnapshot& snapshot() const { return m_snapshot; }
    [[nodiscard]] bool isUnavailable() const { return m_unavailable; }
    [[nodiscard]] const ActivityChartLabels& labels() const { return m_labels; }

    [[nodiscard]] TypingChartRange range() const { return m_range; }
    /// A new range clears the selection.
    void setRange(TypingChartRange range);
    [[nodiscard]] const std::optional<TypingBucket>& selected() const { return m_selected; }
    void select(const TypingBucket& bucket) { m_selected = bucket; }
    void clearSelection() { m_selected.reset(); }

    /// The periods of the current range, oldest first.
    [[nodiscard]] QList<TypingBucket> buckets(const QDateTime& now, const QTimeZone& zone) const;
    /// The largest count of the periods, at least 1.
    [[nodiscard]] static qint64 scale(const QList<TypingBucket>& buckets);
    /// Height of a period's fill: none below 1, else words × 110 ÷ scale but at least 2.
    [[nodiscard]] static double fillHeight(qint64 words, qint64 scale);

    /// "—" while unavailable, else the count with the locale's grouping.
    [[nodiscard]] QString figureText(qint64 value) const;
    /// Week: the abbreviated weekday; month: "d–d" of the period's first and last day.
    [[nodiscard]] QString label(const TypingBucket& bucket) const;
    /// Label, "，", the count and the unit.
    [[nodiscard]] QString accessibilityLabel(const TypingBucket& bucket) const;
    [[nodiscard]] QString footnote(const QDateTime& now, const QTimeZone& zone) const;

private:
    ActivityChartLabels m_labels;
    QLocale m_locale;
    TypingActivitySnapshot m_snapshot;
    bool m_unavailable = false;
    TypingChartRange m_range = TypingChartRange::week;
    std::optional<TypingBucket> m_selected;
};

} // namespace quill
