#pragma once

#include "input/ContextSelection.h"
#include "pinyin/FullPinyinDecoder.h"
#include "pinyin/TranslationOutput.h"
#include "translation/TranslationResult.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <stop_token>

namespace quill {

/// What the realtime word flow asks of the language-model client: the conversion of one word, and the
/// settlement of its result's delivery. Main thread.
class RealtimeTranslating {
public:
    struct Request {
        /// The word's pinyin as syllables joined by apostrophes.
        QString syllabified;
        /// The word as typed.
        std::optional<QString> rawInput;
        /// The word's pinyin reading: what the request is about.
        QString fallbackPinyin;
        std::optional<ContextSelection> context;
        FullPinyinDecoder::CandidateAnalysis candidateAnalysis;
        bool decodeFailed = false;
        /// Ties the call's logs and settlement together.
        QString interactionID;
    };

    virtual ~RealtimeTranslating() = default;

    /// Never fails other than by its result; `stop` cancels the request.
    [[nodiscard]] virtual QCoro::Task<TranslationResult> translateRealtime(Request request,
                                                                           std::stop_token stop) = 0;
    /// The result reached the user.
    [[nodiscard]] virtual QCoro::Task<void> confirmDelivery(TranslationOutput output) = 0;
    /// The result did not reach the user.
    [[nodiscard]] virtual QCoro::Task<void> cancelDelivery(TranslationOutput output) = 0;
};

} // namespace quill
