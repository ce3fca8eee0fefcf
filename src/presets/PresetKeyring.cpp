/*
 * Keeps the API keys in memory as a map from preset id to key and writes that map as one encoded
 * text to the canonical keychain account. A load fills the map from the canonical item and then
 * adds what the legacy item holds; until one has succeeded, setting or forgetting a key changes
 * nothing. Setting a key writes at once and rolls back on failure, while forgetting one touches
 * memory only, so its caller follows with persist().
 */
#include "presets/PresetKeyring.h"

#include "core/text/Text.h"
#include "presets/APIPreset.h"
#include "settings/KeychainAccessing.h"

namespace quill {

namespace {

// errSecParam: the map could not be encoded.
constexpr SecretStatus kEncodeFailed = -50;

// emplace leaves an existing entry alone: when both maps hold the same id, the canonical key wins
// over the legacy one.
void mergeMissing(ApiKeyMap& into, const ApiKeyMap& from) {
    for (const auto& [id, key] : from) {
        into.emplace(id, key);
    }
}

} // namespace

PresetKeyring::PresetKeyring(KeychainAccessing& keychain)
    : PresetKeyring(keychain, Accounts{}) {}

PresetKeyring::PresetKeyring(KeychainAccessing& keychain, Accounts accounts)
    : m_keychain(keychain)
    , m_accounts(std::move(accounts)) {}

std::optional<QString> PresetKeyring::key(const QString& presetId) const {
    const auto it = m_keys.find(presetId);
    if (it == m_keys.end()) {
        return std::nullopt;
    }
    return it->second;
}

void PresetKeyring::load(const std::optional<QString>& singleKeyOwner) {
    // After a failed load m_loaded is still false, so the next call tries the keychain again.
    if (m_loaded) {
        return;
    }
    const auto canonical = m_keychain.loadWithStatus(m_accounts.canonical);
    if (canonical.status != secret_status::kSuccess && !canonical.isNotFound()) {
        // The item may hold keys we cannot see: merging or writing now would replace them.
        m_loadStatus = canonical.status;
        return;
    }

    ApiKeyMap keys;
    bool needsWrite = false;
    std::optional<QString> unclaimed;
    if (canonical.status == secret_status::kSuccess && canonical.value) {
        const QString trimmed = text::trimmed(*canonical.value);
        if (!trimmed.isEmpty()) {
            if (auto stored = decodeKeyMap(trimmed)) {
                keys = std::move(*stored);
                // The reserved entry is not a preset id, so it leaves the map here and keys() does
                // not show it.
                if (const auto it = keys.find(kUnclaimedKeyEntry); it != keys.end()) {
                    unclaimed = it->second;
                    keys.erase(it);
                }
            } else {
                // Text that does not decode as a key map is taken whole as a bare key.
                unclaimed = trimmed;
            }
        }
    }
    // A bare key from a single-key build belongs to a custom preset, never the official one; it is
    // kept, not dropped, while no preset can claim it.
    if (unclaimed && singleKeyOwner && !singleKeyOwner->isEmpty() &&
        *singleKeyOwner != APIPreset::builtInId()) {
        keys.try_emplace(*singleKeyOwner, *unclaimed);
        unclaimed.reset();
        needsWrite = true;
    }
    m_unclaimed = std::move(unclaimed);

    bool mergedLegacy = false;
    const auto legacy = m_keychain.loadWithStatus(m_accounts.legacy);
    // A legacy item that is absent, cannot be read or does not decode is passed over: the load
    // still succeeds and the item stays where it is.
    if (legacy.status == secret_status::kSuccess && legacy.value) {
        if (auto legacyKeys = decodeKeyMap(*legacy.value)) {
            mergeMissing(keys, *legacyKeys);
            mergedLegacy = true;
            needsWrite = true;
        }
    }

    m_keys = std::move(keys);
    // Set before the write: if persist() fails, the merged keys are usable in this run, and the
    // legacy item stays for the next start to merge again.
    m_loaded = true;
    if (needsWrite && persist() == secret_status::kSuccess && mergedLegacy) {
        // Only once its keys are safely in the canonical item.
        (void)m_keychain.remove(m_accounts.legacy);
    }
}

SecretStatus PresetKeyring::setKey(const QString& presetId, const QString& key) {
    if (!m_loaded) {
        return secret_status::kInteractionNotAllowed;
    }
    ApiKeyMap previous = m_keys;
    const QString trimmed = text::trimmed(key);
    if (trimmed.isEmpty()) {
        m_keys.erase(presetId);
    } else {
        m_keys[presetId] = trimmed;
    }
    const SecretStatus status = persist();
    // Memory must not claim a key the keychain refused, so the copy taken before the edit comes
    // back.
    if (status != secret_status::kSuccess) {
        m_keys = std::move(previous);
    }
    return status;
}

void PresetKeyring::forget(const QString& presetId) {
    if (m_loaded) {
        m_keys.erase(presetId);
    }
}

SecretStatus PresetKeyring::persist() {
    ApiKeyMap stored = m_keys;
    // The unclaimed key goes out with each write; without this the first saved key would overwrite
    // the item and lose it.
    if (m_unclaimed) {
        stored.insert_or_assign(kUnclaimedKeyEntry, *m_unclaimed);
    }
    const auto text = encodeKeyMap(stored);
    if (!text) {
        return kEncodeFailed;
    }
    return m_keychain.save(m_accounts.canonical, text.value());
}

} // namespace quill
