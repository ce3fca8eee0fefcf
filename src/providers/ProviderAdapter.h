#pragma once

#include "pinyin/Message.h"
#include "settings/LLMProvider.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class QNetworkRequest;

/// Request bodies, per-model switches, custom-route credentials, token usage and official-route reply
/// text of the three wire dialects. Pure functions apart from the process-wide options cache; nothing
/// here performs input/output or logs.
namespace quill::ProviderAdapter {

/// Where a call goes: the product's own service or the user's endpoint.
enum class Route {
    official,
    custom,
};

/// Per-model switches of a request body.
struct RequestOptions {
    /// The OpenAI-compatible body names the output limit "max_completion_tokens", not "max_tokens".
    bool useMaxCompletionTokens = false;
    /// The OpenAI-compatible body carries "reasoning_effort": "none".
    bool includeReasoningEffort = false;
    /// The body carries no switch that turns the model's thinking off.
    bool enableThinking = false;

    friend bool operator==(const RequestOptions&, const RequestOptions&) = default;
};

/// Token counts read from a reply; each is absent when the reply does not give it.
struct UsageMetrics {
    std::optional<qint64> promptTokens;
    std::optional<qint64> completionTokens;
    std::optional<qint64> totalTokens;
    std::optional<qint64> reasoningTokens;
    std::optional<qint64> cachedPromptTokens;
    std::optional<qint64> uncachedPromptTokens;

    [[nodiscard]] bool isAvailable() const {
        return promptTokens || completionTokens || totalTokens || reasoningTokens || cachedPromptTokens ||
               uncachedPromptTokens;
    }
    friend bool operator==(const UsageMetrics&, const UsageMetrics&) = default;
};

/// The options learned or assumed for a model name (taken exactly, case and spaces kept); the first
/// call for a name stores its defaults. Thread-safe.
[[nodiscard]] RequestOptions cachedOptions(const QString& model);
/// Replaces the cached options of a model name.
void updateCache(const QString& model, RequestOptions options);
/// The options that a rejected (HTTP 400) request's body asks for; nothing when it names none.
[[nodiscard]] std::optional<RequestOptions> parseRetryOptions(const QByteArray& body);

/// The body of a request in the dialect; without `options` the cached options of the model apply.
/// Nothing when the body cannot be serialised.
[[nodiscard]] std::optional<QByteArray> encodeRequest(const QString& model, double temperature, int maxTokens,
                                                      const QList<Message>& messages, LLMProvider provider,
                                                      std::optional<RequestOptions> options = std::nullopt);

/// Replaces every credential header of any route or dialect with the dialect's own; an API key that
/// is blank after trimming sends no credential.
void authorizeCustomRequest(QNetworkRequest& request, const QString& apiKey, LLMProvider provider);

/// Token usage of a reply; never fails (an unreadable body gives no counts).
[[nodiscard]] UsageMetrics extractUsage(const QByteArray& body, LLMProvider provider);
/// The reply text on the official route; nothing for HTML, undecodable or empty replies.
[[nodiscard]] std::optional<QString> extractText(const QByteArray& body, LLMProvider provider);

} // namespace quill::ProviderAdapter
