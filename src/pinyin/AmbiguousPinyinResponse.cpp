#include "pinyin/AmbiguousPinyinResponse.h"

#include "core/json/JsonReader.h"

namespace quill {

Result<AmbiguousPinyinResponse::Decision, QString>
AmbiguousPinyinResponse::Decision::fromJson(const QJsonObject& object) {
    json::ObjectReader reader(object);
    Decision decision;
    decision.source = reader.requiredString(QStringLiteral("source"));
    decision.choice = reader.requiredString(QStringLiteral("choice"));
    if (!reader.ok())
        return fail(reader.error());
    return decision;
}

Result<AmbiguousPinyinResponse, QString> AmbiguousPinyinResponse::fromJson(const QJsonObject& object) {
    json::ObjectReader reader(object);
    AmbiguousPinyinResponse response;
    const QJsonArray decisions = reader.requiredArray(QStringLiteral("decisions"));
    response.text = reader.requiredString(QStringLiteral("text"));
    response.chineseTranslation = reader.optionalString(QStringLiteral("chinese_translation"));
    if (!reader.ok())
        return fail(reader.error());
    for (qsizetype i = 0; i < decisions.size(); ++i) {
        const QJsonValue element = decisions.at(i);
        if (!element.isObject())
            return fail(QStringLiteral("decision %1 is not an object").arg(i));
        auto decision = Decision::fromJson(element.toObject());
        if (!decision.ok())
            return fail(QStringLiteral("decision %1: %2").arg(i).arg(decision.error()));
        response.decisions.append(std::move(decision).value());
    }
    return response;
}

Result<AmbiguousPinyinResponse, QString> AmbiguousPinyinResponse::decode(const QByteArray& utf8) {
    return json::decodeObject<AmbiguousPinyinResponse>(utf8);
}

} // namespace quill
