#pragma once

namespace quill {

/// The answer of an inline delivery of a sentence-command result.
enum class InlineSentenceDeliveryResult {
    delivered,               ///< typed in place (and, for accessibility delivery, read back)
    fallbackToClipboard,     ///< nothing of the result was typed; the loading is already handled
    stopLoadingThenFallback, ///< stop the loading first, then use the clipboard
};

} // namespace quill
