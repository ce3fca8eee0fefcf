#pragma once

#include "core/Result.h"
#include "settings/AppearanceMode.h"
#include "settings/EnglishExpressionPreferenceMode.h"
#include "settings/HotKeyConfig.h"
#include "settings/InlineLoadingStyle.h"
#include "settings/LLMProvider.h"
#include "settings/RealtimeFeedbackMode.h"
#include "settings/ServiceURLs.h"
#include "settings/SpaceGestureMode.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <map>

namespace quill {

/// The one record of user settings. Stored as a JSON object keyed by the field names.
struct AppSettings {
    bool enabled = true;
    bool shuangpin = false;
    bool proofreadAfterTranslation = true;
    QString baseURL = service::officialBaseURL();
    QString modelName = QStringLiteral("deepseek-flash");
    LLMProvider provider = LLMProvider::openai;
    qint64 historyRetention = 300;
    bool debugMode = true;
    qint64 inputLengthLimit = 1000;
    bool realtimeEnabled = true;
    bool doubleSpaceAnyInputSource = false;
    SpaceGestureMode spaceGestureMode = SpaceGestureMode::sentenceOnDouble;
    InlineLoadingStyle inlineLoadingStyle = InlineLoadingStyle::dots;
    bool customInlineFeedbackEnabled = false;
    QString customInlineLoadingText;
    QString customInlineSuccessText;
    RealtimeFeedbackMode realtimeFeedbackMode = RealtimeFeedbackMode::inline_;
    HotKeyConfig hotkey = HotKeyConfig::doubleModifier(ModifierKey::command);
    AppearanceMode appearanceMode = AppearanceMode::system;
    bool showInDock = true;
    EnglishExpressionPreferenceMode englishExpressionPreferenceMode =
        EnglishExpressionPreferenceMode::automatic;
    QString customEnglishExpressionPreference;

    /// A stored value this build could not read, kept so that writing the record does not destroy what a
    /// newer build (or the user) put there. `standIn` is what decoding used instead (undefined for a key
    /// this build does not know); the raw value is written back while the field still holds the stand-in.
    struct UnreadValue {
        QJsonValue raw;
        QJsonValue standIn;
        friend bool operator==(const UnreadValue&, const UnreadValue&) = default;
    };
    std::map<QString, UnreadValue> unread;

    struct Decoding;

    /// Longest custom English preference, in user-perceived characters.
    static constexpr qsizetype kMaximumPreferenceCharacters = 500;

    /// The record of defaults.
    [[nodiscard]] static const AppSettings& defaults();

    /// The provider a base URL implies when none is stored: gemini for Google's API domain, else openai.
    [[nodiscard]] static LLMProvider providerForBaseURL(const QString& baseURL);

    /// All 22 fields keyed by their names.
    [[nodiscard]] QJsonObject toJson() const;
    /// Compact UTF-8 JSON of `toJson()` plus the unread values that still apply.
    [[nodiscard]] QByteArray encode() const;

    /// Decodes a stored record (older records included) field by field; never fails. The custom feedback
    /// texts come back sanitised and the custom preference cut to 500 characters.
    [[nodiscard]] static Decoding decodeFields(const QJsonObject& object);
    /// Strict form of `decodeFields`: fails with a short reason when any field had a problem.
    [[nodiscard]] static Result<AppSettings, QString> fromJson(const QJsonObject& object);
    /// Parses UTF-8 JSON bytes, then `fromJson`.
    [[nodiscard]] static Result<AppSettings, QString> decode(const QByteArray& bytes);

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

/// Field-by-field decoding: each field that is missing or cannot be read takes its fallback and is named
/// in `problems` (key → reason); the other fields keep their stored values.
struct AppSettings::Decoding {
    AppSettings settings;
    QMap<QString, QString> problems;
};

} // namespace quill
