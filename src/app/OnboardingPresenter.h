#pragma once

#include "app/AccessibilityOnboardingContext.h"
#include "app/OnboardingFocus.h"
#include "app/TutorialHooks.h"

#include <functional>

namespace quill {

/// The permission onboarding window (with its first-run tutorial), as the shell drives it.
class OnboardingPresenter {
public:
    virtual ~OnboardingPresenter() = default;
    /// Given once, before the first `show`: the tutorial's hooks and the completion callback.
    virtual void configure(TutorialHooks tutorial, std::function<void()> onComplete) = 0;
    /// Shows the window in `context`; the tutorial is included only with `initialAuthorization`.
    virtual void show(AccessibilityOnboardingContext context, bool includesTutorial,
                      OnboardingFocus focus) = 0;
};

} // namespace quill
