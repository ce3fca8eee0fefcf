#pragma once

#include "flows/CaptureTranslating.h"

namespace quill {

class TranslationClient;
class TranslationOperations;

/// The sentence command's and the compose capture's model calls on the application's language-model
/// client.
class ClientSentenceTranslator final : public CaptureTranslating {
public:
    /// Both must outlive the translator.
    ClientSentenceTranslator(TranslationClient& client, TranslationOperations& operations);

    [[nodiscard]] QCoro::Task<TranslationResult> performCommandTranslation(Request request,
                                                                           std::stop_token stop) override;
    [[nodiscard]] QCoro::Task<TranslationResult> composeFinalize(ComposeFinalisation::Request request,
                                                                 std::stop_token stop) override;
    [[nodiscard]] QCoro::Task<void> confirmDelivery(TranslationOutput output) override;
    [[nodiscard]] QCoro::Task<void> cancelDelivery(TranslationOutput output) override;

private:
    TranslationClient& m_client;
    TranslationOperations& m_operations;
};

} // namespace quill
