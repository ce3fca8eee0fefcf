/*
 * Holds the list of custom presets, the active id and the connection states, and keeps them in
 * step with the settings store and the keyring. Construction reads the stored list; the keys are
 * read when an operation first needs them. Switching, removing and saving commit to the settings
 * store before the running state changes, then emit signals and call the change callback. The
 * clean-up passes differ: they normalise the running state even when the write fails. A stored
 * list that cannot be read is remembered as bytes, which keeps an empty list from replacing it
 * until presets of the user's are written.
 */
#include "presets/PresetStore.h"

#include "core/defaults/DefaultsStore.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "providers/CustomAPI.h"
#include "providers/OfficialSessionProviding.h"
#include "settings/KeychainAccessing.h"
#include "settings/ServiceURLs.h"
#include "settings/SettingsStore.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QUuid>
#include <algorithm>

namespace quill {

namespace {

QString unreadableElementIssue() {
    return QStringLiteral("此配置无法完整读取，请检查后重新保存");
}

CustomAPIError configurationError(QString message) {
    return CustomAPIError{CustomAPIError::Stage::configuration, std::move(message), std::nullopt};
}

QString newUuidText() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Stored data written before configuration version 2 is worth a one-time copy before it is rewritten.
bool predatesCurrentVersion(const QJsonObject& element) {
    // An element counts as old when the version is missing, is not an integer or is at most 1:
    // version 1 gives true, version 2 gives false.
    if (element.isEmpty() || !element.contains(QStringLiteral("configurationVersion"))) {
        return true;
    }
    const auto version = json::asInteger(element.value(QStringLiteral("configurationVersion")));
    return !version || *version <= 1;
}

// Salvages the strings an undecodable element still has, so that the entry stays listed for the
// user to correct instead of vanishing. Whatever provider was stored becomes openai. A missing id
// gets a fresh UUID, which is the same at the next start only once the list has been written.
// Setting customName keeps saveConfiguration from replacing the name with the model name.
APIPreset repairPreset(const QJsonObject& element) {
    const auto stringOr = [&](const QString& key, const QString& fallback) {
        const QJsonValue value = element.value(key);
        return value.isString() ? value.toString() : fallback;
    };
    APIPreset preset;
    preset.id = stringOr(QStringLiteral("id"), newUuidText());
    preset.name = stringOr(QStringLiteral("name"), QStringLiteral("需要修正的配置"));
    preset.customName = true;
    preset.provider = LLMProvider::openai;
    preset.baseURL = stringOr(QStringLiteral("baseURL"), QString());
    preset.modelName = stringOr(QStringLiteral("modelName"), QString());
    preset.builtIn = false;
    preset.configurationVersion = APIPreset::kCurrentConfigurationVersion;
    preset.revision = 0;
    preset.configurationIssue = unreadableElementIssue();
    return preset;
}

Result<QByteArray, QString> encodePresets(const QList<APIPreset>& presets) {
    QJsonArray array;
    for (const auto& preset : presets) {
        array.append(preset.toJson());
    }
    return json::writeJson(array, {.escapeSlash = true});
}

} // namespace

PresetStore::PresetStore(Dependencies dependencies, QObject* parent)
    : PresetStore(std::move(dependencies), Keys{}, parent) {}

// m_keys takes its account names from m_storageKeys, so the class must declare m_storageKeys
// first: members are initialised in declaration order, not in the order of this list.
PresetStore::PresetStore(Dependencies dependencies, Keys keys, QObject* parent)
    : QObject(parent)
    , m_defaults(dependencies.defaults)
    , m_logger(dependencies.logger)
    , m_officialSession(dependencies.officialSession)
    , m_clock(dependencies.clock)
    , m_deviceProfileProvider(std::move(dependencies.deviceProfileProvider))
    , m_storageKeys(std::move(keys))
    , m_keys(dependencies.keychain, m_storageKeys.keychain)
    , m_uploader(dependencies.officialSession, dependencies.logger, dependencies.clock) {
    // Runs before anyone can connect to the signals, which is why load() assigns the members
    // directly instead of going through the setters.
    load();
}

PresetStore::~PresetStore() {
    m_checkTask.cancel();
}

// MARK: loading and persisting

void PresetStore::load() {
    const auto data = m_defaults.data(m_storageKeys.presets);
    // A value of another type is present under the key. The bytes are set to an empty array rather
    // than left unset, because the guards test whether the optional holds something, not whether
    // it is empty.
    if (!data && m_defaults.hasObject(m_storageKeys.presets)) {
        m_unreadableListBytes = QByteArray();
        m_unreadableList = UnreadableList{QStringLiteral("not a data value"), {}};
    } else if (data) {
        const auto parsed = json::parseJson(*data);
        // One element that is not an object makes the whole list unreadable. An empty array
        // passes, since all_of holds for no elements, and loads as an empty list.
        const bool arrayOfObjects =
            parsed && parsed->isArray() &&
            std::ranges::all_of(parsed->toArray(), [](const QJsonValue& value) { return value.isObject(); });
        if (arrayOfObjects) {
            const QJsonArray elements = parsed->toArray();
            const QString backupKey = m_storageKeys.presets + QStringLiteral(".before-v2");
            const bool needsBackup = std::ranges::any_of(
                elements, [](const QJsonValue& value) { return predatesCurrentVersion(value.toObject()); });
            // The copy is made once, from the raw bytes. A later start that still finds old
            // elements must not overwrite it, or the earliest data would be lost.
            if (needsBackup && !m_defaults.hasObject(backupKey)) {
                m_defaults.setData(backupKey, *data);
            }
            QList<APIPreset> presets;
            for (const auto& value : elements) {
                const QJsonObject element = value.toObject();
                auto decoded = APIPreset::fromJson(element);
                // Undecodable elements are repaired and custom ones kept, while a decoded built-in
                // one is dropped: activePreset() supplies that from code, so m_presets does not
                // need it.
                if (!decoded) {
                    presets.append(repairPreset(element));
                } else if (!decoded.value().builtIn) {
                    presets.append(std::move(decoded).value());
                }
            }
            m_presets = std::move(presets);
        } else {
            m_unreadableListBytes = *data;
            m_unreadableList = UnreadableList{
                parsed ? QStringLiteral("not an array of objects") : QStringLiteral("not JSON"), {}};
        }
    }

    m_activeId = m_defaults.string(m_storageKeys.active).value_or(QString());
    if (m_activeId.isEmpty()) {
        m_activeId = APIPreset::builtInId();
    }
    const auto storedInteger = [&](const QString& key) -> std::optional<qint64> {
        // An absent value and an unreadable one differ: no entry gives none, while an entry that
        // does not read as an integer gives 0.
        if (!m_defaults.hasObject(key)) {
            return std::nullopt;
        }
        return m_defaults.integer(key).value_or(0);
    };
    m_creditsRemaining = storedInteger(m_storageKeys.creditsRemaining);
    m_creditsTotal = storedInteger(m_storageKeys.creditsTotal);
    // Unlike the two values above, the bonus has no unknown state: absent gives 0, and a stored -5
    // also gives 0.
    m_creditsBonus = std::max<qint64>(0, m_defaults.integer(m_storageKeys.creditsBonus).value_or(0));
}

// Hands the active id, the list and, when given, the record of keys to remove to the settings
// store in one commit. The presets and the active id in memory are left alone; callers update
// those themselves, most of them only after success. Without keysToRemove the stored record stays
// as it is.
Result<Ok, QString> PresetStore::persist(const QList<APIPreset>& presets, const QString& activeId,
                                         const std::optional<QStringList>& keysToRemove) {
    auto encoded = encodePresets(presets);
    if (!encoded) {
        return fail(std::move(encoded).error());
    }
    // An unreadable list is replaced only by presets of the user's, never by an empty list.
    const bool keepList = m_unreadableListBytes && presets.isEmpty();
    std::vector<std::pair<QString, DefaultsStore::Value>> values{{m_storageKeys.active, activeId}};
    if (!keepList) {
        values.emplace_back(m_storageKeys.presets, encoded.value());
    }
    if (keysToRemove) {
        auto record = json::writeJson(QJsonArray::fromStringList(*keysToRemove));
        if (!record) {
            return fail(std::move(record).error());
        }
        values.emplace_back(m_storageKeys.keysToRemove, record.value());
    }
    auto committed = m_defaults.commit(values);
    // When the list was held back, the bytes stay set, so the guard also covers the next write.
    if (committed.ok() && !keepList) {
        m_unreadableListBytes.reset(); // the user's own list replaced it; the copy keeps the old one
    }
    return committed;
}

std::optional<QStringList> PresetStore::keysToRemove() const {
    // Nothing stored gives an empty list, whereas a damaged record gives none. The difference
    // matters to removeKeysOfNoPreset(), which deletes nothing on the strength of a record it
    // cannot read. A single element that is not a string voids the whole record.
    const auto data = m_defaults.data(m_storageKeys.keysToRemove);
    if (!data) {
        return m_defaults.hasObject(m_storageKeys.keysToRemove) ? std::nullopt
                                                                : std::optional<QStringList>(QStringList{});
    }
    const auto parsed = json::parseJson(*data);
    if (!parsed || !parsed->isArray()) {
        return std::nullopt;
    }
    QStringList ids;
    for (const auto& value : parsed->toArray()) {
        if (!value.isString()) {
            return std::nullopt;
        }
        ids.append(value.toString());
    }
    return ids;
}

void PresetStore::recordKeysToRemove(const QStringList& ids) {
    // No ids means no stored entry at all, which keysToRemove() reads back as an empty list.
    if (ids.isEmpty()) {
        m_defaults.remove(m_storageKeys.keysToRemove);
        return;
    }
    if (auto record = json::writeJson(QJsonArray::fromStringList(ids))) {
        m_defaults.setData(m_storageKeys.keysToRemove, record.value());
    }
}

// MARK: published values

void PresetStore::setPresets(QList<APIPreset> presets) {
    // Like the setters below, this emits only on a real change, so callers may assign without
    // comparing first. The member is updated before the signal, so a slot that reads back sees the
    // new value.
    if (presets == m_presets) {
        return;
    }
    m_presets = std::move(presets);
    Q_EMIT presetsChanged();
}

void PresetStore::setActiveId(const QString& id) {
    if (id == m_activeId) {
        return;
    }
    m_activeId = id;
    Q_EMIT activeIdChanged();
}

void PresetStore::setConnectionStatus(PresetConnectionStatus status) {
    if (status == m_connectionStatus) {
        return;
    }
    m_connectionStatus = status;
    Q_EMIT connectionStatusChanged();
}

void PresetStore::setCustomConnectionStatus(const QString& id, PresetConnectionStatus status) {
    // The first status recorded for an id emits even when it is unknown, because the map has
    // gained an entry; after that only a different value does.
    const auto [it, inserted] = m_customConnectionStatuses.try_emplace(id, status);
    if (!inserted) {
        if (it->second == status) {
            return;
        }
        it->second = status;
    }
    Q_EMIT customConnectionStatusesChanged();
}

void PresetStore::notifyChange() {
    if (m_onChange) {
        m_onChange();
    }
}

// MARK: reading

const APIPreset* PresetStore::storedPreset(const QString& id) const {
    // The pointer returned aims into m_presets and dangles once that list is replaced, so callers
    // must finish with it before setPresets().
    const auto it = std::ranges::find_if(m_presets, [&](const APIPreset& preset) { return preset.id == id; });
    return it == m_presets.end() ? nullptr : &*it;
}

std::optional<APIPreset> PresetStore::activePreset() const {
    if (m_activeId == APIPreset::builtInId()) {
        return APIPreset::builtInPreset();
    }
    // An active id that matches no listed preset gives none instead of falling back to the
    // built-in preset; migrateIfNeeded() is what resets such an id.
    if (const auto* preset = storedPreset(m_activeId)) {
        return *preset;
    }
    return std::nullopt;
}

ProviderAdapter::Route PresetStore::activeRoute() const {
    const auto active = activePreset();
    // An active id with no preset behind it counts as custom, so it does not select the official
    // route.
    return active && active->builtIn ? ProviderAdapter::Route::official : ProviderAdapter::Route::custom;
}

std::optional<QString> PresetStore::apiKey(const QString& presetId) {
    // Reading a key can trigger the first keychain access, which is why this method is not const.
    // While loading fails, each call tries again and the answer is none.
    ensureKeysLoaded();
    return m_keys.key(presetId);
}

std::optional<QString> PresetStore::singleKeyOwner() const {
    // The single-key build sent its key to the base URL of its settings; only a preset of that host may
    // claim it, and only when the choice is clear.
    const auto legacyBase = SettingsStore::readStored(m_defaults).baseURL;
    const QString legacyHost = QUrl(legacyBase).host().toLower();
    // An empty host, the official base or a base that isLegacyBaseURL() accepts says nothing about
    // which custom preset the key was for. In that case the host filter below is off and each
    // custom preset is a candidate.
    const bool hostKnown = !legacyHost.isEmpty() && legacyBase != service::officialBaseURL() &&
                           !service::isLegacyBaseURL(legacyBase);
    QStringList candidates;
    for (const auto& preset : m_presets) {
        if (preset.id != APIPreset::builtInId() &&
            (!hostKnown || QUrl(preset.baseURL).host().toLower() == legacyHost)) {
            candidates.append(preset.id);
        }
    }
    // The active preset settles a tie: with two candidates on the known host, the active one gets
    // the key.
    if (!m_activeId.isEmpty() && candidates.contains(m_activeId)) {
        return m_activeId;
    }
    // With a known host the match must be unique: one candidate is chosen, two give none. With no
    // known host the first candidate is taken, so presets A and B with neither active give A. When
    // the result is none, the keyring keeps the key as unclaimed.
    if (hostKnown ? candidates.size() == 1 : !candidates.isEmpty()) {
        return candidates.first();
    }
    return std::nullopt;
}

void PresetStore::ensureKeysLoaded() {
    if (m_keys.isLoaded()) {
        return;
    }
    // The owner is worked out from m_presets and the active id, so the stored list has to be
    // loaded before this runs.
    m_keys.load(singleKeyOwner());
}

// MARK: changing presets

Result<bool, QString> PresetStore::setActive(const QString& id) {
    // False means there was nothing to switch, either because the preset is already active or
    // because no such preset is listed; an error means the settings store did not take the change.
    if (id == m_activeId) {
        return false;
    }
    if (id != APIPreset::builtInId() && !storedPreset(id)) {
        return false;
    }
    // The running choice stays what the next start loads: nothing changes before the file took it.
    if (auto written = persist(m_presets, id); !written.ok()) {
        m_logger.write(LogLevel::Warn, QStringLiteral("preset switch failed"),
                       {{QStringLiteral("id"), id}, {QStringLiteral("reason"), written.error()}});
        return fail(std::move(written).error());
    }
    setActiveId(id);
    // The status shown belongs to the active preset, so a switch brings back the one last recorded
    // for this id, or unknown when there is none.
    const auto remembered = m_customConnectionStatuses.find(id);
    setConnectionStatus(remembered == m_customConnectionStatuses.end() ? PresetConnectionStatus::unknown
                                                                       : remembered->second);
    notifyChange();
    m_logger.write(
        LogLevel::Info, QStringLiteral("preset switched"),
        {{QStringLiteral("id"), id}, {QStringLiteral("total"), static_cast<qint64>(m_presets.size())}});
    return true;
}

// The id is taken by value: a caller may pass the id of a listed preset, and a reference to that
// would dangle once the list is replaced below.
Result<PresetStore::Removal, QString> PresetStore::remove(QString id, Successor successor) {
    const auto* preset = storedPreset(id);
    if (!preset) {
        return Removal::none;
    }
    QList<APIPreset> remaining = m_presets;
    // The pointer belongs to m_presets, so the index is its distance from that list's data, not
    // from the copy's.
    remaining.removeAt(preset - m_presets.constData());
    const bool wasActive = m_activeId == id;
    QString active = m_activeId;
    if (wasActive) {
        // Removing the active A from A and B makes B active, unless the official preset was asked
        // for; removing A when it is the last one always leads to the built-in preset.
        active = successor == Successor::official || remaining.isEmpty() ? APIPreset::builtInId()
                                                                         : remaining.first().id;
    }
    // The file first: a key removed from the keyring before the file dropped the preset would leave a
    // listed preset without its key at the next start. The removal is recorded with it, so that a key the
    // keyring keeps now (or a process that ends first) is removed at a later start.
    QStringList pending = keysToRemove().value_or(QStringList{});
    if (!pending.contains(id)) {
        pending.append(id);
    }
    if (auto written = persist(remaining, active, pending); !written.ok()) {
        m_logger.write(LogLevel::Warn, QStringLiteral("preset removal failed"),
                       {{QStringLiteral("id"), id}, {QStringLiteral("reason"), written.error()}});
        return fail(std::move(written).error());
    }
    // The list drops the preset before the keys are loaded. In the other order singleKeyOwner()
    // could still name this preset and file an unclaimed key under the id being removed.
    setPresets(std::move(remaining));
    ensureKeysLoaded();
    if (wasActive) {
        setActiveId(active);
        setConnectionStatus(PresetConnectionStatus::unknown);
    }
    // A keyring that is not running or cannot be read now may still hold the key: the user is told, as
    // when it refuses the write.
    SecretStatus status = m_keys.loadStatus();
    if (m_keys.isLoaded()) {
        m_keys.forget(id);
        status = m_keys.persist();
    }
    notifyChange();
    if (status != secret_status::kSuccess) {
        m_logger.write(LogLevel::Warn, QStringLiteral("preset key removal failed"),
                       {{QStringLiteral("status"), status}});
        return Removal::removedKeyKept;
    }
    // Reached only when the keyring took the write. On the path above the id stays in the record,
    // for removeKeysOfNoPreset() to deal with later.
    pending.removeAll(id);
    recordKeysToRemove(pending);
    return Removal::removed;
}

SecretStatus PresetStore::saveApiKey(const QString& key, const QString& presetId) {
    // When the load fails, setKey() answers kInteractionNotAllowed and writes nothing, so the
    // caller sees the failure in the returned status.
    ensureKeysLoaded();
    return m_keys.setKey(presetId, key);
}

// Works in a fixed order: validate, encode, store the key, commit the list, then update the
// running state. The steps that can fail come first, and the key precedes the list so that a
// refused key leaves the stored list untouched.
Result<APIPreset, CustomAPIError> PresetStore::saveConfiguration(const APIPreset& preset,
                                                                 const QString& apiKey, bool activate) {
    if (preset.builtIn || preset.id == APIPreset::builtInId()) {
        return fail(configurationError(QStringLiteral("官方配置不可修改")));
    }
    APIPreset saved = preset;
    auto base = CustomAPI::normalizedBase(preset.baseURL);
    if (!base) {
        return fail(std::move(base).error());
    }
    saved.baseURL = base.value();
    saved.modelName = text::trimmed(preset.modelName);
    // The URL itself is not kept; building it proves that base, model and provider together give a
    // request before anything is stored.
    if (auto url = CustomAPI::requestURL(saved.baseURL, saved.modelName, saved.provider); !url) {
        return fail(std::move(url).error());
    }
    saved.configurationVersion = APIPreset::kCurrentConfigurationVersion;
    saved.migrationSourceBaseURL.reset();
    saved.configurationIssue.reset();
    const auto* stored = storedPreset(saved.id);
    // Counts on from the stored preset, not from the revision the caller passed in: a new preset
    // gets 1, and one stored at 4 gets 5.
    saved.revision = (stored ? stored->revision : 0) + 1;
    if (!saved.customName) {
        saved.name = saved.modelName;
    }
    saved.builtIn = false;

    QList<APIPreset> updated = m_presets;
    if (stored) {
        // Writing to the copy detaches it, so m_presets, and with it the stored pointer, stays
        // unchanged while the save can still fail.
        updated[stored - m_presets.constData()] = saved;
    } else {
        updated.append(saved);
    }
    // Encoded before the key is saved, so that a list that cannot be encoded fails with the
    // keychain untouched.
    auto encoded = encodePresets(updated);
    if (!encoded) {
        return fail(configurationError(std::move(encoded).error()));
    }
    ensureKeysLoaded();
    // An empty text stands for no key. Since setKey() removes the entry for an empty key, the
    // rollback below also restores a preset that had none.
    const QString previousKey = m_keys.key(saved.id).value_or(QString());
    if (const SecretStatus status = saveApiKey(apiKey, saved.id); status != secret_status::kSuccess) {
        m_logger.write(LogLevel::Warn, QStringLiteral("preset key save failed"),
                       {{QStringLiteral("id"), saved.id}, {QStringLiteral("status"), status}});
        return fail(configurationError(QStringLiteral("密钥保存失败，原配置未更改，请重试")));
    }

    // The list holds at least the preset being saved, so this commit does not need the guard in
    // persist() against writing an empty list over an unreadable one.
    std::vector<std::pair<QString, DefaultsStore::Value>> values{{m_storageKeys.presets, encoded.value()}};
    if (activate) {
        values.emplace_back(m_storageKeys.active, saved.id);
    }
    if (auto committed = m_defaults.commit(values); !committed.ok()) {
        // A save that did not reach the disk changes nothing: the key goes back too.
        const SecretStatus restored = m_keys.setKey(saved.id, previousKey);
        m_logger.write(LogLevel::Warn, QStringLiteral("preset save failed"),
                       {{QStringLiteral("reason"), committed.error()},
                        {QStringLiteral("key_restore_status"), restored}});
        return fail(configurationError(QString()));
    }
    m_unreadableListBytes.reset(); // the user's own list replaced it; the copy keeps the old one
    setPresets(std::move(updated));
    // A result from an earlier check was for the old URL, model or key, so it no longer applies.
    setCustomConnectionStatus(saved.id, PresetConnectionStatus::unknown);
    if (activate) {
        setActiveId(saved.id);
    }
    // Also true for a preset that was already active and is saved without activate, whose
    // displayed status has to be reset as well.
    if (m_activeId == saved.id) {
        setConnectionStatus(PresetConnectionStatus::unknown);
    }
    notifyChange();
    return saved;
}

QStringList PresetStore::removeEmptyDraftsWithoutAPIKeys() {
    ensureKeysLoaded();
    // Without the keys, a draft that has nothing but a key would look empty and be dropped, so
    // nothing is removed until they can be read.
    if (!m_keys.isLoaded()) {
        return {};
    }
    QStringList empty;
    // A draft is empty when base URL, model and key are all blank after trimming; a name alone
    // does not keep it. The last condition stops an id listed twice from being reported twice.
    for (const auto& preset : m_presets) {
        if (!preset.builtIn && text::trimmed(preset.baseURL).isEmpty() &&
            text::trimmed(preset.modelName).isEmpty() &&
            text::trimmed(m_keys.key(preset.id).value_or(QString())).isEmpty() &&
            !empty.contains(preset.id)) {
            empty.append(preset.id);
        }
    }
    if (empty.isEmpty()) {
        return {};
    }
    QList<APIPreset> remaining;
    for (const auto& preset : m_presets) {
        if (!empty.contains(preset.id)) {
            remaining.append(preset);
        }
    }
    // The active id must not name a dropped draft, so it falls back to the built-in preset.
    const QString active = empty.contains(m_activeId) ? APIPreset::builtInId() : m_activeId;
    // Each start finds and drops the same drafts again, so the running list stays what a start loads
    // even when the file does not take it.
    if (auto written = persist(remaining, active); !written.ok()) {
        m_logger.write(LogLevel::Warn, QStringLiteral("empty preset removal not saved"),
                       {{QStringLiteral("reason"), written.error()}});
    }
    setPresets(std::move(remaining));
    setActiveId(active);
    // Sorted by id, so the result does not depend on the order of the list.
    std::ranges::sort(empty,
                      [](const QString& a, const QString& b) { return text::compareScalars(a, b) < 0; });
    return empty;
}

void PresetStore::removeKeysOfNoPreset() {
    // Without the list a recorded preset cannot be told from a listed one.
    if (m_unreadableListBytes) {
        return;
    }
    const auto recorded = keysToRemove();
    if (!recorded || recorded->isEmpty()) {
        return;
    }
    ensureKeysLoaded();
    if (!m_keys.isLoaded()) {
        return;
    }
    QStringList removed;
    // The record alone is not enough to delete a key: the id must also be unlisted and still have
    // one. With A, B and C recorded, A listed again and C without a key, only the key of B goes.
    for (const auto& id : *recorded) {
        if (!storedPreset(id) && m_keys.key(id)) {
            removed.append(id);
        }
    }
    if (!removed.isEmpty()) {
        for (const auto& id : removed) {
            m_keys.forget(id);
        }
        const SecretStatus status = m_keys.persist();
        // A failed write leaves the record in place, so a start that reads the old map from the
        // keychain finds the same ids to remove.
        if (status != secret_status::kSuccess) {
            m_logger.write(LogLevel::Warn, QStringLiteral("preset key removal failed"),
                           {{QStringLiteral("status"), status},
                            {QStringLiteral("keys"), static_cast<qint64>(removed.size())}});
            return;
        }
    }
    // Also cleared when nothing had to be removed, since each recorded id is then either listed
    // again or without a key.
    recordKeysToRemove({});
    if (!removed.isEmpty()) {
        m_logger.write(LogLevel::Info, QStringLiteral("keys of removed presets removed"),
                       {{QStringLiteral("keys"), static_cast<qint64>(removed.size())}});
    }
}

void PresetStore::keepUnreadableListAside() {
    // Needs both m_unreadableListBytes and m_unreadableList, which load() sets together. The
    // digest identifies the content: the same unreadable bytes at the next start are not copied
    // again, while different bytes give another digest and a new copy.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(*m_unreadableListBytes, QCryptographicHash::Sha256).toHex());
    const bool keptEarlier = m_defaults.string(m_storageKeys.keptAside) == digest;
    if (!keptEarlier) {
        m_unreadableList->copy =
            m_defaults.keepCopyAside(QStringLiteral("preset list unreadable: ") + m_unreadableList->reason)
                .value_or(QString());
        // A copy that failed leaves the settings store read-only: this record is not written either, and
        // the next start tries again.
        m_defaults.setString(m_storageKeys.keptAside, digest);
    }
    m_logger.write(
        LogLevel::Warn, QStringLiteral("preset list unreadable; left as it is"),
        {{QStringLiteral("reason"), m_unreadableList->reason},
         {QStringLiteral("copy"), keptEarlier ? QStringLiteral("kept earlier") : m_unreadableList->copy}});
}

bool PresetStore::migrateIfNeeded() {
    QList<APIPreset> custom;
    for (const auto& preset : m_presets) {
        if (!preset.builtIn) {
            custom.append(preset);
        }
    }
    setPresets(std::move(custom));
    // Checked after the list has been filtered, because storedPreset() searches m_presets: an id
    // whose preset has just been dropped must fall back to the built-in one too.
    if (m_activeId.isEmpty() || m_activeId == APIPreset::builtInId() || !storedPreset(m_activeId)) {
        setActiveId(APIPreset::builtInId());
    }
    // An unreadable list would be replaced by an empty one: it stays, and the running state is normalised
    // in memory only.
    if (m_unreadableListBytes) {
        keepUnreadableListAside();
        return true;
    }
    // A list the settings store could not decode stays in its file as found: normalising would replace it.
    if (!m_defaults.hasObject(m_storageKeys.presets) && m_defaults.lostValues()) {
        return true;
    }
    // Each start normalises the same way, so the running state stays what a start loads.
    if (auto written = persist(m_presets, m_activeId); !written.ok()) {
        m_logger.write(LogLevel::Warn, QStringLiteral("preset normalisation not saved"),
                       {{QStringLiteral("reason"), written.error()}});
    }
    return true;
}

} // namespace quill
