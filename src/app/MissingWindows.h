#pragma once

#include "app/AboutPresenter.h"
#include "app/OnboardingPresenter.h"
#include "app/PreferencesPresenter.h"

namespace quill {

class Logger;

/// Stands in for the windows this build does not have yet: each request is logged and nothing opens.
/// In particular the onboarding path starts nothing: consent and permissions wait for its window.
class MissingWindows final : public PreferencesPresenter, public OnboardingPresenter, public AboutPresenter {
public:
    explicit MissingWindows(Logger& logger)
        : m_logger(logger) {}

    // PreferencesPresenter
    void show() override;
    void showMainPage() override;
    void showHistoryPage() override;
    [[nodiscard]] bool hasVisibleWindow() const override { return false; }
    // AboutPresenter
    void showAbout() override;
    // OnboardingPresenter
    void configure(TutorialHooks tutorial, std::function<void()> onComplete) override;
    void show(AccessibilityOnboardingContext context, bool includesTutorial, OnboardingFocus focus) override;

private:
    void missing(const QString& window);

    Logger& m_logger;
    TutorialHooks m_tutorial;
    std::function<void()> m_onComplete;
};

} // namespace quill
