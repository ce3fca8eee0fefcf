#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

/// Day keys ("yyyy-MM-dd", Gregorian, ASCII digits) name local calendar days in the stores and charts.
namespace quill::day_key {

[[nodiscard]] QString format(QDate day);
/// nullopt unless `key` is exactly a valid "yyyy-MM-dd" date.
[[nodiscard]] std::optional<QDate> parse(const QString& key);

/// The local calendar day of `time` in `zone`, or in the system's current zone when `zone` is absent.
[[nodiscard]] QDate localDay(const QDateTime& time, const std::optional<QTimeZone>& zone);

} // namespace quill::day_key
