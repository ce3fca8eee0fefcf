#pragma once

#include "input/ContextSelection.h"
#include "pinyin/TranslationOutput.h"
#include "translation/TranslationResult.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <stop_token>

namespace quill {

/// What the sentence command asks of the language-model client: one command translation, and the
/// settlement of its result's delivery. Main thread.
class SentenceTranslating {
public:
    struct Request {
        QString text;
        bool proofreadAfterTranslation = true;
        bool shuangpin = false;
        bool includeChineseTranslation = false;
        std::optional<ContextSelection> context;
        /// Ties the call's logs and settlement together.
        QString interactionID;
    };

    virtual ~SentenceTranslating() = default;

    /// Never fails other than by its result; `stop` cancels the request.
    [[nodiscard]] virtual QCoro::Task<TranslationResult> performCommandTranslation(Request request,
                                                                                   std::stop_token stop) = 0;
    /// The result reached the user.
    [[nodiscard]] virtual QCoro::Task<void> confirmDelivery(TranslationOutput output) = 0;
    /// The result did not reach the user.
    [[nodiscard]] virtual QCoro::Task<void> cancelDelivery(TranslationOutput output) = 0;
};

} // namespace quill
