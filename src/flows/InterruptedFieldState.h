#pragma once

#include "replacement/ReplaceEngine.h"

#include <QString>
#include <optional>

namespace quill {

/// What a sentence command that did not end with its English in place left in the field, for the user.
/// Read from the field where it can be read: keys sent are not keys taken (an input method may drop
/// them, the focus may have moved before they landed). Where it cannot, the keys that went out tell.
struct InterruptedFieldState {
    enum class Kind {
        untouched,             ///< the sentence as the user left it
        marksLeft,             ///< the sentence and loading marks after it
        sentencePartlyDeleted, ///< part of the sentence, no English
        sentenceDeleted,       ///< nothing of the sentence, no English
        englishPartlyTyped,
        englishTyped, ///< the whole English, not verified in time
        unread,       ///< keys of ours went out, and the field could not be read (or reads otherwise)
        replaced,     ///< the application replaced the field by a copy holding the sentence as typed
        /// every key went out and a settled read shows other text than the English in the sentence's place
        readsOtherwise,
    };
    Kind kind = Kind::untouched;
    /// What the field holds in the sentence's place, when it was read.
    std::optional<QString> shown;

    /// From the field's `text`: its part before the sentence and after the caret as when the sentence was
    /// read (`before`, `after`), between them the `sentence` or what replaced it. Nothing when the field no
    /// longer shows those parts, or shows neither the sentence nor the English growing in its place.
    [[nodiscard]] static std::optional<InterruptedFieldState> read(const QString& text, const QString& before,
                                                                   const QString& sentence,
                                                                   const QString& after,
                                                                   const QString& english);
    /// Keys of ours went out and the field tells nothing of what became of them: said plainly, never
    /// guessed from the keys.
    [[nodiscard]] static InterruptedFieldState unreadable() { return {Kind::unread, std::nullopt}; }
    /// The field is gone, and the application's focused field in its place holds the sentence as typed.
    [[nodiscard]] static InterruptedFieldState replacedByACopy() { return {Kind::replaced, std::nullopt}; }
    /// The field settled on `shown` where the English should be: told as it reads.
    [[nodiscard]] static InterruptedFieldState readingOtherwise(QString shown) {
        return {Kind::readsOtherwise, std::move(shown)};
    }
    /// From the keys that went out: nothing when none did.
    [[nodiscard]] static std::optional<InterruptedFieldState>
    sent(const ReplaceEngine::ReplaceProgress& progress);

    /// Part or all of the user's sentence is gone and no English took its place.
    [[nodiscard]] bool sentenceLost() const;
    /// Logged as "field_state"; empty for an untouched field.
    [[nodiscard]] QString code() const;
    /// What the toast says of the field: what it holds where it was read and no English reached it.
    [[nodiscard]] QString text() const;

    friend bool operator==(const InterruptedFieldState&, const InterruptedFieldState&) = default;
};

} // namespace quill
