// The permission watchdog, the runtime pause, the recovery entry and shutdown.
#include "app/ApplicationShell.h"
#include "app/OnboardingPresenter.h"
#include "app/ServiceGraph.h"
#include "app/ShellDefaultsKeys.h"
#include "app/StatusBarController.h"
#include "core/async/Clock.h"
#include "core/defaults/DefaultsStore.h"
#include "diagnostics/Logger.h"
#include "flows/CaptureController.h"
#include "flows/HotkeyTranslationCoordinator.h"
#include "flows/RealtimeController.h"
#include "flows/SentenceCommandCoordinator.h"
#include "history/DesktopTypingActivity.h"
#include "input/ClipboardContextMonitor.h"
#include "input/EventTapService.h"
#include "input/HotkeyService.h"
#include "presets/FirstRunRegistrationCoordinator.h"
#include "replacement/ToastController.h"
#include "settings/RawEnum.h"

#include <QPointer>

namespace quill {

bool ApplicationShell::isWatchdogRunning() const {
    return m_watchdog && m_watchdog->isActive();
}

// Accessibility is checked once a second; the tap reports its own failures through the safety pause.
// The reading never blocks the main thread, and only a confirmed "no" pauses: a slow bus is not a "no".
void ApplicationShell::startRuntimePermissionMonitoring() {
    m_watchdog.reset();
    m_lifecycle.isPaused = false;
    ++m_watchdogGeneration;
    m_trustReadPending = false;
    m_revocationCheck = {};
    m_watchdog = std::make_unique<RepeatingTimer>(m_graph.clock(), kWatchdogInterval,
                                                  [this] { checkAccessibilityTrust(); });
}

void ApplicationShell::checkAccessibilityTrust() {
    // One reading at a time: a bus that answers late gets no second question piled on it.
    if (m_lifecycle.isPaused || m_trustReadPending) {
        return;
    }
    m_trustReadPending = true;
    const QPointer<ApplicationShell> self(this);
    const quint64 generation = m_watchdogGeneration;
    m_graph.permissionManager().readAccessibilityTrust([self, generation](AccessibilityTrust trust) {
        if (!self || generation != self->m_watchdogGeneration) {
            return;
        }
        self->m_trustReadPending = false;
        self->accessibilityTrustRead(trust);
    });
}

void ApplicationShell::accessibilityTrustRead(AccessibilityTrust trust) {
    if (m_lifecycle.isPaused || !isWatchdogRunning()) {
        return;
    }
    if (trust == AccessibilityTrust::unknown) {
        m_graph.logger().write(LogLevel::Debug, QStringLiteral("accessibility check unanswered"));
    }
    if (!m_revocationCheck.confirms(trust)) {
        return;
    }
    m_lifecycle.isPaused = true;
    runRuntimeServicePauseActions();
    presentRuntimePause(AccessibilityOnboardingContext::runtimeRevocation,
                        QStringLiteral("permission_revoked"));
}

void ApplicationShell::handleEventTapSafetyPause(EventTapSafetyPauseReason reason) {
    if (m_lifecycle.isPaused) {
        return;
    }
    m_lifecycle.isPaused = true;
    runRuntimeServicePauseActions();
    presentRuntimePause(reason == EventTapSafetyPauseReason::permissionRevoked
                            ? AccessibilityOnboardingContext::runtimeRevocation
                            : AccessibilityOnboardingContext::runtimeFailure,
                        rawValue(reason));
}

void ApplicationShell::runRuntimeServicePauseActions() {
    m_graph.eventTap().stop();
    m_graph.hotkeyService().stop(); // keeps its configuration
    m_graph.clipboardContextMonitor().stop();
    m_graph.sentenceCommand().abortActiveSentenceCommand(SentenceCommandAbortReason::permissionRevoked,
                                                         std::nullopt, std::nullopt);
    m_graph.coordinator().cancel();
    m_graph.realtimeController().handleInvalidation();
    auto& capture = m_graph.captureController();
    if (capture.isComposing()) {
        capture.cancelCompose();
    }
    if (capture.isCapturing()) {
        capture.cancel();
    }
    m_graph.toasts().dismiss();
}

// A pause is final for the process: only a new process starts the services again.
void ApplicationShell::presentRuntimePause(AccessibilityOnboardingContext context, const QString& reason) {
    if (m_watchdog) {
        m_watchdog->stop();
    }
    ensureStatusBar();
    m_statusBar->rebuildMenu();
    m_graph.logger().write(LogLevel::Warn, QStringLiteral("runtime services paused"),
                           {{QStringLiteral("reason"), reason}});
    // The user is typing in another application: the window appears beside it without the focus.
    showOnboarding(context, false, OnboardingFocus::leave);
}

void ApplicationShell::openPermissionRecovery() {
    const PermissionStatus status = readPermissionStatus();
    const auto& defaults = m_graph.defaults();
    const bool consent = defaults.boolean(shell_keys::kLegalAgreementAccepted).value_or(false);
    const bool tutorialPending = defaults.boolean(shell_keys::kFirstRunTutorialPending).value_or(false);
    if (!consent || tutorialPending) {
        showOnboarding(AccessibilityOnboardingContext::initialAuthorization, true);
        return;
    }
    showOnboarding(status.accessibilityGranted ? AccessibilityOnboardingContext::runtimeFailure
                                               : AccessibilityOnboardingContext::runtimeRevocation,
                   false);
}

// Reaches every service through its getter, so what was never used is built to be stopped.
void ApplicationShell::applicationWillTerminate() {
    m_graph.typingActivity().flush();
    if (m_watchdog) {
        m_watchdog->stop();
    }
    m_graph.firstRunRegistrationCoordinator().cancel();
    m_graph.clipboardContextMonitor().stop();
    m_graph.hotkeyService().stop();
    m_graph.eventTap().stop();
}

} // namespace quill
