/*
 * Keeps the chart's snapshot, range and selection and turns them into periods, column heights and
 * texts. The current time and zone are passed in on each call, so the model needs no clock. For
 * drawing, buckets() supplies the periods, scale() finds their largest count and fillHeight()
 * measures each count against it.
 */
#include "ui/activity/ActivityChartModel.h"

#include "history/TypingChartData.h"

#include <algorithm>

namespace quill {

ActivityChartLabels ActivityChartLabels::typing() {
    return {QStringLiteral("累计"), QStringLiteral("词"), QStringLiteral("输入词数")};
}

ActivityChartLabels ActivityChartLabels::conversions() {
    return {QStringLiteral("本月"), QStringLiteral("次"), QStringLiteral("转换次数")};
}

// The C locale (a session without a language) names no user's language: the weekdays then match the
// rest of the page, which is Chinese.
ActivityChartModel::ActivityChartModel(ActivityChartLabels labels, QLocale locale)
    : m_labels(std::move(labels))
    , m_locale(locale.language() == QLocale::C ? QLocale(QLocale::Chinese, QLocale::China)
                                               : std::move(locale)) {}

void ActivityChartModel::setSnapshot(TypingActivitySnapshot snapshot, bool unavailable) {
    m_snapshot = std::move(snapshot);
    m_unavailable = unavailable;
}

void ActivityChartModel::setRange(TypingChartRange range) {
    // Setting the same range again keeps the selection. A real change drops it, because a day of
    // the week view is no period of the month view.
    if (m_range != range) {
        m_range = range;
        m_selected.reset();
    }
}

QList<TypingBucket> ActivityChartModel::buckets(const QDateTime& now, const QTimeZone& zone) const {
    return TypingChartData::buckets(m_snapshot, m_range, now, zone);
}

qint64 ActivityChartModel::scale(const QList<TypingBucket>& buckets) {
    // Starting at 1 gives an empty or all-zero list a scale that can be divided by.
    qint64 largest = 1;
    for (const auto& bucket : buckets) {
        largest = std::max(largest, bucket.words);
    }
    return largest;
}

double ActivityChartModel::fillHeight(qint64 words, qint64 scale) {
    if (words < 1) {
        return 0.0;
    }
    // With a scale of 200, 200 words reach kMaxFill and 50 words a quarter of it, but any count
    // above zero gets at least kMinFill.
    return std::max(kMinFill,
                    static_cast<double>(words) * kMaxFill / static_cast<double>(std::max<qint64>(1, scale)));
}

QString ActivityChartModel::figureText(qint64 value) const {
    // A dash replaces the number when the data could not be read, so that it is not taken for a
    // real zero.
    return m_unavailable ? QString(QChar(0x2014)) : m_locale.toString(value);
}

QString ActivityChartModel::label(const TypingBucket& bucket) const {
    if (m_range == TypingChartRange::week) {
        return m_locale.toString(bucket.start, QStringLiteral("ddd"));
    }
    // A period from the 8th to the 14th reads "8–14".
    return QString::number(bucket.start.day()) + QChar(0x2013) + QString::number(bucket.end.day());
}

QString ActivityChartModel::accessibilityLabel(const TypingBucket& bucket) const {
    return label(bucket) + QChar(0xFF0C) + QString::number(bucket.words) + QLatin1Char(' ') +
           m_labels.unitLabel;
}

QString ActivityChartModel::footnote(const QDateTime& now, const QTimeZone& zone) const {
    const QString separator = QStringLiteral(" \u00B7 ");
    // Tested first, so the failure text also replaces that of a selected period.
    if (m_unavailable) {
        return QStringLiteral("暂时无法读取统计");
    }
    if (m_selected) {
        // A period starting exactly now counts as begun; a later one says so instead of showing a
        // count of 0.
        if (m_selected->start.startOfDay(zone) > now) {
            return label(*m_selected) + separator + QStringLiteral("尚未开始");
        }
        return label(*m_selected) + separator + QString::number(m_selected->words) + QLatin1Char(' ') +
               m_labels.unitLabel;
    }
    if (m_range == TypingChartRange::week) {
        return QStringLiteral("近 7 天") + separator + m_labels.quantityLabel;
    }
    return QStringLiteral("本月") + separator + QStringLiteral("每周") + m_labels.quantityLabel;
}

} // namespace quill
