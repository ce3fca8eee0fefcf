#pragma once

#include "platform/AXRange.h"

#include <QString>

namespace quill {

/// The sentence before the caret of a field, the range that a replacement overwrites and how many
/// characters (grapheme clusters) that range holds.
struct CurrentSentenceTarget {
    /// The smallest edit typed from the caret: delete `deleteCount` characters backwards, then type `text`.
    struct SuffixReplacement {
        int deleteCount = 0;
        QString text;
        friend bool operator==(const SuffixReplacement&, const SuffixReplacement&) = default;
    };

    QString text;             ///< the sentence, trimmed, at most its last 300 characters
    AXRange replacementRange; ///< UTF-16: from the sentence's start to the caret (trigger spaces included)
    int replacementCharacterCount = 0;

    /// Deletes the range's differing tail (backing off to a word start inside an ASCII word) and types
    /// the rest of `replacement` plus one space; `additionalDeleteCount` characters more are deleted.
    [[nodiscard]] SuffixReplacement suffixReplacement(const QString& replacement,
                                                      int additionalDeleteCount) const;

    friend bool operator==(const CurrentSentenceTarget&, const CurrentSentenceTarget&) = default;
};

} // namespace quill
