#pragma once

namespace quill {

/// The answer of `AXTargetResolver::prepare`.
enum class AXTargetPreparation {
    available,              ///< an editable focused element of the process is reachable now
    enhancedAlreadyEnabled, ///< the enhanced interface was already on; call `finishEnhancedPreparation`
    enhancedRequested, ///< the enhanced interface has just been requested; call `finishEnhancedPreparation`
    unavailable,       ///< nothing more will be tried for this generation, or the call was cancelled
};

} // namespace quill
