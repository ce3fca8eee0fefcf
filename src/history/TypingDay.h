#pragma once

#include <QDate>
#include <QtGlobal>

namespace quill {

/// The words typed (or conversions made) on one local calendar day.
struct TypingDay {
    QDate date;
    qint64 words = 0;

    friend bool operator==(const TypingDay&, const TypingDay&) = default;
};

} // namespace quill
