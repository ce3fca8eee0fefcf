#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace quill {

/// Removes secrets from what the logger, the diagnostic trace and the diagnostics archive write.
/// Free text goes through ordered pattern rules; context values go through a per-key allow-list: a string
/// survives only under a known harmless key, numbers and booleans unless the key names a secret,
/// everything else becomes "***". Keys are never changed or removed. Thread-safe.
class LogRedaction {
public:
    LogRedaction() = delete;

    /// The free-text rules (bearer tokens, token assignments, secret key/value pairs, URL query secrets,
    /// 64-hex runs, 8-character codes, provider API keys).
    [[nodiscard]] static QString sanitizeText(const QString& text);
    /// Each value replaced by `sanitizeContextValue(value, key)`.
    [[nodiscard]] static QVariantMap sanitize(const QVariantMap& context);
    /// A number, boolean, string, map or list.
    [[nodiscard]] static QVariant sanitizeContextValue(const QVariant& value, const QString& key);

    /// Lower-case fragments that mark a key as secret (after removing non-letters from it).
    [[nodiscard]] static const QStringList& sensitiveKeyFragments();
    /// Keys whose string values may be written (after `sanitizeText`).
    [[nodiscard]] static const QSet<QString>& safeStringContextKeys();
};

} // namespace quill
