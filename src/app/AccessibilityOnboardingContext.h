/*
 * Maps an onboarding context to the fixed snake_case string that log lines carry.
 */
#pragma once

#include "ui/onboarding/AccessibilityOnboardingContext.h"

#include <QString>

namespace quill {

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
    // Reached only by a value no case names; with no default label, compilers can warn about an
    // enumerator left out.
    return {};
}

} // namespace quill
