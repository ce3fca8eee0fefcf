#pragma once

#include <QString>

namespace quill {

/// The English of a realtime conversion as it will be typed.
class RealtimeTranslationCleaning {
public:
    RealtimeTranslationCleaning() = delete;

    /// The first non-blank line, without one pair of enclosing double quotes, then of apostrophes, and
    /// without anything from the first "("; `original` when nothing is left.
    [[nodiscard]] static QString cleanTranslation(const QString& text, const QString& original);
};

} // namespace quill
