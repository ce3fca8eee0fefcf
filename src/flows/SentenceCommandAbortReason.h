#pragma once

#include <QString>

namespace quill {

/// Why a running sentence command was stopped; the text is what the abort logs.
enum class SentenceCommandAbortReason {
    escape,            ///< "escape"
    keyboard,          ///< "keyboard"
    focusChange,       ///< "focus_change"
    permissionRevoked, ///< "permission_revoked"
    fieldUnresponsive, ///< "field_unresponsive": the focus stayed, the field stopped answering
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
    case SentenceCommandAbortReason::fieldUnresponsive:
        return QStringLiteral("field_unresponsive");
    }
    return {};
}

} // namespace quill
