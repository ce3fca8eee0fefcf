/*
 * Puts the event tap, reader, replace engine and command coordinator on a simulated desktop and
 * gives tests the means to type and to pass time. Keys go through the tap, whose callbacks post
 * work to later main-thread turns, where the coordinator starts or aborts a command. Waiting
 * depends on the clock's dynamic type: a virtual one is advanced, a real one runs the Qt event
 * loop. startSentenceCommand has to come before the gesture, and shutDown cancels work and lets
 * posted tasks finish before it drops the coordinator.
 */
#include "DesktopRig.h"

#include "core/async/MainThread.h"
#include "core/async/VirtualClock.h"
#include "replacement/SyntheticKeyEventSink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace quill::e2e {

namespace {
// The options keep pointers to the clock and the trace and a reference to the lines, so these
// three must outlive the logger made from them.
Logger::Options logOptions(const QString& folder, const Clock& clock, DesktopDiagnosticTrace& trace,
                           LogLines& lines) {
    Logger::Options options;
    options.logDirectory = folder;
    options.clock = &clock;
    options.trace = &trace;
    options.console = [&lines](const QByteArray& line) { lines.append(line); };
    return options;
}
} // namespace

// Members are built in the order the class declares them, whatever the order of this list. Several
// take earlier ones, as the logger takes the log folder and the engine takes the tap and the
// logger, so moving a declaration can hand over a member that is not built yet.
DesktopRig::DesktopRig(Clock& clock)
    : clock(clock)
    , logger(logOptions(logDirectory.path(), clock, trace, logs))
    , tap({desktop.eventTap(), desktop, desktop.inputSources(), desktop.secureInput(), clock, trace}, logger,
          [] { return true; })
    , reader({desktop.accessibility(), desktop, desktop.secureInput(), clock}, logger)
    , engine(ReplaceEngine::create(tap, logger, SyntheticKeyEventSink::posting(keyPoster), clock))
    , toasts(std::make_unique<RecordingToastSurface>(toastLog), clock, logger)
    , clipboardMonitor({contextEngine, logger, desktop.pasteboard(), clock, desktop},
                       ClipboardContextMonitor::readerSnapshotProvider(reader))
    , realtime(std::make_shared<IdleRealtime>(settingsStore)) {
    logger.setDebugEnabled(true);
    editor = desktop.launch(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"));
    // The activation handler is set later, in connectEventTap, so this first switch reaches no
    // coordinator.
    desktop.activate(editor.pid);
}

// The logger is drained last, after shutDown has let the remaining work write its lines.
DesktopRig::~DesktopRig() {
    shutDown();
    logger.drain();
}

// Runs once: a test may call it early, and the destructor's call then returns at the flag. Sources
// are stopped before the remaining work is drained, so nothing new comes in during that wait.
void DesktopRig::shutDown() {
    if (m_shutDown) {
        return;
    }
    m_shutDown = true;
    // Empty when the test did not start the sentence command.
    if (m_coordinator) {
        m_coordinator->abortActiveSentenceCommand(SentenceCommandAbortReason::permissionRevoked, std::nullopt,
                                                  std::nullopt);
    }
    engine->cancel();
    clipboardMonitor.stop();
    tap.stop();
    settleEverything();
    // The handlers hold `this`, so they are cleared before the rig's members go. The coordinator
    // goes last, as tasks run while settling may still lock it.
    desktop.setOnActivation({});
    desktop.accessibility().setFocusObserver({});
    m_coordinator.reset();
}

// The translator and the history belong to the caller and serve the coordinator until shutDown, so
// a test declares them before the rig to have them destroyed after it.
SentenceCommandServices DesktopRig::services(SentenceTranslating& translator, ConversionHistory& history) {
    return SentenceCommandServices{.eventTap = tap,
                                   .reader = reader,
                                   .resolver = *commandResolver,
                                   .workspace = desktop,
                                   .secureInput = desktop.secureInput(),
                                   .engine = *engine,
                                   .toasts = toasts,
                                   .contextEngine = contextEngine,
                                   .clipboardMonitor = clipboardMonitor,
                                   .settingsStore = settingsStore,
                                   .translator = translator,
                                   .history = history,
                                   .capture = *captureHooks,
                                   .logger = logger,
                                   .clock = clock,
                                   .ownProcessID = QCoreApplication::applicationPid()};
}

// The order matters: connectEventTap takes a weak pointer to the coordinator as it is at that
// moment, so wiring first would leave callbacks that do nothing. The tap starts last, with its
// callbacks in place.
void DesktopRig::startSentenceCommand(SentenceTranslating& translator, ConversionHistory& history) {
    m_coordinator = SentenceCommandCoordinator::create(services(translator, history));
    connectEventTap();
    clipboardMonitor.start();
    [[maybe_unused]] const bool started = tap.start();
}

// As the application delegate wires them: every callback reads the activity sequence at once and hands
// its work to a task on a later turn.
void DesktopRig::connectEventTap() {
    tap.setRealtimeController(realtime);
    tap.setFocusCapture(
        [this](std::int32_t pid) { return reader.captureFocusedElementIdentityAtCommandBoundary(pid); });

    // Weak, so that neither callbacks nor posted tasks keep the coordinator alive after shutDown.
    // A task that runs later finds nothing to lock and does nothing.
    const std::weak_ptr<SentenceCommandCoordinator> weak = m_coordinator;
    const auto abortActive = [this, weak](SentenceCommandAbortReason reason) {
        // Taken now because more input may come before the task runs: an Escape at sequence 7 is
        // reported with 7 even if a further key has made it 8 by then.
        const auto sequence = tap.physicalActivitySequence();
        postToMain([weak, reason, sequence] {
            if (const auto coordinator = weak.lock()) {
                coordinator->abortActiveSentenceCommand(reason, std::nullopt, sequence);
            }
        });
    };
    tap.onDoubleSpaceRecognized = [weak](const std::optional<QString>& text,
                                         const SentenceCommandToken& token) {
        postToMain([weak, text, token] {
            if (const auto coordinator = weak.lock()) {
                coordinator->startSentenceCommand(text, token);
            }
        });
    };
    tap.onEscape = [abortActive] { abortActive(SentenceCommandAbortReason::escape); };
    tap.onKeyDown = [abortActive](const KeyEventPayload&) {
        abortActive(SentenceCommandAbortReason::keyboard);
        return false;
    };
    tap.onMouseDown = [abortActive] { abortActive(SentenceCommandAbortReason::focusChange); };
    tap.onSentenceReplayInterrupted = [this, weak](const SentenceReplayInterruption& interruption) {
        const auto sequence = tap.physicalActivitySequence();
        postToMain([weak, interruption, sequence] {
            const auto coordinator = weak.lock();
            if (!coordinator) {
                return;
            }
            // Interruptions of the replay go to their own abort method, and the keyboard case
            // alone passes on the key code.
            switch (interruption.kind) {
            case SentenceReplayInterruption::Kind::keyboard:
                coordinator->abortInterruptedSentenceCommand(SentenceCommandAbortReason::keyboard,
                                                             interruption.keyCode, sequence);
                break;
            case SentenceReplayInterruption::Kind::escape:
                coordinator->abortInterruptedSentenceCommand(SentenceCommandAbortReason::escape, std::nullopt,
                                                             sequence);
                break;
            case SentenceReplayInterruption::Kind::focusChange:
                coordinator->abortInterruptedSentenceCommand(SentenceCommandAbortReason::focusChange,
                                                             std::nullopt, sequence);
                break;
            }
        });
    };
    desktop.setOnActivation(
        [this, weak](const std::optional<RunningApplication>& application, std::uint64_t timestamp) {
            if (onApplicationActivated) {
                onApplicationActivated(application);
            }
            postToMain([this, weak, timestamp] {
                // The tap gets the time of the switch itself, not of this later turn, and hears of
                // it before the coordinator acts.
                tap.applicationActivated(timestamp);
                const auto coordinator = weak.lock();
                if (!coordinator) {
                    return;
                }
                const auto& active = coordinator->activeSentenceCommandRequest();
                if (active && coordinator->sentenceCommandFocusLeft(*active)) {
                    // Copied because `active` refers to the coordinator's own request, which the
                    // abort may clear while the token is still in use.
                    const SentenceCommandToken token = active->token;
                    coordinator->abortActiveSentenceCommand(SentenceCommandAbortReason::focusChange, token,
                                                            std::nullopt);
                }
                // Asked again rather than taken from the event, since the front application may
                // have changed again before this turn.
                coordinator->applicationActivated(desktop.frontmostApplication());
            });
        });
    desktop.accessibility().setFocusObserver([this, weak] {
        if (const auto coordinator = weak.lock()) {
            coordinator->applicationActivated(desktop.frontmostApplication());
        }
    });
}

// Each character is followed by 30 ms, so the 20 characters of "wo xiang chi pingguo" take 600 ms.
void DesktopRig::type(const QString& text) {
    for (const QChar character : text) {
        desktop.keyboard().type(QString(character));
        wait(30ms);
    }
}

void DesktopRig::commit(const QString& text) {
    desktop.keyboard().press(keys::kA, text);
}

// Time passes between the presses but not after the second one: the caller waits for whatever the
// gesture starts.
void DesktopRig::doubleSpace(Nanoseconds gap) {
    desktop.keyboard().press(keys::kSpace);
    wait(gap);
    desktop.keyboard().press(keys::kSpace);
}

bool DesktopRig::isVirtual() const {
    return dynamic_cast<const VirtualClock*>(&clock) != nullptr;
}

void DesktopRig::settleEverything() {
    if (isVirtual()) {
        wait(30s); // every task and toast runs to its end
    } else {
        // The condition is never met, so this runs the event loop for the full 300 ms and its
        // false result means nothing.
        [[maybe_unused]] const bool idle = runUntil([] { return false; }, 300ms);
    }
}

void DesktopRig::wait(Nanoseconds duration) {
    if (auto* virtualClock = dynamic_cast<VirtualClock*>(&clock)) {
        virtualClock->advance(duration);
        return;
    }
    QEventLoop loop;
    // The cast cuts off fractions: on a real clock 1.5 ms becomes 1 ms, and less than 1 ms becomes
    // 0.
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(duration), &loop,
                       &QEventLoop::quit);
    loop.exec();
}

// Checks before the first step and once more after the last, so it can overrun by less than a
// step: a limit of 25 ms with steps of 10 ms gives up at 30. The step must be above zero, or an
// unmet condition would keep it here for good.
bool DesktopRig::waitUntil(const std::function<bool()>& done, Nanoseconds limit, Nanoseconds step) {
    for (Nanoseconds waited{0}; !done(); waited += step) {
        if (waited >= limit) {
            return false;
        }
        wait(step);
    }
    return true;
}

// The limit counts real time even on a virtual clock, because sockets answer in real time. A
// condition that already holds returns true whatever the limit.
bool DesktopRig::runUntil(const std::function<bool()>& done, Nanoseconds limit) {
    auto* virtualClock = dynamic_cast<VirtualClock*>(&clock);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.nsecsElapsed() > limit.count()) {
            return false;
        }
        if (virtualClock) {
            // Runs the work that is due on the virtual clock between rounds of Qt events, so what
            // a network reply sets off can go on without virtual time passing.
            virtualClock->settle();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

} // namespace quill::e2e
