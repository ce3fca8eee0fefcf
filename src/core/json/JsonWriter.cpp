/*
 * Turns a QJsonValue into compact JSON text. writeJson runs a Writer, whose write() recurses
 * through arrays and objects and appends to one buffer; strings and keys go through appendString,
 * numbers through appendNumber. The first problem stops the walk: each level returns false at
 * once, and the error carries the path to the value that caused it. quoteJsonString shares
 * appendString but has lone surrogates replaced, so it has no failure to report.
 */
#include "core/json/JsonWriter.h"

#include "core/text/Text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace quill::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr int kMaximumDepth = 512;

// Expects a scalar value; appendString joins or replaces surrogates beforehand. U+00E9, for
// example, takes the second branch: 0xE9 >> 6 is 3, which gives C3, and the low six bits, 0x29,
// give A9.
void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out.append(static_cast<char>(c));
    } else if (c < 0x800) {
        out.append(static_cast<char>(0xC0 | (c >> 6)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(static_cast<char>(0xE0 | (c >> 12)));
        out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (c >> 18)));
        out.append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

/// Appends `s` as a quoted JSON string. A lone surrogate becomes U+FFFD when `replaceLone`,
/// otherwise writing stops and false is returned.
bool appendString(QByteArray& out, const QString& s, bool escapeSlash, bool replaceLone) {
    out.append('"');
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s.at(i).unicode();
        char32_t c = u;
        // A pair such as D83D DE00 is joined into U+1F600 and uses up two units, hence the extra
        // step of i. A high surrogate at the end, or before anything but a low one, counts as
        // lone.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s.at(i + 1).unicode())) {
            c = QChar::surrogateToUcs4(u, s.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(u)) {
            // What was written so far, the opening quote included, stays in out, so the caller has
            // to discard it.
            if (!replaceLone)
                return false;
            c = 0xFFFD;
        }
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '/':
            out.append(escapeSlash ? "\\/" : "/");
            break;
        default:
            // Control characters without a short escape end up here; two hex digits are enough
            // below 0x20, so 0x1F is written with the digits 001f.
            if (c < 0x20) {
                out.append("\\u00");
                out.append(kHex[c >> 4]);
                out.append(kHex[c & 0xF]);
            } else {
                appendUtf8(out, c);
            }
        }
    }
    out.append('"');
    return true;
}

bool appendNumber(QByteArray& out, const QJsonValue& value) {
    // Qt keeps integers that fit in 64 bits as integers; write them exactly.
    if (value.toVariant().typeId() == QMetaType::LongLong) {
        out.append(QByteArray::number(value.toInteger()));
        return true;
    }
    const double d = value.toDouble();
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(d))
        return false;
    // The largest double in fixed notation takes 309 digits and perhaps a sign, so 400 characters
    // hold every integral value in full.
    std::array<char, 400> buf{};
    // Integral doubles are written in full without a fraction; others in the shortest form that
    // reads back as the same double.
    const bool integral = d == std::trunc(d);
    // Fixed notation is forced for integral values because the shortest form may use an exponent:
    // 1e20 is written as 100000000000000000000, not 1e+20. 0.1 takes the other call and stays 0.1.
    const auto r = integral ? std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::fixed)
                            : std::to_chars(buf.data(), buf.data() + buf.size(), d);
    if (r.ec != std::errc())
        return false;
    out.append(buf.data(), r.ptr - buf.data());
    return true;
}

// Good for one value: a failure does not wind m_depth and m_path back, and bytes() moves the
// buffer out.
class Writer {
public:
    explicit Writer(JsonWriteOptions options)
        : m_options(options) {}

    bool write(const QJsonValue& value) {
        switch (value.type()) {
        case QJsonValue::Null:
            m_out.append("null");
            return true;
        case QJsonValue::Bool:
            m_out.append(value.toBool() ? "true" : "false");
            return true;
        case QJsonValue::Double:
            if (!appendNumber(m_out, value))
                return failWith(QStringLiteral("number is not finite"));
            return true;
        case QJsonValue::String:
            return writeString(value.toString());
        case QJsonValue::Array:
            return writeArray(value.toArray());
        case QJsonValue::Object:
            return writeObject(value.toObject());
        case QJsonValue::Undefined:
            break;
        }
        return failWith(QStringLiteral("undefined value"));
    }

    [[nodiscard]] QByteArray bytes() && { return std::move(m_out); }
    [[nodiscard]] const QString& error() const { return m_error; }

private:
    bool failWith(const QString& message) {
        // m_path still holds the steps to the failing value, since they are removed only after a
        // successful write. For {"a":[1,NaN]} they are .a and [1], which gives "number is not
        // finite at .a[1]".
        m_error = m_path.isEmpty() ? message : message + QStringLiteral(" at ") + m_path.join(QString());
        return false;
    }

    bool writeString(const QString& s) {
        if (!appendString(m_out, s, m_options.escapeSlash, false))
            return failWith(QStringLiteral("lone surrogate in string"));
        return true;
    }

    /// Counts a level of nesting; false (with the error) past the limit, so deep values cannot exhaust
    /// the stack.
    bool enter() {
        // Arrays and objects share this count and plain values add nothing, so 512 nested
        // containers pass and the 513th fails. A container written in full gives its level back,
        // so siblings do not add up.
        if (++m_depth > kMaximumDepth)
            return failWith(QStringLiteral("value nested more than %1 levels deep").arg(kMaximumDepth));
        return true;
    }

    bool writeArray(const QJsonArray& array) {
        if (!enter())
            return false;
        m_out.append('[');
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0)
                m_out.append(',');
            m_path.append(QStringLiteral("[%1]").arg(i));
            if (!write(array.at(i)))
                return false;
            m_path.removeLast();
        }
        m_out.append(']');
        --m_depth;
        return true;
    }

    bool writeObject(const QJsonObject& object) {
        if (!enter())
            return false;
        QStringList keys = object.keys();
        // UTF-16 order would differ from scalar order: U+1F600 begins with the unit D83D and would
        // come before U+FF5E, although its scalar value is larger.
        std::sort(keys.begin(), keys.end(),
                  [](const QString& a, const QString& b) { return text::compareScalars(a, b) < 0; });
        m_out.append('{');
        bool first = true;
        for (const QString& key : keys) {
            if (!first)
                m_out.append(',');
            first = false;
            // Pushed before the key is written, so that the error for a bad key names that key in
            // its path.
            m_path.append(QStringLiteral(".") + key);
            if (!appendString(m_out, key, m_options.escapeSlash, false))
                return failWith(QStringLiteral("lone surrogate in key"));
            m_out.append(':');
            if (!write(object.value(key)))
                return false;
            m_path.removeLast();
        }
        m_out.append('}');
        --m_depth;
        return true;
    }

    JsonWriteOptions m_options;
    int m_depth = 0;
    QByteArray m_out;
    QStringList m_path;
    QString m_error;
};

} // namespace

Result<QByteArray, QString> writeJson(const QJsonValue& value, JsonWriteOptions options) {
    Writer writer(options);
    // On failure the half-written buffer goes away with the writer and only the message is
    // returned.
    if (!writer.write(value))
        return fail(writer.error());
    return std::move(writer).bytes();
}

QByteArray quoteJsonString(const QString& s, bool escapeSlash) {
    QByteArray out;
    // Enough for ASCII without escapes; other text makes the array grow. The result of
    // appendString can be ignored because it returns false only when replaceLone is off.
    out.reserve(s.size() + 2);
    (void)appendString(out, s, escapeSlash, true);
    return out;
}

} // namespace quill::json
