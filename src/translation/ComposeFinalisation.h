#pragma once

#include "input/ContextSelection.h"
#include "pinyin/PinyinDetector.h"
#include "settings/EnglishExpressionPreferenceMode.h"
#include "translation/ChatRequest.h"
#include "translation/TranslationInvocation.h"
#include "translation/TranslationResult.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <stop_token>

namespace quill {

class TranslationClient;

/// Turns text composed on an English keyboard (English with possible errors, mixed with full pinyin or
/// Xiaohe codes) into the final English: one request with a prompt of its own; the result is the round
/// trip's, untouched.
class ComposeFinalisation {
public:
    struct Request {
        QString text;
        bool shuangpin = false;
        std::optional<ContextSelection> context;
        QString interactionID;
    };

    /// `client` must outlive the finalisation and every call.
    explicit ComposeFinalisation(TranslationClient& client);

    /// The operation, with the entry rule of the client (see `CommandTranslation`).
    [[nodiscard]] QCoro::Task<TranslationResult>
    composeFinalize(Request request, const TranslationInvocation* current = nullptr,
                    std::stop_token stop = {});

    /// The request of `request`: Xiaohe hints (shuangpin only; a token is English when the detector's
    /// dictionary holds it in lower case), the messages, the five log keys and the hints' guards.
    [[nodiscard]] static ChatRequest chatRequest(const Request& request, const PinyinDetector& detector,
                                                 EnglishExpressionPreferenceMode mode);

private:
    TranslationClient& m_client;
};

} // namespace quill
