/*
 * Builds the official preset in memory and converts custom presets to and from their stored JSON.
 * fromJson() reads all fields first, then resolves the provider, then upgrades older entries or
 * flags newer ones, so a preset with a problem still loads and carries its reason in
 * configurationIssue. toJson() writes the upgraded form, which makes the migration permanent once
 * the result is stored.
 */
#include "presets/APIPreset.h"

#include "core/json/JsonReader.h"
#include "core/text/Text.h"
#include "providers/OfficialEndpoint.h"
#include "settings/ServiceURLs.h"

namespace quill {

namespace preset_issue {
QString unsupportedProvider() {
    return QStringLiteral("原配置的协议不受支持，请重新选择协议并保存");
}
QString newerVersion() {
    return QStringLiteral("此配置来自较新版本，请检查并重新保存");
}
} // namespace preset_issue

QString APIPreset::builtInId() {
    return QStringLiteral("builtin-quillorane");
}

// customName is true so that displayName() shows this name and not the model identifier.
APIPreset APIPreset::builtInPreset() {
    APIPreset preset;
    preset.id = builtInId();
    preset.name = QStringLiteral("内测免费额度");
    preset.customName = true;
    preset.provider = LLMProvider::openai;
    preset.baseURL = service::officialBaseURL();
    preset.modelName = QStringLiteral("deepseek-flash");
    preset.builtIn = true;
    preset.configurationVersion = kCurrentConfigurationVersion;
    preset.revision = 0;
    return preset;
}

QString APIPreset::displayName() const {
    return customName ? name : modelName;
}

Result<APIPreset, QString> APIPreset::fromJson(const QJsonObject& object) {
    json::ObjectReader reader(object);
    APIPreset preset;
    preset.id = reader.requiredString(QStringLiteral("id"));
    preset.name = reader.requiredString(QStringLiteral("name"));
    preset.customName = reader.optionalBool(QStringLiteral("customName")).value_or(true);
    const QString providerText = reader.requiredString(QStringLiteral("provider"));
    preset.baseURL = reader.requiredString(QStringLiteral("baseURL"));
    preset.modelName = reader.requiredString(QStringLiteral("modelName"));
    preset.builtIn = reader.optionalBool(QStringLiteral("builtIn")).value_or(false);
    // An entry without a version counts as version 1 and therefore goes through the migration
    // below.
    preset.configurationVersion = reader.optionalInt(QStringLiteral("configurationVersion")).value_or(1);
    preset.revision = reader.optionalInt(QStringLiteral("revision")).value_or(0);
    preset.migrationSourceBaseURL = reader.optionalString(QStringLiteral("migrationSourceBaseURL"));
    preset.configurationIssue = reader.optionalString(QStringLiteral("configurationIssue"));
    // One check covers all the reads above; the fields must not be relied on before it.
    if (!reader.ok()) {
        return fail(reader.error());
    }

    if (const auto provider = fromRawValue<LLMProvider>(providerText)) {
        preset.provider = *provider;
    } else {
        // Kept usable as OpenAI-compatible, but flagged until the user saves it again.
        preset.provider = LLMProvider::openai;
        // Replaces an issue read from the stored entry.
        preset.configurationIssue = preset_issue::unsupportedProvider();
    }

    // A built-in entry skips the migration and keeps its address and version as read.
    if (!preset.builtIn && preset.configurationVersion < kCurrentConfigurationVersion) {
        // Version 1 stored the bare origin; the version path is part of the base now.
        if (!text::trimmed(preset.baseURL).isEmpty()) {
            // The address is saved before it is rewritten, so the original stays available after
            // the upgrade.
            preset.migrationSourceBaseURL = preset.baseURL;
            // Compares the stored text, not preset.provider. An unknown provider has fallen back
            // to openai by now and gets "/v1" like the other non-Gemini ones.
            const bool gemini = providerText == rawValue(LLMProvider::gemini);
            preset.baseURL = OfficialEndpoint::normalizeBaseURL(preset.baseURL) +
                             (gemini ? QStringLiteral("/v1beta") : QStringLiteral("/v1"));
        }
        // Also set when the address is blank, so such an entry is not taken for version 1 again
        // once stored.
        preset.configurationVersion = kCurrentConfigurationVersion;
    } else if (preset.configurationVersion > kCurrentConfigurationVersion) {
        // This comes last and wins: an entry of version 3 with an unknown provider reports the
        // newer version, not the provider. The version number is left as read.
        preset.configurationIssue = preset_issue::newerVersion();
    }
    return preset;
}

QJsonObject APIPreset::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("customName"), customName},
        {QStringLiteral("provider"), rawValue(provider)},
        {QStringLiteral("baseURL"), baseURL},
        {QStringLiteral("modelName"), modelName},
        {QStringLiteral("builtIn"), builtIn},
        {QStringLiteral("configurationVersion"), configurationVersion},
        {QStringLiteral("revision"), revision},
    };
    // An absent optional is left out instead of written as null, and fromJson() reads the missing
    // key back as absent.
    if (migrationSourceBaseURL) {
        object.insert(QStringLiteral("migrationSourceBaseURL"), *migrationSourceBaseURL);
    }
    if (configurationIssue) {
        object.insert(QStringLiteral("configurationIssue"), *configurationIssue);
    }
    return object;
}

} // namespace quill
