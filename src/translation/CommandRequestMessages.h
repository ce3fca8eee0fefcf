#pragma once

#include "input/ContextSelection.h"
#include "pinyin/FullPinyinPhraseHint.h"
#include "pinyin/Message.h"

#include <QList>
#include <QString>
#include <optional>

/// The messages of a command request: the translation rules as the system message, the request
/// settings and the source (with its decoding hints) as the user message, then the preference, the
/// reference context and the output contract. Used by the direct request and by the translation steps
/// of the two-step and audited paths. Pure functions.
namespace quill::CommandRequestMessages {

struct Input {
    /// Placed between the source markers (the masked text, or a resolved Chinese reading).
    QString sourceText;
    /// The Xiaohe hint block, when the request carries one.
    std::optional<QString> xiaoheHint;
    QList<FullPinyinPhraseHint> fullPinyinHints;
    bool proofread = false;
    /// Whether Xiaohe codes may occur in the source.
    bool shuangpin = false;
    /// Whether an "ok" answer must carry a display Chinese translation.
    bool includeChineseTranslation = false;
    std::optional<QString> englishPreference;
    std::optional<ContextSelection> context;
};

/// The four lines that state proofreading, Xiaohe and the two Chinese fields.
[[nodiscard]] QString settingsHeader(bool proofread, bool shuangpin, bool includeChineseTranslation);

/// System and user message with every section added.
[[nodiscard]] QList<Message> build(const Input& input);

} // namespace quill::CommandRequestMessages
