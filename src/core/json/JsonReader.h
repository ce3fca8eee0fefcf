#pragma once

#include "core/Result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace quill::json {

/// Parses bytes (UTF-8, any JSON value at the top, a leading byte order mark skipped) as JSON; nullopt
/// when they are not valid JSON (raw control characters inside strings included).
[[nodiscard]] std::optional<QJsonValue> parseJson(const QByteArray& bytes);
[[nodiscard]] std::optional<QJsonObject> parseJsonObject(const QByteArray& bytes);

/// Strict typed reading of one JSON object, in the manner of a decoder: a required key that is missing
/// or of the wrong type, or an optional key present with the wrong type (null counts as absent), fails
/// the whole value. Unknown keys are ignored. The first failure is kept for the log.
///
///     ObjectReader r(obj);
///     auto name = r.requiredString("name");
///     auto n = r.optionalInt("count");
///     if (!r.ok()) return std::nullopt;
class ObjectReader {
public:
    explicit ObjectReader(QJsonObject object)
        : m_object(std::move(object)) {}

    [[nodiscard]] bool ok() const { return m_error.isEmpty(); }
    [[nodiscard]] const QString& error() const { return m_error; }
    [[nodiscard]] const QJsonObject& object() const { return m_object; }
    [[nodiscard]] bool has(const QString& key) const;

    QString requiredString(const QString& key);
    std::optional<QString> optionalString(const QString& key);
    bool requiredBool(const QString& key);
    std::optional<bool> optionalBool(const QString& key);
    /// Integers: a JSON number with no fraction that fits in 64 bits.
    qint64 requiredInt(const QString& key);
    std::optional<qint64> optionalInt(const QString& key);
    double requiredDouble(const QString& key);
    std::optional<double> optionalDouble(const QString& key);
    QJsonObject requiredObject(const QString& key);
    std::optional<QJsonObject> optionalObject(const QString& key);
    QJsonArray requiredArray(const QString& key);
    std::optional<QJsonArray> optionalArray(const QString& key);
    /// An array whose every element is a string.
    QStringList requiredStringArray(const QString& key);
    std::optional<QStringList> optionalStringArray(const QString& key);

    /// Records a failure found by the caller (e.g. an unknown enumeration value).
    void fail(const QString& message);

private:
    QJsonValue present(const QString& key, bool required);
    void typeError(const QString& key, const char* expected);
    /// `convert` maps a present value to T, or to nullopt when it has the wrong type.
    template <typename T, typename Convert>
    std::optional<T> read(const QString& key, bool required, const char* expected, Convert convert);

    QJsonObject m_object;
    QString m_error;
};

/// Integer value of a JSON number when it has no fraction and fits in 64 bits.
[[nodiscard]] std::optional<qint64> asInteger(const QJsonValue& value);

/// `T::fromJson` over the object that `bytes` hold; "not a JSON object" when they hold none.
template <typename T> [[nodiscard]] Result<T, QString> decodeObject(const QByteArray& bytes) {
    const auto object = parseJsonObject(bytes);
    if (!object) {
        return fail(QStringLiteral("not a JSON object"));
    }
    return T::fromJson(*object);
}

} // namespace quill::json
