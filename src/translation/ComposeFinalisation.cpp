#include "translation/ComposeFinalisation.h"

#include "core/text/Text.h"
#include "pinyin/CommandTranslationRequest.h"
#include "pinyin/ShuangpinDecoder.h"
#include "translation/CommandPromptSections.h"
#include "translation/ComposePrompt.h"
#include "translation/TranslationClient.h"

namespace quill {

ComposeFinalisation::ComposeFinalisation(TranslationClient& client)
    : m_client(client) {}

ChatRequest ComposeFinalisation::chatRequest(const Request& request, const PinyinDetector& detector,
                                             EnglishExpressionPreferenceMode mode) {
    QList<ShuangpinDecoder::Hint> hints;
    std::optional<QString> hintBlock;
    if (request.shuangpin) {
        const auto isEnglish = [&detector](const QString& token) {
            return detector.dictionary().contains(text::lowerRoot(token));
        };
        hints = ShuangpinDecoder::makeTokenHints(request.text, isEnglish, false);
        hintBlock = ShuangpinDecoder::formattedHintBlock(hints);
    }
    qsizetype wordCandidates = 0;
    for (const ShuangpinDecoder::Hint& hint : hints) {
        wordCandidates += hint.reliableWordEvidence ? 1 : 0;
    }

    ChatRequest chat;
    chat.text = request.text;
    chat.messages = ComposePrompt::messages(
        request.text, hintBlock, CommandPromptSections::englishPreferenceText(mode), request.context);
    chat.route = PromptRoute::captureCompose;
    chat.interactionID = request.interactionID;
    chat.ctxExtras = LogContext{
        {QStringLiteral("shuangpin"), request.shuangpin},
        {QStringLiteral("has_expression_preference"),
         mode == EnglishExpressionPreferenceMode::formalWriting ||
             mode == EnglishExpressionPreferenceMode::casualConversation},
        {QStringLiteral("xiaohe_hint"), hintBlock.has_value()},
        {QStringLiteral("xiaohe_candidate_hints"), int(hints.size())},
        {QStringLiteral("xiaohe_word_candidates"), int(wordCandidates)},
    };
    chat.protectedPinyin = CommandTranslationCore::guardFragments(hints);
    return chat;
}

QCoro::Task<TranslationResult> ComposeFinalisation::composeFinalize(Request request,
                                                                    const TranslationInvocation* current,
                                                                    std::stop_token stop) {
    auto running = m_client.runOperation(
        current, std::move(stop), [this, request](const TranslationInvocation& invocation) {
            return m_client.sendChat(&invocation,
                                     chatRequest(request, m_client.detector(),
                                                 m_client.settings().englishExpressionPreferenceMode));
        });
    co_return co_await running;
}

} // namespace quill
