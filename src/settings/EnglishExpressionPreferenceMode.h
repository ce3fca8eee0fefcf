#pragma once

#include "settings/RawEnum.h"

namespace quill {

/// Preferred register of the English output. `custom` is never offered and the settings store turns it
/// back into `automatic`.
enum class EnglishExpressionPreferenceMode {
    automatic,
    formalWriting,
    casualConversation,
    custom,
};

template <> struct RawCases<EnglishExpressionPreferenceMode> {
    static constexpr std::array<std::pair<EnglishExpressionPreferenceMode, const char*>, 4> kCases{{
        {EnglishExpressionPreferenceMode::automatic, "automatic"},
        {EnglishExpressionPreferenceMode::formalWriting, "formal_writing"},
        {EnglishExpressionPreferenceMode::casualConversation, "casual_conversation"},
        {EnglishExpressionPreferenceMode::custom, "custom"},
    }};
};

/// The modes offered to the user, in order: automatic, formal writing, casual conversation.
[[nodiscard]] constexpr std::array<EnglishExpressionPreferenceMode, 3>
availableEnglishExpressionPreferenceModes() {
    return {EnglishExpressionPreferenceMode::automatic, EnglishExpressionPreferenceMode::formalWriting,
            EnglishExpressionPreferenceMode::casualConversation};
}

} // namespace quill
