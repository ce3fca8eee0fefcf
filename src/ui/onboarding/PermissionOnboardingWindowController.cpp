/*
 * Replaces the onboarding window on each show and closes it when that show's model reports
 * completion. `show` numbers the round, retires the previous window and gives the new model a
 * callback carrying that number; `completeShow` ignores a number that is no longer current. Both
 * hide the old window at once but leave its deletion to the event loop.
 */
#include "ui/onboarding/PermissionOnboardingWindowController.h"

#include "ui/kit/ScreenFit.h"
#include "ui/kit/WindowActivation.h"
#include "ui/onboarding/OnboardingWindow.h"

#include <QGuiApplication>
#include <QScreen>

namespace quill {

PermissionOnboardingWindowController::PermissionOnboardingWindowController(
    Dependencies dependencies, std::optional<FirstRunTutorialDependencies> tutorial,
    std::function<void()> onComplete)
    : m_deps(std::move(dependencies))
    , m_tutorial(std::move(tutorial))
    , m_onComplete(std::move(onComplete)) {}

PermissionOnboardingWindowController::~PermissionOnboardingWindowController() {
    delete m_window.data();
}

bool PermissionOnboardingWindowController::isVisible() const {
    return m_window && m_window->isVisible();
}

void PermissionOnboardingWindowController::show(AccessibilityOnboardingContext context, bool includesTutorial,
                                                bool activate) {
    m_context = context;
    m_includesTutorial = context == AccessibilityOnboardingContext::initialAuthorization && includesTutorial;
    m_didComplete = false;
    // If show 1 completes after show 2 has begun, its callback still carries 1, no longer matches
    // 2, and cannot close the newer window.
    const int generation = ++m_generation;
    if (m_window) {
        m_window->m_closing = true;
        m_window->hide();
        m_window->deleteLater();
    }
    auto model = std::make_unique<PermissionOnboardingModel>(
        m_deps.model, context, m_includesTutorial ? m_tutorial : std::nullopt,
        [this, generation] { completeShow(generation); });
    auto* window =
        new OnboardingWindow(std::move(model), m_deps.model.clock, m_deps.model.logger, m_deps.inputSources);
    // A close by the user must not delete the window; its deletion stays with this class.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window = window;
    if (const auto area = screen_fit::availableArea(*window)) {
        window->move(screen_fit::centred(window->size(), *area).topLeft());
    }
    // Qt reads this attribute while showing, so it has to be set first.
    window->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    if (activate) {
        window_activation::bringToFront(*window);
    } else {
        window->show();
        window->raise();
    }
}

void PermissionOnboardingWindowController::completeShow(int generation) {
    if (generation != m_generation || m_didComplete) {
        return;
    }
    m_didComplete = true;
    if (m_window) {
        m_window->m_closing = true;
        m_window->hide();
        m_window->model().disappear();
        // Later: the completion may come from inside the window's own models.
        m_window->deleteLater();
        m_window = nullptr;
    }
    // Runs last, with `m_window` already null, so a callback that calls `show` again finds no old
    // window to retire.
    if (m_onComplete) {
        m_onComplete();
    }
}

} // namespace quill
