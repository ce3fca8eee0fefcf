/*
 * Converts the key map to JSON text and back; a single member that is not a string rejects the
 * whole text, so a caller never receives a partial map.
 */
#include "presets/ApiKeyMap.h"

#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

namespace quill {

std::optional<ApiKeyMap> decodeKeyMap(const QString& text) {
    const auto object = json::parseJsonObject(text.toUtf8());
    if (!object) {
        return std::nullopt;
    }
    ApiKeyMap keys;
    for (auto it = object->begin(); it != object->end(); ++it) {
        if (!it.value().isString()) {
            return std::nullopt;
        }
        keys.emplace(it.key(), it.value().toString());
    }
    return keys;
}

Result<QString, QString> encodeKeyMap(const ApiKeyMap& keys) {
    QJsonObject object;
    for (const auto& [id, key] : keys) {
        object.insert(id, key);
    }
    // Slashes are written as "\/", which a JSON parser reads back as "/", so keys containing them
    // survive the round trip.
    auto bytes = json::writeJson(object, {.escapeSlash = true});
    if (!bytes) {
        return fail(std::move(bytes).error());
    }
    return QString::fromUtf8(bytes.value());
}

} // namespace quill
