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
#include "platform/Observation.h"
#include "presets/FirstRunRegistrationCoordinator.h"
#include "replacement/ToastController.h"
#include "settings/DefinitePermissionRead.h"
#include "settings/RawEnum.h"

#include <QPointer>

namespace quill {

bool ApplicationShell::isWatchdogRunning() const {
    return m_watchdogRunning;
}

// Accessibility is checked once a second; the tap reports its own failures through the safety pause.
// The reading never blocks the main thread, and only a confirmed "no" pauses: a slow bus is not a "no".
// Where the desktop tells of every change of the trust, a "yes" holds until it does: the readings stop
// meanwhile, and the process is not woken while nothing changes.
void ApplicationShell::startRuntimePermissionMonitoring() {
    stopRuntimePermissionMonitoring();
    m_lifecycle.isPaused = false;
    m_watchdogRunning = true;
    const QPointer<ApplicationShell> self(this);
    m_trustChanges = m_graph.permissionManager().observeAccessibilityTrust([self] {
        if (self && self->m_watchdogRunning) {
            self->pollAccessibilityTrust();
            self->checkAccessibilityTrust();
        }
    });
    pollAccessibilityTrust();
}

void ApplicationShell::pollAccessibilityTrust() {
    if (!m_watchdog || !m_watchdog->isActive()) {
        m_watchdog = std::make_unique<RepeatingTimer>(m_graph.clock(), kWatchdogInterval,
                                                      [this] { checkAccessibilityTrust(); });
    }
}

void ApplicationShell::stopRuntimePermissionMonitoring() {
    m_watchdogRunning = false;
    if (m_watchdog) {
        m_watchdog->stop(); // may be running its tick: stopped, not destroyed
    }
    m_trustChanges.reset();
    ++m_watchdogGeneration; // a reading still out belongs to the stopped watchdog
    m_trustReadPending = false;
    m_revocationCheck = {};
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
        if (trust == AccessibilityTrust::granted && m_trustChanges && m_watchdog) {
            m_watchdog->stop(); // until the desktop tells of a change
        }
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
    stopRuntimePermissionMonitoring();
    ensureStatusBar();
    m_statusBar->rebuildMenu();
    m_graph.logger().write(LogLevel::Warn, QStringLiteral("runtime services paused"),
                           {{QStringLiteral("reason"), reason}});
    // The user is typing in another application: the window appears beside it without the focus.
    showOnboarding(context, false, OnboardingFocus::leave);
}

void ApplicationShell::openPermissionRecovery() {
    const QPointer<ApplicationShell> self(this);
    m_recoveryRead->readStatus([self](PermissionStatus status) {
        if (self) {
            self->m_menuPermissions = status;
            self->showPermissionRecovery(status);
        }
    });
}

void ApplicationShell::showPermissionRecovery(PermissionStatus status) {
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
    stopRuntimePermissionMonitoring();
    m_gateRead->cancel();
    m_freshRead->cancel();
    m_recoveryRead->cancel();
    m_graph.firstRunRegistrationCoordinator().cancel();
    m_graph.sentenceCommand().close();
    m_graph.clipboardContextMonitor().stop();
    m_graph.hotkeyService().stop();
    m_graph.eventTap().stop();
}

} // namespace quill
