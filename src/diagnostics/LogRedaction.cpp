#include "diagnostics/LogRedaction.h"

#include "core/text/Regex.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>
#include <algorithm>
#include <array>
#include <optional>

namespace quill {

namespace {

using text::Regex;

constexpr auto kMask = "***";

struct Rule {
    Regex pattern;
    QString replacement;
};

// Token characters: ASCII letters and digits and . _ ~ + / = -
#define QUILL_TOKEN_CHARS "[A-Za-z0-9._~+/=\\-]"

const std::array<Rule, 2>& leadingRules() {
    static const std::array<Rule, 2> rules{{
        {Regex(QStringLiteral("\\bBearer\\s+" QUILL_TOKEN_CHARS "+"), Regex::CaseInsensitive),
         QStringLiteral("Bearer ***")},
        {Regex(QStringLiteral("\\b(?:token|installation[_ \\-]?token)\\s*[:=]\\s*" QUILL_TOKEN_CHARS "+"),
               Regex::CaseInsensitive),
         QStringLiteral("token: ***")},
    }};
    return rules;
}

const std::array<Rule, 4>& trailingRules() {
    static const std::array<Rule, 4> rules{{
        // Secrets in URL queries.
        {Regex(QStringLiteral("([?&](?:key|api_key|token)=)[^&\\s]+"), Regex::CaseInsensitive),
         QStringLiteral("$1***")},
        // Provider API keys of the three dialects (OpenAI-compatible and Anthropic "sk-…", Google "AIza…")
        // and JSON web tokens used as bearer credentials. Matched before the short-code rules so that no
        // segment of a key is masked on its own, leaving the rest of the key readable.
        {Regex(QStringLiteral("\\b(?:sk-[A-Za-z0-9_\\-]{8,}\\b|AIza[A-Za-z0-9_\\-]{30,}"
                              "|eyJ[A-Za-z0-9_\\-]{8,}\\.[A-Za-z0-9_\\-]{8,}\\.[A-Za-z0-9_\\-]*)")),
         QStringLiteral("***")},
        // SHA-256-sized hex digests.
        {Regex(QStringLiteral("\\b[0-9A-Fa-f]{64}\\b")), QStringLiteral("***")},
        // Short upper-case codes and 8-digit numbers.
        {Regex(QStringLiteral("\\b[A-Z0-9]{8}\\b")), QStringLiteral("***")},
    }};
    return rules;
}

#undef QUILL_TOKEN_CHARS

// A secret key name with its separator; the value after it is found by `valueExtent`.
const Regex& secretKeyPattern() {
    static const Regex pattern(
        QStringLiteral("(?:authorization|api[_ \\-]?key|secret|password|credential|device[_ \\-]?fingerprint"
                       "|model(?:[_ \\-]?(?:name|id))?|(token))(?:\\\\?[\"'])?\\s*[:=]\\s*"),
        Regex::CaseInsensitive);
    return pattern;
}

bool endsUnquotedValue(QChar c) {
    return c == u'"' || c == u'\'' || c == u',' || c == u';' || c == u'}' || c.isSpace();
}

struct ValueExtent {
    qsizetype start = 0; // first character of the value (after any opening quote)
    qsizetype end = 0;   // one past its last character
    bool quoted = false;
};

// Where the value starting at `from` lies. A quoted value runs to its closing quote, escaped quotes
// included; a quote written escaped (JSON inside a JSON string) closes at the matching escaped quote.
// An unclosed quote masks to the end. An unquoted value stops at a quote, white space, , ; or }.
ValueExtent valueExtent(const QString& s, qsizetype from) {
    const qsizetype n = s.size();
    qsizetype i = from;
    const bool escapedOpen = i + 1 < n && s[i] == u'\\' && (s[i + 1] == u'"' || s[i + 1] == u'\'');
    const bool plainOpen = i < n && (s[i] == u'"' || s[i] == u'\'');
    if (!escapedOpen && !plainOpen) {
        qsizetype end = i;
        while (end < n && !endsUnquotedValue(s[end])) {
            ++end;
        }
        return {i, end, false};
    }
    const QChar quote = escapedOpen ? s[i + 1] : s[i];
    const qsizetype start = i + (escapedOpen ? 2 : 1);
    for (qsizetype j = start; j < n; ++j) {
        if (s[j] != quote) {
            continue;
        }
        qsizetype backslashes = 0;
        while (j - backslashes - 1 >= start && s[j - backslashes - 1] == u'\\') {
            ++backslashes;
        }
        // Plain quoting: an even run of backslashes leaves the quote unescaped. Escaped quoting: the
        // closing quote has one backslash of its own, plus pairs-of-pairs for literal backslashes.
        if (!escapedOpen && backslashes % 2 == 0) {
            return {start, j, true};
        }
        if (escapedOpen && backslashes % 4 == 1) {
            return {start, j - 1, true};
        }
    }
    return {start, n, true};
}

QString maskSecretValues(const QString& s) {
    const auto& pattern = secretKeyPattern();
    QString out;
    qsizetype copied = 0;
    qsizetype searchFrom = 0;
    while (auto match = pattern.firstMatch(s, searchFrom)) {
        const auto value = valueExtent(s, match->end);
        // A bare token assignment was already rewritten by the token rule; only quoted token values
        // (which that rule cannot see) are masked here.
        const bool tokenKey = match->groupRanges.value(1).first >= 0;
        if (value.end <= value.start || (tokenKey && !value.quoted)) {
            searchFrom = std::max(match->end, match->start + 1);
            continue;
        }
        out += QStringView(s).mid(copied, value.start - copied);
        out += QLatin1String(kMask);
        copied = value.end;
        searchFrom = value.end;
    }
    if (copied == 0) {
        return s;
    }
    out += QStringView(s).mid(copied);
    return out;
}

bool isNumberOrBool(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// JSON values arrive as their variant equivalents.
QVariant unwrapJson(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QJsonValue:
        return v.toJsonValue().toVariant();
    case QMetaType::QJsonObject:
        return v.toJsonObject().toVariantMap();
    case QMetaType::QJsonArray:
        return v.toJsonArray().toVariantList();
    default:
        return v;
    }
}

bool isLowerHex16(const QString& s) {
    return s.size() == 16 && std::all_of(s.begin(), s.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

std::optional<QString> canonicalUuid(const QString& s) {
    if (s.size() != 36) {
        return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(s);
    if (uuid.isNull() && s != QLatin1String("00000000-0000-0000-0000-000000000000")) {
        return std::nullopt;
    }
    return uuid.toString(QUuid::WithoutBraces);
}

QString letterOnlyLower(const QString& key) {
    QString out;
    out.reserve(key.size());
    for (const QChar c : key.toLower()) {
        if (c.isLetter()) {
            out += c;
        }
    }
    return out;
}

} // namespace

QString LogRedaction::sanitizeText(const QString& text) {
    QString s = text;
    for (const auto& rule : leadingRules()) {
        s = rule.pattern.replaceAll(s, rule.replacement);
    }
    s = maskSecretValues(s);
    for (const auto& rule : trailingRules()) {
        s = rule.pattern.replaceAll(s, rule.replacement);
    }
    return s;
}

QVariantMap LogRedaction::sanitize(const QVariantMap& context) {
    QVariantMap out;
    for (auto it = context.begin(); it != context.end(); ++it) {
        out.insert(it.key(), sanitizeContextValue(it.value(), it.key()));
    }
    return out;
}

QVariant LogRedaction::sanitizeContextValue(const QVariant& rawValue, const QString& key) {
    const QVariant mask = QString::fromLatin1(kMask);
    const QVariant value = unwrapJson(rawValue);
    const bool isString = value.typeId() == QMetaType::QString;
    const QString string = isString ? value.toString() : QString();

    if (key == QLatin1String("requested_engine") || key == QLatin1String("response_engine")) {
        static const QSet<QString> engines{QStringLiteral("deepseek-flash"),
                                           QStringLiteral("deepseek-v4-flash"),
                                           QStringLiteral("qwen3.7-flash"), QStringLiteral("unknown")};
        return isString && engines.contains(string) ? value : mask;
    }
    if (key == QLatin1String("prompt_version")) {
        return isString && string == QLatin1String("mobile-command-v1") ? value : mask;
    }
    if (key == QLatin1String("prompt_fingerprint")) {
        return isString && isLowerHex16(string) ? value : mask;
    }
    if (key == QLatin1String("request_id") && isString) {
        if (auto uuid = canonicalUuid(string)) {
            return *uuid;
        }
    }

    const QString normalizedKey = letterOnlyLower(key);
    for (const auto& fragment : sensitiveKeyFragments()) {
        if (normalizedKey.contains(fragment)) {
            return mask;
        }
    }
    if (normalizedKey == QLatin1String("code")) {
        return mask;
    }

    if (isNumberOrBool(value)) {
        return value;
    }
    if (isString) {
        return safeStringContextKeys().contains(key.toLower()) ? QVariant(sanitizeText(string)) : mask;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        return sanitize(value.toMap());
    }
    if (value.typeId() == QMetaType::QVariantHash) {
        const auto hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.begin(); it != hash.end(); ++it) {
            map.insert(it.key(), it.value());
        }
        return sanitize(map);
    }
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        QVariantList out;
        for (const auto& element : value.toList()) {
            out.append(isNumberOrBool(element) ? element : mask);
        }
        return out;
    }
    return mask;
}

const QStringList& LogRedaction::sensitiveKeyFragments() {
    static const QStringList fragments{
        QStringLiteral("apikey"),         QStringLiteral("authorization"),     QStringLiteral("bearer"),
        QStringLiteral("credential"),     QStringLiteral("devicefingerprint"), QStringLiteral("fingerprint"),
        QStringLiteral("installationid"), QStringLiteral("installationtoken"), QStringLiteral("model"),
        QStringLiteral("nonce"),          QStringLiteral("password"),          QStringLiteral("publickey"),
        QStringLiteral("secret"),         QStringLiteral("settlementid"),      QStringLiteral("signature"),
        QStringLiteral("token"),
    };
    return fragments;
}

const QSet<QString>& LogRedaction::safeStringContextKeys() {
    static const QSet<QString> keys{
        QStringLiteral("app_build"),
        QStringLiteral("app_bundle_id"),
        QStringLiteral("app_name"),
        QStringLiteral("app_version"),
        QStringLiteral("ax_role"),
        QStringLiteral("ax_stage"),
        QStringLiteral("ax_subrole"),
        QStringLiteral("candidate_source"),
        QStringLiteral("delivery"),
        QStringLiteral("fallback"),
        QStringLiteral("front_app_bundle"),
        QStringLiteral("input_type"),
        QStringLiteral("mode"),
        QStringLiteral("modifier"),
        QStringLiteral("outcome"),
        QStringLiteral("phase"),
        QStringLiteral("provider"),
        QStringLiteral("provider_format"),
        QStringLiteral("reason"),
        QStringLiteral("route"),
        QStringLiteral("source"),
        QStringLiteral("status"),
        QStringLiteral("type"),
        QStringLiteral("version"),
        QStringLiteral("input_source_id"),
    };
    return keys;
}

} // namespace quill
