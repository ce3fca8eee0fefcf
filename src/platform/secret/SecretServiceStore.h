#pragma once

#include "platform/Secrets.h"

#include <chrono>

namespace quill::secret {

/// The Secret Service (gnome-keyring, KWallet, KeePassXC …) through libsecret. Items carry the
/// attributes `service` (fixed per store) and `account`, and are created in the default collection.
/// The store never prompts: a locked collection or item is kInteractionNotAllowed, and a lookup that
/// finds nothing counts as "not found" only when the default collection is unlocked, because a
/// locked collection may hide its items. A missing bus or service is kNotAvailable, and so is one that
/// has not answered an operation within `timeout`: the callers run on the main thread.
class SecretServiceStore final : public Secrets {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{3000};

    explicit SecretServiceStore(QString service = QStringLiteral("quillorane"),
                                std::chrono::milliseconds timeout = kDefaultTimeout);

    [[nodiscard]] SecretRead read(const QString& account) override;
    [[nodiscard]] SecretStatus update(const QString& account, const QByteArray& data) override;
    [[nodiscard]] SecretStatus add(const QString& account, const QByteArray& data) override;
    [[nodiscard]] SecretStatus remove(const QString& account) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};

} // namespace quill::secret
