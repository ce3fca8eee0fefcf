#pragma once

namespace quill {

/// Why the onboarding window is shown.
enum class AccessibilityOnboardingContext {
    initialAuthorization, ///< consent not yet given, tutorial pending, or a failed acceptance
    runtimeRevocation,    ///< Accessibility is off (at launch after consent, or revoked while running)
    runtimeFailure,       ///< Accessibility is on but the key listener cannot be created or failed
};

} // namespace quill
