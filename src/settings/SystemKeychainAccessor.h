#pragma once

#include "settings/KeychainAccessing.h"
#include "settings/KeychainHelper.h"

#include <memory>

namespace quill {

/// The application's keychain: the keychain rules over the desktop's secret store. Linux has one store,
/// so the legacy store holds nothing and every lookup there answers "not found".
class SystemKeychainAccessor final : public KeychainAccessing {
public:
    /// `store` (the Secret Service backend in the application) must outlive the accessor.
    explicit SystemKeychainAccessor(Secrets& store);
    ~SystemKeychainAccessor() override;

    [[nodiscard]] Result<std::optional<QString>, SecretStatus> load(const QString& key) override;
    [[nodiscard]] KeychainRead loadWithStatus(const QString& key) override;
    [[nodiscard]] SecretStatus save(const QString& key, const QString& value) override;
    [[nodiscard]] SecretStatus remove(const QString& key) override;

private:
    std::unique_ptr<Secrets> m_legacy;
    KeychainHelper m_helper;
};

} // namespace quill
