// Service start and the callbacks that connect the services to the flows, toasts and history.
#include "app/ApplicationShell.h"
#include "app/ServiceGraph.h"
#include "app/StatusBarController.h"
#include "core/async/MainThread.h"
#include "diagnostics/Logger.h"
#include "flows/CaptureController.h"
#include "flows/HotkeyTranslationCoordinator.h"
#include "flows/RealtimeController.h"
#include "flows/SentenceCommandCoordinator.h"
#include "input/AXProcessGeneration.h"
#include "input/ClipboardContextMonitor.h"
#include "input/ContextSafetyPolicy.h"
#include "input/EventTapService.h"
#include "input/HotkeyService.h"
#include "platform/SecureInput.h"
#include "replacement/ToastController.h"
#include "settings/AppearanceCenter.h"
#include "settings/DefinitePermissionRead.h"

#include <QGuiApplication>
#include <QPointer>
#include <algorithm>

namespace quill {

namespace {

/// A stacked status toast: the given fields, everything else absent or off.
ToastContent stackedStatus(const QString& title, const QString& symbol, const QString& label,
                           const std::optional<QString>& chinese) {
    ToastContent content;
    content.title = title;
    content.systemImage = symbol;
    content.accessibilityLabel = label;
    content.chineseTranslation = chinese;
    content.stacksStatus = true;
    return content;
}

// Control characters are all in the basic plane: no conversion of the text per key.
bool hasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

// The key listener runs first: it needs neither the word list nor the flows, and the word list starts
// loading right after it. What it hears meanwhile reaches the main thread through the event queue, so
// every key is handled on a later turn, after the flows below are wired in this one; wiring them waits
// for the word list when it is still loading.
// The fresh Accessibility check that decides between running and pausing answers off the main thread;
// until it does, the hot key and the watchdog wait. A check the bus left unanswered is asked again: only a
// definite "no" pauses.
void ApplicationShell::startServices() {
    auto& tap = m_graph.eventTap();
    pushSettingsToEventTap(m_graph.settingsStore().settings());
    const bool tapRunning = tap.start();
    markStartup(QStringLiteral("key_listener"));
    startWordTables();
    const QPointer<ApplicationShell> self(this);
    m_freshRead->readAccessibility(
        [self, tapRunning](bool trusted) {
            if (self) {
                self->freshAccessibilityCheckRead(trusted, tapRunning);
            }
        },
        [self](int readings) {
            if (self) {
                self->m_graph.logger().write(LogLevel::Info, QStringLiteral("permissions unanswered"),
                                             {{QStringLiteral("readings"), readings}});
            }
        });
    prepareWindows();  // beside the word list, which may still be loading
    ensureStatusBar(); // before anything waits for the word list
    markStartup(QStringLiteral("status_bar"));

    m_graph.clipboardContextMonitor().start();
    connectCoordinatorFeedback();
    m_graph.coordinator().setStatusPresenter(m_statusBar);
    connectHotkeyService();
    m_graph.settingsStore().setOnChange([self](const AppSettings& settings) {
        if (self) {
            self->applySettingsChange(settings);
        }
    });
    connectEventTap();
    tap.setRealtimeController(m_graph.realtimeControllerHandle().lock());
    // A capture that starts drops any half-typed realtime word.
    m_graph.captureController().onStartCapture = [realtime = m_graph.realtimeControllerHandle()] {
        if (const auto controller = realtime.lock()) {
            controller->handleInvalidation();
        }
    };
    tap.setCaptureController(m_graph.captureControllerHandle().lock());
    observeOwnActivation();
    markStartup(QStringLiteral("services_wired"));
    m_servicesWired = true;
    if (m_freshCheck) {
        freshAccessibilityCheckRead(m_freshCheck->trusted, m_freshCheck->tapRunning);
    }
}

// Runs once the services are wired and the fresh check has answered, in either order.
void ApplicationShell::freshAccessibilityCheckRead(bool trusted, bool tapRunning) {
    if (!m_servicesWired) {
        m_freshCheck = FreshCheck{trusted, tapRunning};
        return;
    }
    m_freshCheck.reset();
    m_graph.logger().write(LogLevel::Info, QStringLiteral("permissions"),
                           {{QStringLiteral("accessibility"), trusted}});
    if (m_lifecycle.isPaused) { // the tap asked for a pause meanwhile
        return;
    }
    if (trusted && tapRunning) {
        [[maybe_unused]] const bool registered =
            m_graph.hotkeyService().start(m_graph.settingsStore().settings().hotkey);
        refreshApplicationUIActive();
        startRuntimePermissionMonitoring();
    } else {
        handleEventTapSafetyPause(trusted ? EventTapSafetyPauseReason::reenableFailed
                                          : EventTapSafetyPauseReason::permissionRevoked);
    }
}

// The selection translation reports through callbacks; each becomes a toast or a history row.
void ApplicationShell::connectCoordinatorFeedback() {
    ToastController* toasts = &m_graph.toasts();
    ConversionHistory* history = &m_graph.history();
    HotkeyTranslationCoordinator::Callbacks callbacks;
    callbacks.onHistorySave = [history](const QString& original, const QString& translation,
                                        const std::optional<QString>& application, qint64 latencyMs) {
        history->insert(original, translation, application, latencyMs);
    };
    callbacks.onTranslationStart = [toasts] { toasts->show(QStringLiteral("翻译中…"), std::nullopt, 3.5); };
    const auto copied = [toasts](const QString&, const QString&, const QString& chinese) {
        toasts->present(stackedStatus(QStringLiteral("已复制到剪贴板"), QStringLiteral("doc.on.doc"),
                                      QStringLiteral("已复制到剪贴板"), chinese),
                        6);
    };
    callbacks.onTranslationResult = copied;
    callbacks.onTranslationClipboardFallback = copied;
    callbacks.onProofreadUnchanged = [toasts](const std::optional<QString>& chinese) {
        toasts->present(stackedStatus(QString(), QStringLiteral("checkmark"),
                                      QStringLiteral("语法检查完成，无需修改"), chinese),
                        6);
    };
    callbacks.onTranslationAbstain = [toasts](TranslationAbstainReason reason) {
        toasts->showAbstain(reason, 3);
    };
    callbacks.onTranslationError = [toasts](const QString& message) {
        toasts->show(QStringLiteral("翻译失败"), message, 4);
    };
    callbacks.onTranslationNoSelection = [toasts] {
        toasts->show(QStringLiteral("未检测到选中文本"), std::nullopt, 3.5);
    };
    callbacks.onTranslationTooLong = [toasts] {
        toasts->show(QStringLiteral("选中文本过长"), std::nullopt, 3.5);
    };
    callbacks.onTranslationSensitiveInput = [toasts] {
        toasts->show(QStringLiteral("为保护隐私，已跳过敏感输入框"), std::nullopt, 3.5);
    };
    m_graph.coordinator().setCallbacks(std::move(callbacks));
}

void ApplicationShell::connectHotkeyService() {
    auto& service = m_graph.hotkeyService();
    const auto coordinator = m_graph.coordinatorHandle();
    service.onTranslate = [coordinator] {
        postToMain([coordinator] {
            if (const auto translation = coordinator.lock()) {
                translation->trigger();
            }
        });
    };
    const QPointer<ApplicationShell> self(this);
    service.onRegistrationFailure = [self](HotKeys::Status status) {
        if (!self) {
            return;
        }
        self->m_graph.logger().write(LogLevel::Warn, QStringLiteral("global shortcut registration failed"),
                                     {{QStringLiteral("status"), status}});
        postToMain([self] {
            if (self) {
                self->m_graph.toasts().show(QStringLiteral("快捷键不可用"),
                                            QStringLiteral("可能已被其他应用占用，请重新设置"), 4);
            }
        });
    };
}

void ApplicationShell::pushSettingsToEventTap(const AppSettings& settings) {
    auto& tap = m_graph.eventTap();
    tap.setDoubleSpaceAnyInputSource(settings.doubleSpaceAnyInputSource);
    tap.setSpaceGestureMode(settings.spaceGestureMode);
    // A fresh recogniser for the modifier, timed by the desktop's double-click interval.
    tap.setDoubleModifierTrigger(settings.hotkey.doubleModifierKey());
}

// The settings fan-out: the editors persist, then call this with the new record.
void ApplicationShell::applySettingsChange(const AppSettings& settings) {
    AppearanceCenter::shared().setMode(settings.appearanceMode);
    ensureStatusBar();
    m_statusBar->rebuildMenu();
    if (!m_lifecycle.isPaused) {
        auto& service = m_graph.hotkeyService();
        if (!service.currentConfig() || *service.currentConfig() != settings.hotkey) {
            [[maybe_unused]] const bool registered = service.start(settings.hotkey);
        }
    }
    pushSettingsToEventTap(settings);
    if (!settings.realtimeEnabled && m_graph.isBuilt(QStringLiteral("captureController")) &&
        m_graph.captureController().isCapturing()) {
        m_graph.captureController().cancel();
    }
}

void ApplicationShell::hotkeyRecordingChanged(bool recording) {
    m_graph.eventTap().setHotkeyRecording(recording); // also forgets a half-recognised double tap
    auto& service = m_graph.hotkeyService();
    if (recording) {
        service.stop(); // keeps its configuration
        return;
    }
    if (!m_lifecycle.isPaused && service.currentConfig()) {
        [[maybe_unused]] const bool registered = service.start(*service.currentConfig());
    }
}

void ApplicationShell::preferencesChanged() {
    ensureStatusBar();
    m_statusBar->rebuildMenu();
}

// Every handler reads the activity sequence in the tap's callback and does its work on a later turn, so
// the tap never waits for a flow and an abort never reaches a command started by a later gesture.
void ApplicationShell::connectEventTap() {
    auto& tap = m_graph.eventTap();
    const QPointer<ApplicationShell> self(this);
    const auto command = m_graph.sentenceCommandHandle();
    const auto coordinator = m_graph.coordinatorHandle();
    const auto realtime = m_graph.realtimeControllerHandle();
    EventTapService* tapPointer = &tap;
    const auto abortActive = [tapPointer, command](SentenceCommandAbortReason reason) {
        const auto sequence = tapPointer->physicalActivitySequence();
        postToMain([command, reason, sequence] {
            if (const auto active = command.lock()) {
                active->abortActiveSentenceCommand(reason, std::nullopt, sequence);
            }
        });
    };

    tap.onEscape = [tapPointer, command, coordinator] {
        const auto sequence = tapPointer->physicalActivitySequence();
        postToMain([command, coordinator, sequence] {
            if (const auto active = command.lock()) {
                active->abortActiveSentenceCommand(SentenceCommandAbortReason::escape, std::nullopt,
                                                   sequence);
            }
            if (const auto translation = coordinator.lock()) {
                translation->cancel();
            }
        });
    };
    tap.onSentenceReplayInterrupted = [tapPointer, command](const SentenceReplayInterruption& interruption) {
        const auto sequence = tapPointer->physicalActivitySequence();
        postToMain([command, interruption, sequence] {
            const auto active = command.lock();
            if (!active) {
                return;
            }
            switch (interruption.kind) {
            case SentenceReplayInterruption::Kind::keyboard:
                active->abortInterruptedSentenceCommand(SentenceCommandAbortReason::keyboard,
                                                        interruption.keyCode, sequence);
                break;
            case SentenceReplayInterruption::Kind::escape:
                active->abortInterruptedSentenceCommand(SentenceCommandAbortReason::escape, std::nullopt,
                                                        sequence);
                break;
            case SentenceReplayInterruption::Kind::focusChange:
                active->abortInterruptedSentenceCommand(SentenceCommandAbortReason::focusChange, std::nullopt,
                                                        sequence);
                break;
            }
        });
    };
    // Most keys find no command to stop and nothing to prewarm: they post nothing (each post wakes the
    // loop). A command posted but not started yet needs no abort: its start finds the input session over.
    tap.onKeyDown = [self, tapPointer, command](const KeyEventPayload& payload) {
        if (const auto active = command.lock(); active && active->hasCommandToStop()) {
            const auto sequence = tapPointer->physicalActivitySequence();
            postToMain([command, sequence] {
                if (const auto active = command.lock()) {
                    active->abortActiveSentenceCommand(SentenceCommandAbortReason::keyboard, std::nullopt,
                                                       sequence);
                }
            });
        }
        if (self) {
            self->scheduleAXPrewarmIfNeeded(payload);
        }
        return false;
    };
    tap.onMouseDown = [abortActive] { abortActive(SentenceCommandAbortReason::focusChange); };
    tap.onDoubleSpaceRecognized = [command](const std::optional<QString>& text,
                                            const SentenceCommandToken& token) {
        postToMain([command, text, token] {
            if (const auto active = command.lock()) {
                active->startSentenceCommand(text, token);
            }
        });
    };
    tap.onDoubleModifierRecognized = [coordinator, realtime] {
        postToMain([coordinator, realtime] {
            if (const auto controller = realtime.lock()) {
                controller->handleInvalidation();
            }
            if (const auto translation = coordinator.lock()) {
                translation->trigger();
            }
        });
    };
    tap.onSafetyPauseRequested = [self](EventTapSafetyPauseReason reason) {
        postToMain([self, reason] {
            if (self) {
                self->handleEventTapSafetyPause(reason);
            }
        });
    };
}

// Wakes the accessibility tree of the application being typed into, ahead of a realtime conversion.
// Runs in the key callback: in-memory checks only, the rest on a later turn. Typing asks on every key:
// an application found prewarmed (or never to be) is remembered, and one check at a time is posted.
void ApplicationShell::scheduleAXPrewarmIfNeeded(const KeyEventPayload& payload) {
    if (m_prewarmCheckPosted || !m_graph.settingsStore().settings().realtimeEnabled) {
        return;
    }
    if ((payload.flags & (keys::kFlagControl | keys::kFlagOption | keys::kFlagCommand)) != 0) {
        return;
    }
    if (payload.typedCharacter.isEmpty() || hasControlCharacter(payload.typedCharacter)) {
        return;
    }
    const auto& desktop = m_graph.desktop();
    const auto generation = AXProcessGeneration::current(*desktop.workspace, m_graph.ownProcessID());
    if (!generation || generation == m_prewarmSettled) {
        return;
    }
    auto& resolver = m_graph.axTargetResolver();
    if (ContextSafetyPolicy::isSensitiveApplication(generation->bundleID) ||
        resolver.isRolePrewarmed(*generation)) {
        m_prewarmSettled = generation;
        return;
    }
    if (!resolver.needsPrewarm(*generation)) {
        return; // under way
    }
    m_prewarmCheckPosted = true;
    const QPointer<ApplicationShell> self(this);
    postToMain([self, generation = *generation] {
        if (!self) {
            return;
        }
        self->m_prewarmCheckPosted = false;
        // The secure-input probe is a round trip to the server: not for every key, nor in the callback.
        if (!self->m_graph.desktop().secureInput->isSecureEventInputEnabled()) {
            self->m_graph.axTargetResolver().prewarm(generation);
        }
    });
}

void ApplicationShell::observeOwnActivation() {
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QPointer<ApplicationShell> self(this);
        m_ownActivation = connect(application, &QGuiApplication::applicationStateChanged, this,
                                  [self](Qt::ApplicationState) {
                                      postToMain([self] {
                                          if (self) {
                                              self->refreshApplicationUIActive();
                                          }
                                      });
                                  });
    }
}

void ApplicationShell::refreshApplicationUIActive() {
    const bool toolkitActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // Leaving one of our windows for another application, the toolkit reports it inactive only after a
    // wait for a focus-in of its own (some 400 ms on X11), and the keys typed there meanwhile would be
    // taken for our own window's. The window manager's active window tells the switch at once.
    const auto front = m_graph.desktop().workspace->frontmostApplication();
    const bool frontIsOwn = !front || front->pid == m_graph.ownProcessID();
    m_graph.eventTap().setApplicationUIActive(toolkitActive && frontIsOwn);
}

} // namespace quill
