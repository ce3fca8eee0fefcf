/*
 * Builds canned model replies as JSON bytes, one builder per API dialect, each placing the
 * caller's text where that dialect carries it. The builders share one serializer, keep no state
 * and use fixed ids and token counts, so equal arguments give equal bytes.
 */
#include "stub-service/DialectReplies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quill::stub {

namespace {

// QJsonObject keeps its keys sorted, so members come out in key order and not in the order the
// builders list them.
QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray openAIChatBody(const QString& text, const QString& finishReason) {
    const QJsonObject message{{"role", "assistant"}, {"content", text}};
    const QJsonObject choice{{"index", 0}, {"message", message}, {"finish_reason", finishReason}};
    // The total has to stay the sum of the two parts: 12 + 5 = 17. The Gemini figures below follow
    // the same rule.
    const QJsonObject usage{{"prompt_tokens", 12}, {"completion_tokens", 5}, {"total_tokens", 17}};
    return compact({{"id", "chatcmpl-stub"},
                    {"object", "chat.completion"},
                    {"choices", QJsonArray{choice}},
                    {"usage", usage}});
}

QByteArray anthropicMessageBody(const QString& text, const QString& stopReason) {
    const QJsonObject block{{"type", "text"}, {"text", text}};
    const QJsonObject usage{{"input_tokens", 12}, {"output_tokens", 5}};
    return compact({{"id", "msg_stub"},
                    {"type", "message"},
                    {"role", "assistant"},
                    {"content", QJsonArray{block}},
                    {"stop_reason", stopReason},
                    {"usage", usage}});
}

QByteArray geminiGenerateBody(const QString& text, const QString& finishReason) {
    const QJsonObject content{{"role", "model"}, {"parts", QJsonArray{QJsonObject{{"text", text}}}}};
    const QJsonObject candidate{{"content", content}, {"finishReason", finishReason}, {"index", 0}};
    const QJsonObject usage{{"promptTokenCount", 12}, {"candidatesTokenCount", 5}, {"totalTokenCount", 17}};
    return compact({{"candidates", QJsonArray{candidate}}, {"usageMetadata", usage}});
}

// Returns JSON text, not a whole reply body: passed as the text of one of the builders above, it
// is escaped once more and becomes a string inside that body's JSON.
QString appleSentenceReply(const QString& english) {
    const QJsonObject reply{{QStringLiteral("status"), QStringLiteral("ok")},
                            {QStringLiteral("input_type"), QStringLiteral("pinyin")},
                            {QStringLiteral("text"), english},
                            {QStringLiteral("interpreted_chinese"), QStringLiteral("我想吃苹果")},
                            {QStringLiteral("chinese_translation"), QStringLiteral("我想吃一个苹果。")}};
    return QString::fromUtf8(compact(reply));
}

} // namespace quill::stub
