#pragma once

#include "replacement/ToastContent.h"

namespace quill {

/// Which of the card's three arrangements a content gets.
enum class ToastLayoutKind {
    /// Marker column, hairline and text column.
    standard,
    /// The marker alone.
    iconOnly,
    /// Icon and title on one centred line, the Chinese line under them.
    stacked,
};

/// Stacked before icon-only before standard.
[[nodiscard]] ToastLayoutKind toastLayoutKind(const ToastContent& content);

} // namespace quill
