#pragma once

#include "core/Result.h"
#include "core/async/Clock.h"
#include "pinyin/Message.h"
#include "providers/HTTPRequest.h"
#include "providers/LLMConnectionSnapshot.h"
#include "providers/ProviderAdapter.h"
#include "translation/TranslationError.h"

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <optional>

/// Building the HTTP request of one model call: POST, "Content-Type: application/json", the dialect's
/// body, and the route's idle time-out (7 s on the official route, what is left of the deadline on the
/// custom route). The official session adds the official authorisation itself.
namespace quill::ChatRequestBuilder {

/// The official model endpoint under the snapshot's normalised base URL: "/v1/chat/completions",
/// "/v1/messages", or "/v1beta/models/<model>:generateContent?key=" for Gemini; none when no valid URL
/// results.
[[nodiscard]] std::optional<QUrl> officialEndpoint(const LLMConnectionSnapshot& connection);

/// The official body with the given options (none: those learned for the model); none when it cannot
/// be serialised.
[[nodiscard]] std::optional<QByteArray>
officialBody(const LLMConnectionSnapshot& connection, const QList<Message>& messages, int maxTokens,
             std::optional<ProviderAdapter::RequestOptions> options = std::nullopt);

/// An official request for `url` carrying `body`.
[[nodiscard]] HTTPRequest officialRequest(const QUrl& url, QByteArray body);

/// The whole custom request, authorised with the trimmed `apiKey`, or the failure that stops the call
/// before anything is sent: the snapshot's configuration issue, a deadline already passed, the
/// endpoint's URL or body errors.
[[nodiscard]] Result<HTTPRequest, TranslationError> customRequest(const LLMConnectionSnapshot& connection,
                                                                  const QList<Message>& messages,
                                                                  int maxTokens, const QString& apiKey,
                                                                  Nanoseconds deadline, Nanoseconds now);

} // namespace quill::ChatRequestBuilder
