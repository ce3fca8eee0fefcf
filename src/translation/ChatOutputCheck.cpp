/*
 * Decides whether a model's reply can be used: the request selects one contract, its validator or
 * normaliser judges the text, and two small helpers turn the answer into a verdict with an outcome
 * or a reason. Candidates and spans are tested before the route, so they override it.
 */
#include "translation/ChatOutputCheck.h"

#include "pinyin/AmbiguousPinyinNormalization.h"
#include "pinyin/IntentBridgeValidator.h"
#include "translation/ChatRoundTripRules.h"

namespace quill {

namespace {

ChatOutputVerdict fromValidation(const IntentBridgeValidation& validation) {
    if (const TranslationOutcome* outcome = validation.outcome()) {
        return {*outcome, {}};
    }
    return {std::nullopt, validation.reason().value_or(QString())};
}

// For normalisers that answer only with an outcome or nothing; the caller supplies the reason
// code, which must be Latin-1.
ChatOutputVerdict orRejected(std::optional<TranslationOutcome> outcome, const char* reason) {
    if (outcome) {
        return {std::move(outcome), {}};
    }
    return {std::nullopt, QString::fromLatin1(reason)};
}

} // namespace

ChatOutputVerdict checkChatOutput(const QString& modelText, const ChatRequest& request) {
    using CommandTranslationCore::validateIntentBridge;
    // Tests presence, not content: a list that is present but empty still selects the open-intent
    // policy.
    if (request.openPinyinIntentCandidates) {
        return fromValidation(validateIntentBridge(
            modelText, IntentBridgePolicy::openPinyinIntent(*request.openPinyinIntentCandidates,
                                                            request.requiresChineseTranslation)));
    }
    if (!request.ambiguitySpans.isEmpty()) {
        return orRejected(CommandTranslationCore::normalizeAmbiguousPinyin(
                              modelText, request.ambiguitySpans, request.requiresChineseTranslation),
                          "ambiguity_output_contract_rejected");
    }
    switch (request.route) {
    case PromptRoute::commandTranslation: {
        // One source is enough: a single protected fragment makes this true even when the abstain
        // flag is false and there are no phrase hints.
        const bool evidence = request.abstainHasPinyinEvidence || !request.protectedPinyin.isEmpty() ||
                              !request.ambiguousFullPinyin.isEmpty();
        const auto validation = validateIntentBridge(
            modelText, IntentBridgePolicy::commandTranslation(request.requiresChineseTranslation, evidence));
        if (validation.isValid()) {
            return fromValidation(validation);
        }
        // This pass only finds a reason to report. Even if the text passes without the evidence
        // flag, the verdict carries no outcome, so the first rejection stands.
        const auto plain = validateIntentBridge(
            modelText, IntentBridgePolicy::commandTranslation(request.requiresChineseTranslation, false));
        return {std::nullopt, plain.reason().value_or(QStringLiteral("none"))};
    }
    case PromptRoute::realtime:
        return fromValidation(validateIntentBridge(
            modelText, IntentBridgePolicy::realtime(request.realtimeCandidates.value_or(QStringList{}))));
    case PromptRoute::captureCompose:
        break;
    }
    return orRejected(ChatRoundTripRules::normalizeComposeReply(modelText), "output_contract_rejected");
}

} // namespace quill
