#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

/// ISO 8601 internet date-times ("2024-05-01T08:30:00Z"), the form history rows store their times in.
namespace quill::internet_date_time {

/// UTC, whole seconds, zone written as "Z".
[[nodiscard]] QString format(const QDateTime& time);

/// Parses "yyyy-MM-ddTHH:mm:ss" with an optional fraction of seconds when `allowFraction`, followed by
/// "Z" or a "+hh:mm"/"-hh:mm" offset. Anything else (a missing zone, extra text) is nullopt.
[[nodiscard]] std::optional<QDateTime> parse(const QString& text, bool allowFraction);

} // namespace quill::internet_date_time
