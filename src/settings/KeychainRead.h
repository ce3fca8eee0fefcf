#pragma once

#include "platform/Secrets.h"

#include <QString>
#include <optional>

namespace quill {

/// One keychain read: the text, and the status of the attempt that decided it. The value is present
/// only with success; kItemNotFound means the item provably does not exist, any other failure means it
/// could not be read (and must not be replaced as if it were missing).
struct KeychainRead {
    std::optional<QString> value;
    SecretStatus status = secret_status::kItemNotFound;

    [[nodiscard]] bool isNotFound() const { return status == secret_status::kItemNotFound; }

    friend bool operator==(const KeychainRead&, const KeychainRead&) = default;
};

} // namespace quill
