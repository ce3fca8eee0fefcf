/*
 * Builds the permission onboarding window's controller on the first show and reuses it for later
 * ones. `configure` has to come before that first show, because the tutorial's hooks are read
 * once, while the controller is built. After each show, the graph's startup notices may be told
 * over the window.
 */
#include "app/OnboardingWindowPresenter.h"

#include "app/ServiceGraph.h"
#include "replacement/ToastController.h"
#include "translation/TranslationOperations.h"
#include "ui/onboarding/FirstRunTutorialDependencies.h"
#include "ui/onboarding/OnboardingWindow.h"
#include "ui/onboarding/PermissionOnboardingWindowController.h"
#include "ui/tutorial/ClientTutorialTranslator.h"

#include <QCoreApplication>

namespace quill {

OnboardingWindowPresenter::OnboardingWindowPresenter(ServiceGraph& graph)
    : m_graph(graph) {}

// Defined here because the header only forward-declares the held types, and `unique_ptr` needs
// them complete to delete them.
OnboardingWindowPresenter::~OnboardingWindowPresenter() = default;

// A call after the first show still replaces the completion callback, which is looked up when it
// fires, but not the hooks the tutorial was built with.
void OnboardingWindowPresenter::configure(TutorialHooks tutorial, std::function<void()> onComplete) {
    m_hooks = std::move(tutorial);
    m_onComplete = std::move(onComplete);
}

void OnboardingWindowPresenter::show(AccessibilityOnboardingContext context, bool includesTutorial,
                                     OnboardingFocus focus) {
    if (!m_controller) {
        auto& graph = m_graph;
        const auto& desktop = graph.desktop();
        std::optional<FirstRunTutorialDependencies> tutorial;
        // Without a `configure` call the tutorial stays empty, and the controller is built without
        // one.
        if (m_hooks) {
            // The practice sentence goes through the configured route like any other sentence.
            m_operations = std::make_unique<TranslationOperations>(graph.translator());
            // The practice translator refers to `*m_operations`. That member is declared before
            // the controller, so it is destroyed after it.
            tutorial = FirstRunTutorialDependencies{
                std::make_shared<ClientTutorialTranslator>(*m_operations, graph.translator()),
                m_hooks->onPreparationRequested,
                m_hooks->prepareTranslation,
            };
        }
        m_controller = std::make_unique<PermissionOnboardingWindowController>(
            PermissionOnboardingWindowController::Dependencies{
                .model = {
                    .permissionManager = graph.permissionManager(),
                    .clock = graph.clock(),
                    .opener = *desktop.opener,
                    .relauncher = *desktop.relauncher,
                    .logger = graph.logger(),
                    .presentToast =
                        [&graph](const ToastContent& content, double seconds) {
                            (void)graph.toasts().present(content, seconds);
                        },
                    // exit, not quit: this window refuses to close, which would cancel a quit.
                    .terminate = [] { QCoreApplication::exit(0); },
                    .reduceMotion = {},
                },
                .inputSources = desktop.inputSources,
            },
            std::move(tutorial), [this] {
                // Calling an empty `std::function` throws, so a missing callback is passed over.
                if (m_onComplete) {
                    m_onComplete();
                }
            });
    }
    m_controller->show(context, includesTutorial, focus == OnboardingFocus::take);
    // A settings file set aside brings the first-run screens back: the window says why. Only a window that
    // takes the keyboard gets a box over it.
    if (OnboardingWindow* window = m_controller->window();
        window != nullptr && window->isVisible() && focus == OnboardingFocus::take) {
        (void)m_graph.startupNotices().tellOver(*window);
    }
}

} // namespace quill
