#pragma once

#include "flows/RealtimeTranslating.h"

namespace quill {

class TranslationClient;
class TranslationOperations;

/// The realtime word flow's model calls on the application's language-model client.
class ClientRealtimeTranslator final : public RealtimeTranslating {
public:
    /// Both must outlive the translator.
    ClientRealtimeTranslator(TranslationClient& client, TranslationOperations& operations);

    [[nodiscard]] QCoro::Task<TranslationResult> translateRealtime(Request request,
                                                                   std::stop_token stop) override;
    [[nodiscard]] QCoro::Task<void> confirmDelivery(TranslationOutput output) override;
    [[nodiscard]] QCoro::Task<void> cancelDelivery(TranslationOutput output) override;

private:
    TranslationClient& m_client;
    TranslationOperations& m_operations;
};

} // namespace quill
