#pragma once

#include "input/ContextBlock.h"
#include "input/ContextRoute.h"

#include <QList>
#include <QString>
#include <optional>

namespace quill {

/// The reference context chosen for one prompt: at most one block per source, in block order.
struct ContextSelection {
    ContextRoute route = ContextRoute::command;
    QList<ContextBlock> blocks;
    int limit = 1000; ///< the character limit applied (1 to 1000)

    /// The blocks as compact JSON, `[{"source":"…","text":"…"}, …]` ("/" escaped); nothing without
    /// blocks or when the text cannot be written.
    [[nodiscard]] std::optional<QString> promptReference() const;

    friend bool operator==(const ContextSelection&, const ContextSelection&) = default;
};

} // namespace quill
