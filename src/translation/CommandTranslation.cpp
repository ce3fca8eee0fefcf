/*
 * Turns one command request into a translation: it masks protected literals, gathers decoding
 * hints, picks a route for ambiguous pinyin, sends the model requests and finalises the answer
 * against the original text. The plan is made once, before the first request, and every route
 * reads it, so all of them work on the same masked text. The local and two-step routes can fall
 * back to the direct request. A source judged unrecoverable ends early, without a plan, a request
 * or finalisation.
 */
#include "translation/CommandTranslation.h"

#include "core/text/Text.h"
#include "pinyin/AsciiTokenAnalysis.h"
#include "pinyin/CommandTranslationRequest.h"
#include "pinyin/PinyinDetector.h"
#include "pinyin/ShuangpinDecoder.h"
#include "translation/AmbiguousPinyinResolverPrompt.h"
#include "translation/CommandPromptSections.h"
#include "translation/CommandRequestMessages.h"
#include "translation/CommandTranslationFinalisation.h"
#include "translation/TranslationClient.h"

namespace quill {

/// Everything one call decided before its first request.
struct CommandTranslation::Call {
    // Moved in last, after the plan and the log context have been derived from it. Its text is
    // still unmasked.
    Request request;
    CommandTranslationPlan plan;
    // Carries no strategy entry; routes that need one add it to a copy, so a fallback request does
    // not inherit the label of the route that failed.
    LogContext baseContext;
    // The whole preset text. The direct route passes it on uncut because the preference section
    // shortens it itself.
    std::optional<QString> englishPreference;
    std::optional<QString> promptReference;

    [[nodiscard]] std::optional<QString> preferenceExcerpt() const {
        return englishPreference ? std::optional(CommandPromptSections::preferenceExcerpt(*englishPreference))
                                 : std::nullopt;
    }
    // Fills the fields common to the requests sent from here. The text is the masked one; pinyin
    // guards and ambiguity data differ by route and are set by the caller afterwards.
    [[nodiscard]] ChatRequest chat(QList<Message> messages, LogContext ctxExtras) const {
        ChatRequest chat;
        chat.text = plan.requestText;
        chat.messages = std::move(messages);
        chat.route = PromptRoute::commandTranslation;
        chat.interactionID = request.interactionID;
        chat.ctxExtras = std::move(ctxExtras);
        chat.requiresChineseTranslation = request.includeChineseTranslation;
        return chat;
    }
    // Pairs the unmasked source with the marker table, since the answers refer to markers and not
    // to the literals behind them.
    [[nodiscard]] CommandTranslationFinalisation::Source finalisationSource() const {
        return {request.text, plan.protectedSource.literalsByMarker, request.proofreadAfterTranslation,
                request.includeChineseTranslation};
    }
};

namespace {

// The returned function holds a reference to the detector, so it must not outlive it. This matters
// for the audited route, which stores the function in its request.
std::function<bool(const QString&)> englishTest(const PinyinDetector& detector) {
    return [&detector](const QString& word) { return detector.isCommandTranslationEnglishWord(word); };
}

LogContext withStrategy(LogContext context, const QString& strategy, qsizetype spans) {
    context.insert(QStringLiteral("ambiguity_strategy"), strategy);
    context.insert(QStringLiteral("ambiguity_spans"), int(spans));
    return context;
}

// Lists the same modes for which englishPreferenceText returns a text. Keep the two in step, or
// the log flag will disagree with what was sent.
bool hasExpressionPreference(EnglishExpressionPreferenceMode mode) {
    return mode == EnglishExpressionPreferenceMode::formalWriting ||
           mode == EnglishExpressionPreferenceMode::casualConversation;
}

/// Gives an ok result's output the strategy that produced it.
TranslationResult labelled(TranslationResult result, const QString& strategy) {
    // Two levels are tested: the request must have succeeded, and its outcome must be a
    // translation. Only then is there an output to read; unchanged, abstain and failure pass
    // through without a label.
    if (result.ok() && result.value().isOk()) {
        TranslationOutput output = *result.value().output();
        output.ambiguityStrategy = strategy;
        return TranslationOutcome::ok(std::move(output));
    }
    return result;
}

} // namespace

CommandTranslation::CommandTranslation(TranslationClient& client, PinyinRouting routing)
    : m_client(client)
    , m_routing(std::move(routing))
    , m_twoStep(client) {}

// Masking comes first so that hints and routing never see the protected literals and cannot take
// them for pinyin. Routing comes last because it needs the phrase hints.
CommandTranslationPlan CommandTranslation::plan(const Request& request) const {
    const auto isEnglish = englishTest(m_client.detector());
    CommandTranslationPlan plan;
    plan.protectedSource = CommandTranslationCore::protectSource(request.text);
    plan.requestText = plan.protectedSource.maskedText;
    // With Shuangpin off, the token hints stay empty and there is no hint block; the guard step
    // below then simply gets an empty list.
    if (request.shuangpin) {
        plan.shuangpinTokenHints =
            ShuangpinDecoder::commandTranslationTokenHints(plan.requestText, isEnglish);
        plan.xiaoheHint = ShuangpinDecoder::formattedHintBlock(plan.shuangpinTokenHints);
    }
    // A supplied list is used even when it is empty, which lets a caller state that there are no
    // hints. Only an absent list is computed here.
    plan.fullPinyinHints = request.fullPinyinHints
                               ? *request.fullPinyinHints
                               : CommandTranslationCore::fullPinyinPhraseHints(plan.requestText);
    plan.protectedPinyin = CommandTranslationCore::guardFragments(plan.shuangpinTokenHints);
    plan.ambiguityRoute =
        m_routing(plan.requestText,
                  request.shuangpin ? PinyinDetector::Mode::shuangpin : PinyinDetector::Mode::fullPinyin,
                  plan.fullPinyinHints);
    return plan;
}

// Records counts, flags and source names, never the wording of the source or the context, so user
// text stays out of these log fields.
LogContext CommandTranslation::baseLogContext(const Request& request, const CommandTranslationPlan& plan,
                                              bool hasExpressionPreference) {
    qsizetype contextChars = 0;
    QStringList sources;
    bool hasMetadata = false;
    if (request.context) {
        // Metadata blocks count towards the character total too, and two blocks of one source list
        // its name twice.
        for (const ContextBlock& block : request.context->blocks) {
            contextChars += text::graphemeCount(block.text);
            sources.append(rawValue(block.source));
            hasMetadata = hasMetadata || block.source == ContextSource::metadata;
        }
    }
    qsizetype wordCandidates = 0;
    // Three token hints of which one has reliable word evidence are logged as 3 candidate hints
    // and 1 word candidate.
    for (const ShuangpinDecoder::Hint& hint : plan.shuangpinTokenHints) {
        wordCandidates += hint.reliableWordEvidence ? 1 : 0;
    }
    return LogContext{
        {QStringLiteral("proofread_after_translation"), request.proofreadAfterTranslation},
        {QStringLiteral("shuangpin"), request.shuangpin},
        {QStringLiteral("include_chinese_translation"), request.includeChineseTranslation},
        {QStringLiteral("context_chars"), int(contextChars)},
        {QStringLiteral("context_sources"), sources.join(u',')},
        {QStringLiteral("has_app_metadata"), hasMetadata},
        {QStringLiteral("has_expression_preference"), hasExpressionPreference},
        {QStringLiteral("xiaohe_hint"), plan.xiaoheHint.has_value()},
        {QStringLiteral("xiaohe_candidate_hints"), int(plan.shuangpinTokenHints.size())},
        {QStringLiteral("xiaohe_word_candidates"), int(wordCandidates)},
        {QStringLiteral("full_pinyin_phrase_hints"), int(plan.fullPinyinHints.size())},
    };
}

QCoro::Task<TranslationResult>
CommandTranslation::performCommandTranslation(Request request, const TranslationInvocation* current,
                                              std::stop_token stop) {
    // The operation gets its own copy of the request, but captures this as a plain pointer, so the
    // CommandTranslation object must live until the task has finished.
    auto running = m_client.runOperation(
        current, std::move(stop),
        [this, request](const TranslationInvocation& invocation) { return run(invocation, request); });
    co_return co_await running;
}

QCoro::Task<TranslationResult> CommandTranslation::run(const TranslationInvocation& invocation,
                                                       Request request) {
    const PinyinDetector& detector = m_client.detector();
    // Tested on the raw text before anything else, so hopeless input costs no model call.
    if (CommandTranslationCore::isUnrecoverableASCII(request.text, request.shuangpin, detector,
                                                     englishTest(detector))) {
        co_return TranslationResult(TranslationOutcome::abstain(TranslationAbstainReason::unreliableOutput));
    }

    // Read once per call. The log flag and the preference text therefore agree, and a settings
    // change while a request is pending cannot mix two modes.
    const EnglishExpressionPreferenceMode mode = m_client.settings().englishExpressionPreferenceMode;
    Call call;
    call.plan = plan(request);
    call.baseContext = baseLogContext(request, call.plan, hasExpressionPreference(mode));
    call.englishPreference = CommandPromptSections::englishPreferenceText(mode);
    call.promptReference = request.context ? request.context->promptReference() : std::nullopt;
    // Must stay below the lines above, which still read the request.
    call.request = std::move(request);

    // Refers into call, which lives in the coroutine frame, so it stays valid across the awaits as
    // long as the plan is not moved or reassigned.
    const AmbiguousPinyinRoute& route = call.plan.ambiguityRoute;
    // Every branch below has to leave a value here, because finalisation dereferences it
    // unchecked.
    std::optional<TranslationResult> result;
    if (route.kind() == AmbiguousPinyinRoute::Kind::localOneCall) {
        auto sending = sendLocalOneCall(invocation, call);
        // This branch is tested before the open-intent request is even built, so a local route
        // always wins over it; open intent in turn takes precedence over audit, two-step and
        // direct.
        result = co_await sending;
    } else if (const auto openIntent = CommandTranslationCore::openPinyinIntentRequest(
                   call.plan, call.request.includeChineseTranslation, call.promptReference,
                   call.preferenceExcerpt())) {
        // Logged as one span whatever the route says. An answer that is not a translation is kept
        // as it is, with no direct request after it.
        ChatRequest chat = call.chat(openIntent->messages,
                                     withStrategy(call.baseContext, QStringLiteral("global_open_intent"), 1));
        // These guards belong to the open-intent request and are used instead of those in the
        // plan.
        chat.protectedPinyin = openIntent->guardFragments;
        chat.openPinyinIntentCandidates = openIntent->candidates;
        auto sending = m_client.sendChat(&invocation, std::move(chat));
        TranslationResult sent = co_await sending;
        result = labelled(std::move(sent), QStringLiteral("global_open_intent"));
    } else if (route.kind() == AmbiguousPinyinRoute::Kind::audit) {
        // The audited steps build their own requests, so everything they need is copied out of the
        // call, including the masked text and the log context without a strategy. The result is
        // final for this route.
        TwoStepCommandTranslation::AuditedRequest audited;
        audited.text = call.plan.requestText;
        audited.spans = route.spans();
        audited.proofreadAfterTranslation = call.request.proofreadAfterTranslation;
        audited.shuangpin = call.request.shuangpin;
        audited.includeChineseTranslation = call.request.includeChineseTranslation;
        audited.isEnglish = englishTest(detector);
        audited.fullPinyinHints = call.plan.fullPinyinHints;
        audited.context = call.request.context;
        audited.interactionID = call.request.interactionID;
        audited.ctxExtras = call.baseContext;
        audited.protectedPinyin = call.plan.protectedPinyin;
        audited.englishPreference = call.englishPreference;
        auto auditing = m_twoStep.performAuditedCommandTranslation(invocation, std::move(audited));
        result = co_await auditing;
    } else if (route.kind() == AmbiguousPinyinRoute::Kind::globalTwoStep) {
        TwoStepCommandTranslation::GlobalRequest global;
        global.text = call.plan.requestText;
        global.spans = route.spans();
        global.proofreadAfterTranslation = call.request.proofreadAfterTranslation;
        global.includeChineseTranslation = call.request.includeChineseTranslation;
        global.context = call.request.context;
        global.interactionID = call.request.interactionID;
        global.ctxExtras = call.baseContext;
        global.englishPreference = call.englishPreference;
        auto stepping = m_twoStep.performGlobalCommandTwoStep(invocation, std::move(global));
        result = co_await stepping;
        // No value means the two-step path produced no usable result, and the direct request
        // answers instead. A result that holds a failure or an abstain is a value and is not sent
        // again.
        if (!result) {
            auto sending = sendDirect(invocation, call, true);
            result = co_await sending;
        }
    } else {
        auto sending = sendDirect(invocation, call, false);
        result = co_await sending;
    }

    // Whichever route ran, its answer is still based on masked text, so all of them meet here. The
    // result is moved out and must not be read afterwards.
    auto finalising =
        CommandTranslationFinalisation::finalise(m_client, *std::move(result), call.finalisationSource());
    co_return co_await finalising;
}

// Asks the model to resolve the ambiguous spans and translate in a single request. Anything but a
// translation, including unchanged, abstain and a failed request, leads to one direct request
// whose result is returned whatever it is. The call is held by reference, so the caller must keep
// it alive until this task ends.
QCoro::Task<TranslationResult> CommandTranslation::sendLocalOneCall(const TranslationInvocation& invocation,
                                                                    const Call& call) {
    const QList<AmbiguousPinyinSpan>& spans = call.plan.ambiguityRoute.spans();
    AmbiguousPinyinResolverPrompt::Input resolver;
    resolver.text = call.plan.requestText;
    resolver.spans = spans;
    resolver.proofread = call.request.proofreadAfterTranslation;
    resolver.includeChineseTranslation = call.request.includeChineseTranslation;
    resolver.referenceContext = call.promptReference;
    resolver.englishPreference = call.englishPreference;
    ChatRequest chat =
        call.chat(AmbiguousPinyinResolverPrompt::messages(resolver),
                  withStrategy(call.baseContext, QStringLiteral("local_one_call"), spans.size()));
    // Adds guards for the ambiguous spans to those of the plan; the direct fallback uses a
    // different guard set and does not carry the spans.
    chat.protectedPinyin = call.plan.protectedPinyin + AmbiguousPinyinResolverPrompt::spanGuards(spans);
    chat.ambiguitySpans = spans;
    chat.ambiguityContractRetries = 1;
    auto sending = m_client.sendChat(&invocation, std::move(chat));
    TranslationResult result = co_await sending;
    if (result.ok() && result.value().isOk()) {
        co_return labelled(std::move(result), QStringLiteral("local_one_call"));
    }
    // Written before the fallback is sent, as the answer that follows gets no strategy label and
    // would not show that this route was tried.
    m_client.logger().write(
        LogLevel::Info, QStringLiteral("ambiguity route fallback"),
        LogContext{{QStringLiteral("strategy"), QStringLiteral("local_one_call")},
                   {QStringLiteral("reason"), TwoStepCommandTranslation::outcomeReason(result)}});
    auto falling = sendDirect(invocation, call, true);
    co_return co_await falling;
}

// Sends the full command prompt with all hints and returns the answer unlabelled. Messages and
// guards are the same in both forms; fallbackForm changes only the flag that tells the client an
// abstain comes with pinyin evidence.
QCoro::Task<TranslationResult> CommandTranslation::sendDirect(const TranslationInvocation& invocation,
                                                              const Call& call, bool fallbackForm) {
    CommandRequestMessages::Input input;
    input.sourceText = call.plan.requestText;
    input.xiaoheHint = call.plan.xiaoheHint;
    input.fullPinyinHints = call.plan.fullPinyinHints;
    input.proofread = call.request.proofreadAfterTranslation;
    input.shuangpin = call.request.shuangpin;
    input.includeChineseTranslation = call.request.includeChineseTranslation;
    input.englishPreference = call.englishPreference;
    input.context = call.request.context;
    // Uses the base log context as it is, so a direct request can be told from the others by its
    // lack of an ambiguity strategy.
    ChatRequest chat = call.chat(CommandRequestMessages::build(input), call.baseContext);
    chat.protectedPinyin = call.plan.fallbackPinyinGuards();
    chat.ambiguousFullPinyin = call.plan.fullPinyinHints;
    chat.abstainHasPinyinEvidence = fallbackForm;
    auto sending = m_client.sendChat(&invocation, std::move(chat));
    co_return co_await sending;
}

} // namespace quill
