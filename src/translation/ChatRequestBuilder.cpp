/*
 * Turns a connection snapshot into a request that is ready to send. The official route takes three
 * steps, officialEndpoint, officialBody and officialRequest, so a caller can keep the URL and
 * encode the body again with other options. customRequest does the whole job in one call and
 * returns the first failure it meets. Both routes end in postJSON, and nothing here keeps state
 * between calls.
 */
#include "translation/ChatRequestBuilder.h"

#include "providers/CustomAPI.h"
#include "providers/OfficialEndpoint.h"
#include "translation/TranslationErrorText.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace quill::ChatRequestBuilder {

namespace {

// Goes into official bodies only; the custom encoder is given no temperature.
constexpr double kTemperature = 0.1;
constexpr int kOfficialTimeoutMs = 7'000;

HTTPRequest postJSON(const QUrl& url, QByteArray body, int timeoutMs) {
    HTTPRequest request;
    request.method = "POST";
    request.request.setUrl(url);
    request.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.request.setTransferTimeout(timeoutMs);
    request.body = std::move(body);
    return request;
}

} // namespace

std::optional<QUrl> officialEndpoint(const LLMConnectionSnapshot& connection) {
    const QString base = OfficialEndpoint::normalizeBaseURL(connection.baseURL);
    QString address;
    switch (connection.provider) {
    case LLMProvider::openai:
        address = base + QStringLiteral("/v1/chat/completions");
        break;
    case LLMProvider::anthropic:
        address = base + QStringLiteral("/v1/messages");
        break;
    case LLMProvider::gemini:
        address = base + QStringLiteral("/v1beta/models/") + connection.modelName +
                  QStringLiteral(":generateContent");
        break;
    }
    // StrictMode rejects a malformed address instead of repairing it, so a model name containing a
    // space gives no URL.
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    if (connection.provider == LLMProvider::gemini) {
        // The service expects the key item to be present, with an empty value.
        url.setQuery(QStringLiteral("key="));
        if (!url.isValid()) {
            return std::nullopt;
        }
    }
    return url;
}

std::optional<QByteArray> officialBody(const LLMConnectionSnapshot& connection,
                                       const QList<Message>& messages, int maxTokens,
                                       std::optional<ProviderAdapter::RequestOptions> options) {
    return ProviderAdapter::encodeRequest(connection.modelName, kTemperature, maxTokens, messages,
                                          connection.provider, options);
}

HTTPRequest officialRequest(const QUrl& url, QByteArray body) {
    return postJSON(url, std::move(body), kOfficialTimeoutMs);
}

Result<HTTPRequest, TranslationError> customRequest(const LLMConnectionSnapshot& connection,
                                                    const QList<Message>& messages, int maxTokens,
                                                    const QString& apiKey, Nanoseconds deadline,
                                                    Nanoseconds now) {
    if (connection.configurationIssue) {
        return fail(TranslationError::withMessage(*connection.configurationIssue));
    }
    // Equal times count as passed, so the remainder computed below is above zero.
    if (deadline <= now) {
        return fail(TranslationError::withMessage(TranslationErrorText::kDeadlinePassed));
    }
    const auto url = CustomAPI::requestURL(connection.baseURL, connection.modelName, connection.provider);
    if (!url.ok()) {
        return fail(TranslationError{url.error().message, url.error().details});
    }
    // An encoding error is replaced by one fixed message, while a URL error keeps its own message
    // and details.
    auto body = CustomAPI::encodeRequest(connection.modelName, messages, connection.provider, maxTokens);
    if (!body.ok()) {
        return fail(TranslationError::withMessage(TranslationErrorText::kCustomRequestUnbuildable));
    }
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // The cast drops fractions: 2500.9 ms left gives 2500, and 0.4 ms gives 0, which the clamp
    // raises to 1 because Qt reads a transfer time-out of 0 as none at all. The upper bound keeps
    // a very distant deadline from overflowing int.
    const int timeoutMs = static_cast<int>(std::clamp<qint64>(remaining, 1, std::numeric_limits<int>::max()));
    HTTPRequest request = postJSON(url.value(), std::move(body).value(), timeoutMs);
    ProviderAdapter::authorizeCustomRequest(request.request, apiKey, connection.provider);
    return request;
}

} // namespace quill::ChatRequestBuilder
