#pragma once

#include "input/ContextScope.h"

#include <QString>
#include <optional>

namespace quill {

/// What was read around the caret of the focused field at one moment.
struct ContextSnapshot {
    ContextScope scope;
    std::optional<QString> prefix; ///< the field's text before the caret or selection; never empty
    std::optional<QString> suffix; ///< the field's text after the caret or selection; never empty
    /// The focus was judged sensitive: no reference context at all, and the clipboard monitor records
    /// nothing.
    bool isSensitive = false;

    friend bool operator==(const ContextSnapshot&, const ContextSnapshot&) = default;
};

} // namespace quill
