#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace quill::json {

struct JsonWriteOptions {
    /// Write "/" as "\/" (the escaping some peers expect byte for byte).
    bool escapeSlash = false;
};

/// Byte-exact compact JSON: object keys sorted by Unicode scalar value, no white space,
/// integral doubles without a fraction ("3", not "3.0"), other doubles in shortest round-trip form,
/// non-ASCII written as UTF-8 (not \u escapes), control characters as \n, \t ... or \u00XX.
/// Invalid input (NaN, infinity, a lone surrogate) is reported, never silently replaced.
[[nodiscard]] Result<QByteArray, QString> writeJson(const QJsonValue& value, JsonWriteOptions options = {});

/// Escapes one string as a JSON string literal including its quotes (lone surrogates become U+FFFD).
[[nodiscard]] QByteArray quoteJsonString(const QString& s, bool escapeSlash = false);

} // namespace quill::json
