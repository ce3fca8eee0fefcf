/*
 * Masks secrets in free text and in structured log context. Text goes through a fixed chain of
 * masking passes, while a context value is judged by its key first and its type second. Strings
 * survive only under listed keys, and even there they go through the text passes. Maps are handled
 * recursively, and whatever no rule admits becomes the mask.
 */
#include "diagnostics/LogRedaction.h"

#include "diagnostics/redaction/RedactionRules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>
#include <algorithm>
#include <optional>

namespace quill {

namespace {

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

// The length check refuses the other spellings QUuid accepts, such as one in braces. fromString
// reports a failure as the null UUID, so a genuine null UUID is recognised by its text.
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

// Brings spellings of a key together: "API-Key_2" becomes "apikey".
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

// Starts with a fresh Continuation, so no state is carried over from another text.
QString LogRedaction::sanitizeText(const QString& text) {
    Continuation alone;
    return sanitizeText(text, alone);
}

QString LogRedaction::sanitizeText(const QString& text, Continuation& continuation) {
    using namespace redaction;
    QString known = text;
    maskPrivateKeys(known, continuation);
    maskKnownSecrets(known);
    // Built only after the two passes above, since it works on the text they have already masked.
    // The passes that follow share this one Redactor.
    Redactor r(known);
    maskUrlPasswords(r);
    maskCommandLineUsers(r);
    maskBearer(r);
    maskTokenAssignments(r);
    maskSecretValues(r);
    maskQuerySecrets(r);
    maskRuns(r);
    return r.text();
}

QVariantMap LogRedaction::sanitize(const QVariantMap& context) {
    QVariantMap out;
    for (auto it = context.begin(); it != context.end(); ++it) {
        out.insert(it.key(), sanitizeContextValue(it.value(), it.key()));
    }
    return out;
}

// The order of the checks is the rule here. Keys with a fixed set or form of values come first:
// "prompt_fingerprint" contains the fragment "fingerprint" and would otherwise always be masked.
// Then come sensitive key names, and only then the value's type.
QVariant LogRedaction::sanitizeContextValue(const QVariant& rawValue, const QString& key) {
    const QVariant mask = QString::fromLatin1(redaction::kMask);
    const QVariant value = unwrapJson(rawValue);
    const bool isString = value.typeId() == QMetaType::QString;
    const QString string = isString ? value.toString() : QString();

    if (key == QLatin1String("requested_engine") || key == QLatin1String("response_engine")) {
        static const auto& engines =
            *new const QSet<QString>{QStringLiteral("deepseek-flash"), QStringLiteral("deepseek-v4-flash"),
                                     QStringLiteral("qwen3.7-flash"), QStringLiteral("unknown")};
        return isString && engines.contains(string) ? value : mask;
    }
    if (key == QLatin1String("prompt_version")) {
        return isString && string == QLatin1String("mobile-command-v1") ? value : mask;
    }
    if (key == QLatin1String("prompt_fingerprint")) {
        return isString && isLowerHex16(string) ? value : mask;
    }
    // A string that is no UUID falls through to the general rules and ends up masked, as this key
    // is not in the safe list.
    if (key == QLatin1String("request_id") && isString) {
        if (auto uuid = canonicalUuid(string)) {
            return *uuid;
        }
    }

    // Runs before the number check, so that numbers under sensitive names are hidden too:
    // "token_count" with 5 becomes "tokencount", contains "token" and is masked.
    const QString normalizedKey = letterOnlyLower(key);
    for (const auto& fragment : sensitiveKeyFragments()) {
        if (normalizedKey.contains(fragment)) {
            return mask;
        }
    }
    // Compared as a whole, not as a fragment: "code" is masked, while "status_code" with 404 keeps
    // its number.
    if (normalizedKey == QLatin1String("code")) {
        return mask;
    }

    if (isNumberOrBool(value)) {
        return value;
    }
    if (isString) {
        // The lookup uses the lower-cased key with its underscores, not the letters-only form:
        // "App_Name" matches and "appname" does not.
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
    // Elements have no key of their own to vouch for them, so only numbers and booleans stay. [1,
    // "a"] keeps its length and becomes 1 and the mask, even under a safe key.
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        QVariantList out;
        for (const auto& element : value.toList()) {
            out.append(isNumberOrBool(element) ? element : mask);
        }
        return out;
    }
    // Null values, dates, byte arrays and other types end here.
    return mask;
}

// The tables below are never destroyed: a line logged while the process's statics go (a store's last
// words) must not meet a table that has already gone.

const QStringList& LogRedaction::sensitiveKeyFragments() {
    // Entries must be lower-case letters only, because they are sought in the output of
    // letterOnlyLower; "api_key" would never match.
    static const auto& fragments = *new const QStringList{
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
    // Entries must be lower case. One that contains a sensitive fragment would have no effect, as
    // the fragment check runs first.
    static const auto& keys = *new const QSet<QString>{
        QStringLiteral("app_build"),       QStringLiteral("app_bundle_id"),
        QStringLiteral("app_name"),        QStringLiteral("app_version"),
        QStringLiteral("ax_role"),         QStringLiteral("ax_stage"),
        QStringLiteral("ax_subrole"),      QStringLiteral("candidate_source"),
        QStringLiteral("delivery"),        QStringLiteral("fallback"),
        QStringLiteral("field_state"),     QStringLiteral("front_app_bundle"),
        QStringLiteral("input_type"),      QStringLiteral("mode"),
        QStringLiteral("modifier"),        QStringLiteral("outcome"),
        QStringLiteral("phase"),           QStringLiteral("provider"),
        QStringLiteral("provider_format"), QStringLiteral("reason"),
        QStringLiteral("route"),           QStringLiteral("source"),
        QStringLiteral("status"),          QStringLiteral("type"),
        QStringLiteral("version"),         QStringLiteral("input_source_id"),
        QStringLiteral("ax_unread"),
    };
    return keys;
}

} // namespace quill
