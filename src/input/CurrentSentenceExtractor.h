#pragma once

#include "input/CurrentSentenceTarget.h"

#include <QString>
#include <optional>

namespace quill {

/// Finds the last sentence before the caret of a field's text (ICU sentence breaks, and every terminator
/// before white space; UTF-16 offsets).
class CurrentSentenceExtractor {
public:
    CurrentSentenceExtractor() = delete;

    /// Longest sentence taken, in characters.
    static constexpr int kMaximumCharacters = 300;

    /// Nothing when the caret is at the start, only white space precedes it, or it follows a line break.
    [[nodiscard]] static std::optional<CurrentSentenceTarget> target(const QString& text, qint64 caretUTF16);
};

} // namespace quill
