#pragma once

#include "app/OnboardingPresenter.h"

#include <memory>
#include <optional>

namespace quill {

class PermissionOnboardingWindowController;
class ServiceGraph;
class TranslationOperations;

/// The permission onboarding window with its first-run tutorial behind the shell's presenter. The
/// window controller is built on the first show, after the shell handed over its tutorial hooks.
class OnboardingWindowPresenter final : public OnboardingPresenter {
public:
    explicit OnboardingWindowPresenter(ServiceGraph& graph);
    ~OnboardingWindowPresenter() override;
    OnboardingWindowPresenter(const OnboardingWindowPresenter&) = delete;
    OnboardingWindowPresenter& operator=(const OnboardingWindowPresenter&) = delete;

    void configure(TutorialHooks tutorial, std::function<void()> onComplete) override;
    void show(AccessibilityOnboardingContext context, bool includesTutorial, OnboardingFocus focus) override;

private:
    ServiceGraph& m_graph;
    std::optional<TutorialHooks> m_hooks;
    std::function<void()> m_onComplete;
    std::unique_ptr<TranslationOperations> m_operations;
    std::unique_ptr<PermissionOnboardingWindowController> m_controller;
};

} // namespace quill
