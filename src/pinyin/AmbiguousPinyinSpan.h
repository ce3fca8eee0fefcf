#pragma once

#include <QString>
#include <QStringList>

namespace quill {

/// A stretch of the input that reads as pinyin but may also be English or another reading.
struct AmbiguousPinyinSpan {
    QString source;         ///< as typed: one lower-case word, or a phrase's words joined by single spaces
    QString syllabified;    ///< syllables joined by "'", words still separated by spaces
    QStringList candidates; ///< Chinese candidates, best first

    friend bool operator==(const AmbiguousPinyinSpan&, const AmbiguousPinyinSpan&) = default;
};

} // namespace quill
