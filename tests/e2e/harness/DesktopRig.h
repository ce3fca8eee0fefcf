#pragma once

#include "HeldKeyPoster.h"
#include "IdleRealtime.h"
#include "LogLines.h"
#include "RecordingToastSurface.h"
#include "core/async/Clock.h"
#include "core/defaults/DefaultsStore.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/Logger.h"
#include "flows/ConversionHistory.h"
#include "flows/IdleSentenceCapture.h"
#include "flows/SentenceCommandCoordinator.h"
#include "flows/SentenceTranslating.h"
#include "input/AXTargetResolver.h"
#include "input/AccessibilityReader.h"
#include "input/ClipboardContextMonitor.h"
#include "input/ContextEngine.h"
#include "input/EventTapService.h"
#include "input/SystemAXTargetResolverBackend.h"
#include "platform/sim/SimDesktop.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/ToastController.h"
#include "settings/SettingsStore.h"

#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>

namespace quill::e2e {

using namespace std::chrono_literals;

/// The simulated desktop with the services of the sentence command wired as the application delegate
/// wires them: in-memory defaults, a log folder of its own, the event tap with its callbacks, the
/// accessibility reader and target resolver, the replacement engine, the toast controller over a
/// recording window, the reference-context store and the clipboard monitor. An editor is frontmost with
/// an empty focused field. Runs on the clock it is given: a `VirtualClock` moves only when the test
/// says so; any other clock runs the real event loop.
class DesktopRig {
public:
    explicit DesktopRig(Clock& clock);
    virtual ~DesktopRig();
    DesktopRig(const DesktopRig&) = delete;
    DesktopRig& operator=(const DesktopRig&) = delete;

    /// Creates the sentence command over `translator` and `history`, connects the event tap's callbacks
    /// and the activation observer to it, and starts the tap. Both must outlive the rig.
    void startSentenceCommand(SentenceTranslating& translator, ConversionHistory& history);
    [[nodiscard]] SentenceCommandCoordinator& coordinator() { return *m_coordinator; }
    [[nodiscard]] SentenceCommandServices services(SentenceTranslating& translator,
                                                   ConversionHistory& history);
    /// Aborts any command and lets every task and toast run to its end (idempotent). A derived rig calls
    /// it first, while the services it added still exist.
    void shutDown();

    // The user.
    /// Types `text` key by key on the physical keyboard (characters the US layout cannot type are skipped).
    void type(const QString& text);
    /// An input method commits `text` with one key press.
    void commit(const QString& text);
    /// Two presses of the space bar `gap` apart.
    void doubleSpace(Nanoseconds gap = 80ms);

    // Time.
    /// Whether the rig runs on a virtual clock.
    [[nodiscard]] bool isVirtual() const;
    /// Lets every running task and toast come to its end: 30 s of virtual time, or a moment of real time.
    void settleEverything();
    /// Lets `duration` pass: a virtual clock advances (firing what falls due), a real one runs the loop.
    void wait(Nanoseconds duration);
    /// Lets time pass in `step`s until `done` holds; false when `limit` passed first.
    [[nodiscard]] bool waitUntil(const std::function<bool()>& done, Nanoseconds limit,
                                 Nanoseconds step = std::chrono::milliseconds(5));
    /// Runs posted work and network events, time standing still on a virtual clock, until `done` holds;
    /// false when it did not within `limit` of real time.
    [[nodiscard]] bool runUntil(const std::function<bool()>& done, Nanoseconds limit = 10s);

    [[nodiscard]] sim::SimFocusedField& field() { return desktop.focusedField(); }
    [[nodiscard]] sim::SimAccessibility& ax() { return desktop.accessibility(); }
    [[nodiscard]] const std::optional<ToastContent>& visibleToast() const { return toastLog->visible; }
    /// Told first of every change of the frontmost application (the flows a derived rig adds).
    std::function<void(const std::optional<RunningApplication>&)> onApplicationActivated;

    Clock& clock;
    sim::SimDesktop desktop{clock};
    /// The poster the replacement engine types through: the desktop's, which may hold keys on their way.
    HeldKeyPoster keyPoster{desktop.keyPoster(), desktop.focusedField()};
    DesktopDiagnosticTrace trace{clock};
    QTemporaryDir logDirectory;
    LogLines logs;
    Logger logger;
    DefaultsStore defaults;
    SettingsStore settingsStore{defaults};
    EventTapService tap;
    AccessibilityReader reader;
    SystemAXTargetResolverBackend resolverBackend{desktop.accessibility()};
    /// Inline: the simulated desktop answers at once, and its tests stay deterministic.
    AXTargetResolver resolver{resolverBackend, logger, clock, AXBackendExecutor::inlineCalls()};
    /// The resolver the sentence command is given; set before `startSentenceCommand` to use another.
    AXTargetResolver* commandResolver = &resolver;
    std::shared_ptr<ReplaceEngine> engine;
    std::shared_ptr<ToastLog> toastLog = std::make_shared<ToastLog>();
    ToastController toasts;
    ContextEngine contextEngine;
    ClipboardContextMonitor clipboardMonitor;
    IdleSentenceCapture capture;
    /// The capture the sentence command is given; set before `startSentenceCommand` to use another.
    SentenceCaptureHooks* captureHooks = &capture;
    std::shared_ptr<IdleRealtime> realtime;
    RunningApplication editor;

private:
    void connectEventTap();

    std::shared_ptr<SentenceCommandCoordinator> m_coordinator;
    bool m_shutDown = false;
};

} // namespace quill::e2e
