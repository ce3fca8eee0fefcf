#pragma once

#include "core/Result.h"
#include "core/defaults/DefaultsStore.h"
#include "settings/AppSettings.h"

#include <QString>
#include <functional>

namespace quill {

/// Owns the current settings record: loads, repairs and migrates it from the defaults store at
/// construction (writing the repaired form back), and stores every change made through `update`, then
/// reports it through the change callback. A change the file does not take is undone: what the
/// application uses is always what the next start loads.
///
/// A store is used from one thread (the long-lived one from the main thread). Code on other threads that
/// only needs a value reads it with `readStored`, which never writes.
class SettingsStore {
public:
    using ChangeCallback = std::function<void(const AppSettings&)>;

    /// The key every store of the program uses.
    static QString defaultKey() { return QStringLiteral("quillorane.settings"); }
    /// `key` + ".double-option-default-migrated".
    [[nodiscard]] static QString migrationFlagKey(const QString& key);
    /// `key` + ".unreadable": where an undecodable stored record is kept before the defaults replace it.
    [[nodiscard]] static QString unreadableKey(const QString& key);
    /// Where the `place`-th newest unreadable record is kept (1 is `unreadableKey`, then ".2" to ".5").
    [[nodiscard]] static QString olderUnreadableKey(const QString& key, int place);
    /// `key` + ".history-retention": "chosen" once the user set a retention, "unconfirmed" while the
    /// record's retention is one the user never chose (defaults written after a damaged record); absent
    /// for a record that has always been read whole.
    [[nodiscard]] static QString retentionStateKey(const QString& key);
    static constexpr int kKeptUnreadableRecords = 5;

    /// Loads, repairs and rewrites the record under `key`. Never fails.
    explicit SettingsStore(DefaultsStore& defaults, QString key = defaultKey());
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    [[nodiscard]] const AppSettings& settings() const { return m_settings; }
    [[nodiscard]] const QString& key() const { return m_key; }

    void setOnChange(ChangeCallback callback) { m_onChange = std::move(callback); }
    [[nodiscard]] const ChangeCallback& onChange() const { return m_onChange; }

    /// Applies `edit` to a copy of the record and normalises it (realtime on, custom texts cleaned,
    /// preference cut, custom mode → automatic); when it differs from the current record, stores it
    /// and then calls the change callback. Answers whether anything was stored, or why the file did not
    /// take the record: the record then stays what it was, and the callback is not called.
    [[nodiscard]] Result<bool, QString> update(const std::function<void(AppSettings&)>& edit);
    /// Replaces the record whole, as an edit would.
    [[nodiscard]] Result<bool, QString> update(const AppSettings& replacement);

    /// The stored record as a new store would load it (decoded, repaired, migrated), or the defaults when
    /// it is missing or undecodable. Writes nothing; safe from any thread.
    [[nodiscard]] static AppSettings readStored(const DefaultsStore& defaults,
                                                const QString& key = defaultKey());

    /// The stored retention limit, or nothing when no record is stored, its retention could not be read,
    /// or it is not one the user chose or that was read whole (a damaged record, or the defaults written
    /// in its place, must never make history shorter). Writes nothing; safe from any thread.
    [[nodiscard]] static std::optional<qint64> readStoredRetention(const DefaultsStore& defaults,
                                                                   const QString& key = defaultKey());

    /// The normalisation `update` applies (exposed for editors that preview a record).
    [[nodiscard]] static AppSettings normalized(AppSettings settings);

private:
    DefaultsStore& m_defaults;
    QString m_key;
    AppSettings m_settings;
    ChangeCallback m_onChange;
};

} // namespace quill
