#pragma once

#include "translation/CommandTranslation.h"
#include "translation/TranslationResult.h"
#include "ui/tutorial/FirstRunTutorialTranslating.h"

namespace quill {

class TranslationClient;
class TranslationOperations;

/// The tutorial's translator over the application's translation client: a real command translation
/// with proofreading on, shuangpin and the Chinese translation off, and the practice sentence's pinyin
/// hint. Both references must outlive the translator.
class ClientTutorialTranslator final : public FirstRunTutorialTranslating {
public:
    ClientTutorialTranslator(TranslationOperations& operations, TranslationClient& client);

    [[nodiscard]] QCoro::Task<Outcome> translateFirstRunTutorial(QString text) override;
    [[nodiscard]] QCoro::Task<void> confirmDelivery(TranslationOutput output) override;
    [[nodiscard]] QCoro::Task<void> cancelFirstRunTutorialDelivery(TranslationOutput output) override;

    /// The request for one attempt, with a fresh interaction identifier.
    [[nodiscard]] static CommandTranslation::Request requestFor(QString text);
    /// Only an `ok` counts; abstaining and unchanged answers become the texts the tutorial shows.
    [[nodiscard]] static Outcome outcomeFrom(const TranslationResult& result);

private:
    TranslationOperations& m_operations;
    TranslationClient& m_client;
};

} // namespace quill
