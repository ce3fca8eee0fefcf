/*
 * Converts between QDateTime and the fixed-layout text form with a "T" between date and time and a
 * zone at the end. Writing goes through UTC, so its zone letter is constant. Reading picks the
 * fields from fixed positions, walks on from position 19 through the optional fraction and the
 * zone, and leaves range checks to QDate, QTime and QDateTime. Malformed input gives nullopt at
 * whichever stage notices it.
 */
#include "history/InternetDateTime.h"

#include <QTimeZone>

namespace quill::internet_date_time {

namespace {

/// Reads `count` ASCII digits at `pos`; nullopt when any is missing.
std::optional<int> digits(const QString& s, qsizetype pos, int count) {
    // Text that is too short counts as a missing field, so parse can ask for fixed positions
    // without checking the length first.
    if (pos + count > s.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const auto c = s.at(pos + i).unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool charAt(const QString& s, qsizetype pos, char16_t expected) {
    return pos < s.size() && s.at(pos).unicode() == expected;
}

} // namespace

QString format(const QDateTime& time) {
    // The Z in the pattern is a quoted literal, not taken from the time's zone, so the conversion
    // to UTC must come first: 10:30 at +02:00 is written as 08:30:00Z. Milliseconds are dropped,
    // not rounded.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> parse(const QString& text, bool allowFraction) {
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || !charAt(text, 4, u'-') ||
        !charAt(text, 7, u'-') || !charAt(text, 10, u'T') || !charAt(text, 13, u':') ||
        !charAt(text, 16, u':')) {
        return std::nullopt;
    }
    qsizetype pos = 19;
    int millis = 0;
    if (charAt(text, pos, u'.')) {
        if (!allowFraction) {
            return std::nullopt;
        }
        ++pos;
        const auto fractionStart = pos;
        // The weight of the next digit in milliseconds: ".25" gives 200 + 50 = 250. After three
        // digits it reaches 0, so ".1239" gives 123: further digits are accepted but cut off, and
        // millis cannot exceed 999.
        int scale = 100;
        // isDigit also accepts digits of other scripts, for which subtracting '0' would give
        // nonsense; the bound of 128 keeps the loop to ASCII.
        while (pos < text.size() && text.at(pos).isDigit() && text.at(pos).unicode() < 128) {
            millis += (text.at(pos).unicode() - u'0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == fractionStart) {
            return std::nullopt;
        }
    }
    int offsetSeconds = 0;
    if (charAt(text, pos, u'Z')) {
        ++pos;
    } else if (charAt(text, pos, u'+') || charAt(text, pos, u'-')) {
        const int sign = charAt(text, pos, u'-') ? -1 : 1;
        const auto offsetHours = digits(text, pos + 1, 2);
        const auto offsetMinutes = digits(text, pos + 4, 2);
        if (!offsetHours || !offsetMinutes || !charAt(text, pos + 3, u':') || *offsetHours > 23 ||
            *offsetMinutes > 59) {
            return std::nullopt;
        }
        // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800 seconds.
        offsetSeconds = sign * (*offsetHours * 3600 + *offsetMinutes * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second, millis);
    // digits checks characters, not ranges, so a month 13, a 30 February or a second 60 is turned
    // away here.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    const QDateTime result(date, time, QTimeZone(offsetSeconds));
    // Catches offsets that pass the 23:59 check above but lie outside the range QTimeZone
    // supports.
    if (!result.isValid()) {
        return std::nullopt;
    }
    return result.toUTC();
}

} // namespace quill::internet_date_time
