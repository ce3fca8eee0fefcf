#pragma once

#include "platform/Secrets.h"
#include "presets/ApiKeyMap.h"

#include <QString>
#include <optional>

namespace quill {

class KeychainAccessing;

/// The API keys of the custom presets, kept as one JSON map in a keychain item, with the merge of the
/// map that older builds kept under another account. Nothing is written before the map has been read:
/// an item that exists but cannot be read is never replaced.
class PresetKeyring {
public:
    struct Accounts {
        QString canonical = QStringLiteral("quillorane.apiKey");
        QString legacy = QStringLiteral("quillorane.apiKeys");
    };

    /// `keychain` must outlive the keyring.
    explicit PresetKeyring(KeychainAccessing& keychain);
    PresetKeyring(KeychainAccessing& keychain, Accounts accounts);

    /// The map has been read (or was provably absent).
    [[nodiscard]] bool isLoaded() const { return m_loaded; }
    /// Why the last load left the map unread; kSuccess once it is loaded.
    [[nodiscard]] SecretStatus loadStatus() const {
        return m_loaded ? secret_status::kSuccess : m_loadStatus;
    }
    [[nodiscard]] const ApiKeyMap& keys() const { return m_keys; }
    [[nodiscard]] std::optional<QString> key(const QString& presetId) const;

    /// The map entry that holds a bare key of a single-key build until a custom preset claims it.
    static inline const QString kUnclaimedKeyEntry = QStringLiteral("quillorane.unclaimedSingleKey");

    /// Reads the map unless it is loaded. A canonical item that holds a bare key (from a single-key build)
    /// is filed under `singleKeyOwner` when that names a custom preset; without an owner it is kept (and
    /// written with the map, under `kUnclaimedKeyEntry`) until a later load has one. The legacy map is merged
    /// in and removed once the merged map has been written. Any read failure of the canonical item other than
    /// "not found" leaves the keyring unloaded and the keychain untouched.
    void load(const std::optional<QString>& singleKeyOwner);

    /// Sets the key of a preset (trimmed; empty removes it) and writes the map; a failed write restores
    /// the previous map. kInteractionNotAllowed when the map is not loaded.
    [[nodiscard]] SecretStatus setKey(const QString& presetId, const QString& key);
    /// Drops a preset's key from the map in memory; nothing while the map is not loaded.
    void forget(const QString& presetId);
    /// Writes the whole map to the canonical item.
    [[nodiscard]] SecretStatus persist();

private:
    KeychainAccessing& m_keychain;
    Accounts m_accounts;
    ApiKeyMap m_keys;
    std::optional<QString> m_unclaimed; // a bare key no preset could claim yet
    bool m_loaded = false;
    SecretStatus m_loadStatus = secret_status::kInteractionNotAllowed; // not read yet
};

} // namespace quill
