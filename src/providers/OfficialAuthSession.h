#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace quill {

/// The installation's session with the official service: who it is, its bearer token and the credit
/// figures the service reported at bootstrap.
struct OfficialAuthSession {
    QString installationId;
    QString installationToken;
    qint64 creditsRemaining = 0; ///< percent, 0–100
    qint64 creditsBonus = 0;

    /// JSON with the field names as keys.
    [[nodiscard]] QJsonObject toJson() const;
    /// Strict: every key required with its type; unknown keys ignored. No range checks.
    [[nodiscard]] static std::optional<OfficialAuthSession> fromJson(const QJsonObject& object);

    /// The keychain form: standard base64 (padded, one line) of the compact JSON; nothing when a text
    /// cannot be written (a lone surrogate).
    [[nodiscard]] std::optional<QString> toStoredText() const;
    /// Reads the keychain form; nothing when the text is not strict base64 of such JSON.
    [[nodiscard]] static std::optional<OfficialAuthSession> fromStoredText(const QString& text);

    friend bool operator==(const OfficialAuthSession&, const OfficialAuthSession&) = default;
};

} // namespace quill
