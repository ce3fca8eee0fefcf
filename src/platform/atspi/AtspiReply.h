#pragma once

#include "platform/AXError.h"

#include <QDBusMessage>
#include <QVariant>

namespace quill::atspi {

/// The outcome of one call on the accessibility bus: the mapped error and, on success, the reply.
struct AtspiReply {
    AXError error = AXError::failure;
    QDBusMessage message;

    [[nodiscard]] bool ok() const { return error == AXError::success; }
    /// The reply's argument `index` (unwrapping a property's variant); invalid when absent.
    [[nodiscard]] QVariant argument(int index = 0) const;
};

} // namespace quill::atspi
