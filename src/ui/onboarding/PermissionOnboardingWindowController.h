#pragma once

#include "ui/onboarding/AccessibilityOnboardingContext.h"
#include "ui/onboarding/FirstRunTutorialDependencies.h"
#include "ui/onboarding/PermissionOnboardingModel.h"

#include <QPointer>
#include <functional>
#include <optional>

namespace quill {

class InputSources;
class OnboardingWindow;

/// Owns the onboarding window for the life of the process. Every `show` builds a fresh window in the
/// given context; the show's completion (the ready press without tutorial, or the tutorial's end) closes
/// the window and calls `onComplete` once. Main thread.
class PermissionOnboardingWindowController {
public:
    struct Dependencies {
        /// Probes, clock, opener, relauncher, logger, toast and terminate for each show's model.
        PermissionOnboardingModel::Dependencies model;
        /// The desktop's input sources for the tutorial's layout gate; may be null.
        InputSources* inputSources = nullptr;
    };

    /// `tutorial` is kept for every show and passed on only to a first-run show that asks for it.
    PermissionOnboardingWindowController(Dependencies dependencies,
                                         std::optional<FirstRunTutorialDependencies> tutorial,
                                         std::function<void()> onComplete);
    ~PermissionOnboardingWindowController();
    PermissionOnboardingWindowController(const PermissionOnboardingWindowController&) = delete;
    PermissionOnboardingWindowController& operator=(const PermissionOnboardingWindowController&) = delete;

    /// The tutorial is included only in `initialAuthorization`. Without `activate` the window appears
    /// without taking the keyboard focus from the application the user types in.
    void show(AccessibilityOnboardingContext context, bool includesTutorial, bool activate = true);

    [[nodiscard]] AccessibilityOnboardingContext context() const { return m_context; }
    [[nodiscard]] bool includesTutorial() const { return m_includesTutorial; }
    [[nodiscard]] bool isVisible() const;
    /// The window of the current show, if one is open.
    [[nodiscard]] OnboardingWindow* window() const { return m_window; }

private:
    void completeShow(int generation);

    Dependencies m_deps;
    std::optional<FirstRunTutorialDependencies> m_tutorial;
    std::function<void()> m_onComplete;
    AccessibilityOnboardingContext m_context = AccessibilityOnboardingContext::initialAuthorization;
    bool m_includesTutorial = false;
    bool m_didComplete = false;
    int m_generation = 0;
    QPointer<OnboardingWindow> m_window;
};

} // namespace quill
