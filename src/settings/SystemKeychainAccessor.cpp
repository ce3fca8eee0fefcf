#include "settings/SystemKeychainAccessor.h"

namespace quill {

namespace {

// The legacy store of a desktop that has only one: it never holds an item.
class NoLegacySecrets final : public Secrets {
public:
    SecretRead read(const QString&) override { return {secret_status::kItemNotFound, {}}; }
    SecretStatus update(const QString&, const QByteArray&) override { return secret_status::kItemNotFound; }
    SecretStatus add(const QString&, const QByteArray&) override { return secret_status::kNotAvailable; }
    SecretStatus remove(const QString&) override { return secret_status::kItemNotFound; }
};

} // namespace

// The helper is built from *m_legacy, so m_legacy must stay declared before m_helper: members
// initialise in declaration order, and swapping them would dereference a pointer not yet
// constructed.
SystemKeychainAccessor::SystemKeychainAccessor(Secrets& store)
    : m_legacy(std::make_unique<NoLegacySecrets>())
    , m_helper(store, *m_legacy) {}

SystemKeychainAccessor::~SystemKeychainAccessor() = default;

Result<std::optional<QString>, SecretStatus> SystemKeychainAccessor::load(const QString& key) {
    return m_helper.load(key);
}

KeychainRead SystemKeychainAccessor::loadWithStatus(const QString& key) {
    return m_helper.loadWithStatus(key);
}

SecretStatus SystemKeychainAccessor::save(const QString& key, const QString& value) {
    return m_helper.save(key, value);
}

SecretStatus SystemKeychainAccessor::remove(const QString& key) {
    return m_helper.remove(key);
}

} // namespace quill
