#pragma once

#include <QString>

namespace quill {

/// The cleaning rule for the custom inline feedback texts.
class InlineFeedbackCustomization {
public:
    InlineFeedbackCustomization() = delete;

    static constexpr qsizetype kMaximumCharacters = 10;

    /// Drops every character (grapheme cluster) holding a scalar below U+0020 or in U+007F–U+009F, then
    /// keeps the first 10 characters.
    [[nodiscard]] static QString sanitize(const QString& text);
};

} // namespace quill
