#pragma once

#include "diagnostics/Logger.h"
#include "input/ContextSelection.h"
#include "pinyin/CommandTranslationPlan.h"
#include "pinyin/FullPinyinPhraseHint.h"
#include "translation/PinyinRouting.h"
#include "translation/TranslationInvocation.h"
#include "translation/TranslationResult.h"
#include "translation/TwoStepCommandTranslation.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>
#include <stop_token>

namespace quill {

class TranslationClient;

/// Turns one piece of typed text (Chinese, full pinyin, Xiaohe shuangpin, English or a mix) into English.
/// It plans the request (literals masked, decoding hints, the ambiguity route), asks the model one of
/// five ways (local one-call resolver, open intent, audited, global two-step, or the direct request, which
/// is also the fallback of the first and the fourth), and finalises every ok answer against the source.
/// Keeps no state between calls; writes nothing into fields and no history.
class CommandTranslation {
public:
    struct Request {
        QString text;
        bool proofreadAfterTranslation = false;
        bool shuangpin = false;
        /// The caller wants a display Chinese translation beside the English.
        bool includeChineseTranslation = false;
        std::optional<ContextSelection> context;
        /// Phrase hints the caller already has; none to compute them here.
        std::optional<QList<FullPinyinPhraseHint>> fullPinyinHints;
        QString interactionID;
    };

    /// `client` must outlive the translation and every call. `routing` picks the ambiguity route.
    CommandTranslation(TranslationClient& client, PinyinRouting routing);

    /// The operation. Inside an invocation of the client (`current`) it runs in it, sharing its snapshot,
    /// deadline and stop token; otherwise in a new invocation with `stop`.
    [[nodiscard]] QCoro::Task<TranslationResult>
    performCommandTranslation(Request request, const TranslationInvocation* current = nullptr,
                              std::stop_token stop = {});

    /// The plan of a request: masked source, Xiaohe hints and block, phrase hints, guards and route.
    [[nodiscard]] CommandTranslationPlan plan(const Request& request) const;

    /// The eleven keys every request of the call logs.
    [[nodiscard]] static LogContext baseLogContext(const Request& request, const CommandTranslationPlan& plan,
                                                   bool hasExpressionPreference);

private:
    struct Call;

    [[nodiscard]] QCoro::Task<TranslationResult> run(const TranslationInvocation& invocation,
                                                     Request request);
    [[nodiscard]] QCoro::Task<TranslationResult> sendLocalOneCall(const TranslationInvocation& invocation,
                                                                  const Call& call);
    [[nodiscard]] QCoro::Task<TranslationResult> sendDirect(const TranslationInvocation& invocation,
                                                            const Call& call, bool fallbackForm);

    TranslationClient& m_client;
    PinyinRouting m_routing;
    TwoStepCommandTranslation m_twoStep;
};

} // namespace quill
