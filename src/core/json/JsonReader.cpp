/*
 * Parses JSON bytes more strictly than Qt alone does and reads typed members out of an object.
 * parseJson scans the strings first, then wraps the text in an array and hands it to
 * QJsonDocument; parseJsonObject accepts the result only when it is an object. The typed getters
 * of ObjectReader go through read(), which looks the key up with present() and applies one
 * converter. Failures land in m_error, where the first one stays, so a caller can read the keys it
 * needs and check ok() once at the end.
 */
#include "core/json/JsonReader.h"

#include <QVariant>
#include <cmath>

namespace quill::json {

namespace {

bool isHex(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
}

/// Qt's parser lets raw control characters and escapes JSON does not define (such as \x41) through
/// inside strings; JSON does not.
bool hasInvalidString(QByteArrayView bytes) {
    // A string left open, or a backslash outside a string, is not reported by this scan; the
    // parser that runs after it rejects both.
    bool inString = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Unsigned, since a plain char may be signed and the bytes of a non-ASCII character would
        // then compare below 0x20. In UTF-8 those bytes are 0x80 or more, so none is mistaken for
        // a quote or a backslash.
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (!inString) {
            inString = b == '"';
        } else if (b == '\\') {
            // A backslash as the last byte gives 0, which reaches the default case and is
            // rejected.
            const auto next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
            switch (next) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                // Steps over the escaped byte, so that an escaped quote does not end the string
                // and the second backslash of a pair does not start another escape.
                ++i;
                break;
            case 'u':
                // With the backslash at i, the four digits sit at i + 2 to i + 5. The size test
                // comes first, so a cut-off escape reads nothing past the end.
                if (i + 5 >= bytes.size() || !isHex(bytes[i + 2]) || !isHex(bytes[i + 3]) ||
                    !isHex(bytes[i + 4]) || !isHex(bytes[i + 5]))
                    return true;
                i += 5;
                break;
            default:
                return true;
            }
        } else if (b == '"') {
            inString = false;
        } else if (b < 0x20) {
            return true;
        }
    }
    return false;
}

QString quoted(const QString& key) {
    return QLatin1Char('"') + key + QLatin1Char('"');
}

} // namespace

std::optional<QJsonValue> parseJson(const QByteArray& bytes) {
    QByteArrayView body(bytes);
    // Has to happen before the wrapping: behind the '[' the mark would no longer be at the start,
    // and the parser would take it for a stray character.
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    if (hasInvalidString(body))
        return std::nullopt;
    // QJsonDocument takes only an object or an array at the top; wrapping lets any value through, and
    // exactly one element must come back.
    QByteArray wrapped;
    // Empty input becomes [] with no element and 1,2 becomes [1,2] with two, so both fail the size
    // test below; 1],[2 becomes [1],[2], which the parser itself refuses.
    wrapped.reserve(body.size() + 2);
    wrapped.append('[').append(body).append(']');
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

std::optional<QJsonObject> parseJsonObject(const QByteArray& bytes) {
    const auto value = parseJson(bytes);
    if (!value || !value->isObject())
        return std::nullopt;
    return value->toObject();
}

std::optional<qint64> asInteger(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    // An integer Qt holds in 64 bits is returned as it is; a detour through double would round
    // beyond 2^53, for example 9007199254740993 to 9007199254740992.
    if (value.toVariant().typeId() == QMetaType::LongLong)
        return value.toInteger();
    const double d = value.toDouble();
    // 2^63 is exact as a double; the valid range is [-2^63, 2^63).
    constexpr double kLimit = 9223372036854775808.0;
    // 2.5 fails the trunc test. The upper bound is excluded because 2^63 does not fit in qint64
    // while -2^63 does, and casting a double that is out of range is undefined.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -kLimit || d >= kLimit)
        return std::nullopt;
    return static_cast<qint64>(d);
}

bool ObjectReader::has(const QString& key) const {
    const QJsonValue v = m_object.value(key);
    return !v.isUndefined() && !v.isNull();
}

void ObjectReader::fail(const QString& message) {
    // ok() tests m_error for emptiness, so a failure counts only when its message is not empty.
    if (m_error.isEmpty())
        m_error = message;
}

// Folds a missing key and an explicit null into Undefined, which leaves read() one absent case to
// test. Absence is a failure only for a required key.
QJsonValue ObjectReader::present(const QString& key, bool required) {
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull()) {
        if (required)
            fail(QStringLiteral("missing key ") + quoted(key));
        return QJsonValue(QJsonValue::Undefined);
    }
    return v;
}

void ObjectReader::typeError(const QString& key, const char* expected) {
    // Both arguments are filled in at once, so a %2 inside the key is not taken for a placeholder.
    fail(QStringLiteral("key %1 is not %2").arg(quoted(key), QLatin1String(expected)));
}

// For an optional key, nullopt means either absent or of the wrong type; only the wrong type
// records an error, so ok() tells the two apart.
template <typename T, typename Convert>
std::optional<T> ObjectReader::read(const QString& key, bool required, const char* expected,
                                    Convert convert) {
    const QJsonValue v = present(key, required);
    if (v.isUndefined())
        return std::nullopt;
    std::optional<T> result = convert(v);
    if (!result)
        typeError(key, expected);
    return result;
}

namespace {

std::optional<QString> toString(const QJsonValue& v) {
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

std::optional<bool> toBool(const QJsonValue& v) {
    return v.isBool() ? std::optional(v.toBool()) : std::nullopt;
}

std::optional<double> toDouble(const QJsonValue& v) {
    return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt;
}

std::optional<QJsonObject> toObject(const QJsonValue& v) {
    return v.isObject() ? std::optional(v.toObject()) : std::nullopt;
}

std::optional<QJsonArray> toArray(const QJsonValue& v) {
    return v.isArray() ? std::optional(v.toArray()) : std::nullopt;
}

// One element of another type, null included, rejects the whole array; an empty array gives an
// empty list, not nullopt.
std::optional<QStringList> toStringList(const QJsonValue& v) {
    if (!v.isArray())
        return std::nullopt;
    const QJsonArray array = v.toArray();
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

constexpr const char* kString = "a string";
constexpr const char* kBool = "a boolean";
constexpr const char* kInteger = "an integer";
constexpr const char* kNumber = "a number";
constexpr const char* kObject = "an object";
constexpr const char* kArray = "an array";
constexpr const char* kStringArray = "an array of strings";

} // namespace

QString ObjectReader::requiredString(const QString& key) {
    return read<QString>(key, true, kString, toString).value_or(QString());
}
std::optional<QString> ObjectReader::optionalString(const QString& key) {
    return read<QString>(key, false, kString, toString);
}

bool ObjectReader::requiredBool(const QString& key) {
    return read<bool>(key, true, kBool, toBool).value_or(false);
}
std::optional<bool> ObjectReader::optionalBool(const QString& key) {
    return read<bool>(key, false, kBool, toBool);
}

qint64 ObjectReader::requiredInt(const QString& key) {
    return read<qint64>(key, true, kInteger, asInteger).value_or(0);
}
std::optional<qint64> ObjectReader::optionalInt(const QString& key) {
    return read<qint64>(key, false, kInteger, asInteger);
}

double ObjectReader::requiredDouble(const QString& key) {
    return read<double>(key, true, kNumber, toDouble).value_or(0.0);
}
std::optional<double> ObjectReader::optionalDouble(const QString& key) {
    return read<double>(key, false, kNumber, toDouble);
}

QJsonObject ObjectReader::requiredObject(const QString& key) {
    return read<QJsonObject>(key, true, kObject, toObject).value_or(QJsonObject());
}
std::optional<QJsonObject> ObjectReader::optionalObject(const QString& key) {
    return read<QJsonObject>(key, false, kObject, toObject);
}

QJsonArray ObjectReader::requiredArray(const QString& key) {
    return read<QJsonArray>(key, true, kArray, toArray).value_or(QJsonArray());
}
std::optional<QJsonArray> ObjectReader::optionalArray(const QString& key) {
    return read<QJsonArray>(key, false, kArray, toArray);
}

QStringList ObjectReader::requiredStringArray(const QString& key) {
    return read<QStringList>(key, true, kStringArray, toStringList).value_or(QStringList());
}
std::optional<QStringList> ObjectReader::optionalStringArray(const QString& key) {
    return read<QStringList>(key, false, kStringArray, toStringList);
}

} // namespace quill::json
