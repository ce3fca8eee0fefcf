#pragma once

#include <QString>

namespace quill {

/// Why a running sentence command was stopped; the text is what the abort logs.
enum class SentenceCommandAbortReason {
    escape,            ///< "escape"
    keyboard,          ///< "keyboard"
    focusChange,       ///< "focus_change"
    permissionRevoked, ///< "permission_revoked"
};

[[nodiscard]] inline QString logText(SentenceCommandAbortReason reason) {
    switch (reason) {
    case SentenceCommandAbortReason::escape:
        return QStringLiteral("escape");
    case SentenceCommandAbortReason::keyboard:
        return QStringLiteral("keyboard");
    case SentenceCommandAbortReason::focusChange:
        return QStringLiteral("focus_change");
    case SentenceCommandAbortReason::permissionRevoked:
        return QStringLiteral("permission_revoked");
    }
    return {};
}

} // namespace quill
