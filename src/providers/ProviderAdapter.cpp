#include "providers/ProviderAdapter.h"

#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/text/Text.h"
#include "providers/CustomAPI.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <array>
#include <mutex>

namespace quill::ProviderAdapter {

namespace {

/// Learned options by model name; lives as long as the process.
struct OptionsCache {
    std::mutex lock;
    QHash<QString, RequestOptions> entries;
};

OptionsCache& optionsCache() {
    static OptionsCache cache;
    return cache;
}

/// Model families that think unless told not to.
constexpr std::array kThinkingFamilies{"qwen", "deepseek", "qwq", "r1", "mimo"};

RequestOptions defaultOptions(const QString& model) {
    const QString lower = text::lowerRoot(model);
    for (const char* family : kThinkingFamilies) {
        if (lower.contains(QLatin1String(family)))
            return {
                .useMaxCompletionTokens = false, .includeReasoningEffort = false, .enableThinking = false};
    }
    return {.useMaxCompletionTokens = false, .includeReasoningEffort = false, .enableThinking = true};
}

std::optional<QString> strictUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

std::optional<QByteArray> written(const QJsonObject& body) {
    auto bytes = json::writeJson(body, {.escapeSlash = true});
    if (!bytes)
        return std::nullopt;
    return std::move(bytes).value();
}

std::optional<QByteArray> openAIBody(const QString& model, double temperature, int maxTokens,
                                     const QList<Message>& messages, const RequestOptions& options) {
    QJsonArray wireMessages;
    for (const Message& message : messages)
        wireMessages.append(QJsonObject{{QStringLiteral("role"), message.role},
                                        {QStringLiteral("content"), message.content}});
    QJsonObject body{{QStringLiteral("model"), model},
                     {QStringLiteral("temperature"), temperature},
                     {QStringLiteral("messages"), wireMessages}};
    body.insert(options.useMaxCompletionTokens ? QStringLiteral("max_completion_tokens")
                                               : QStringLiteral("max_tokens"),
                maxTokens);
    if (options.includeReasoningEffort)
        body.insert(QStringLiteral("reasoning_effort"), QStringLiteral("none"));
    if (!options.enableThinking) {
        if (text::lowerRoot(model).contains(QLatin1String("deepseek"))) {
            body.insert(QStringLiteral("thinking"),
                        QJsonObject{{QStringLiteral("type"), QStringLiteral("disabled")}});
        } else {
            body.insert(QStringLiteral("enable_thinking"), false);
            body.insert(QStringLiteral("chat_template_kwargs"),
                        QJsonObject{{QStringLiteral("enable_thinking"), false}});
        }
    }
    return written(body);
}

QJsonObject geminiTextPart(const QString& text) {
    return {{QStringLiteral("text"), text}};
}

std::optional<QByteArray> geminiBody(double temperature, int maxTokens, const QList<Message>& messages) {
    QString systemText;
    bool haveSystem = false;
    QJsonArray contents;
    for (const Message& message : messages) {
        if (message.role == QLatin1String("system")) {
            // Only the first system message becomes the instruction.
            if (!haveSystem)
                systemText = message.content;
            haveSystem = true;
            continue;
        }
        contents.append(QJsonObject{{QStringLiteral("role"), message.role},
                                    {QStringLiteral("parts"), QJsonArray{geminiTextPart(message.content)}}});
    }
    const QJsonObject body{
        {QStringLiteral("contents"), contents},
        {QStringLiteral("systemInstruction"),
         QJsonObject{{QStringLiteral("parts"), QJsonArray{geminiTextPart(systemText)}}}},
        {QStringLiteral("generationConfig"), QJsonObject{{QStringLiteral("temperature"), temperature},
                                                         {QStringLiteral("maxOutputTokens"), maxTokens}}}};
    return written(body);
}

/// Subtracts cached from prompt tokens when both are known and the result is not negative.
std::optional<qint64> uncached(std::optional<qint64> prompt, std::optional<qint64> cached) {
    if (prompt && cached && *prompt >= *cached)
        return *prompt - *cached;
    return std::nullopt;
}

/// Reads an optional nested object of optional integers; false when anything has the wrong type.
bool readCounts(json::ObjectReader& parent, const QString& key,
                std::initializer_list<std::pair<const char*, std::optional<qint64>*>> fields) {
    const auto object = parent.optionalObject(key);
    if (!parent.ok())
        return false;
    if (!object)
        return true;
    json::ObjectReader reader(*object);
    for (const auto& [name, target] : fields)
        *target = reader.optionalInt(QLatin1String(name));
    return reader.ok();
}

UsageMetrics openAIUsage(const QJsonObject& reply) {
    json::ObjectReader envelope(reply);
    const auto usage = envelope.optionalObject(QStringLiteral("usage"));
    if (!envelope.ok() || !usage)
        return {};
    json::ObjectReader reader(*usage);
    UsageMetrics metrics;
    metrics.promptTokens = reader.optionalInt(QStringLiteral("prompt_tokens"));
    metrics.completionTokens = reader.optionalInt(QStringLiteral("completion_tokens"));
    metrics.totalTokens = reader.optionalInt(QStringLiteral("total_tokens"));
    const auto cacheHit = reader.optionalInt(QStringLiteral("prompt_cache_hit_tokens"));
    const auto cacheMiss = reader.optionalInt(QStringLiteral("prompt_cache_miss_tokens"));
    std::optional<qint64> detailCached;
    if (!readCounts(reader, QStringLiteral("prompt_tokens_details"), {{"cached_tokens", &detailCached}}) ||
        !readCounts(reader, QStringLiteral("completion_tokens_details"),
                    {{"reasoning_tokens", &metrics.reasoningTokens}}) ||
        !reader.ok())
        return {};
    metrics.cachedPromptTokens = cacheHit ? cacheHit : detailCached;
    metrics.uncachedPromptTokens =
        cacheMiss ? cacheMiss : uncached(metrics.promptTokens, metrics.cachedPromptTokens);
    return metrics;
}

UsageMetrics anthropicUsage(const QJsonObject& reply) {
    const QJsonValue usageValue = reply.value(QLatin1String("usage"));
    if (!usageValue.isObject())
        return {};
    const QJsonObject usage = usageValue.toObject();
    UsageMetrics metrics;
    metrics.promptTokens = json::asInteger(usage.value(QLatin1String("input_tokens")));
    metrics.completionTokens = json::asInteger(usage.value(QLatin1String("output_tokens")));
    metrics.cachedPromptTokens = json::asInteger(usage.value(QLatin1String("cache_read_input_tokens")));
    if (metrics.promptTokens && metrics.completionTokens)
        metrics.totalTokens = *metrics.promptTokens + *metrics.completionTokens;
    return metrics;
}

UsageMetrics geminiUsage(const QJsonObject& reply) {
    json::ObjectReader envelope(reply);
    UsageMetrics metrics;
    if (!readCounts(envelope, QStringLiteral("usageMetadata"),
                    {{"promptTokenCount", &metrics.promptTokens},
                     {"candidatesTokenCount", &metrics.completionTokens},
                     {"totalTokenCount", &metrics.totalTokens},
                     {"cachedContentTokenCount", &metrics.cachedPromptTokens},
                     {"thoughtsTokenCount", &metrics.reasoningTokens}}))
        return {};
    metrics.uncachedPromptTokens = uncached(metrics.promptTokens, metrics.cachedPromptTokens);
    return metrics;
}

/// The text parts of the first candidate joined, its thought parts skipped ("" when there is none);
/// nothing when any candidate fails to decode.
std::optional<QString> geminiFirstText(const QJsonObject& reply) {
    json::ObjectReader response(reply);
    const auto candidates = response.optionalArray(QStringLiteral("candidates"));
    if (!response.ok())
        return std::nullopt;
    std::optional<QString> first;
    for (const QJsonValue& candidateValue : candidates.value_or(QJsonArray())) {
        if (!candidateValue.isObject())
            return std::nullopt;
        json::ObjectReader candidate(candidateValue.toObject());
        json::ObjectReader content(candidate.requiredObject(QStringLiteral("content")));
        const QJsonArray parts = content.requiredArray(QStringLiteral("parts"));
        if (!candidate.ok() || !content.ok())
            return std::nullopt;
        QString joined;
        for (const QJsonValue& partValue : parts) {
            if (!partValue.isObject())
                return std::nullopt;
            if (partValue.toObject().value(QLatin1String("thought")) == QJsonValue(true))
                continue; // the model's reasoning, never the answer
            json::ObjectReader part(partValue.toObject());
            joined += part.requiredString(QStringLiteral("text"));
            if (!part.ok())
                return std::nullopt;
        }
        if (!first)
            first = joined;
    }
    return first.value_or(QString());
}

/// The first choice's content (its reasoning content is never the answer); nothing when any choice
/// fails to decode.
std::optional<QString> openAIFirstText(const QJsonObject& reply) {
    json::ObjectReader response(reply);
    const QJsonArray choices = response.requiredArray(QStringLiteral("choices"));
    if (!response.ok())
        return std::nullopt;
    std::optional<Message> first;
    for (const QJsonValue& choiceValue : choices) {
        if (!choiceValue.isObject())
            return std::nullopt;
        json::ObjectReader choice(choiceValue.toObject());
        const QJsonObject messageObject = choice.requiredObject(QStringLiteral("message"));
        if (!choice.ok())
            return std::nullopt;
        auto message = Message::fromJson(messageObject);
        if (!message)
            return std::nullopt;
        if (!first)
            first = std::move(message).value();
    }
    if (!first)
        return QString();
    return first->content;
}

bool looksLikeHtml(const QByteArray& body) {
    // Only a head that decodes cleanly is tested; a character cut at the limit skips the test.
    const auto head = strictUtf8(QByteArrayView(body).first(std::min<qsizetype>(body.size(), 256)));
    if (!head)
        return false;
    const QString lower = text::lowerRoot(*head);
    return lower.contains(QLatin1String("<!doctype")) || lower.contains(QLatin1String("<html"));
}

} // namespace

RequestOptions cachedOptions(const QString& model) {
    OptionsCache& cache = optionsCache();
    std::lock_guard guard(cache.lock);
    auto entry = cache.entries.find(model);
    if (entry == cache.entries.end())
        entry = cache.entries.insert(model, defaultOptions(model));
    return *entry;
}

void updateCache(const QString& model, RequestOptions options) {
    OptionsCache& cache = optionsCache();
    std::lock_guard guard(cache.lock);
    cache.entries.insert(model, options);
}

std::optional<RequestOptions> parseRetryOptions(const QByteArray& body) {
    if (body.isEmpty())
        return std::nullopt;
    const auto decoded = strictUtf8(body);
    if (!decoded)
        return std::nullopt;
    const QString lower = text::lowerRoot(*decoded);
    if (lower.contains(QLatin1String("max_completion_tokens")))
        return RequestOptions{
            .useMaxCompletionTokens = true, .includeReasoningEffort = false, .enableThinking = true};
    if (lower.contains(QLatin1String("reasoning_effort")))
        return RequestOptions{
            .useMaxCompletionTokens = false, .includeReasoningEffort = false, .enableThinking = true};
    if (lower.contains(QLatin1String("enable_thinking")) || lower.contains(QLatin1String("\"thinking\"")))
        return RequestOptions{
            .useMaxCompletionTokens = false, .includeReasoningEffort = false, .enableThinking = false};
    return std::nullopt;
}

std::optional<QByteArray> encodeRequest(const QString& model, double temperature, int maxTokens,
                                        const QList<Message>& messages, LLMProvider provider,
                                        std::optional<RequestOptions> options) {
    const RequestOptions resolved = options ? *options : cachedOptions(model);
    switch (provider) {
    case LLMProvider::openai:
        return openAIBody(model, temperature, maxTokens, messages, resolved);
    case LLMProvider::anthropic: {
        auto body = CustomAPI::encodeRequest(model, messages, LLMProvider::anthropic, maxTokens);
        return body ? std::optional(std::move(body).value()) : std::nullopt;
    }
    case LLMProvider::gemini:
        return geminiBody(temperature, maxTokens, messages);
    }
    return std::nullopt;
}

void authorizeCustomRequest(QNetworkRequest& request, const QString& apiKey, LLMProvider provider) {
    // Nothing of another route or dialect survives.
    for (const char* name :
         {"X-App-Secret", "Authorization", "x-api-key", "x-goog-api-key", "anthropic-version"})
        request.setRawHeader(name, QByteArray());
    const QByteArray key = text::trimmed(apiKey).toUtf8();
    switch (provider) {
    case LLMProvider::openai:
        if (!key.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + key);
        break;
    case LLMProvider::anthropic:
        request.setRawHeader("anthropic-version", "2023-06-01");
        if (!key.isEmpty())
            request.setRawHeader("x-api-key", key);
        break;
    case LLMProvider::gemini:
        if (!key.isEmpty())
            request.setRawHeader("x-goog-api-key", key);
        break;
    }
}

UsageMetrics extractUsage(const QByteArray& body, LLMProvider provider) {
    const auto reply = json::parseJsonObject(body);
    if (!reply)
        return {};
    switch (provider) {
    case LLMProvider::openai:
        return openAIUsage(*reply);
    case LLMProvider::anthropic:
        return anthropicUsage(*reply);
    case LLMProvider::gemini:
        return geminiUsage(*reply);
    }
    return {};
}

std::optional<QString> extractText(const QByteArray& body, LLMProvider provider) {
    if (looksLikeHtml(body))
        return std::nullopt;
    std::optional<QString> text;
    if (provider == LLMProvider::anthropic) {
        auto custom = CustomAPI::extractText(body, provider);
        if (custom)
            text = std::move(custom).value();
    } else if (const auto reply = json::parseJsonObject(body)) {
        text = provider == LLMProvider::gemini ? geminiFirstText(*reply) : openAIFirstText(*reply);
    }
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace quill::ProviderAdapter
