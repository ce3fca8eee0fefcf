#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace quill {

/// 32-bit status of a secret-store operation, in the keychain vocabulary the services were designed
/// around (0 is success, negative values are failures).
using SecretStatus = std::int32_t;

namespace secret_status {
inline constexpr SecretStatus kSuccess = 0;
/// The store proved there is no such item. Never used for "could not look".
inline constexpr SecretStatus kItemNotFound = -25300;
inline constexpr SecretStatus kDuplicateItem = -25299;
/// The process may not use this store (the caller falls back to the other one).
inline constexpr SecretStatus kMissingEntitlement = -34018;
/// No secret service: no session bus, nobody owning the service name, or no collection to use.
inline constexpr SecretStatus kNotAvailable = -25291;
/// The collection or item is locked and this call may not ask the user to unlock it.
inline constexpr SecretStatus kInteractionNotAllowed = -25308;
/// The service refused the request.
inline constexpr SecretStatus kAuthFailed = -25293;
inline constexpr SecretStatus kUserCanceled = -128;
/// An item exists but its data cannot be read as the expected text.
inline constexpr SecretStatus kDecode = -26275;
/// Any other failure of the service.
inline constexpr SecretStatus kInternal = -26276;
} // namespace secret_status

/// The result of reading one item: `data` is meaningful only when `status` is success.
struct SecretRead {
    SecretStatus status = secret_status::kItemNotFound;
    QByteArray data;

    friend bool operator==(const SecretRead&, const SecretRead&) = default;
};

/// One store of small secrets (generic-password items) of the application, addressed by an account
/// name under the application's fixed service name. Every call goes straight to the store and may
/// block briefly; calls are allowed from any thread. A store that cannot answer reports a failure
/// status, never "not found".
class Secrets {
public:
    virtual ~Secrets() = default;

    /// Reads the item's data.
    [[nodiscard]] virtual SecretRead read(const QString& account) = 0;
    /// Replaces the data of an existing item; kItemNotFound when there is none.
    [[nodiscard]] virtual SecretStatus update(const QString& account, const QByteArray& data) = 0;
    /// Creates the item; kDuplicateItem when it exists already.
    [[nodiscard]] virtual SecretStatus add(const QString& account, const QByteArray& data) = 0;
    /// Removes the item; kItemNotFound when there is none.
    [[nodiscard]] virtual SecretStatus remove(const QString& account) = 0;
};

} // namespace quill
