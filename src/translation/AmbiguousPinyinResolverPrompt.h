#pragma once

#include "pinyin/AmbiguousPinyinRequest.h"
#include "pinyin/AmbiguousPinyinSpan.h"
#include "pinyin/Message.h"
#include "pinyin/PinyinGuardFragment.h"

#include <QList>
#include <QString>
#include <optional>

/// The ambiguous-pinyin resolver request: a system prompt that asks for one Chinese reading per span and
/// the final English, and the spans with their decoder evidence as JSON in the user message.
namespace quill::AmbiguousPinyinResolverPrompt {

struct Input {
    /// The whole text to translate.
    QString text;
    /// The router's spans, in its order.
    QList<AmbiguousPinyinSpan> spans;
    bool proofread = false;
    /// Whether the reply must carry a display Chinese translation; the reply example then shows a string
    /// for "chinese_translation" instead of null.
    bool includeChineseTranslation = false;
    /// The prompt reference of the call's context.
    std::optional<QString> referenceContext;
    /// The preset English preference; the request carries its first 500 characters.
    std::optional<QString> englishPreference;
};

/// Placed before the request JSON in the user message.
[[nodiscard]] const QString& userLabel();

/// The resolver's system prompt with the reply example's "chinese_translation" placeholder.
[[nodiscard]] QString systemPrompt(bool chineseTranslationWanted);

/// The request, each span analysed now by the shared full-pinyin decoder (k = 8).
[[nodiscard]] AmbiguousPinyinRequest request(const Input& input);

/// System and user message; the user message carries "{}" when the request cannot be written.
[[nodiscard]] QList<Message> messages(const Input& input);

/// One guard per span: its source, case-insensitive, matched also when re-segmented.
[[nodiscard]] QList<PinyinGuardFragment> spanGuards(const QList<AmbiguousPinyinSpan>& spans);

} // namespace quill::AmbiguousPinyinResolverPrompt
