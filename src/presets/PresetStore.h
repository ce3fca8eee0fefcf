#pragma once

#include "core/Result.h"
#include "core/async/Clock.h"
#include "core/async/TaskHandle.h"
#include "presets/APIPreset.h"
#include "presets/AutomaticRegistrationOutcome.h"
#include "presets/ConnectionCheckResult.h"
#include "presets/DeviceProfileUploader.h"
#include "presets/PresetConnectionStatus.h"
#include "presets/PresetKeyring.h"
#include "providers/CustomAPIError.h"
#include "providers/DeviceProfile.h"
#include "providers/LLMConnectionSnapshot.h"
#include "providers/ProviderAdapter.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>

namespace quill {

class DefaultsStore;
class KeychainAccessing;
class Logger;
class OfficialSessionProviding;

/// Everything the application knows about reaching a language model: the custom presets, the active
/// preset, their API keys (one JSON map in the keychain), the credit figures last reported by the official
/// service and the connection state of the active and of each custom preset. Changes are announced by
/// the signals after the values changed. Main thread only.
class PresetStore final : public QObject {
    Q_OBJECT

public:
    /// Where the store keeps its data.
    struct Keys {
        QString presets = QStringLiteral("quillorane.presets");
        QString active = QStringLiteral("quillorane.activePreset");
        QString creditsRemaining = QStringLiteral("quillorane.creditsRemaining");
        QString creditsTotal = QStringLiteral("quillorane.creditsTotal");
        QString creditsBonus = QStringLiteral("quillorane.creditsBonus");
        /// The presets the user removed whose key may still be in the keyring.
        QString keysToRemove = QStringLiteral("quillorane.presets.keysToRemove");
        /// A digest of the unreadable preset list last copied aside, so that each start does not copy it
        /// again.
        QString keptAside = QStringLiteral("quillorane.presets.keptAside");
        PresetKeyring::Accounts keychain;
    };

    /// The device profile to upload, built fresh for each upload.
    using DeviceProfileProvider = std::function<DeviceProfile()>;

    /// Every dependency must outlive the store.
    struct Dependencies {
        DefaultsStore& defaults;
        KeychainAccessing& keychain;
        Logger& logger;
        OfficialSessionProviding& officialSession;
        Clock& clock;
        DeviceProfileProvider deviceProfileProvider;
    };

    /// Loads the stored state at once (writing nothing).
    explicit PresetStore(Dependencies dependencies, QObject* parent = nullptr);
    PresetStore(Dependencies dependencies, Keys keys, QObject* parent = nullptr);
    ~PresetStore() override;

    // Observable state.
    [[nodiscard]] const QList<APIPreset>& presets() const { return m_presets; }
    [[nodiscard]] const QString& activeId() const { return m_activeId; }
    [[nodiscard]] std::optional<qint64> creditsRemaining() const { return m_creditsRemaining; }
    [[nodiscard]] std::optional<qint64> creditsTotal() const { return m_creditsTotal; }
    [[nodiscard]] qint64 creditsBonus() const { return m_creditsBonus; }
    [[nodiscard]] PresetConnectionStatus connectionStatus() const { return m_connectionStatus; }
    [[nodiscard]] const std::map<QString, PresetConnectionStatus>& customConnectionStatuses() const {
        return m_customConnectionStatuses;
    }
    [[nodiscard]] qint64 networkRecoveryGeneration() const { return m_networkRecoveryGeneration; }

    /// The stored preset list as this start found it when it could not be read: it is left as it is (the
    /// store runs without those presets and removes none of their keys) until the user saves a
    /// configuration over it.
    struct UnreadableList {
        QString reason;
        /// What the settings store said of the copy of its file that the start kept (where it went, or why
        /// there is none); empty when an earlier start already kept one of the same list, or the store has
        /// no file.
        QString copy;
    };
    /// Known from construction; `copy` is filled by the launch normalisation (`migrateIfNeeded`).
    [[nodiscard]] const std::optional<UnreadableList>& unreadableList() const { return m_unreadableList; }

    // Unpublished state.
    [[nodiscard]] std::optional<bool> lastNetworkAvailable() const { return m_lastNetworkAvailable; }
    [[nodiscard]] bool keysLoaded() const { return m_keys.isLoaded(); }
    [[nodiscard]] const ApiKeyMap& apiKeys() const { return m_keys.keys(); }
    [[nodiscard]] qint64 connectionCheckGeneration() const { return m_checkGeneration; }

    /// The built-in preset when it is active, else the stored preset with the active identifier, else none.
    [[nodiscard]] std::optional<APIPreset> activePreset() const;
    /// Official when the active preset is the built-in one; custom otherwise (also without one).
    [[nodiscard]] ProviderAdapter::Route activeRoute() const;
    /// The stored key of a preset, after loading the key map; none when there is none.
    [[nodiscard]] std::optional<QString> apiKey(const QString& presetId);

    /// Called after `setActive`, `remove` and `saveConfiguration` changed something.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    /// The connection a translation call uses, taken at its start.
    [[nodiscard]] LLMConnectionSnapshot connectionSnapshot();
    /// Records the outcome of a custom call unless its preset was saved or edited since the snapshot.
    void recordCustomResult(const LLMConnectionSnapshot& connection, PresetConnectionStatus status);
    /// Stores the official credit figures: remaining clamped to 0…100, total 100, bonus at least 0.
    void updateCreditsDisplay(qint64 percent, qint64 bonus);
    /// A credit report of the translation client: the figures when the remaining one is known, then
    /// the connection state.
    void applyCreditReport(std::optional<qint64> remaining, std::optional<qint64> bonus,
                           PresetConnectionStatus status);
    /// The network's availability as last seen; a return after an outage bumps the recovery generation.
    void noteNetworkAvailability(bool available);

    /// Which preset becomes active when the active one is removed.
    enum class Successor { firstRemaining, official };

    /// Makes a preset active (the built-in one or a stored one); false when it is unknown or already
    /// active. When the file does not take the change nothing changes, and the error says why.
    [[nodiscard]] Result<bool, QString> setActive(const QString& id);
    /// What a removal did.
    enum class Removal {
        none,           ///< no stored preset has that identifier
        removed,        ///< the preset and its key are gone
        removedKeyKept, ///< the preset is gone; the keyring kept its key (refused, not running, unreadable)
    };
    /// Removes a stored preset and then its key. When the file does not take the removal nothing changes
    /// (the key stays in the keyring), and the error says why. `id` is a copy: a caller's may live in the
    /// preset that goes.
    [[nodiscard]] Result<Removal, QString> remove(QString id,
                                                  Successor successor = Successor::firstRemaining);
    /// Saves a custom preset with its API key (empty removes the key) and optionally activates it. On any
    /// failure nothing has changed.
    [[nodiscard]] Result<APIPreset, CustomAPIError> saveConfiguration(const APIPreset& preset,
                                                                      const QString& apiKey, bool activate);
    /// Sets or removes the key of a preset; the keychain status, 0 on success.
    [[nodiscard]] SecretStatus saveApiKey(const QString& key, const QString& presetId);
    /// Removes presets with empty base URL, model and key; their identifiers, sorted.
    QStringList removeEmptyDraftsWithoutAPIKeys();
    /// At start: removes from the keyring the keys of presets the user removed whose removal left the key
    /// (the keyring kept it, or the process ended first), or logs why it could not. A key is never removed
    /// only because its preset is not listed: a list that was lost, cut or emptied says nothing of the user's
    /// wish. Nothing while the stored list cannot be read.
    void removeKeysOfNoPreset();
    /// Launch normalisation: no built-in preset among the stored ones, an active identifier that exists.
    /// An unreadable stored list is not rewritten: the settings file is copied aside once and it is logged.
    bool migrateIfNeeded();
    /// Reads the key map unless it is loaded.
    void ensureKeysLoaded();

    /// Checks the official service when the built-in preset is active. Without `force` a running check is
    /// left alone and a check of the same preset within 2 s is skipped; with `force` a running check is
    /// replaced. A stop request on `stop` abandons the check (state unknown if still checking).
    [[nodiscard]] QCoro::Task<void> checkConnection(bool force, std::stop_token stop = {});
    /// One registration attempt with the official service at `baseURL`.
    [[nodiscard]] QCoro::Task<AutomaticRegistrationOutcome> prepareAutomaticRegistration(QString baseURL);
    /// Uploads the current device profile to the service at `baseURL`.
    [[nodiscard]] QCoro::Task<void> syncRegisteredDeviceProfile(QString baseURL, std::stop_token stop = {});

Q_SIGNALS:
    void presetsChanged();
    void activeIdChanged();
    void creditsChanged();
    void connectionStatusChanged();
    void customConnectionStatusesChanged();
    void networkRecoveryGenerationChanged();

private:
    /// Who may claim a bare key of a single-key build: a custom preset of the host that build used (the
    /// active one, or the only one), or, when that host is not known, the active custom preset or the
    /// first; nothing when the choice is not clear.
    [[nodiscard]] std::optional<QString> singleKeyOwner() const;
    void load();
    /// Writes the presets and the active identifier in one save; the error names the file and the cause.
    /// `keysToRemove`, when given, replaces the record of removed presets whose key may remain.
    [[nodiscard]] Result<Ok, QString> persist(const QList<APIPreset>& presets, const QString& activeId,
                                              const std::optional<QStringList>& keysToRemove = std::nullopt);
    /// The recorded removals whose key may remain; none when the record cannot be read.
    [[nodiscard]] std::optional<QStringList> keysToRemove() const;
    /// Writes the record of removals whose key may remain (removed when empty).
    void recordKeysToRemove(const QStringList& ids);
    /// Copies the settings file aside for an unreadable list (once per list) and logs it.
    void keepUnreadableListAside();
    void setPresets(QList<APIPreset> presets);
    void setActiveId(const QString& id);
    void setConnectionStatus(PresetConnectionStatus status);
    void setCustomConnectionStatus(const QString& id, PresetConnectionStatus status);
    void notifyChange();
    void applyCheckResult(const ConnectionCheckResult& result);
    [[nodiscard]] const APIPreset* storedPreset(const QString& id) const;
    [[nodiscard]] AutomaticRegistrationOutcome logAutomaticRegistration(AutomaticRegistrationOutcome outcome,
                                                                        Nanoseconds startedAt,
                                                                        const QString& source);

    DefaultsStore& m_defaults;
    Logger& m_logger;
    OfficialSessionProviding& m_officialSession;
    Clock& m_clock;
    DeviceProfileProvider m_deviceProfileProvider;
    Keys m_storageKeys;
    PresetKeyring m_keys;
    DeviceProfileUploader m_uploader;

    QList<APIPreset> m_presets;
    std::optional<QByteArray> m_unreadableListBytes; // the stored list as found, when it could not be read
    std::optional<UnreadableList> m_unreadableList;
    QString m_activeId;
    std::optional<qint64> m_creditsRemaining;
    std::optional<qint64> m_creditsTotal;
    qint64 m_creditsBonus = 0;
    PresetConnectionStatus m_connectionStatus = PresetConnectionStatus::unknown;
    std::map<QString, PresetConnectionStatus> m_customConnectionStatuses;
    qint64 m_networkRecoveryGeneration = 0;

    std::optional<bool> m_lastNetworkAvailable;
    std::optional<QString> m_lastCheckedPresetId;
    std::optional<Nanoseconds> m_lastCheckedAt;
    TaskHandle<ConnectionCheckResult> m_checkTask;
    qint64 m_checkGeneration = 0;
    std::function<void()> m_onChange;
};

} // namespace quill
