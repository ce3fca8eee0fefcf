#pragma once

#include <QString>
#include <QStringList>
#include <optional>

/// The two messages of the one-call open pinyin intent request: a system prompt that recovers the
/// Chinese intent and translates it, ending with the output protocol, and the Chinese user message.
namespace quill::OpenPinyinIntentPrompt {

struct UserInput {
    QString requestText;    ///< the masked text of the plan
    QString syllabified;    ///< the span's syllables, shown unchanged
    QStringList candidates; ///< numbered in the message; may be empty
    bool includeChineseTranslation = false;
    std::optional<QString> referenceContext;
    std::optional<QString> englishExpressionPreference;
};

struct Messages {
    QString system;
    QString user;
};

/// Both messages. The preference block (and the system prompt's note about it) is left out when the
/// preference is absent or empty or cannot be written as JSON.
[[nodiscard]] Messages build(const UserInput& input);

} // namespace quill::OpenPinyinIntentPrompt
