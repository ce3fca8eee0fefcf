/*
 * Turns the model's JSON reply into a payload, reading required and optional keys through one
 * reader that also holds the failure.
 */
#include "pinyin/TranslationPayload.h"

#include "core/json/JsonReader.h"

namespace quill {

Result<TranslationPayload, QString> TranslationPayload::fromJson(const QJsonObject& object) {
    json::ObjectReader reader(object);
    TranslationPayload payload;
    payload.status = reader.requiredString(QStringLiteral("status"));
    payload.text = reader.requiredString(QStringLiteral("text"));
    payload.inputType = reader.optionalString(QStringLiteral("input_type"));
    payload.interpretedChinese = reader.optionalString(QStringLiteral("interpreted_chinese"));
    payload.candidateIndex = reader.optionalInt(QStringLiteral("candidate_index"));
    payload.chineseTranslation = reader.optionalString(QStringLiteral("chinese_translation"));
    // The reads above carry on after one fails, so this check has to follow the last of them and
    // keeps a partly filled payload from being returned.
    if (!reader.ok())
        return fail(reader.error());
    return payload;
}

Result<TranslationPayload, QString> TranslationPayload::decode(const QByteArray& utf8) {
    return json::decodeObject<TranslationPayload>(utf8);
}

} // namespace quill
