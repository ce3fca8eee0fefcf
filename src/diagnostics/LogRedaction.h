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

    /// What one logger carries from entry to entry: after an entry with the BEGIN line of a private key
    /// (PEM) and no END line, every entry is masked whole up to the one with the END line.
    struct Continuation {
        int privateKeyEntries = 0; ///< entries masked since the BEGIN line; 0 outside a key
    };
    /// A key body is at most this many entries long; then masking stops, so one lost END line cannot
    /// hide the rest of a log.
    static constexpr int kMaximumPrivateKeyEntries = 256;

    /// The free-text rules (private key blocks, passwords in URLs and in command-line user options, bearer
    /// tokens, token assignments, secret key/value pairs, URL query and fragment secrets, provider API keys
    /// also base64-encoded or wrapped onto the next line, other providers' credentials by their shape,
    /// 64-hex runs but git's object hashes, 8-character codes other than a UUID's first group).
    [[nodiscard]] static QString sanitizeText(const QString& text);
    /// The same, continuing a private key block begun in an earlier entry of the same log.
    [[nodiscard]] static QString sanitizeText(const QString& text, Continuation& continuation);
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
