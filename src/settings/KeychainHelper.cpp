/*
 * Applies one set of rules to two secret stores and hands every outcome up as a status. Reading
 * and saving turn to the legacy store only on certain answers from the primary, while removal goes
 * on to it even after the primary succeeded.
 */
#include "settings/KeychainHelper.h"

#include <QStringDecoder>

namespace quill {

namespace {

bool fallsBackToLegacy(SecretStatus status) {
    return status == secret_status::kItemNotFound || status == secret_status::kMissingEntitlement;
}

} // namespace

KeychainRead KeychainHelper::read(Secrets& store, const QString& key) {
    const auto stored = store.read(key);
    if (stored.status != secret_status::kSuccess) {
        return {std::nullopt, stored.status};
    }
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // input. The decoding itself runs when the result is converted to QString, so hasError() must
    // be asked after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(stored.data);
    if (decoder.hasError()) {
        // The item is there but holds something else: reporting it as missing would let a caller
        // replace a key it cannot read.
        return {std::nullopt, secret_status::kDecode};
    }
    return {std::move(text), secret_status::kSuccess};
}

KeychainRead KeychainHelper::loadWithStatus(const QString& key) const {
    auto primary = read(m_primary, key);
    if (fallsBackToLegacy(primary.status)) {
        return read(m_legacy, key);
    }
    return primary;
}

Result<std::optional<QString>, SecretStatus> KeychainHelper::load(const QString& key) const {
    auto result = loadWithStatus(key);
    if (result.status == secret_status::kSuccess) {
        return std::move(result.value);
    }
    if (result.isNotFound()) {
        return std::optional<QString>{};
    }
    return fail(result.status);
}

SecretStatus KeychainHelper::save(Secrets& store, const QString& key, const QByteArray& data) {
    const auto updated = store.update(key, data);
    // Adds only when there was nothing to update; any other failure is returned without trying to
    // add.
    if (updated == secret_status::kItemNotFound) {
        return store.add(key, data);
    }
    return updated;
}

SecretStatus KeychainHelper::save(const QString& key, const QString& value) const {
    const auto trimmed = value.trimmed();
    if (trimmed.isEmpty()) {
        return remove(key);
    }
    const auto data = trimmed.toUtf8();
    const auto status = save(m_primary, key, data);
    if (status == secret_status::kMissingEntitlement) {
        return save(m_legacy, key, data);
    }
    return status;
}

SecretStatus KeychainHelper::remove(const QString& key) const {
    const auto primary = m_primary.remove(key);
    // Any other failure stops here and leaves the legacy item alone. Otherwise the legacy copy
    // must go too, because a later read would fall back to it and bring the removed text back.
    if (primary != secret_status::kSuccess && !fallsBackToLegacy(primary)) {
        return primary;
    }
    const auto legacy = m_legacy.remove(key);
    return legacy == secret_status::kItemNotFound ? secret_status::kSuccess : legacy;
}

} // namespace quill
