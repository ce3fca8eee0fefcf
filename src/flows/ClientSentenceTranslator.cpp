/*
 * Passes the sentence command and the compose finalisation to the shared translation operations,
 * and settles their deliveries with the language-model client. Only the command request has to be
 * converted to another type. No state is kept between calls, so matching an output with its
 * settlement is left to the caller.
 */
#include "flows/ClientSentenceTranslator.h"

#include "translation/TranslationClient.h"
#include "translation/TranslationOperations.h"

namespace quill {

ClientSentenceTranslator::ClientSentenceTranslator(TranslationClient& client,
                                                   TranslationOperations& operations)
    : m_client(client)
    , m_operations(operations) {}

QCoro::Task<TranslationResult> ClientSentenceTranslator::performCommandTranslation(Request request,
                                                                                   std::stop_token stop) {
    // Filled by name: a field added to the sentence request has to be copied here too, or the
    // command runs with its default.
    CommandTranslation::Request command;
    command.text = std::move(request.text);
    command.proofreadAfterTranslation = request.proofreadAfterTranslation;
    command.shuangpin = request.shuangpin;
    command.includeChineseTranslation = request.includeChineseTranslation;
    command.context = std::move(request.context);
    command.interactionID = std::move(request.interactionID);
    co_return co_await m_operations.performCommandTranslation(std::move(command), nullptr, std::move(stop));
}

QCoro::Task<TranslationResult> ClientSentenceTranslator::composeFinalize(ComposeFinalisation::Request request,
                                                                         std::stop_token stop) {
    // The compose request already has the operations' type, so it is moved on whole.
    co_return co_await m_operations.composeFinalize(std::move(request), nullptr, std::move(stop));
}

QCoro::Task<void> ClientSentenceTranslator::confirmDelivery(TranslationOutput output) {
    co_await m_client.confirmDelivery(std::move(output));
}

QCoro::Task<void> ClientSentenceTranslator::cancelDelivery(TranslationOutput output) {
    co_await m_client.cancelDelivery(std::move(output));
}

} // namespace quill
