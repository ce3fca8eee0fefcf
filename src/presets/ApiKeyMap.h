#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>

namespace quill {

/// API keys by preset identifier, as kept in the keychain.
using ApiKeyMap = std::map<QString, QString>;

/// Reads a stored key map: a JSON object whose members are all strings. None for anything else (not
/// JSON, not an object, a member that is not a string); an empty object gives an empty map. The text is
/// taken as it is, untrimmed.
[[nodiscard]] std::optional<ApiKeyMap> decodeKeyMap(const QString& text);

/// The stored form of a key map: compact JSON object text ("{}" when empty).
[[nodiscard]] Result<QString, QString> encodeKeyMap(const ApiKeyMap& keys);

} // namespace quill
