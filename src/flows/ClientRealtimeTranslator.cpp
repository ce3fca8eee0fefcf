/*
 * Hands the realtime flow's word requests to the shared translation operations, and its delivery
 * settlements to the language-model client. Each request is moved field by field into the
 * operations' own request type, and the result comes back as it is. Between calls the adapter
 * keeps nothing but its two references.
 */
#include "flows/ClientRealtimeTranslator.h"

#include "translation/TranslationClient.h"
#include "translation/TranslationOperations.h"

namespace quill {

ClientRealtimeTranslator::ClientRealtimeTranslator(TranslationClient& client,
                                                   TranslationOperations& operations)
    : m_client(client)
    , m_operations(operations) {}

QCoro::Task<TranslationResult> ClientRealtimeTranslator::translateRealtime(Request request,
                                                                           std::stop_token stop) {
    // The flow sends neither the application's recent output nor the text before the caret.
    RealtimeWordTranslation::Request word;
    // `request` is this coroutine's own copy, so its fields can be moved out. A field not carried
    // over here would reach the operations with its default value.
    word.syllabified = std::move(request.syllabified);
    word.rawInput = std::move(request.rawInput);
    word.fallbackPinyin = std::move(request.fallbackPinyin);
    word.context = std::move(request.context);
    word.candidateAnalysis = std::move(request.candidateAnalysis);
    word.decodeFailed = request.decodeFailed;
    word.interactionID = std::move(request.interactionID);
    auto translating = m_operations.translateRealtime(std::move(word), nullptr, std::move(stop));
    co_return co_await translating;
}

// Finishes only when the client's own settlement has finished.
QCoro::Task<void> ClientRealtimeTranslator::confirmDelivery(TranslationOutput output) {
    auto confirming = m_client.confirmDelivery(std::move(output));
    co_await confirming;
}

QCoro::Task<void> ClientRealtimeTranslator::cancelDelivery(TranslationOutput output) {
    auto cancelling = m_client.cancelDelivery(std::move(output));
    co_await cancelling;
}

} // namespace quill
