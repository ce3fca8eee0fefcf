#pragma once

#include "core/Result.h"
#include "platform/Secrets.h"
#include "settings/KeychainRead.h"

#include <QString>
#include <optional>

namespace quill {

/// The keychain rules over two stores: the primary one, and a legacy one that is consulted when the
/// primary has no such item or refuses the process (kMissingEntitlement), so that items written by
/// older builds stay readable. Holds no state and no cache of its own.
class KeychainHelper {
public:
    KeychainHelper(Secrets& primary, Secrets& legacy)
        : m_primary(primary)
        , m_legacy(legacy) {}

    /// The stored text, nothing when it does not exist, or the failure status of an unreadable item.
    [[nodiscard]] Result<std::optional<QString>, SecretStatus> load(const QString& key) const;
    /// Primary first; the legacy store when the primary answers not-found or missing entitlement.
    /// Data that is not UTF-8 text reads as kDecode, never as a missing item.
    [[nodiscard]] KeychainRead loadWithStatus(const QString& key) const;
    /// Trims white space and newlines; an empty result removes the item. Otherwise updates or adds the
    /// item in the primary store, or in the legacy store when the primary refuses the process.
    [[nodiscard]] SecretStatus save(const QString& key, const QString& value) const;
    /// Removes the item from both stores; "not found" counts as success.
    [[nodiscard]] SecretStatus remove(const QString& key) const;

private:
    [[nodiscard]] static KeychainRead read(Secrets& store, const QString& key);
    [[nodiscard]] static SecretStatus save(Secrets& store, const QString& key, const QByteArray& data);

    Secrets& m_primary;
    Secrets& m_legacy;
};

} // namespace quill
