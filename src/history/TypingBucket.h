#pragma once

#include <QDate>
#include <QtGlobal>

namespace quill {

/// One bar of the chart: the local days `start` … `end` (inclusive; equal for a daily bar) and their sum.
struct TypingBucket {
    QDate start;
    QDate end;
    qint64 words = 0;

    friend bool operator==(const TypingBucket&, const TypingBucket&) = default;
};

} // namespace quill
