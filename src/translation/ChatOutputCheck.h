#pragma once

#include "pinyin/TranslationOutcome.h"
#include "translation/ChatRequest.h"

#include <QString>
#include <optional>

namespace quill {

/// The verdict on a model's text: the accepted outcome, or the reason code logged for a rejection.
struct ChatOutputVerdict {
    std::optional<TranslationOutcome> outcome;
    QString rejectionReason;
};

/// Checks the model's text against the output contract of its request, first rule that applies:
/// open-intent candidates → open-intent policy; ambiguity spans → span decisions; otherwise the route's
/// own check. A rejection on the command route logs the code of a second validation without the
/// pinyin-evidence flag ("none" when that one passes).
[[nodiscard]] ChatOutputVerdict checkChatOutput(const QString& modelText, const ChatRequest& request);

} // namespace quill
