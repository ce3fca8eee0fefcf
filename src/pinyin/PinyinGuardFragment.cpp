/*
 * Turns a guard fragment into a JSON object and back under the same three keys; a failed read
 * gives the reader's error text and no fragment.
 */
#include "pinyin/PinyinGuardFragment.h"

#include "core/json/JsonReader.h"

namespace quill {

QJsonObject PinyinGuardFragment::toJson() const {
    return QJsonObject{{QStringLiteral("text"), text},
                       {QStringLiteral("caseSensitive"), caseSensitive},
                       {QStringLiteral("matchResegmented"), matchResegmented}};
}

Result<PinyinGuardFragment, QString> PinyinGuardFragment::fromJson(const QJsonObject& object) {
    json::ObjectReader reader(object);
    PinyinGuardFragment fragment;
    fragment.text = reader.requiredString(QStringLiteral("text"));
    fragment.caseSensitive = reader.requiredBool(QStringLiteral("caseSensitive"));
    fragment.matchResegmented = reader.optionalBool(QStringLiteral("matchResegmented")).value_or(false);
    // Checked once after the last read, so `fragment` may hold unusable values until this point.
    if (!reader.ok())
        return fail(reader.error());
    return fragment;
}

} // namespace quill
