#include "translation/CustomConnectionTester.h"

#include "translation/TranslationClient.h"
#include "translation/TranslationErrorText.h"

#include <QUuid>

namespace quill {

CustomConnectionTester::CustomConnectionTester(TranslationClient& client,
                                               CommandTranslation commandTranslation)
    : m_client(client)
    , m_commandTranslation(std::move(commandTranslation)) {}

QCoro::Task<TranslationResult> CustomConnectionTester::test(LLMConnectionSnapshot snapshot,
                                                            std::stop_token stop) {
    if (snapshot.route != ProviderAdapter::Route::custom) {
        co_return fail(TranslationError::withMessage(TranslationErrorText::kChooseCustomPreset));
    }
    const QString interactionID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    auto probing = m_client.withInvocation(
        std::move(snapshot), false, std::move(stop),
        [translate = m_commandTranslation, interactionID](const TranslationInvocation& invocation) {
            return translate(invocation, kProbeText, interactionID);
        });
    co_return co_await probing;
}

} // namespace quill
