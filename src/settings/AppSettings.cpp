#include "settings/AppSettings.h"

#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/text/Text.h"
#include "settings/InlineFeedbackCustomization.h"

#include <QJsonDocument>

namespace quill {

namespace {

// Reads an optional enumeration: absent or null gives nothing; a wrong type or an unknown raw text fails.
template <typename E> std::optional<E> optionalEnum(json::ObjectReader& reader, const QString& key) {
    const auto raw = reader.optionalString(key);
    if (!raw) {
        return std::nullopt;
    }
    auto value = fromRawValue<E>(*raw);
    if (!value) {
        reader.fail(key + QStringLiteral(": unknown value \"") + *raw + QLatin1Char('"'));
    }
    return value;
}

enum class LegacyProcessingMode { translate, proofread };

} // namespace

template <> struct RawCases<LegacyProcessingMode> {
    static constexpr std::array<std::pair<LegacyProcessingMode, const char*>, 2> kCases{{
        {LegacyProcessingMode::translate, "translate"},
        {LegacyProcessingMode::proofread, "proofread"},
    }};
};

const AppSettings& AppSettings::defaults() {
    static const AppSettings value;
    return value;
}

LLMProvider AppSettings::providerForBaseURL(const QString& baseURL) {
    return baseURL.contains(QLatin1String(service::kGoogleAPIDomain), Qt::CaseSensitive)
               ? LLMProvider::gemini
               : LLMProvider::openai;
}

QJsonObject AppSettings::toJson() const {
    return {
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("shuangpin"), shuangpin},
        {QStringLiteral("proofreadAfterTranslation"), proofreadAfterTranslation},
        {QStringLiteral("baseURL"), baseURL},
        {QStringLiteral("modelName"), modelName},
        {QStringLiteral("provider"), rawValue(provider)},
        {QStringLiteral("historyRetention"), historyRetention},
        {QStringLiteral("debugMode"), debugMode},
        {QStringLiteral("inputLengthLimit"), inputLengthLimit},
        {QStringLiteral("realtimeEnabled"), realtimeEnabled},
        {QStringLiteral("doubleSpaceAnyInputSource"), doubleSpaceAnyInputSource},
        {QStringLiteral("spaceGestureMode"), rawValue(spaceGestureMode)},
        {QStringLiteral("inlineLoadingStyle"), rawValue(inlineLoadingStyle)},
        {QStringLiteral("customInlineFeedbackEnabled"), customInlineFeedbackEnabled},
        {QStringLiteral("customInlineLoadingText"), customInlineLoadingText},
        {QStringLiteral("customInlineSuccessText"), customInlineSuccessText},
        {QStringLiteral("realtimeFeedbackMode"), rawValue(realtimeFeedbackMode)},
        {QStringLiteral("hotkey"), hotkey.toJson()},
        {QStringLiteral("appearanceMode"), rawValue(appearanceMode)},
        {QStringLiteral("showInDock"), showInDock},
        {QStringLiteral("englishExpressionPreferenceMode"), rawValue(englishExpressionPreferenceMode)},
        {QStringLiteral("customEnglishExpressionPreference"), customEnglishExpressionPreference},
    };
}

QByteArray AppSettings::encode() const {
    // Texts held in the record are well-formed UTF-16 unless a caller stored a lone surrogate; such a
    // record is written with U+FFFD rather than not at all.
    auto bytes = json::writeJson(toJson());
    return bytes.ok() ? bytes.value() : QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

Result<AppSettings, QString> AppSettings::fromJson(const QJsonObject& object) {
    json::ObjectReader r(object);
    AppSettings s;
    const auto fallback = [&r](auto decoded, auto otherwise) {
        return r.ok() && decoded ? *decoded : otherwise;
    };

    s.enabled = r.requiredBool(QStringLiteral("enabled"));
    s.shuangpin = r.requiredBool(QStringLiteral("shuangpin"));
    if (const auto proofread = r.optionalBool(QStringLiteral("proofreadAfterTranslation"))) {
        s.proofreadAfterTranslation = *proofread;
    } else {
        const auto legacy = optionalEnum<LegacyProcessingMode>(r, QStringLiteral("processingMode"));
        s.proofreadAfterTranslation = legacy == LegacyProcessingMode::proofread;
    }
    s.baseURL = r.requiredString(QStringLiteral("baseURL"));
    s.modelName = r.requiredString(QStringLiteral("modelName"));
    s.provider =
        fallback(optionalEnum<LLMProvider>(r, QStringLiteral("provider")), providerForBaseURL(s.baseURL));
    s.historyRetention = r.requiredInt(QStringLiteral("historyRetention"));
    s.debugMode = r.requiredBool(QStringLiteral("debugMode"));
    s.inputLengthLimit = r.requiredInt(QStringLiteral("inputLengthLimit"));
    s.realtimeEnabled = r.optionalBool(QStringLiteral("realtimeEnabled")).value_or(false);
    s.doubleSpaceAnyInputSource = r.optionalBool(QStringLiteral("doubleSpaceAnyInputSource")).value_or(false);
    s.spaceGestureMode = fallback(optionalEnum<SpaceGestureMode>(r, QStringLiteral("spaceGestureMode")),
                                  SpaceGestureMode::sentenceOnDouble);
    s.inlineLoadingStyle = fallback(optionalEnum<InlineLoadingStyle>(r, QStringLiteral("inlineLoadingStyle")),
                                    InlineLoadingStyle::dots);
    s.customInlineFeedbackEnabled = r.optionalBool(QStringLiteral("customInlineFeedbackEnabled"))
                                        .value_or(s.inlineLoadingStyle == InlineLoadingStyle::randomKaomoji);
    s.customInlineLoadingText =
        r.optionalString(QStringLiteral("customInlineLoadingText")).value_or(QString());
    s.customInlineSuccessText =
        r.optionalString(QStringLiteral("customInlineSuccessText")).value_or(QString());
    s.realtimeFeedbackMode =
        fallback(optionalEnum<RealtimeFeedbackMode>(r, QStringLiteral("realtimeFeedbackMode")),
                 RealtimeFeedbackMode::inline_);
    if (const auto hotkey = r.optionalObject(QStringLiteral("hotkey"))) {
        if (auto decoded = HotKeyConfig::fromJson(*hotkey)) {
            s.hotkey = *decoded;
        } else {
            r.fail(QStringLiteral("hotkey: not a valid hot key"));
        }
    }
    s.appearanceMode =
        fallback(optionalEnum<AppearanceMode>(r, QStringLiteral("appearanceMode")), AppearanceMode::system);
    s.showInDock = r.optionalBool(QStringLiteral("showInDock")).value_or(true);
    s.englishExpressionPreferenceMode = fallback(
        optionalEnum<EnglishExpressionPreferenceMode>(r, QStringLiteral("englishExpressionPreferenceMode")),
        EnglishExpressionPreferenceMode::automatic);
    s.customEnglishExpressionPreference =
        r.optionalString(QStringLiteral("customEnglishExpressionPreference")).value_or(QString());
    if (!r.ok()) {
        return fail(r.error());
    }

    s.customInlineLoadingText = InlineFeedbackCustomization::sanitize(s.customInlineLoadingText);
    s.customInlineSuccessText = InlineFeedbackCustomization::sanitize(s.customInlineSuccessText);
    s.customEnglishExpressionPreference =
        text::graphemePrefix(s.customEnglishExpressionPreference, kMaximumPreferenceCharacters);
    return s;
}

Result<AppSettings, QString> AppSettings::decode(const QByteArray& bytes) {
    return json::decodeObject<AppSettings>(bytes);
}

} // namespace quill
