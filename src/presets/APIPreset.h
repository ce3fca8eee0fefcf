#pragma once

#include "core/Result.h"
#include "settings/LLMProvider.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace quill {

/// How the application reaches one language model. The built-in preset stands for the official service
/// and is never stored; custom presets are kept by the preset store, their API keys in the keychain.
struct APIPreset {
    /// The version of the stored form that this build writes.
    static constexpr qint64 kCurrentConfigurationVersion = 2;

    QString id;
    QString name;
    bool customName = true; ///< false: saving replaces `name` by the model identifier
    LLMProvider provider = LLMProvider::openai;
    QString baseURL; ///< including the API version path, without the endpoint path
    QString modelName;
    bool builtIn = false;
    qint64 configurationVersion = kCurrentConfigurationVersion;
    qint64 revision = 0; ///< counts saves
    std::optional<QString> migrationSourceBaseURL;
    /// Why the preset cannot be used as it is; none when it is usable.
    std::optional<QString> configurationIssue;

    [[nodiscard]] static QString builtInId();
    /// The official preset, produced on demand.
    [[nodiscard]] static APIPreset builtInPreset();

    /// `name` when chosen by the user, the model identifier otherwise.
    [[nodiscard]] QString displayName() const;

    /// Decodes a stored element and repairs older or unknown forms. A missing or mistyped required key,
    /// or a mistyped optional one, fails with the reader's message.
    [[nodiscard]] static Result<APIPreset, QString> fromJson(const QJsonObject& object);
    /// Every field under its own name; the two optional texts only when present.
    [[nodiscard]] QJsonObject toJson() const;

    friend bool operator==(const APIPreset&, const APIPreset&) = default;
};

namespace preset_issue {
/// The stored provider text is not one the build knows.
[[nodiscard]] QString unsupportedProvider();
/// The element was written by a newer build.
[[nodiscard]] QString newerVersion();
} // namespace preset_issue

} // namespace quill
