#include "translation/RealtimeWordTranslation.h"

#include "core/text/Text.h"
#include "pinyin/CommandTranslationRequest.h"
#include "pinyin/PinyinIntentPrompt.h"
#include "translation/AmbiguousPinyinResolverPrompt.h"
#include "translation/CommandPromptSections.h"
#include "translation/CommandTranslation.h"
#include "translation/RealtimeWordPrompt.h"
#include "translation/TranslationClient.h"
#include "translation/TranslationErrorText.h"
#include "translation/TwoStepCommandTranslation.h"

namespace quill {

namespace {

using CandidateSource = FullPinyinDecoder::CandidateSource;

void logFallback(TranslationClient& client, const QString& reason) {
    client.logger().write(LogLevel::Info, QStringLiteral("ambiguity route fallback"),
                          LogContext{{QStringLiteral("strategy"), QStringLiteral("global_realtime_two_step")},
                                     {QStringLiteral("reason"), reason}});
}

ChatRequest resolverRequest(const QString& rawInput, const QList<AmbiguousPinyinSpan>& spans,
                            const std::optional<ContextSelection>& context, const QString& interactionID) {
    AmbiguousPinyinResolverPrompt::Input input;
    input.text = rawInput;
    input.spans = spans;
    input.referenceContext = context ? context->promptReference() : std::nullopt;
    QStringList candidates;
    for (const AmbiguousPinyinSpan& span : spans) {
        candidates += span.candidates;
    }
    ChatRequest chat;
    chat.text = rawInput;
    chat.messages = AmbiguousPinyinResolverPrompt::messages(input);
    chat.route = PromptRoute::realtime;
    chat.interactionID = interactionID;
    chat.ctxExtras = LogContext{{QStringLiteral("ambiguity_strategy"), QStringLiteral("global_resolver")},
                                {QStringLiteral("ambiguity_spans"), int(spans.size())},
                                {QStringLiteral("candidates"), int(candidates.size())}};
    chat.protectedPinyin = AmbiguousPinyinResolverPrompt::spanGuards(spans);
    chat.realtimeCandidates = candidates;
    chat.ambiguitySpans = spans;
    chat.ambiguityContractRetries = 1;
    return chat;
}

} // namespace

RealtimeWordTranslation::RealtimeWordTranslation(TranslationClient& client,
                                                 CommandTranslation& commandTranslation,
                                                 PinyinRouting routing)
    : m_client(client)
    , m_commandTranslation(commandTranslation)
    , m_routing(std::move(routing)) {}

QStringList RealtimeWordTranslation::candidateList(const FullPinyinDecoder::CandidateAnalysis& analysis) {
    switch (analysis.source) {
    case CandidateSource::exactPhrase:
    case CandidateSource::segmentedWords:
    case CandidateSource::mixedWordCharacter:
        return analysis.candidates;
    case CandidateSource::characterOnly:
    case CandidateSource::none:
        break;
    }
    return {};
}

ChatRequest RealtimeWordTranslation::singleRequest(const Request& request,
                                                   EnglishExpressionPreferenceMode mode) {
    const FullPinyinDecoder::CandidateAnalysis& analysis = request.candidateAnalysis;
    const QStringList candidates = candidateList(analysis);

    PinyinIntentPrompt::RealtimeInput prompt;
    prompt.syllabified = request.syllabified;
    prompt.rawInput = request.rawInput;
    prompt.fallbackPinyin = request.fallbackPinyin;
    prompt.appContext = request.appContext;
    prompt.screenContext = request.screenContext;
    prompt.candidates = candidates;
    prompt.candidateSource = analysis.source;
    prompt.hasReliableWordEvidence = analysis.hasReliableWordEvidence();
    prompt.decodeFailed = request.decodeFailed;

    qsizetype contextChars = 0;
    if (request.context) {
        for (const ContextBlock& block : request.context->blocks) {
            contextChars += text::graphemeCount(block.text);
        }
    } else if (request.appContext) {
        contextChars = text::graphemeCount(*request.appContext);
    }

    ChatRequest chat;
    chat.text = request.fallbackPinyin;
    chat.messages =
        RealtimeWordPrompt::realtimeMessages(PinyinIntentPrompt::realtimeUserContent(prompt), request.context,
                                             CommandPromptSections::englishPreferenceText(mode));
    chat.route = PromptRoute::realtime;
    chat.interactionID = request.interactionID;
    chat.ctxExtras = LogContext{
        {QStringLiteral("context_chars"), int(contextChars)},
        {QStringLiteral("context_sources"), int(request.context ? request.context->blocks.size() : 0)},
        {QStringLiteral("has_expression_preference"),
         mode == EnglishExpressionPreferenceMode::formalWriting ||
             mode == EnglishExpressionPreferenceMode::casualConversation},
        {QStringLiteral("candidates"), int(candidates.size())},
        {QStringLiteral("candidate_source"), FullPinyinDecoder::rawValue(analysis.source)},
        {QStringLiteral("candidate_word_coverage"), analysis.wordCoveredSyllables},
        {QStringLiteral("candidate_syllables"), analysis.syllableCount},
        {QStringLiteral("candidate_unknown_syllables"), analysis.unknownSyllables},
        {QStringLiteral("candidate_soft_boundaries"), analysis.softBoundaryCount},
        {QStringLiteral("candidate_crossed_boundaries"), analysis.crossedSoftBoundaries},
    };
    chat.protectedPinyin =
        CommandTranslationCore::realtimeGuardFragments(request.syllabified, request.fallbackPinyin);
    chat.realtimeCandidates = candidates;
    return chat;
}

QCoro::Task<TranslationResult>
RealtimeWordTranslation::translateRealtime(Request request, const TranslationInvocation* current,
                                           std::stop_token stop) {
    auto running = m_client.runOperation(
        current, std::move(stop),
        [this, request](const TranslationInvocation& invocation) { return run(invocation, request); });
    co_return co_await running;
}

QCoro::Task<TranslationResult> RealtimeWordTranslation::run(const TranslationInvocation& invocation,
                                                            Request request) {
    if (request.rawInput && !request.rawInput->isEmpty()) {
        const QString& rawInput = *request.rawInput;
        const auto mode = rawInput == request.fallbackPinyin ? PinyinDetector::Mode::fullPinyin
                                                             : PinyinDetector::Mode::shuangpin;
        const QList<FullPinyinPhraseHint> noPhraseHints;
        const AmbiguousPinyinRoute route = m_routing(rawInput, mode, noPhraseHints);
        if (route.kind() == AmbiguousPinyinRoute::Kind::globalTwoStep) {
            auto stepping = performGlobalRealtimeTwoStep(invocation, rawInput, route.spans(), request.context,
                                                         request.interactionID);
            std::optional<TranslationResult> result = co_await stepping;
            if (result) {
                co_return *std::move(result);
            }
        }
    }
    ChatRequest chat = singleRequest(request, m_client.settings().englishExpressionPreferenceMode);
    auto sending = m_client.sendChat(&invocation, std::move(chat));
    co_return co_await sending;
}

QCoro::Task<std::optional<TranslationResult>> RealtimeWordTranslation::performGlobalRealtimeTwoStep(
    const TranslationInvocation& invocation, QString rawInput, QList<AmbiguousPinyinSpan> spans,
    std::optional<ContextSelection> context, QString interactionID) {
    ChatRequest resolver = resolverRequest(rawInput, spans, context, interactionID);
    auto resolving = TwoStepCommandTranslation::resolveGlobalReading(
        m_client, invocation, std::move(resolver), QStringLiteral("global_realtime_two_step"));
    TwoStepCommandTranslation::GlobalReading step = co_await resolving;
    if (step.cancelled) {
        co_return std::move(*step.cancelled);
    }
    if (!step.prior) {
        co_return std::nullopt;
    }
    const TranslationOutput& prior = *step.prior;
    const QString interpreted = prior.interpretedChinese.value_or(QString());

    CommandTranslation::Request command;
    command.text = interpreted;
    command.proofreadAfterTranslation = true;
    command.interactionID = interactionID;
    auto translating = m_commandTranslation.performCommandTranslation(std::move(command), &invocation);
    TranslationResult translated = co_await translating;

    if (translated.ok() && translated.value().isOk()) {
        co_return TranslationResult(TranslationOutcome::ok(
            TwoStepCommandTranslation::combining(*translated.value().output(), prior, interpreted)));
    }
    auto cancelling = m_client.cancelDelivery(prior);
    co_await cancelling;
    if (invocation.isCancelled()) {
        co_return translated;
    }
    logFallback(m_client,
                QStringLiteral("translation_") + TwoStepCommandTranslation::outcomeReason(translated));
    co_return std::nullopt;
}

} // namespace quill
