/*
 * Sends the tutorial's text through the application's command translation and settles what comes
 * back. An attempt goes from `requestFor` through the operations object to `outcomeFrom`, which
 * reduces the result to either an output or an error. The caller later settles an output through
 * the client, by confirming or cancelling its delivery. The object holds nothing but its two
 * references, so attempts share no state here.
 */
#include "ui/tutorial/ClientTutorialTranslator.h"

#include "core/async/TaskHandle.h"
#include "translation/TranslationClient.h"
#include "translation/TranslationOperations.h"
#include "ui/tutorial/FirstRunTutorialContent.h"

#include <QUuid>

namespace quill {

ClientTutorialTranslator::ClientTutorialTranslator(TranslationOperations& operations,
                                                   TranslationClient& client)
    : m_operations(operations)
    , m_client(client) {}

CommandTranslation::Request ClientTutorialTranslator::requestFor(QString text) {
    CommandTranslation::Request request;
    request.text = std::move(text);
    request.proofreadAfterTranslation = true;
    request.shuangpin = false;
    request.includeChineseTranslation = false;
    request.fullPinyinHints = QList<FullPinyinPhraseHint>{FullPinyinPhraseHint{
        FirstRunTutorialContent::kPinyinPart, {FirstRunTutorialContent::kPinyinCandidate}}};
    // A new UUID on each call keeps two attempts at the same sentence apart.
    request.interactionID =
        QStringLiteral("first-run-tutorial-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return request;
}

FirstRunTutorialTranslating::Outcome ClientTutorialTranslator::outcomeFrom(const TranslationResult& result) {
    if (!result.ok()) {
        return fail(result.error());
    }
    const TranslationOutcome& outcome = result.value();
    if (const TranslationOutput* output = outcome.output()) {
        return *output;
    }
    // The two cases left carry no output, so they become errors.
    // `FirstRunTutorialContent::failureReason` looks for 可靠结果 and 识别到 in these texts: rewording
    // them changes the logged reason to `translation_failed`.
    if (outcome.isAbstain()) {
        return fail(TranslationError::withMessage(QStringLiteral("这次没有得到可靠结果")));
    }
    return fail(TranslationError::withMessage(QStringLiteral("没有识别到需要转换的内容")));
}

QCoro::Task<FirstRunTutorialTranslating::Outcome>
ClientTutorialTranslator::translateFirstRunTutorial(QString text) {
    auto request = requestFor(std::move(text));
    auto pending = m_operations.performCommandTranslation(std::move(request));
    const TranslationResult result = co_await std::move(pending);
    co_return outcomeFrom(result);
}

QCoro::Task<void> ClientTutorialTranslator::confirmDelivery(TranslationOutput output) {
    co_await m_client.confirmDelivery(std::move(output));
}

QCoro::Task<void> ClientTutorialTranslator::cancelFirstRunTutorialDelivery(TranslationOutput output) {
    // A task of its own, so that cancelling the caller does not cut the settlement short.
    TranslationClient* client = &m_client;
    // The task captures the client pointer and its own output rather than `this`, so the
    // settlement depends on the client's lifetime and not on the translator's.
    const auto settlement =
        TaskHandle<void>::spawn([client, output = std::move(output)](std::stop_token) -> QCoro::Task<void> {
            return client->cancelDelivery(output);
        });
    co_await settlement;
}

} // namespace quill
