/*
 * Turns a custom connection's settings and messages into a request address and a JSON body for one
 * of three provider formats, and turns the service's answer into final text or an error for the
 * user. The address builds on the normalised base, the body is encoded separately, and a reply
 * goes to the reader of its format; a failed HTTP status is worded with details that pass through
 * the summary filter. No state is kept between calls, so address, body and reader must be given
 * the same provider. An error's stage says where it arose: configuration, HTTP or response.
 */
#include "providers/CustomAPI.h"

#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/text/Regex.h"
#include "core/text/Text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <array>
#include <unicode/uchar.h>

namespace quill::CustomAPI {

namespace {

const QString kInvalidBase = QStringLiteral("请填写有效的 Base URL，不含查询参数或账号密码");
const QString kUseHttps = QStringLiteral("请使用 HTTPS；本机服务可使用 HTTP");
const QString kEndpointPath = QStringLiteral("请填写 Base URL，去掉末尾的具体接口路径");
const QString kModelMissing = QStringLiteral("请填写模型 ID");
const QString kGeminiModelPath = QStringLiteral("Gemini 模型 ID 不应包含路径前缀");
const QString kIncompatible = QStringLiteral("返回格式与所选协议不兼容");
const QString kTooLong = QStringLiteral("服务返回的内容过长，已停止接收");
const QString kUnfinished = QStringLiteral("模型未完整结束生成，请检查模型或接口");
const QString kNoFinalText = QStringLiteral("服务已响应，但未返回最终正文");
const QString kRefused = QStringLiteral("模型拒绝了这次请求，或内容被安全策略拦截");
const QString kHidden = QStringLiteral("[已隐藏]");

// Compared whole with the lower-cased host: a name that merely begins with localhost is not local
// and needs HTTPS.
constexpr std::array kLocalHosts{"localhost", "127.0.0.1", "::1", "[::1]"};
constexpr std::array kEndpointSuffixes{"/chat/completions", "/messages", "/responses", "/models"};
constexpr qsizetype kSummaryLimit = 500;

CustomAPIError configurationError(const QString& message) {
    return {CustomAPIError::Stage::configuration, message, std::nullopt};
}

CustomAPIError responseError(const QString& message) {
    return {CustomAPIError::Stage::response, message, std::nullopt};
}

bool isLocalHost(const QString& host) {
    return std::any_of(kLocalHosts.begin(), kLocalHosts.end(),
                       [&](const char* allowed) { return host == QLatin1String(allowed); });
}

bool isControl(char32_t c) {
    return text::generalCategory(c) == U_CONTROL_CHAR;
}

bool containsControl(const QString& s) {
    const std::u32string scalars = text::scalars(s);
    return std::any_of(scalars.begin(), scalars.end(), isControl);
}

// A proper pair is stepped over as one, so what is left to find is a high half without its low one
// or a low half on its own. Such a half has no UTF-8 form and could not be percent-encoded
// faithfully.
bool hasLoneSurrogate(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            return true;
        }
    }
    return false;
}

// An empty array passes, as all_of is true for no elements; callers that go on to read the first
// element test for emptiness themselves.
bool isArrayOfObjects(const QJsonValue& value) {
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(),
                       [](const QJsonValue& element) { return element.isObject(); });
}

bool isBlank(const QString& s) {
    return text::trimmed(s).isEmpty();
}

bool isSystem(const Message& message) {
    return message.role == QLatin1String("system");
}

// System messages from different places end up in one text, in their order: a system "A", a user's
// "B" and a system "C" give "A", a blank line and "C".
QString joinedSystemText(const QList<Message>& messages) {
    QStringList parts;
    for (const Message& message : messages) {
        if (isSystem(message))
            parts.append(message.content);
    }
    return parts.join(QStringLiteral("\n\n"));
}

// Refusal is tested before completeness, so a filtered reply is called refused and not merely
// unfinished. Only the first choice is read, and its text is returned untrimmed.
Result<QString, CustomAPIError> openAIText(const QJsonObject& reply) {
    const QJsonValue choices = reply.value(QLatin1String("choices"));
    if (!isArrayOfObjects(choices) || choices.toArray().isEmpty())
        return fail(responseError(kIncompatible));
    const QJsonObject choice = choices.toArray().first().toObject();
    const QJsonValue messageValue = choice.value(QLatin1String("message"));
    if (!messageValue.isObject())
        return fail(responseError(kIncompatible));
    const QJsonObject message = messageValue.toObject();
    const QJsonValue refusal = message.value(QLatin1String("refusal"));
    if (choice.value(QLatin1String("finish_reason")) == QJsonValue(QStringLiteral("content_filter")) ||
        (refusal.isString() && !refusal.toString().isEmpty()))
        return fail(responseError(kRefused));
    // A missing reason differs from "stop" as well, so a reply cut at its length limit and one
    // that gives no reason both count as unfinished.
    if (choice.value(QLatin1String("finish_reason")) != QJsonValue(QStringLiteral("stop")))
        return fail(responseError(kUnfinished));
    const QJsonValue toolCalls = message.value(QLatin1String("tool_calls"));
    // An empty array asks for no call and is accepted; one entry is enough to reject the reply.
    if (toolCalls.isArray() && !toolCalls.toArray().isEmpty())
        return fail(responseError(kUnfinished));
    // A present key with null means "none"; any other value means the model did something else.
    for (const char* key : {"function_call", "refusal"}) {
        const QJsonValue value = message.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull())
            return fail(responseError(kUnfinished));
    }
    const QJsonValue content = message.value(QLatin1String("content"));
    if (!content.isString() || isBlank(content.toString()))
        return fail(responseError(kNoFinalText));
    return content.toString();
}

// Joins the text blocks without a separator and passes over reasoning blocks. A block of another
// type, such as a tool call, rejects the whole reply, so partial text is not presented as the
// answer.
Result<QString, CustomAPIError> anthropicText(const QJsonObject& reply) {
    if (reply.value(QLatin1String("type")) != QJsonValue(QStringLiteral("message")))
        return fail(responseError(kIncompatible));
    const QJsonValue content = reply.value(QLatin1String("content"));
    if (!isArrayOfObjects(content))
        return fail(responseError(kIncompatible));
    if (reply.value(QLatin1String("stop_reason")) == QJsonValue(QStringLiteral("refusal")))
        return fail(responseError(kRefused));
    // Anything but a natural end counts as unfinished, max_tokens and tool_use included, even when
    // readable text came with it.
    if (reply.value(QLatin1String("stop_reason")) != QJsonValue(QStringLiteral("end_turn")))
        return fail(responseError(kUnfinished));
    QString text;
    for (const QJsonValue& blockValue : content.toArray()) {
        const QJsonObject block = blockValue.toObject();
        const QJsonValue type = block.value(QLatin1String("type"));
        if (type == QJsonValue(QStringLiteral("text"))) {
            const QJsonValue part = block.value(QLatin1String("text"));
            if (part.isString())
                text += part.toString();
        } else if (type != QJsonValue(QStringLiteral("thinking")) &&
                   type != QJsonValue(QStringLiteral("redacted_thinking"))) {
            return fail(responseError(kUnfinished));
        }
    }
    if (isBlank(text))
        return fail(responseError(kNoFinalText));
    return text;
}

/// Finish reasons of a candidate that the service's safety rules stopped.
bool isBlockedFinish(const QJsonValue& reason) {
    static const std::array<QLatin1StringView, 6> kBlocked{QLatin1StringView("SAFETY"),
                                                           QLatin1StringView("RECITATION"),
                                                           QLatin1StringView("PROHIBITED_CONTENT"),
                                                           QLatin1StringView("BLOCKLIST"),
                                                           QLatin1StringView("SPII"),
                                                           QLatin1StringView("IMAGE_SAFETY")};
    const QString text = reason.toString();
    return std::any_of(kBlocked.begin(), kBlocked.end(), [&text](QLatin1StringView b) { return text == b; });
}

// A blocked prompt is looked for first because its reply can come without candidates, which the
// next check would report as an incompatible format.
Result<QString, CustomAPIError> geminiText(const QJsonObject& reply) {
    const QJsonValue feedback = reply.value(QLatin1String("promptFeedback"));
    if (feedback.isObject() && feedback.toObject().value(QLatin1String("blockReason")).isString())
        return fail(responseError(kRefused));
    const QJsonValue candidates = reply.value(QLatin1String("candidates"));
    if (!isArrayOfObjects(candidates) || candidates.toArray().isEmpty())
        return fail(responseError(kIncompatible));
    const QJsonObject candidate = candidates.toArray().first().toObject();
    const QJsonValue finishReason = candidate.value(QLatin1String("finishReason"));
    if (isBlockedFinish(finishReason))
        return fail(responseError(kRefused));
    const QJsonValue content = candidate.value(QLatin1String("content"));
    // Absent content or parts are let through, so that a candidate stopped before writing anything
    // is judged by its finish reason: MAX_TOKENS without parts is unfinished, not incompatible.
    if (!content.isObject() && !content.isUndefined())
        return fail(responseError(kIncompatible));
    const QJsonValue parts = content.toObject().value(QLatin1String("parts"));
    if (!isArrayOfObjects(parts) && !parts.isUndefined())
        return fail(responseError(kIncompatible));
    if (finishReason != QJsonValue(QStringLiteral("STOP")))
        return fail(responseError(kUnfinished));
    const QJsonArray partList = parts.toArray();
    // Looks over the parts before text is collected, so a function call or a file anywhere makes
    // the reply fail instead of yielding the text around it.
    const bool callsOrMedia = std::any_of(partList.begin(), partList.end(), [](const QJsonValue& part) {
        const QJsonObject object = part.toObject();
        return object.contains(QLatin1String("functionCall")) ||
               object.contains(QLatin1String("inlineData")) || object.contains(QLatin1String("fileData"));
    });
    if (callsOrMedia)
        return fail(responseError(kUnfinished));
    QString text;
    for (const QJsonValue& partValue : partList) {
        const QJsonObject part = partValue.toObject();
        // Thought parts hold the model's reasoning, which would otherwise be mixed into the
        // answer. Only the boolean true counts.
        if (part.value(QLatin1String("thought")) == QJsonValue(true))
            continue;
        const QJsonValue partText = part.value(QLatin1String("text"));
        if (partText.isString())
            text += partText.toString();
    }
    if (isBlank(text))
        return fail(responseError(kNoFinalText));
    return text;
}

// The two ranges are tested before the single codes, so 502 and 504 share one message without
// being listed; a code named nowhere, such as 418, gets the general one.
QString httpMessage(int status) {
    if (status >= 300 && status <= 399)
        return QStringLiteral("接口发生重定向，请填写最终服务的 Base URL");
    if (status >= 500 && status <= 599)
        return QStringLiteral("服务暂时不可用，请稍后重试");
    switch (status) {
    case 400:
    case 422:
        return QStringLiteral("服务拒绝了请求参数，请检查协议或模型");
    case 401:
        return QStringLiteral("认证失败，请检查 API Key");
    case 402:
        return QStringLiteral("服务商额度不足，请检查账户");
    case 403:
        return QStringLiteral("服务拒绝访问，请检查账号或模型权限");
    case 404:
        return QStringLiteral("接口或模型不存在，请检查 Base URL 和模型 ID");
    case 429:
        return QStringLiteral("服务限流或额度受限，请稍后重试");
    default:
        return QStringLiteral("接口请求失败，请查看错误详情");
    }
}

/// Plain text of a server's error code: a string as it is, a number in decimal, anything else as
/// compact JSON.
QString describe(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (const auto integer = json::asInteger(value))
        return QString::number(*integer);
    const auto written = json::writeJson(value);
    return written ? QString::fromUtf8(written.value()) : QString();
}

/// Google answers a wrong key with 400 and the reason API_KEY_INVALID among the error's details.
bool rejectsTheKey(const QJsonObject& error) {
    for (const QJsonValue& detail : error.value(QLatin1String("details")).toArray()) {
        if (detail.toObject().value(QLatin1String("reason")) == QJsonValue(QStringLiteral("API_KEY_INVALID")))
            return true;
    }
    return false;
}

} // namespace

// The result has no slash at its end, which lets requestURL append a path that begins with one.
// The first failing check decides the message: the shape of the address, then the scheme, then the
// path.
Result<QString, CustomAPIError> normalizedBase(const QString& baseURL) {
    const QUrl url(text::trimmed(baseURL), QUrl::StrictMode);
    // Strict parsing keeps an empty query or fragment ("…?" or "…#") as present; an "@" in the
    // authority means credentials, even empty ones.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty() ||
        url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')) || url.hasQuery() || url.hasFragment())
        return fail(configurationError(kInvalidBase));

    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    // Plain HTTP would carry the key and the text unencrypted, so it is accepted just for hosts on
    // this machine.
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && isLocalHost(host)))
        return fail(configurationError(kUseHttps));

    QString path = url.path(QUrl::FullyEncoded);
    // A loop, since several slashes may follow one another: "/v1//" becomes "/v1" and "/" becomes
    // empty.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Decoding and lower-casing serve the comparison alone; the result keeps the letter case of
    // the path, which a server may treat as significant. "/v1/Chat/Completions" is caught, and
    // "/API/v1" passes unchanged.
    const QString decodedPath = text::lowerRoot(QUrl::fromPercentEncoding(path.toUtf8()));
    const bool endpoint =
        std::any_of(kEndpointSuffixes.begin(), kEndpointSuffixes.end(),
                    [&](const char* suffix) { return decodedPath.endsWith(QLatin1String(suffix)); });
    if (endpoint || decodedPath.contains(QLatin1String(":generatecontent")))
        return fail(configurationError(kEndpointPath));

    QUrl normalized = url;
    normalized.setScheme(scheme);
    normalized.setHost(host);
    normalized.setPath(path, QUrl::StrictMode);
    if (!normalized.isValid())
        return fail(responseError(kIncompatible));
    return normalized.toString(QUrl::FullyEncoded);
}

// For the OpenAI and Anthropic formats the model is just validated here, as it travels in the
// body; for Gemini it becomes part of the path. With a base path of "/v1" the Anthropic address
// ends in "/v1/messages".
Result<QUrl, CustomAPIError> requestURL(const QString& baseURL, const QString& model, LLMProvider provider) {
    auto base = normalizedBase(baseURL);
    if (!base)
        return fail(std::move(base).error());
    const QString modelID = text::trimmed(model);
    // Tested after trimming, so a newline at the end of the name passes this test while one inside
    // it fails.
    if (modelID.isEmpty() || containsControl(modelID))
        return fail(configurationError(kModelMissing));

    QString path;
    switch (provider) {
    case LLMProvider::openai:
        path = QStringLiteral("/chat/completions");
        break;
    case LLMProvider::anthropic:
        path = QStringLiteral("/messages");
        break;
    case LLMProvider::gemini:
        // A slash would be percent-encoded, not kept as a separator: "models/x" would give
        // "/models/models%2Fx", with the prefix doubled.
        if (modelID.contains(QLatin1Char('/')) || modelID == QLatin1String(".") ||
            modelID == QLatin1String("..") || hasLoneSurrogate(modelID))
            return fail(configurationError(kGeminiModelPath));
        // Only the unreserved ASCII characters stay as they are ("~" included: URLs treat it so).
        path = QStringLiteral("/models/") + QString::fromLatin1(QUrl::toPercentEncoding(modelID)) +
               QStringLiteral(":generateContent");
        break;
    }
    const QUrl url(base.value() + path, QUrl::StrictMode);
    if (!url.isValid())
        return fail(responseError(kIncompatible));
    return url;
}

// Each format carries system text its own way: the OpenAI one leaves system messages in the list,
// the other two lift them out into a field of their own, present when there is such text. The
// token limit goes into the Anthropic body alone, and the Gemini body omits the model, which is in
// the address.
Result<QByteArray, QString> encodeRequest(const QString& model, const QList<Message>& messages,
                                          LLMProvider provider, int maxTokens) {
    const QString system = joinedSystemText(messages);
    QJsonObject body;
    switch (provider) {
    case LLMProvider::openai: {
        QJsonArray all;
        for (const Message& message : messages)
            all.append(QJsonObject{{QStringLiteral("content"), message.content},
                                   {QStringLiteral("role"), message.role}});
        body = {{QStringLiteral("messages"), all},
                {QStringLiteral("model"), model},
                {QStringLiteral("stream"), false}};
        break;
    }
    case LLMProvider::anthropic: {
        QJsonArray conversation;
        for (const Message& message : messages) {
            if (!isSystem(message))
                conversation.append(QJsonObject{{QStringLiteral("content"), message.content},
                                                {QStringLiteral("role"), message.role}});
        }
        body = {{QStringLiteral("max_tokens"), maxTokens},
                {QStringLiteral("messages"), conversation},
                {QStringLiteral("model"), model},
                {QStringLiteral("stream"), false}};
        if (!system.isEmpty())
            body.insert(QStringLiteral("system"), system);
        break;
    }
    case LLMProvider::gemini: {
        QJsonArray contents;
        for (const Message& message : messages) {
            if (isSystem(message))
                continue;
            const QString role =
                message.role == QLatin1String("assistant") ? QStringLiteral("model") : message.role;
            contents.append(QJsonObject{
                {QStringLiteral("parts"), QJsonArray{QJsonObject{{QStringLiteral("text"), message.content}}}},
                {QStringLiteral("role"), role}});
        }
        body = {{QStringLiteral("contents"), contents}};
        if (!system.isEmpty())
            body.insert(QStringLiteral("systemInstruction"),
                        QJsonObject{{QStringLiteral("parts"),
                                     QJsonArray{QJsonObject{{QStringLiteral("text"), system}}}}});
        break;
    }
    }
    // The platform writer's defaults: compact, and "/" escaped.
    return json::writeJson(body, {.escapeSlash = true});
}

Result<QString, CustomAPIError> extractText(const QByteArray& body, LLMProvider provider) {
    // Checked before parsing, so an oversized reply costs no parsing work; a reply of exactly
    // kMaxReplyBytes is still read.
    if (body.size() > kMaxReplyBytes)
        return fail(responseError(kTooLong));
    const auto reply = json::parseJsonObject(body);
    // A body can report an error even under a successful status; the key's presence is enough,
    // whatever its value.
    if (!reply || reply->contains(QLatin1String("error")))
        return fail(responseError(kIncompatible));
    switch (provider) {
    case LLMProvider::openai:
        return openAIText(*reply);
    case LLMProvider::anthropic:
        return anthropicText(*reply);
    case LLMProvider::gemini:
        return geminiText(*reply);
    }
    return fail(responseError(kIncompatible));
}

CustomAPIError httpError(int status, const QByteArray& body, const LLMConnectionSnapshot& connection,
                         const QStringList& sensitiveText) {
    QString details = QStringLiteral("阶段：HTTP\nHTTP：") + QString::number(status);
    if (const auto object = json::parseJsonObject(body)) {
        const QJsonValue nested = object->value(QLatin1String("error"));
        const QJsonObject error = nested.isObject() ? nested.toObject() : *object;
        // What the service sends back may quote the request, so the key and the caller's texts are
        // hidden in both the code and the message.
        const QStringList secrets = QStringList{connection.apiKey} + sensitiveText;
        if (error.contains(QLatin1String("code")))
            details += QStringLiteral("\n服务端错误码：") +
                       sanitizedSummary(describe(error.value(QLatin1String("code"))), secrets);
        const QJsonValue message = error.value(QLatin1String("message"));
        if (message.isString())
            details += QStringLiteral("\n服务端信息：") + sanitizedSummary(message.toString(), secrets);
        // Only the headline changes to that of 401; the details still say HTTP 400, as received.
        if (status == 400 && rejectsTheKey(error))
            return {CustomAPIError::Stage::http, httpMessage(401), details};
    }
    return {CustomAPIError::Stage::http, httpMessage(status), details};
}

// The order of steps matters: known secrets, then token-like strings, then figures, then control
// characters, and the cut last. Cutting earlier could leave the first part of a secret, which no
// longer matches the whole and would stay visible.
QString sanitizedSummary(const QString& text, const QStringList& secrets) {
    QStringList ordered;
    // QString::replace with an empty search text would insert the mark around every character, so
    // empty entries, such as the key of a connection without one, are dropped.
    std::copy_if(secrets.begin(), secrets.end(), std::back_inserter(ordered),
                 [](const QString& secret) { return !secret.isEmpty(); });
    // Longest first, so a secret that contains another is hidden whole.
    std::stable_sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) {
        return text::graphemeCount(a) > text::graphemeCount(b);
    });
    QString summary = text;
    for (const QString& secret : ordered)
        summary.replace(secret, kHidden);

    static const text::Regex tokenForms(QStringLiteral(R"(bearer\s+\S+|(?:sk-|AIza)[A-Za-z0-9_\-]+)"),
                                        text::Regex::CaseInsensitive);
    summary = tokenForms.replaceAll(summary, kHidden);

    if (summary.contains(QLatin1String("token"), Qt::CaseInsensitive) ||
        summary.contains(QLatin1String("quota"), Qt::CaseInsensitive) ||
        summary.contains(QStringLiteral("余额"))) {
        // Digits are hidden just in texts that speak of tokens, quota or balance: "quota 1,234.5
        // left" loses "1,234.5" as one match, while "error 42" keeps its number.
        static const text::Regex figures(QStringLiteral(R"(\d[\d.,]*)"));
        summary = figures.replaceAll(summary, kHidden);
    }

    std::u32string kept;
    for (const char32_t c : text::scalars(summary)) {
        // Newline is the one control character kept; tabs and carriage returns are dropped with no
        // space in their place.
        if (c == U'\n' || !isControl(c))
            kept.push_back(c);
    }
    // The limit counts graphemes, so an emoji or accented letter made of several code points is
    // not split.
    return text::graphemePrefix(text::fromScalars(kept), kSummaryLimit);
}

} // namespace quill::CustomAPI
