#pragma once

#include <QString>
#include <QStringList>

namespace quill {

/// A dictionary phrase found in a run of full-pinyin words of the input.
struct FullPinyinPhraseHint {
    QString source;         ///< 2 to 4 lower-case words joined by single spaces
    QStringList candidates; ///< exact-phrase Chinese candidates, best first (at most 3)

    friend bool operator==(const FullPinyinPhraseHint&, const FullPinyinPhraseHint&) = default;
};

} // namespace quill
