#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quill {

/// Keeps passwords, keys, tokens and the contents of password managers out of the reference context and
/// out of what is sent to the language model. Pure and thread-safe.
class ContextSafetyPolicy {
public:
    ContextSafetyPolicy() = delete;

    /// Password managers, keyrings and passphrase prompts, by application identifier (desktop-file id
    /// or WM_CLASS), in lower case.
    [[nodiscard]] static const QStringList& sensitiveApplicationIDs();
    /// True when `bundleID` is present and names a sensitive application (compared ignoring case).
    [[nodiscard]] static bool isSensitiveApplication(const std::optional<QString>& bundleID);
    /// True when the trimmed text holds a known secret form anywhere or looks like a credential.
    [[nodiscard]] static bool containsSecret(const QString& text);
    /// True when the trimmed text is empty, the application is sensitive or the text holds a secret
    /// (tested in this order).
    [[nodiscard]] static bool shouldExclude(const QString& text, const std::optional<QString>& bundleID);
    /// A single word of 16 to 256 characters mixing at least three character classes with high entropy
    /// (or all four classes).
    [[nodiscard]] static bool looksLikeCredential(const QString& text);
};

} // namespace quill
