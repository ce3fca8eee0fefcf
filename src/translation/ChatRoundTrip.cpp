/*
 * Runs a model call as a chain of coroutines. send builds the request, loops over at most two
 * official attempts and passes a 2xx reply to handleSuccess, a failed send to handleSendFailure,
 * and turns other statuses into messages itself. handleSuccess may call send again when the reply
 * breaks the ambiguity contract, so the two are mutually recursive, bounded by the retry count
 * carried in the request. Credit figures go through a gate that compares the reply with the
 * identity current at that moment. A settlement ID ends in one of two ways: attached to the
 * delivered output or cancelled.
 */
#include "translation/ChatRoundTrip.h"

#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "pinyin/ModelReplyCleaning.h"
#include "pinyin/UntranslatedPinyinGuard.h"
#include "providers/CustomAPI.h"
#include "providers/OfficialSessionProviding.h"
#include "providers/ProviderAdapter.h"
#include "settings/RawEnum.h"
#include "translation/ChatOutputCheck.h"
#include "translation/ChatRequestBuilder.h"
#include "translation/ChatRoundTripRules.h"
#include "translation/CreditFigureGate.h"
#include "translation/CreditHeaders.h"
#include "translation/CreditIdentity.h"
#include "translation/CustomRequestSender.h"
#include "translation/DeliverySettlement.h"
#include "translation/TranslationErrorMessages.h"
#include "translation/TranslationErrorText.h"

#include <QStringDecoder>
#include <QUuid>
#include <chrono>

namespace quill {

namespace {

using namespace TranslationErrorText;

// Counted in bytes, so the cut can fall inside a multi-byte character.
constexpr qsizetype kHTMLSniffBytes = 500;

Failure<TranslationError> failure(const QString& message) {
    return fail(TranslationError::withMessage(message));
}

// Keeps the details beside the message; the QString overload has only a message to give.
Failure<TranslationError> failure(const CustomAPIError& error) {
    return fail(TranslationError{error.message, error.details});
}

/// Whether the start of a body that gave no text reads as an HTML page. Bytes that are not UTF-8 (a
/// sequence cut at the limit included) read as nothing.
bool looksLikeHTML(const QByteArray& body) {
    // Stateless makes the decoder report an incomplete sequence at the end as an error at once,
    // instead of holding it back for a following chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString head = decoder.decode(body.left(kHTMLSniffBytes));
    if (decoder.hasError()) {
        return false;
    }
    // Lowering first lets "<!DOCTYPE" and "<HTML" match as well.
    const QString lowered = head.toLower();
    return lowered.contains(QLatin1String("<!doctype")) || lowered.contains(QLatin1String("<html"));
}

QString outcomeName(const TranslationOutcome& outcome) {
    switch (outcome.kind()) {
    case TranslationOutcome::Kind::ok:
        return QStringLiteral("ok");
    case TranslationOutcome::Kind::abstain:
        return QStringLiteral("abstain");
    case TranslationOutcome::Kind::unchanged:
        break;
    }
    return QStringLiteral("unchanged");
}

} // namespace

/// The working state of one call, shared by its first send and its corrected resend.
struct ChatRoundTrip::Exchange {
    bool official = false;
    QString model;
    QString route;
    QString promptVersion;
    QString promptHash;
    // Taken from the request, so it stays the same when an ambiguity retry goes through send
    // again, while requestID is made anew there.
    QString interactionID;
    QString requestID;
    // Zero-based; attempt() gives the one-based number that the log shows.
    int attemptIndex = 0;
    // Set again before each send, so the logged elapsed time of a resend leaves out the first
    // attempt.
    Nanoseconds startedAt{0};

    [[nodiscard]] int attempt() const { return attemptIndex + 1; }
};

ChatRoundTrip::ChatRoundTrip(Dependencies dependencies)
    : m_deps(std::move(dependencies)) {}

// Checks, builds, logs and sends, in that order, so a call that is cancelled, offline or
// impossible to build ends without a request log entry or any traffic. The request is taken by
// value because it is later moved into handleSuccess and may come back here with one retry fewer.
QCoro::Task<TranslationResult> ChatRoundTrip::send(const TranslationInvocation& invocation,
                                                   ChatRequest request) {
    const LLMConnectionSnapshot& connection = invocation.connection;
    const bool official = connection.route == ProviderAdapter::Route::official;
    if (invocation.isCancelled()) {
        co_return failure(kCancelled);
    }
    // Only the official route asks for connectivity; a custom call goes ahead and reports whatever
    // its sender returns.
    if (official && !m_deps.isConnected()) {
        co_return failure(kNoNetwork);
    }
    // Used by the custom branch alone; official authorisation belongs to the session.
    const QString apiKey = text::trimmed(connection.apiKey);
    const int budget =
        ChatRoundTripRules::outputTokenBudget(request.text, request.requiresChineseTranslation);

    // Declared outside the branch because the corrected resend uses the same URL with a new body.
    std::optional<QUrl> officialURL;
    HTTPRequest http;
    if (official) {
        officialURL = ChatRequestBuilder::officialEndpoint(connection);
        const auto body = officialURL ? ChatRequestBuilder::officialBody(connection, request.messages, budget)
                                      : std::nullopt;
        // Catches both failures: without a URL the body is not encoded and stays empty too.
        if (!body) {
            co_return failure(kOfficialRequestUnbuildable);
        }
        http = ChatRequestBuilder::officialRequest(*officialURL, *body);
        // The hosted route is held to the invocation's deadline as the custom one is.
        http.deadline = HTTPRequest::Deadline{&m_deps.clock, invocation.deadline};
    } else {
        // The clock is read here, so the time-out covers what is left of the deadline at this
        // moment. A repeated send therefore gets a shorter one.
        auto built = ChatRequestBuilder::customRequest(connection, request.messages, budget, apiKey,
                                                       invocation.deadline, m_deps.clock.uptime());
        if (!built.ok()) {
            co_return fail(std::move(built).error());
        }
        http = std::move(built).value();
    }

    Exchange exchange;
    exchange.official = official;
    exchange.model = connection.modelName;
    exchange.route = logName(request.route);
    exchange.promptVersion = promptVersion(request.route);
    exchange.promptHash = ChatRoundTripRules::systemPromptHash(request.messages);
    exchange.interactionID = request.interactionID;
    // One ID covers both attempts of the loop; the attempt number tells them apart in the log.
    exchange.requestID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    // Kept for the whole loop, so the corrected resend logs the same fields with only the attempt
    // number changed. The text itself is not logged here, just its length in graphemes.
    LogContext requestContext{
        {QStringLiteral("pipeline_revision"), 1},
        {QStringLiteral("chars"), text::graphemeCount(request.text)},
        {QStringLiteral("max_tokens"), budget},
        {QStringLiteral("model"), exchange.model},
        {QStringLiteral("provider_format"), rawValue(connection.provider)},
        {QStringLiteral("route"), exchange.route},
        {QStringLiteral("prompt_version"), exchange.promptVersion},
        {QStringLiteral("prompt_hash"), exchange.promptHash},
        {QStringLiteral("interaction_id"), exchange.interactionID},
        {QStringLiteral("request_id"), exchange.requestID},
    };
    for (auto it = request.ctxExtras.cbegin(); it != request.ctxExtras.cend(); ++it) {
        requestContext.insert(it.key(), it.value());
    }
    // The gate learns the current identity before the request goes out. After the reply the
    // identity is read again, since the account may have changed while the call was waiting.
    if (official) {
        auto reading = currentCreditIdentity(m_deps.officialSession);
        const std::optional<QString> identity = co_await reading;
        m_deps.gate->activate(identity);
    }
    // Inserted after the caller's extras, so an extra with the same key does not replace it.
    requestContext.insert(QStringLiteral("attempt"), 1);
    m_deps.logger.write(LogLevel::Info, QStringLiteral("llm request"), requestContext, true);

    // False from the start on the custom route, and cleared after one correction, which bounds the
    // loop: a second 400 falls through to the ordinary failure path.
    bool correctionAvailable = official;
    for (;;) {
        exchange.startedAt = m_deps.clock.uptime();
        auto sending = official ? m_deps.officialSession.data(http, connection.baseURL, invocation.stop)
                                : m_deps.customSender.send(http, invocation.deadline, invocation.stop);
        Result<HTTPReply, RequestError> replied = co_await sending;
        // No reply arrived at all. HTTP error statuses are not handled here; they count as replies
        // and continue below.
        if (!replied.ok()) {
            co_return handleSendFailure(exchange, replied.error());
        }
        // Any reply is enough, an error status included, because the session must have been usable
        // to obtain it.
        if (official) {
            auto notifying = notifyOfficialSessionReady();
            co_await notifying;
        }
        HTTPReply reply = std::move(replied).value();
        // A missing status becomes 0, which lies outside 200 to 299 and is treated as a failure.
        const int status = reply.response.statusCode.value_or(0);
        if (status >= 200 && status <= 299) {
            // The request is moved away here, which is sound only because this branch always
            // returns and the loop never reads it again.
            auto handling = handleSuccess(invocation, std::move(request), exchange, std::move(reply));
            co_return co_await handling;
        }

        const qint64 elapsedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_deps.clock.uptime() - exchange.startedAt)
                .count();
        m_deps.logger.write(LogLevel::Warn, QStringLiteral("llm response failed"),
                            {{QStringLiteral("elapsed_ms"), elapsedMs},
                             {QStringLiteral("status"), status},
                             {QStringLiteral("model"), exchange.model},
                             {QStringLiteral("route"), exchange.route},
                             {QStringLiteral("interaction_id"), exchange.interactionID},
                             {QStringLiteral("request_id"), exchange.requestID},
                             {QStringLiteral("attempt"), exchange.attempt()}},
                            true);
        // A custom call ends at its first failing status, so the correction, the 402 handling and
        // the credit reports below concern the official route only. The error builder receives the
        // source text and every message content along with the reply body.
        if (!official) {
            QStringList sensitive{request.text};
            for (const Message& message : std::as_const(request.messages)) {
                sensitive.append(message.content);
            }
            co_return failure(CustomAPI::httpError(status, reply.body, connection, sensitive));
        }
        if (status == 400 && correctionAvailable) {
            // A 400 whose body yields no retry options is an ordinary failure and continues to the
            // end of the loop.
            if (const auto options = ProviderAdapter::parseRetryOptions(reply.body)) {
                m_deps.logger.write(
                    LogLevel::Info, QStringLiteral("llm param retry"),
                    {{QStringLiteral("model"), exchange.model},
                     {QStringLiteral("route"), exchange.route},
                     {QStringLiteral("interaction_id"), exchange.interactionID},
                     {QStringLiteral("request_id"), exchange.requestID},
                     {QStringLiteral("attempt"), exchange.attempt()},
                     {QStringLiteral("useMaxCompletionTokens"), options->useMaxCompletionTokens},
                     {QStringLiteral("includeReasoningEffort"), options->includeReasoningEffort}},
                    true);
                // The cache serves later calls for this model, whose bodies are built without
                // explicit options. The resend passes the options directly and does not depend on
                // it.
                ProviderAdapter::updateCache(connection.modelName, *options);
                const auto body =
                    ChatRequestBuilder::officialBody(connection, request.messages, budget, *options);
                if (!body) {
                    co_return failure(kOfficialRequestUnbuildable);
                }
                // attempt() now gives 2, matching the value put into requestContext below; the two
                // are kept separately and must change together.
                exchange.attemptIndex = 1;
                correctionAvailable = false;
                requestContext.insert(QStringLiteral("attempt"), 2);
                m_deps.logger.write(LogLevel::Info, QStringLiteral("llm request"), requestContext, true);
                http = ChatRequestBuilder::officialRequest(*officialURL, *body);
                continue;
            }
        }
        // Exhausted credits are reported as zero remaining and zero bonus with status ok, since
        // this is a known figure and not a failed reading. The gate must first accept the reply
        // for the current identity; the user gets the same message either way.
        if (status == 402) {
            if (reply.response.isHTTP()) {
                auto reading = currentCreditIdentity(m_deps.officialSession);
                const std::optional<QString> identity = co_await reading;
                if (m_deps.gate->shouldApply(reply.response, identity, false)) {
                    reportCredits(CreditReport{0, 0, CreditReport::Status::ok});
                }
            }
            co_return failure(kCreditsExhausted);
        }
        // Other failing statuses say nothing about the balance, so both figures are left empty and
        // the report is marked as failed.
        reportCredits(CreditReport{std::nullopt, std::nullopt, CreditReport::Status::fail});
        co_return failure(TranslationErrorMessages::httpErrorMessage(status));
    }
}

// Handles the reply in a fixed order: settlement ID, log entry, credits, text, output check,
// pinyin guard. The settlement ID comes first because each later exit needs it. Request, exchange
// and reply are taken by value so that they live in this coroutine's frame across its suspensions;
// invocation is only a reference.
QCoro::Task<TranslationResult> ChatRoundTrip::handleSuccess(const TranslationInvocation& invocation,
                                                            ChatRequest request, Exchange exchange,
                                                            HTTPReply reply) {
    const LLMConnectionSnapshot& connection = invocation.connection;
    const HTTPResponse& response = reply.response;
    // Stays empty on the custom route, which makes every later cancelSettlement call do nothing
    // there.
    std::optional<QString> settlementID;
    if (exchange.official) {
        if (const auto header = response.header(CreditHeaders::kSettlement)) {
            settlementID = QString::fromUtf8(*header);
        }
    }

    const auto usage = ProviderAdapter::extractUsage(reply.body, connection.provider);
    // Three-valued: a header that is missing or unrecognised is logged as "unknown" and not as
    // false.
    const auto fallback = ChatRoundTripRules::upstreamFallbackFlag(response.header("X-Upstream-Fallback"));
    const qint64 elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_deps.clock.uptime() - exchange.startedAt)
            .count();
    m_deps.logger.write(
        LogLevel::Info, QStringLiteral("llm response"),
        {{QStringLiteral("elapsed_ms"), elapsedMs},
         {QStringLiteral("status"), response.statusCode.value_or(0)},
         {QStringLiteral("provider"),
          QString::fromUtf8(response.header("X-Upstream-Provider").value_or(QByteArray()))},
         {QStringLiteral("fallback"), fallback ? QVariant(*fallback) : QVariant(QStringLiteral("unknown"))},
         {QStringLiteral("bytes"), reply.body.size()},
         {QStringLiteral("model"), exchange.model},
         {QStringLiteral("route"), exchange.route},
         {QStringLiteral("prompt_version"), exchange.promptVersion},
         {QStringLiteral("prompt_hash"), exchange.promptHash},
         {QStringLiteral("interaction_id"), exchange.interactionID},
         {QStringLiteral("request_id"), exchange.requestID},
         {QStringLiteral("attempt"), exchange.attempt()},
         {QStringLiteral("usage_available"), usage.isAvailable()}},
        true);

    // Runs before the text is examined, so the balance is updated even when the answer is rejected
    // further down.
    if (exchange.official) {
        const CreditReport figures{CreditHeaders::creditsRemaining(response),
                                   CreditHeaders::creditsBonus(response), CreditReport::Status::ok};
        auto reading = currentCreditIdentity(m_deps.officialSession);
        const std::optional<QString> identity = co_await reading;
        // Figures that the gate refuses for the current identity are dropped silently; the
        // translation itself goes on.
        if (m_deps.gate->shouldApply(response, identity, false)) {
            reportCredits(figures);
        }
    }

    // The official extractor can only say that there is no text, whereas the custom one returns an
    // error with its own message. That error can return at once without a cancellation, because no
    // settlement ID exists on that route.
    std::optional<QString> modelText;
    if (exchange.official) {
        modelText = ProviderAdapter::extractText(reply.body, connection.provider);
    } else {
        auto extracted = CustomAPI::extractText(reply.body, connection.provider);
        if (!extracted.ok()) {
            co_return failure(extracted.error());
        }
        modelText = std::move(extracted).value();
    }
    const LogContext bytesContext{{QStringLiteral("bytes"), reply.body.size()}};
    // An empty string counts as no text. The HTML test only picks the log line and the message, so
    // a web page returned with status 200 is reported as such.
    if (!modelText || modelText->isEmpty()) {
        const bool html = looksLikeHTML(reply.body);
        m_deps.logger.write(LogLevel::Error,
                            html ? QStringLiteral("llm decode failed (HTML response)")
                                 : QStringLiteral("llm decode failed"),
                            bytesContext, true);
        // The reply reached us but delivers nothing, so its settlement is cancelled before the
        // failure is returned.
        auto cancelling = cancelSettlement(settlementID);
        co_await cancelling;
        co_return failure(html ? kHTMLReply : kNoUsableText);
    }

    const qsizetype responseChars = text::graphemeCount(*modelText);
    // A verdict without an outcome means that the text was rejected; the reason goes into the log
    // and the user sees the general message.
    ChatOutputVerdict verdict = checkChatOutput(*modelText, request);
    if (!verdict.outcome) {
        m_deps.logger.write(LogLevel::Warn, QStringLiteral("llm normalize rejected"),
                            {{QStringLiteral("route"), exchange.route},
                             {QStringLiteral("reason"), verdict.rejectionReason},
                             {QStringLiteral("response_chars"), responseChars}},
                            true);
        // Cancelled before any retry, because the new send brings its own reply and its own
        // settlement ID, and this one would otherwise be lost.
        auto cancelling = cancelSettlement(settlementID);
        co_await cancelling;
        // Repeats only a request that has ambiguity spans, has retries left and is not cancelled.
        // With ambiguityContractRetries at 2, rejections count it down to 1 and then 0, so at most
        // three passes through send take place and the third rejection is final.
        if (!request.ambiguitySpans.isEmpty() && request.ambiguityContractRetries >= 1 &&
            !invocation.isCancelled()) {
            // Logged before the decrement, so remaining_retries includes the retry about to start:
            // 2, then 1.
            m_deps.logger.write(LogLevel::Info, QStringLiteral("ambiguity contract retry"),
                                {{QStringLiteral("route"), exchange.route},
                                 {QStringLiteral("remaining_retries"), request.ambiguityContractRetries}},
                                true);
            request.ambiguityContractRetries -= 1;
            // Goes through send from the top, which checks cancellation and network again, makes a
            // new request ID and allows another option correction. The invocation, and with it the
            // deadline, stays the same.
            auto retrying = send(invocation, std::move(request));
            co_return co_await retrying;
        }
        co_return failure(kNoUsableText);
    }

    // Filled for these two routes only. On other routes, or when decoding fails, the guard below
    // works without an input type or interpreted Chinese; a failed decode is not an error here.
    std::optional<TranslationPayload> payload;
    if (request.route == PromptRoute::commandTranslation || request.route == PromptRoute::realtime) {
        payload = CommandTranslationCore::decodeTranslationPayload(*modelText);
        if (payload) {
            // An absent field counts as 0, so the log does not tell it from an empty one.
            const auto chars = [](const std::optional<QString>& value) {
                return value ? text::graphemeCount(*value) : qsizetype(0);
            };
            m_deps.logger.write(
                LogLevel::Info, QStringLiteral("intent bridge"),
                {{QStringLiteral("route"), exchange.route},
                 {QStringLiteral("input_type"), payload->inputType.value_or(QStringLiteral("missing"))},
                 {QStringLiteral("candidate_index"), payload->candidateIndex
                                                         ? QVariant(*payload->candidateIndex)
                                                         : QVariant(QStringLiteral("none"))},
                 {QStringLiteral("interpreted_chinese_chars"), chars(payload->interpretedChinese)},
                 {QStringLiteral("chinese_translation_chars"), chars(payload->chineseTranslation)}},
                true);
        }
    }
    // The fragments come from the request's own pinyin lists together with what the model says it
    // understood.
    const auto fragments = CommandTranslationCore::outputGuardFragments(
        request.protectedPinyin, request.ambiguousFullPinyin, payload ? payload->inputType : std::nullopt,
        payload ? payload->interpretedChinese : std::nullopt);
    // The guard has the last word: it may return something other than the checked outcome, so
    // everything below must use this value and not verdict.outcome.
    const TranslationOutcome outcome =
        CommandTranslationCore::protectAgainstUntranslatedPinyin(*verdict.outcome, fragments);

    LogContext normalized{{QStringLiteral("response_chars"), responseChars},
                          {QStringLiteral("outcome"), outcomeName(outcome)}};
    if (const TranslationOutput* accepted = outcome.output()) {
        // Copied because accepted points into the const outcome, and the settlement IDs still have
        // to be added.
        TranslationOutput output = *accepted;
        // The ID is handed to the caller with the output, and nothing is settled here. Without a
        // settlement header the list is empty.
        output.settlementIDs = settlementID ? QStringList{*settlementID} : QStringList{};
        m_deps.logger.write(LogLevel::Debug, QStringLiteral("llm normalized"), normalized, true);
        co_return TranslationOutcome::ok(std::move(output));
    }
    // Reached when there is no output to deliver, as with unchanged or abstain. These are still
    // successful results, yet their settlement is cancelled like that of a failure.
    auto cancelling = cancelSettlement(settlementID);
    co_await cancelling;
    if (const auto reason = outcome.abstainReason()) {
        normalized.insert(QStringLiteral("abstain_reason"), rawValue(*reason));
    }
    m_deps.logger.write(LogLevel::Debug, QStringLiteral("llm normalized"), normalized, true);
    co_return outcome;
}

// Tests the alternatives of RequestError one by one. Only a transport error is logged here and
// only a session error is reported to the credits callback; cancellation does neither.
TranslationResult ChatRoundTrip::handleSendFailure(const Exchange& exchange, const RequestError& error) {
    if (const auto* custom = std::get_if<CustomAPIError>(&error)) {
        return failure(*custom);
    }
    if (std::holds_alternative<CancellationError>(error)) {
        return failure(kCancelled);
    }
    if (const auto* transport = std::get_if<TransportError>(&error)) {
        const qint64 elapsedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_deps.clock.uptime() - exchange.startedAt)
                .count();
        // Uses the same event name as a failing HTTP status, but with the numeric transport code
        // under "error" in place of "status".
        m_deps.logger.write(LogLevel::Warn, QStringLiteral("llm response failed"),
                            {{QStringLiteral("elapsed_ms"), elapsedMs},
                             {QStringLiteral("error"), QString::number(static_cast<int>(transport->code))},
                             {QStringLiteral("model"), exchange.model},
                             {QStringLiteral("route"), exchange.route},
                             {QStringLiteral("interaction_id"), exchange.interactionID},
                             {QStringLiteral("request_id"), exchange.requestID},
                             {QStringLiteral("attempt"), exchange.attempt()}},
                            true);
        return failure(TranslationErrorMessages::transportErrorMessage(transport->code));
    }
    // The official session itself failed, so the balance is unknown and is reported as failed with
    // no figures.
    if (const auto* session = std::get_if<OfficialSessionError>(&error)) {
        reportCredits(CreditReport{std::nullopt, std::nullopt, CreditReport::Status::fail});
        return failure(TranslationErrorMessages::officialSessionErrorMessage(*session));
    }
    return failure(kOtherFailure);
}

// Accepts an empty ID so that callers need not check the route or the header first.
QCoro::Task<void> ChatRoundTrip::cancelSettlement(std::optional<QString> settlementID) {
    if (!settlementID) {
        co_return;
    }
    auto settling = m_deps.settlement->settle(settlementID, DeliverySettlement::kCancel, std::nullopt);
    // The result is dropped on purpose: the outcome of the translation is already decided and a
    // failed cancellation must not change it.
    [[maybe_unused]] const SettlementResult ignored = co_await settling;
}

// Reads the session after the reply instead of before the send, so the callback gets the one that
// is current now. Without a session or a callback nothing happens.
QCoro::Task<void> ChatRoundTrip::notifyOfficialSessionReady() {
    auto reading = m_deps.officialSession.currentSession();
    const std::optional<OfficialAuthSession> session = co_await reading;
    if (session && m_deps.officialSessionReady) {
        m_deps.officialSessionReady(*session);
    }
}

// The callback is optional; calling an empty std::function would throw.
void ChatRoundTrip::reportCredits(const CreditReport& report) {
    if (m_deps.credits) {
        m_deps.credits(report);
    }
}

} // namespace quill
