#pragma once

#include "core/Result.h"
#include "platform/Secrets.h"
#include "settings/KeychainRead.h"

#include <QString>
#include <optional>

namespace quill {

/// The four keychain operations the preset store and the official session client hold, so that tests
/// can inject their own. Items are addressed by an account key under the service "quillorane".
/// Operations report statuses and never throw; they may be called from any thread.
class KeychainAccessing {
public:
    virtual ~KeychainAccessing() = default;

    /// The stored text; nothing when the item does not exist; a failure status when it exists but could
    /// not be read, or when the store could not tell (locked, unavailable).
    [[nodiscard]] virtual Result<std::optional<QString>, SecretStatus> load(const QString& key) = 0;
    /// The same read with the deciding status.
    [[nodiscard]] virtual KeychainRead loadWithStatus(const QString& key) = 0;
    /// Stores the trimmed text; an empty trimmed text removes the item.
    [[nodiscard]] virtual SecretStatus save(const QString& key, const QString& value) = 0;
    /// Removes the item from every store; success also when there was none.
    [[nodiscard]] virtual SecretStatus remove(const QString& key) = 0;
};

} // namespace quill
