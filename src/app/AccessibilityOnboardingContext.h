#pragma once

#include <QString>

namespace quill {

/// Why the permission onboarding is shown.
enum class AccessibilityOnboardingContext {
    initialAuthorization, ///< first run: consent, tutorial and permissions
    runtimeRevocation,    ///< Accessibility was taken away while running
    runtimeFailure,       ///< Accessibility is granted but the key listener does not work
};

/// The context's name in log lines.
[[nodiscard]] inline QString logName(AccessibilityOnboardingContext context) {
    switch (context) {
    case AccessibilityOnboardingContext::initialAuthorization:
        return QStringLiteral("initial_authorization");
    case AccessibilityOnboardingContext::runtimeRevocation:
        return QStringLiteral("runtime_revocation");
    case AccessibilityOnboardingContext::runtimeFailure:
        return QStringLiteral("runtime_failure");
    }
    return {};
}

} // namespace quill
