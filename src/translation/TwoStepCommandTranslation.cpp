/*
 * Runs a command translation as up to two chained chat requests, in one of two orders. The global
 * route asks a resolver for a Chinese reading and feeds that reading to an ordinary command
 * request. The audited route sends the ordinary request first and adds a resolver-style repair
 * only when the answer is unchanged or still holds ambiguous spans. Free functions build the
 * requests; the member coroutines send them through the shared client and choose the ending. A
 * usable answer that a route then discards has its delivery cancelled before the route returns or
 * sends a repair.
 */
#include "translation/TwoStepCommandTranslation.h"

#include "pinyin/AmbiguousPinyinNormalization.h"
#include "pinyin/ShuangpinDecoder.h"
#include "translation/AmbiguousPinyinResolverPrompt.h"
#include "translation/CommandRequestMessages.h"
#include "translation/TranslationClient.h"
#include "translation/TranslationErrorText.h"

namespace quill {

namespace {

const QString kStrategyKey = QStringLiteral("ambiguity_strategy");
const QString kSpansKey = QStringLiteral("ambiguity_spans");

// Works on its own copy of the context, so the request keeps its untagged extras and a later step
// can be logged under another strategy.
LogContext withStrategy(LogContext context, const QString& strategy, qsizetype spans) {
    context.insert(kStrategyKey, strategy);
    context.insert(kSpansKey, int(spans));
    return context;
}

// A missing context and a context without a reference both come out as nullopt, so the prompt
// input has a single "no reference" case.
std::optional<QString> promptReference(const std::optional<ContextSelection>& context) {
    return context ? context->promptReference() : std::nullopt;
}

// Sets what all four requests share. Messages, guards and flags are left to the callers, as they
// differ from step to step.
ChatRequest commandChat(const QString& text, const QString& interactionID, LogContext ctxExtras) {
    ChatRequest chat;
    chat.text = text;
    chat.route = PromptRoute::commandTranslation;
    chat.interactionID = interactionID;
    chat.ctxExtras = std::move(ctxExtras);
    return chat;
}

// Leaves the input's proofread, Chinese-translation and English-preference fields at their
// defaults: they shape the English answer, which only the second request of this route produces.
ChatRequest globalResolverRequest(const TwoStepCommandTranslation::GlobalRequest& request) {
    ChatRequest chat =
        commandChat(request.text, request.interactionID,
                    withStrategy(request.ctxExtras, QStringLiteral("global_resolver"), request.spans.size()));
    AmbiguousPinyinResolverPrompt::Input input;
    input.text = request.text;
    input.spans = request.spans;
    input.referenceContext = promptReference(request.context);
    chat.messages = AmbiguousPinyinResolverPrompt::messages(input);
    // The prompt, the guards and the request's span list are all taken from the same spans and
    // have to stay in step.
    chat.protectedPinyin = AmbiguousPinyinResolverPrompt::spanGuards(request.spans);
    chat.ambiguitySpans = request.spans;
    chat.ambiguityContractRetries = 1;
    return chat;
}

// The source here is the resolver's Chinese, not the masked text, so no pinyin guards, hints or
// reference context go along. The original span count is still logged, which lets the entries of
// both steps be matched.
ChatRequest globalTranslationRequest(const TwoStepCommandTranslation::GlobalRequest& request,
                                     const QString& interpretedChinese) {
    ChatRequest chat = commandChat(
        interpretedChinese, request.interactionID,
        withStrategy(request.ctxExtras, QStringLiteral("global_translation"), request.spans.size()));
    CommandRequestMessages::Input input;
    input.sourceText = interpretedChinese;
    input.proofread = request.proofreadAfterTranslation;
    input.includeChineseTranslation = request.includeChineseTranslation;
    input.englishPreference = request.englishPreference;
    chat.messages = CommandRequestMessages::build(input);
    chat.requiresChineseTranslation = request.includeChineseTranslation;
    return chat;
}

// The request lists no spans; it only says whether there are any. They are checked against the
// answer afterwards.
ChatRequest auditBaselineRequest(const TwoStepCommandTranslation::AuditedRequest& request) {
    LogContext ctxExtras = request.ctxExtras;
    ctxExtras.insert(kStrategyKey, QStringLiteral("audit_baseline"));
    ChatRequest chat = commandChat(request.text, request.interactionID, std::move(ctxExtras));
    CommandRequestMessages::Input input;
    input.sourceText = request.text;
    // isEnglish is used on this path alone, so a request without shuangpin can leave it unset.
    if (request.shuangpin) {
        input.xiaoheHint = ShuangpinDecoder::formattedHintBlock(
            ShuangpinDecoder::commandTranslationTokenHints(request.text, request.isEnglish));
    }
    input.fullPinyinHints = request.fullPinyinHints;
    input.proofread = request.proofreadAfterTranslation;
    input.shuangpin = request.shuangpin;
    input.includeChineseTranslation = request.includeChineseTranslation;
    input.englishPreference = request.englishPreference;
    input.context = request.context;
    chat.messages = CommandRequestMessages::build(input);
    chat.protectedPinyin = request.protectedPinyin;
    // Follows the span list only: without spans it is false, even when protectedPinyin holds
    // fragments.
    chat.abstainHasPinyinEvidence = !request.spans.isEmpty();
    chat.requiresChineseTranslation = request.includeChineseTranslation;
    return chat;
}

// Translates the masked text afresh and does not see the baseline's answer, so the prompt lists
// all spans and not just the ones that triggered it. With 3 spans of which 1 survived the
// baseline, the log context gets ambiguity_spans 3 and ambiguity_triggered_spans 1.
ChatRequest auditRepairRequest(const TwoStepCommandTranslation::AuditedRequest& request,
                               qsizetype triggeredSpans) {
    LogContext ctxExtras =
        withStrategy(request.ctxExtras, QStringLiteral("audit_repair"), request.spans.size());
    ctxExtras.insert(QStringLiteral("ambiguity_triggered_spans"), int(triggeredSpans));
    ChatRequest chat = commandChat(request.text, request.interactionID, std::move(ctxExtras));
    AmbiguousPinyinResolverPrompt::Input input;
    input.text = request.text;
    input.spans = request.spans;
    input.proofread = request.proofreadAfterTranslation;
    input.includeChineseTranslation = request.includeChineseTranslation;
    input.referenceContext = promptReference(request.context);
    input.englishPreference = request.englishPreference;
    chat.messages = AmbiguousPinyinResolverPrompt::messages(input);
    // The plan's fragments stay protected and the span guards are added to them; the global
    // resolver request carries the span guards alone.
    chat.protectedPinyin = request.protectedPinyin + AmbiguousPinyinResolverPrompt::spanGuards(request.spans);
    chat.ambiguitySpans = request.spans;
    chat.ambiguityContractRetries = 1;
    chat.requiresChineseTranslation = request.includeChineseTranslation;
    return chat;
}

// The default strategy serves the translation step of the global route; resolveGlobalReading
// passes the name its caller gave it.
void logFallback(TranslationClient& client, const QString& reason,
                 const QString& strategy = QStringLiteral("global_two_step")) {
    client.logger().write(
        LogLevel::Info, QStringLiteral("ambiguity route fallback"),
        LogContext{{QStringLiteral("strategy"), strategy}, {QStringLiteral("reason"), reason}});
}

} // namespace

// The request and the strategy are taken by value, so the coroutine frame owns them across its
// suspensions. The client and the invocation are references and must stay alive until the task has
// finished.
QCoro::Task<TwoStepCommandTranslation::GlobalReading>
TwoStepCommandTranslation::resolveGlobalReading(TranslationClient& client,
                                                const TranslationInvocation& invocation, ChatRequest resolver,
                                                QString strategy) {
    auto resolving = client.sendChat(&invocation, std::move(resolver));
    TranslationResult resolved = co_await resolving;

    auto judging = client.takeResolverReading(std::move(resolved));
    ResolverReading reading = co_await judging;
    GlobalReading step;
    // Both members of the step stay empty here, which is how the caller recognises a fallback.
    if (!reading.isUsable()) {
        logFallback(client, reading.fallbackReason, strategy);
        co_return step;
    }
    // The invocation can be cancelled while the awaits above are suspended. The reading is then
    // usable but no longer wanted, so its delivery is cancelled before the failure is handed back.
    if (invocation.isCancelled()) {
        auto cancelling = client.cancelDelivery(*reading.output);
        co_await cancelling;
        step.cancelled =
            TranslationResult(fail(TranslationError::withMessage(TranslationErrorText::kCancelled)));
        co_return step;
    }
    step.prior = std::move(reading.output);
    co_return step;
}

TwoStepCommandTranslation::TwoStepCommandTranslation(TranslationClient& client)
    : m_client(client) {}

// Starts from an empty output, so a field that is not set here keeps its default and comes from
// neither step.
TranslationOutput TwoStepCommandTranslation::combining(const TranslationOutput& delivered,
                                                       const TranslationOutput& prior,
                                                       const QString& interpretedChinese) {
    TranslationOutput output;
    output.text = delivered.text;
    output.chineseTranslation = delivered.chineseTranslation;
    output.interpretedChinese = interpretedChinese;
    output.ambiguityStrategy = QStringLiteral("global_two_step");
    output.settlementIDs = prior.settlementIDs + delivered.settlementIDs;
    return output;
}

// Failure is tested first because only a successful result has an outcome whose kind can be read.
// The switch has no default, which lets a compiler warn when a new kind is added.
QString TwoStepCommandTranslation::outcomeReason(const TranslationResult& result) {
    if (!result.ok()) {
        return QStringLiteral("failure");
    }
    switch (result.value().kind()) {
    case TranslationOutcome::Kind::abstain:
        return QStringLiteral("abstain");
    case TranslationOutcome::Kind::unchanged:
        return QStringLiteral("unchanged");
    case TranslationOutcome::Kind::ok:
        break;
    }
    return QStringLiteral("ok");
}

// The request is taken by value because it is read again after the first await, to build the
// second request from the resolver's reading.
QCoro::Task<std::optional<TranslationResult>>
TwoStepCommandTranslation::performGlobalCommandTwoStep(const TranslationInvocation& invocation,
                                                       GlobalRequest request) {
    ChatRequest resolver = globalResolverRequest(request);
    auto resolving =
        resolveGlobalReading(m_client, invocation, std::move(resolver), QStringLiteral("global_two_step"));
    GlobalReading step = co_await resolving;
    if (step.cancelled) {
        co_return std::move(*step.cancelled);
    }
    if (!step.prior) {
        co_return std::nullopt;
    }
    // Refers into step, which lives in this frame until the route ends, so the reading is still
    // there for merging or cancelling after the second await.
    const TranslationOutput& prior = *step.prior;
    const QString interpreted = prior.interpretedChinese.value_or(QString());

    ChatRequest translation = globalTranslationRequest(request, interpreted);
    auto translating = m_client.sendChat(&invocation, std::move(translation));
    TranslationResult translated = co_await translating;

    // Both tests are needed before the output is dereferenced: an abstain or unchanged outcome
    // passes ok() but fails isOk().
    if (translated.ok() && translated.value().isOk()) {
        co_return TranslationResult(
            TranslationOutcome::ok(combining(*translated.value().output(), prior, interpreted)));
    }
    // Without a translation the reading serves nobody, so its delivery is cancelled for both
    // endings below.
    auto cancelling = m_client.cancelDelivery(prior);
    co_await cancelling;
    // A cancelled call ends with the second step's own result; nullopt would tell the caller to
    // send its direct request.
    if (invocation.isCancelled()) {
        co_return translated;
    }
    logFallback(m_client, QStringLiteral("translation_") + outcomeReason(translated));
    co_return std::nullopt;
}

// With 3 spans, an unchanged baseline leads to a repair triggered by 3, a baseline that still
// holds one of them to a repair triggered by 1, and a baseline that holds none is returned as it
// came.
QCoro::Task<TranslationResult>
TwoStepCommandTranslation::performAuditedCommandTranslation(const TranslationInvocation& invocation,
                                                            AuditedRequest request) {
    ChatRequest baseline = auditBaselineRequest(request);
    auto sending = m_client.sendChat(&invocation, std::move(baseline));
    TranslationResult result = co_await sending;

    // A failure or an abstain is final here and costs no second request.
    if (!result.ok() || result.value().isAbstain()) {
        co_return result;
    }
    // There is no new text to audit, so every span counts as a trigger.
    if (result.value().isUnchanged()) {
        auto repairing = repair(invocation, request, request.spans.size());
        co_return co_await repairing;
    }
    const TranslationOutput output = *result.value().output();
    const QList<AmbiguousPinyinSpan> residual =
        CommandTranslationCore::residualAmbiguousSpans(output.text, request.spans);
    if (residual.isEmpty()) {
        co_return result;
    }
    // The rejected baseline is withdrawn before the repair can bring its replacement.
    auto cancelling = m_client.cancelDelivery(output);
    co_await cancelling;
    auto repairing = repair(invocation, request, residual.size());
    co_return co_await repairing;
}

// Takes the request by reference; it lives in the frame of performAuditedCommandTranslation, which
// awaits this task and so keeps it valid. Whatever is not ok ends as the same abstain, and only
// the log entry tells which case it was.
QCoro::Task<TranslationResult> TwoStepCommandTranslation::repair(const TranslationInvocation& invocation,
                                                                 const AuditedRequest& request,
                                                                 qsizetype triggeredSpans) {
    ChatRequest repair = auditRepairRequest(request, triggeredSpans);
    auto sending = m_client.sendChat(&invocation, std::move(repair));
    const TranslationResult result = co_await sending;

    if (result.ok() && result.value().isOk()) {
        // A copy, as the result is const. Only the strategy changes; the text and settlement IDs
        // stay the repair's own.
        TranslationOutput output = *result.value().output();
        output.ambiguityStrategy = QStringLiteral("audit_repair");
        co_return TranslationResult(TranslationOutcome::ok(std::move(output)));
    }
    m_client.logger().write(LogLevel::Info, QStringLiteral("ambiguity repair rejected"),
                            LogContext{{QStringLiteral("reason"), outcomeReason(result)},
                                       {QStringLiteral("triggered_spans"), int(triggeredSpans)}});
    co_return TranslationResult(TranslationOutcome::abstain(TranslationAbstainReason::unreliableOutput));
}

} // namespace quill
