/*
 * Converts the settings record to JSON and back so that an unreadable value does not sink the
 * whole record. Decoding starts from the defaults, reads key by key through a helper that gathers
 * problems, then files unknown keys and bad raw values in `unread`. Encoding writes the fields and
 * puts those raw values back while they still apply. The strict form runs the same decoding and
 * fails if a problem was gathered. Reading and writing have to stay in step, because `toJson()`
 * also decides which keys count as known.
 */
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
        // A stored provider of "foo" gives the reason: provider: unknown value "foo".
        reader.fail(key + QStringLiteral(": unknown value \"") + *raw + QLatin1Char('"'));
    }
    return value;
}

// Values of the `processingMode` key, consulted only for records without
// `proofreadAfterTranslation`; `toJson()` has no field for it.
enum class LegacyProcessingMode { translate, proofread };

/// Reads one field at a time, so one bad value costs only that field.
class FieldDecoder {
public:
    explicit FieldDecoder(const QJsonObject& object)
        : m_object(object) {}

    /// `read(reader)` gives the value or nothing (absent); a failure of the reader is a problem of `key`.
    template <typename T, typename Read> T field(const QString& key, T fallback, Read read) {
        // A new reader for each field keeps one field's error from failing the next.
        json::ObjectReader reader(m_object);
        std::optional<T> value = read(reader);
        if (!reader.ok()) {
            m_problems.insert(key, reader.error());
            return fallback;
        }
        return value ? std::move(*value) : std::move(fallback);
    }
    // Absence is a problem here, unlike in `optional()`. A type other than bool and qint64 takes
    // the string branch.
    template <typename T> T required(const QString& key, T fallback) {
        return field<T>(key, std::move(fallback), [&key](json::ObjectReader& r) -> std::optional<T> {
            if constexpr (std::is_same_v<T, bool>) {
                return r.requiredBool(key);
            } else if constexpr (std::is_same_v<T, qint64>) {
                return r.requiredInt(key);
            } else {
                return r.requiredString(key);
            }
        });
    }
    // An absent key gives the fallback without a problem, so the strict form accepts it too. There
    // is no integer branch; integers go through `required()`.
    template <typename T> T optional(const QString& key, T fallback) {
        return field<T>(key, std::move(fallback), [&key](json::ObjectReader& r) -> std::optional<T> {
            if constexpr (std::is_same_v<T, bool>) {
                return r.optionalBool(key);
            } else {
                return r.optionalString(key);
            }
        });
    }
    template <typename E> E enumeration(const QString& key, E fallback) {
        return field<E>(key, fallback, [&key](json::ObjectReader& r) { return optionalEnum<E>(r, key); });
    }
    void problem(const QString& key, const QString& reason) { m_problems.insert(key, reason); }
    [[nodiscard]] const QMap<QString, QString>& problems() const { return m_problems; }

private:
    // Held by reference, so the object has to outlive the decoder.
    const QJsonObject& m_object;
    QMap<QString, QString> m_problems;
};

const QString kProcessingModeKey = QStringLiteral("processingMode");

} // namespace

// Stands outside the unnamed namespace because a specialisation belongs to the namespace of its
// primary template, and ahead of `decodeFields()`, whose use of `optionalEnum()` needs it.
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

// Its keys also serve as the list of known names. A field decoded but left out here would have its
// stored key filed as unknown; one written but not decoded would return to its default on each
// load.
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
    auto object = toJson();
    for (const auto& [key, value] : unread) {
        const bool unknownKey = value.standIn.isUndefined() && !object.contains(key);
        if (unknownKey || (!value.standIn.isUndefined() && object.value(key) == value.standIn)) {
            object.insert(key, value.raw);
        }
    }
    // Texts held in the record are well-formed UTF-16 unless a caller stored a lone surrogate; such a
    // record is written with U+FFFD rather than not at all.
    auto bytes = json::writeJson(object);
    return bytes.ok() ? bytes.value() : QJsonDocument(object).toJson(QJsonDocument::Compact);
}

AppSettings::Decoding AppSettings::decodeFields(const QJsonObject& object) {
    FieldDecoder d(object);
    AppSettings s;

    s.enabled = d.required(QStringLiteral("enabled"), s.enabled);
    s.shuangpin = d.required(QStringLiteral("shuangpin"), s.shuangpin);
    const auto proofreadKey = QStringLiteral("proofreadAfterTranslation");
    if (json::ObjectReader(object).has(proofreadKey)) {
        s.proofreadAfterTranslation = d.optional(proofreadKey, s.proofreadAfterTranslation);
    } else {
        const auto legacy = d.field<std::optional<LegacyProcessingMode>>(
            kProcessingModeKey, std::nullopt, [](json::ObjectReader& r) {
                return std::optional(optionalEnum<LegacyProcessingMode>(r, kProcessingModeKey));
            });
        // An empty optional compares unequal, so a missing, unreadable or `translate` mode gives
        // false, although a new record starts with true.
        s.proofreadAfterTranslation = legacy == LegacyProcessingMode::proofread;
    }
    s.baseURL = d.required(QStringLiteral("baseURL"), s.baseURL);
    s.modelName = d.required(QStringLiteral("modelName"), s.modelName);
    // Has to follow `baseURL`: a record without a provider, or with an unknown one, gets the
    // provider implied by the URL just decoded.
    s.provider = d.enumeration(QStringLiteral("provider"), providerForBaseURL(s.baseURL));
    s.historyRetention = d.required(QStringLiteral("historyRetention"), s.historyRetention);
    s.debugMode = d.required(QStringLiteral("debugMode"), s.debugMode);
    s.inputLengthLimit = d.required(QStringLiteral("inputLengthLimit"), s.inputLengthLimit);
    // The fallback for a stored record differs from the default of a new one: true in a fresh
    // `AppSettings`, false when the key is absent.
    s.realtimeEnabled = d.optional(QStringLiteral("realtimeEnabled"), false);
    s.doubleSpaceAnyInputSource = d.optional(QStringLiteral("doubleSpaceAnyInputSource"), false);
    s.spaceGestureMode =
        d.enumeration(QStringLiteral("spaceGestureMode"), SpaceGestureMode::sentenceOnDouble);
    s.inlineLoadingStyle = d.enumeration(QStringLiteral("inlineLoadingStyle"), InlineLoadingStyle::dots);
    // Depends on the style decoded just above: without its own key, the switch is on exactly when
    // the style is `randomKaomoji`.
    s.customInlineFeedbackEnabled = d.optional(QStringLiteral("customInlineFeedbackEnabled"),
                                               s.inlineLoadingStyle == InlineLoadingStyle::randomKaomoji);
    s.customInlineLoadingText = d.optional(QStringLiteral("customInlineLoadingText"), QString());
    s.customInlineSuccessText = d.optional(QStringLiteral("customInlineSuccessText"), QString());
    s.realtimeFeedbackMode =
        d.enumeration(QStringLiteral("realtimeFeedbackMode"), RealtimeFeedbackMode::inline_);
    const auto hotkeyKey = QStringLiteral("hotkey");
    s.hotkey = d.field<HotKeyConfig>(hotkeyKey, s.hotkey, [&hotkeyKey](json::ObjectReader& r) {
        const auto stored = r.optionalObject(hotkeyKey);
        if (!stored) {
            return std::optional<HotKeyConfig>();
        }
        auto decoded = HotKeyConfig::fromJson(*stored);
        if (!decoded) {
            r.fail(QStringLiteral("hotkey: not a valid hot key"));
        }
        return decoded;
    });
    s.appearanceMode = d.enumeration(QStringLiteral("appearanceMode"), AppearanceMode::system);
    s.showInDock = d.optional(QStringLiteral("showInDock"), true);
    s.englishExpressionPreferenceMode = d.enumeration(QStringLiteral("englishExpressionPreferenceMode"),
                                                      EnglishExpressionPreferenceMode::automatic);
    s.customEnglishExpressionPreference =
        d.optional(QStringLiteral("customEnglishExpressionPreference"), QString());

    s.customInlineLoadingText = InlineFeedbackCustomization::sanitize(s.customInlineLoadingText);
    s.customInlineSuccessText = InlineFeedbackCustomization::sanitize(s.customInlineSuccessText);
    s.customEnglishExpressionPreference =
        text::graphemePrefix(s.customEnglishExpressionPreference, kMaximumPreferenceCharacters);

    // Keep what was not understood: unknown keys whole, bad values next to the value used instead.
    const auto written = s.toJson();
    // Missing required fields have a problem but get no entry here, as the loop walks only the
    // stored keys.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const bool known = written.contains(it.key()) || it.key() == kProcessingModeKey;
        if (!known) {
            s.unread.insert_or_assign(it.key(), UnreadValue{it.value(), QJsonValue(QJsonValue::Undefined)});
        } else if (d.problems().contains(it.key())) {
            s.unread.insert_or_assign(it.key(), UnreadValue{it.value(), written.value(it.key())});
        }
    }
    return {std::move(s), d.problems()};
}

Result<AppSettings, QString> AppSettings::fromJson(const QJsonObject& object) {
    auto decoded = decodeFields(object);
    if (!decoded.problems.isEmpty()) {
        // The map is sorted by key, so with several problems the reason comes from the first key
        // in that order, `baseURL` before `shuangpin`, not from the first one decoded.
        return fail(decoded.problems.first());
    }
    return std::move(decoded.settings);
}

Result<AppSettings, QString> AppSettings::decode(const QByteArray& bytes) {
    return json::decodeObject<AppSettings>(bytes);
}

} // namespace quill
