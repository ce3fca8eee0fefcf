#include "settings/SettingsStore.h"

#include "core/json/JsonReader.h"
#include "core/text/Text.h"
#include "settings/InlineFeedbackCustomization.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace quill {

namespace {

constexpr std::array<const char*, 4> kLegacyModelNames{"deepseek-chat", "deepseek-v4-flash", "qwen3.6-flash",
                                                       "qwen3.7-flash"};

const QString kRetentionChosen = QStringLiteral("chosen");
const QString kRetentionUnconfirmed = QStringLiteral("unconfirmed");

bool isLegacyModelName(const QString& name) {
    return std::any_of(kLegacyModelNames.begin(), kLegacyModelNames.end(),
                       [&name](const char* legacy) { return name == QLatin1String(legacy); });
}

/// The repairs a loaded record gets; `hotKeyMigrated` says whether the Alt+D default migration already ran.
AppSettings repaired(AppSettings s, bool hotKeyMigrated) {
    const auto legacyDefault =
        HotKeyConfig::keyChord(2, HotKeyConfig::Modifiers(HotKeyConfig::Modifiers::kOption));
    if (!hotKeyMigrated && s.hotkey == legacyDefault) {
        s.hotkey = HotKeyConfig::doubleModifier(ModifierKey::command);
    }
    if (service::isLegacyBaseURL(s.baseURL)) {
        s.baseURL = service::officialBaseURL();
    }
    if (s.baseURL == service::officialBaseURL() && isLegacyModelName(s.modelName)) {
        s.modelName = QStringLiteral("deepseek-flash");
    }
    if (s.inlineLoadingStyle == InlineLoadingStyle::randomKaomoji) {
        s.inlineLoadingStyle = InlineLoadingStyle::dots;
        s.customInlineFeedbackEnabled = true;
    }
    return SettingsStore::normalized(std::move(s));
}

struct Loaded {
    AppSettings settings;
    std::optional<QByteArray> unreadable; // stored bytes that failed to decode
    bool found = false;                   // a record was stored and parsed as an object
    QMap<QString, QString> problems;      // fields that took their fallback
};

Loaded load(const DefaultsStore& defaults, const QString& key) {
    const bool migrated = defaults.boolean(SettingsStore::migrationFlagKey(key)).value_or(false);
    const auto stored = defaults.object(key);
    if (!stored) {
        return {AppSettings::defaults(), std::nullopt, false, {}};
    }
    const auto* bytes = std::get_if<QByteArray>(&*stored);
    if (!bytes) {
        // A text under the key is kept as well; other kinds hold nothing worth keeping.
        const auto* text = std::get_if<QString>(&*stored);
        return {AppSettings::defaults(), text ? std::optional(text->toUtf8()) : std::nullopt, false, {}};
    }
    const auto object = json::parseJsonObject(*bytes);
    if (!object) {
        return {AppSettings::defaults(), *bytes, false, {}};
    }
    auto decoded = AppSettings::decodeFields(*object);
    return {repaired(std::move(decoded.settings), migrated), std::nullopt, true, std::move(decoded.problems)};
}

} // namespace

QString SettingsStore::migrationFlagKey(const QString& key) {
    return key + QStringLiteral(".double-option-default-migrated");
}

QString SettingsStore::unreadableKey(const QString& key) {
    return key + QStringLiteral(".unreadable");
}

QString SettingsStore::retentionStateKey(const QString& key) {
    return key + QStringLiteral(".history-retention");
}

QString SettingsStore::olderUnreadableKey(const QString& key, int place) {
    return place <= 1 ? unreadableKey(key) : unreadableKey(key) + QLatin1Char('.') + QString::number(place);
}

SettingsStore::SettingsStore(DefaultsStore& defaults, QString key)
    : m_defaults(defaults)
    , m_key(std::move(key)) {
    auto loaded = load(m_defaults, m_key);
    if (loaded.unreadable) {
        // Keep what we could not read (e.g. written by a newer version) before the defaults replace it;
        // earlier copies move down one place instead of being replaced.
        if (m_defaults.data(unreadableKey(m_key)) != loaded.unreadable) {
            for (int n = kKeptUnreadableRecords; n >= 2; --n) {
                const auto newer = m_defaults.data(olderUnreadableKey(m_key, n - 1));
                if (newer) {
                    m_defaults.setData(olderUnreadableKey(m_key, n), *newer);
                }
            }
            m_defaults.setData(unreadableKey(m_key), *loaded.unreadable);
        }
    }
    // Defaults written in place of a damaged record, or beside fields that could not be read, must not
    // read as the user's retention later: marked before the record is written.
    const auto retentionState = m_defaults.string(retentionStateKey(m_key));
    const bool damaged = loaded.unreadable || (!loaded.found && m_defaults.lostValues());
    const bool retentionLost = damaged || loaded.problems.contains(QStringLiteral("historyRetention"));
    if (retentionLost || (!loaded.problems.isEmpty() && retentionState != kRetentionChosen)) {
        m_defaults.setString(retentionStateKey(m_key), kRetentionUnconfirmed);
    }
    m_settings = std::move(loaded.settings);
    m_defaults.setBool(migrationFlagKey(m_key), true);
    // A failed write was told to the defaults store's warning sink; the next change writes the whole record.
    (void)m_defaults.commit({{m_key, m_settings.encode()}});
}

Result<bool, QString> SettingsStore::update(const std::function<void(AppSettings&)>& edit) {
    auto copy = m_settings;
    edit(copy);
    return update(copy);
}

Result<bool, QString> SettingsStore::update(const AppSettings& replacement) {
    auto next = normalized(replacement);
    // Compared with what the application uses, not with what was last written: after a start whose own
    // write failed those differ, and a change back to a default must still be stored.
    if (next == m_settings) {
        return false;
    }
    std::vector<std::pair<QString, DefaultsStore::Value>> values{{m_key, next.encode()}};
    if (next.historyRetention != m_settings.historyRetention) {
        values.emplace_back(retentionStateKey(m_key), kRetentionChosen);
    }
    if (auto written = m_defaults.commit(values); !written.ok()) {
        // What the next start would load stays what the application uses.
        return fail(std::move(written).error());
    }
    m_settings = std::move(next);
    if (m_onChange) {
        m_onChange(m_settings);
    }
    return true;
}

AppSettings SettingsStore::readStored(const DefaultsStore& defaults, const QString& key) {
    return load(defaults, key).settings;
}

std::optional<qint64> SettingsStore::readStoredRetention(const DefaultsStore& defaults, const QString& key) {
    const auto state = defaults.string(retentionStateKey(key));
    if (state == kRetentionUnconfirmed) {
        return std::nullopt;
    }
    const auto loaded = load(defaults, key);
    if (!loaded.found || loaded.problems.contains(QStringLiteral("historyRetention")) ||
        (!loaded.problems.isEmpty() && state != kRetentionChosen)) {
        return std::nullopt;
    }
    return loaded.settings.historyRetention;
}

AppSettings SettingsStore::normalized(AppSettings s) {
    s.realtimeEnabled = true;
    s.customInlineLoadingText = InlineFeedbackCustomization::sanitize(s.customInlineLoadingText);
    s.customInlineSuccessText = InlineFeedbackCustomization::sanitize(s.customInlineSuccessText);
    s.customEnglishExpressionPreference =
        text::graphemePrefix(s.customEnglishExpressionPreference, AppSettings::kMaximumPreferenceCharacters);
    if (s.englishExpressionPreferenceMode == EnglishExpressionPreferenceMode::custom) {
        s.englishExpressionPreferenceMode = EnglishExpressionPreferenceMode::automatic;
    }
    return s;
}

} // namespace quill
