#pragma once

namespace quill {

/// Whether showing the onboarding window may take the keyboard focus. A window that appears on its own
/// (a runtime pause) leaves it where the user is typing; one the user asked for takes it.
enum class OnboardingFocus { take, leave };

} // namespace quill
