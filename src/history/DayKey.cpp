/*
 * Turns calendar days into text keys and back, with one format shared by both directions, and
 * finds the day a moment falls on in a time zone.
 */
#include "history/DayKey.h"

namespace quill::day_key {

namespace {
const QString kFormat = QStringLiteral("yyyy-MM-dd");
} // namespace

QString format(QDate day) {
    return day.toString(kFormat);
}

std::optional<QDate> parse(const QString& key) {
    if (key.size() != 10) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < key.size(); ++i) {
        const auto c = key.at(i).unicode();
        const bool dash = i == 4 || i == 7;
        if (dash ? c != u'-' : (c < u'0' || c > u'9')) {
            return std::nullopt;
        }
    }
    // The loop checks only the shape, so "2024-02-30" gets this far and is turned away as no real
    // date.
    const auto day = QDate::fromString(key, kFormat);
    if (!day.isValid()) {
        return std::nullopt;
    }
    return day;
}

QDate localDay(const QDateTime& time, const std::optional<QTimeZone>& zone) {
    return time.toTimeZone(zone.value_or(QTimeZone::systemTimeZone())).date();
}

} // namespace quill::day_key
