#pragma once

namespace quill {

/// The onboarding's state, derived on every read from the context and the last probes; never stored.
enum class AccessibilityOnboardingState {
    needsAuthorization,    ///< the desktop was not asked yet
    awaitingAuthorization, ///< asked; the user must switch accessibility on in the desktop's settings
    needsRelaunch,         ///< accessibility is on but this process cannot use it; a new one must start
    ready,                 ///< both permissions verified
};

} // namespace quill
