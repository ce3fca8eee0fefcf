/*
 * Provides the rig and the fakes with which tests run the application shell and its service graph
 * in one process. The rig owns the clock, the simulated desktop, the stores and the fakes; build()
 * passes them to the graph by pointer or reference, then the graph to the shell, and launch() runs
 * the start-up. Tests steer through public fields, move the virtual clock and read what the fakes
 * recorded. Since the graph and the shell refer to the rig's members, the order in which these are
 * declared and torn down matters.
 */
#pragma once

#include "RecordingToastSurface.h"
#include "app/AboutPresenter.h"
#include "app/ApplicationShell.h"
#include "app/OnboardingPresenter.h"
#include "app/PreferencesPresenter.h"
#include "app/ServiceGraph.h"
#include "app/ShellDefaultsKeys.h"
#include "app/UnavailableDesktop.h"
#include "core/async/VirtualClock.h"
#include "core/defaults/DefaultsStore.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "history/DesktopTypingActivity.h"
#include "history/HistoryStore.h"
#include "pinyin/FullPinyinDecoder.h"
#include "pinyin/PinyinDetector.h"
#include "platform/PermissionProbes.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/secret/InMemorySecrets.h"
#include "platform/sim/SimDesktop.h"
#include "support/CapturingLogger.h"
#include "translation/NetworkPathMonitor.h"

#include <QTemporaryDir>
#include <memory>

namespace quill::test {

using namespace std::chrono_literals;

/// The two privileges, as the test grants them. Trust readings answer at once from `accessibility`,
/// or with the next scripted reading, or — with `answerLater` — only when the test answers them. The
/// checks that do not block answer at once, or — with `checksLater` — when the test answers them or
/// leaves them unanswered.
class FakePermissionProbes final : public PermissionProbes {
public:
    // Answers from the grant alone, ignoring the script and answerLater. The count lets a test
    // prove that a path never used the blocking call.
    [[nodiscard]] bool accessibilityTrusted(bool) override {
        ++blockingReads;
        return accessibility;
    }
    // The sources have an order: answerLater beats the script, and the script beats the grant.
    // With the script {revoked} and the grant true, the answers are revoked, then granted from
    // there on. Unless answerLater is set, `done` runs before this returns.
    void readAccessibilityTrust(std::function<void(AccessibilityTrust)> done) override {
        // Counts questions, not answers, so a reading still waiting in `pending` is included.
        ++readings;
        if (answerLater) {
            pending.append(std::move(done));
        } else if (!scripted.isEmpty()) {
            // The entry leaves the script before the callback runs, so a callback that reads again
            // gets the next one.
            done(scripted.takeFirst());
        } else {
            done(accessibility ? AccessibilityTrust::granted : AccessibilityTrust::revoked);
        }
    }
    // Reports the tap's grant by itself, whereas checkPermissions() reports a tap only when
    // accessibility is granted too.
    [[nodiscard]] bool activeEventTapAvailable() override {
        ++blockingTapProbes;
        return eventTap;
    }
    void checkAccessibilityTrusted(std::function<void(AccessibilityTrust)> done) override {
        if (!checksLater) {
            done(checkedTrust(true));
            return;
        }
        // The grants are looked up when the check is answered, not when it is asked: asked while
        // trusted, with the trust then withdrawn, answerCheck() reports revoked.
        pendingChecks.append([this, done = std::move(done)](bool answered) { done(checkedTrust(answered)); });
    }
    void checkPermissions(std::function<void(AccessibilityTrust, bool)> done) override {
        if (!checksLater) {
            done(checkedTrust(true), accessibility && eventTap);
            return;
        }
        // Without an answer the result is unknown and no tap, whatever the grants say.
        pendingChecks.append([this, done = std::move(done)](bool answered) {
            done(checkedTrust(answered), answered && accessibility && eventTap);
        });
    }
    /// Answers the oldest check still waiting (with `checksLater`) from the grants as they are now.
    void answerCheck() {
        // With nothing waiting this does nothing; takeFirst() must not be called on an empty list.
        // The check is removed before it runs, so its callback may queue another.
        if (!pendingChecks.isEmpty()) {
            pendingChecks.takeFirst()(true);
        }
    }
    /// Ends the oldest check still waiting as the desktop does when its bus did not answer in time.
    void leaveCheckUnanswered() {
        if (!pendingChecks.isEmpty()) {
            pendingChecks.takeFirst()(false);
        }
    }
    /// With `tellsChanges`, the trust is observed and `tellChange()` is the desktop's notice.
    [[nodiscard]] std::unique_ptr<Observation>
    observeAccessibilityTrust(std::function<void()> changed) override {
        // Null tells the caller that no notices will come. The watchdog then has to keep reading
        // on its own beat.
        if (!tellsChanges) {
            return nullptr;
        }
        auto observation = std::make_unique<Watch>(*this);
        // The caller owns the observation; the list keeps only its address, which the observation
        // removes when it is destroyed.
        observers.append(observation.get());
        // There is one slot, so a later observation's callback replaces the earlier one.
        m_changed = std::move(changed);
        return observation;
    }
    void tellChange() {
        // The callback stays stored after its observation is gone, so the check for observers is
        // what keeps a notice from reaching a listener that has let go.
        if (!observers.isEmpty() && m_changed) {
            m_changed();
        }
    }

    /// Answers the oldest reading still waiting.
    void answer(AccessibilityTrust trust) {
        // Does nothing when no reading waits. The reading is taken off the list first, so a new
        // question asked from within the callback joins it cleanly.
        if (!pending.isEmpty()) {
            pending.takeFirst()(trust);
        }
    }

    // Both privileges start out granted, so a rig launches with working services unless the test
    // says otherwise.
    bool accessibility = true;
    bool eventTap = true;
    bool answerLater = false;
    QList<AccessibilityTrust> scripted;
    QList<std::function<void(AccessibilityTrust)>> pending;
    int blockingReads = 0;
    int blockingTapProbes = 0;
    int readings = 0;
    bool checksLater = false;
    QList<std::function<void(bool answered)>> pendingChecks;
    bool tellsChanges = false;
    QList<const Observation*> observers;

private:
    // Keeps silence apart from a "no": an unanswered check gives unknown, even when the grant has
    // been withdrawn.
    [[nodiscard]] AccessibilityTrust checkedTrust(bool answered) const {
        if (!answered) {
            return AccessibilityTrust::unknown;
        }
        return accessibility ? AccessibilityTrust::granted : AccessibilityTrust::revoked;
    }

    class Watch final : public Observation {
    public:
        explicit Watch(FakePermissionProbes& probes)
            : m_probes(probes) {}
        // Writes to the probes' list, so an observation must not outlive them. In the rig this
        // holds because the graph and the shell are declared after the probes and are torn down
        // first.
        ~Watch() override { m_probes.observers.removeAll(this); }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        FakePermissionProbes& m_probes;
    };
    std::function<void()> m_changed;
};

/// A network watch the test reports through.
class ScriptedNetwork final : public NetworkPathMonitor {
public:
    // The test and the monitor share the slot. The monitor itself goes to the graph, so the slot
    // is the test's only way to its handler.
    explicit ScriptedNetwork(std::shared_ptr<UpdateHandler> handler)
        : m_handler(std::move(handler)) {}
    // Stores the handler and reports nothing by itself; each report is a call made by the test. A
    // second start replaces the first handler.
    void start(UpdateHandler onUpdate) override { *m_handler = std::move(onUpdate); }

private:
    std::shared_ptr<UpdateHandler> m_handler;
};

/// The windows, recording what the shell asked of them.
class RecordingWindows final : public PreferencesPresenter,
                               public OnboardingPresenter,
                               public AboutPresenter {
public:
    // Comparable as a value, so a test can check the whole list of windows at once. The focus is
    // kept in a list of its own and does not take part in the comparison.
    struct Onboarding {
        AccessibilityOnboardingContext context;
        bool includesTutorial;
        friend bool operator==(const Onboarding&, const Onboarding&) = default;
    };

    // Two functions share this name: without arguments it counts the preferences window, with a
    // context it records an onboarding.
    void show() override { ++preferencesShown; }
    void showMainPage() override { ++mainPageShown; }
    void showHistoryPage() override { ++historyPageShown; }
    [[nodiscard]] bool hasVisibleWindow() const override { return visible; }
    // Keeps the hooks and the completion callback so that a test can call them in place of a real
    // window.
    void configure(TutorialHooks dependencies, std::function<void()> complete) override {
        tutorial = std::move(dependencies);
        onComplete = std::move(complete);
    }
    void show(AccessibilityOnboardingContext context, bool includesTutorial, OnboardingFocus focus) override {
        // Both lists grow in the same call, so entries with the same index describe the same
        // window.
        onboarding.append({context, includesTutorial});
        onboardingFocus.append(focus);
    }
    void showAbout() override { ++aboutShown; }

    int preferencesShown = 0;
    int mainPageShown = 0;
    int historyPageShown = 0;
    int aboutShown = 0;
    bool visible = false;
    QList<Onboarding> onboarding;
    QList<OnboardingFocus> onboardingFocus;
    TutorialHooks tutorial;
    std::function<void()> onComplete;
};

/// The shell and its service graph on the simulated desktop, the virtual clock, in-memory defaults and
/// keychain, and stores in a folder of their own; no network is reached (the hosted service is a closed
/// loopback port). An editor is frontmost. `launch()` runs the start-up.
class ShellRig {
public:
    // The history and the typing activity are made here, before any graph exists, because the
    // graph takes references to them. Their files lie in the temporary folder, which is removed
    // with the rig.
    ShellRig() {
        editor = desktop.launch(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"));
        desktop.activate(editor.pid);
        HistoryStore::Options historyOptions;
        historyOptions.databasePath = folder.filePath(QStringLiteral("history.sqlite"));
        historyOptions.clock = &clock;
        historyOptions.defaults = &defaults;
        historyOptions.logger = &log.logger();
        history = std::make_unique<HistoryStore>(historyOptions);
        DesktopTypingActivity::Options typingOptions;
        typingOptions.filePath = folder.filePath(QStringLiteral("typing-activity.json"));
        typingOptions.clock = &clock;
        typingOptions.logger = &log.logger();
        typing = std::make_unique<DesktopTypingActivity>(typingOptions);
    }

    ~ShellRig() {
        // The shell goes first because it refers to the graph. The clock then moves on while the
        // services still exist, so that delayed work finds them alive, and once more for what the
        // graph's own end leaves behind.
        shell.reset();
        clock.advance(30s);
        graph.reset();
        clock.advance(1s);
        typing.reset();
        if (history) {
            // Queued writes are finished before the store closes. The stores go after the graph
            // that refers to them, and the logger is drained last because they write to it.
            history->drainWrites();
        }
        history.reset();
        log.logger().drain();
    }

    ShellRig(const ShellRig&) = delete;
    ShellRig& operator=(const ShellRig&) = delete;

    /// Builds the graph and the shell (once).
    void build() {
        // Makes a second call harmless: a test may build early to save settings, and launch()
        // calls this again. `updates` and `opener` are read only on the first call, so setting
        // them later has no effect.
        if (graph) {
            return;
        }
        // Holds plain pointers to members of the rig. They stay valid for the graph and the shell
        // because those are declared last and destroyed first.
        DesktopBackends backends{.eventTap = &desktop.eventTap(),
                                 .keyPoster = &desktop.keyPoster(),
                                 .hotKeys = &desktop.hotKeys(),
                                 .workspace = &desktop,
                                 .inputSources = &desktop.inputSources(),
                                 .secureInput = &desktop.secureInput(),
                                 .accessibility = &desktop.accessibility(),
                                 .pasteboard = &desktop.pasteboard(),
                                 .secrets = &secrets,
                                 .permissionProbes = &probes,
                                 .systemInfo = &systemInfo,
                                 .opener = opener ? opener : &unavailable,
                                 .relauncher = &unavailable,
                                 .clock = &clock};
        // The toast log and the network slot are captured as shared pointers, so the surface and
        // the monitor made from them keep them alive by themselves.
        graph = std::make_unique<ServiceGraph>(ServiceGraph::Dependencies{
            .desktop = backends,
            .logger = log.logger(),
            .defaults = defaults,
            .trace = trace,
            .history = *history,
            .typingActivity = *typing,
            .makeToastSurface = [log =
                                     toastLog] { return std::make_unique<e2e::RecordingToastSurface>(log); },
            .officialBaseURL = QStringLiteral("https://127.0.0.1:9"),
            .makePathMonitor = [handler = network] { return std::make_unique<ScriptedNetwork>(handler); },
            .detector = [this]() -> const PinyinDetector& {
                // The hook is looked up at each request, so it can be set after build(), and it
                // runs before the detector is handed out.
                if (onDetectorAsked) {
                    onDetectorAsked();
                }
                return sharedDetector();
            },
            .decoder = []() -> const FullPinyinDecoder& { return emptyDecoder(); },
            .ownProcessID = 1,
            .appVersion = QStringLiteral("1.2.0"),
            .diagnosticsExportDirectory = folder.filePath(QStringLiteral("diagnostics")),
            .axExecutor = AXBackendExecutor::inlineCalls(),
        });
        // One recorder plays all three window roles, so whatever the shell shows lands in the same
        // object.
        shell = std::make_unique<ApplicationShell>(
            *graph, ApplicationShell::Windows{windows, windows, windows},
            ApplicationShell::Options{.appVersion = QStringLiteral("1.2.0"),
                                      .missingPinyinTables = [this] { return missingTables; },
                                      .warmUpDecoder =
                                          [this] {
                                              // Counted before the hook runs, so a hook sees its
                                              // own call included: 1 during the first warm-up.
                                              ++warmUps;
                                              if (onWarmUp) {
                                                  onWarmUp();
                                              }
                                          },
                                      .quit = [this] { ++quits; },
                                      .diagnosticsPrompt = [this] { return diagnosticsChoice; },
                                      .updates = updates,
                                      .noUpdateFound = [this] { ++noUpdateNotices; },
                                      .startup = nullptr,
                                      .prepareWindows =
                                          [this] {
                                              ++windowsPrepared;
                                              if (onPrepareWindows) {
                                                  onPrepareWindows();
                                              }
                                          }});
    }

    /// Consent given and the tutorial done, as after a completed onboarding.
    void onboarded() {
        // Call this before launch(), so the start-up finds both flags in place.
        defaults.setBool(shell_keys::kLegalAgreementAccepted, true);
        defaults.setBool(shell_keys::kFirstRunTutorialCompleted, true);
    }

    void launch() {
        build();
        shell->applicationDidFinishLaunching();
        // Settles the work the start-up posted, so a test can look at the result straight away.
        clock.settle();
    }

    void advance(Nanoseconds duration) { clock.advance(duration); }

    /// The contexts of every log line with `message`, once the logger has written what it was given.
    [[nodiscard]] QList<QJsonObject> logged(const QString& message) {
        log.logger().drain();
        return log.contexts(message);
    }

    [[nodiscard]] static const PinyinDetector& sharedDetector() {
        // One detector serves every rig in the process. It is const, so no test can change it for
        // the next.
        static const PinyinDetector detector;
        return detector;
    }
    [[nodiscard]] static const FullPinyinDecoder& emptyDecoder() {
        // Built without loading any tables and shared by all rigs, like the detector.
        static const FullPinyinDecoder decoder;
        return decoder;
    }

    // Declared first because the desktop, the trace and the logger are constructed with it;
    // members are destroyed in reverse order, so it also outlives them.
    VirtualClock clock;
    sim::SimDesktop desktop{clock};
    RunningApplication editor;
    FakePermissionProbes probes;
    secret::InMemorySecrets secrets;
    linux_platform::LinuxSystemInfo systemInfo;
    UnavailableDesktop unavailable;
    DesktopDiagnosticTrace trace{clock};
    // Takes the trace's address, so the trace has to stay declared above it.
    CapturingLogger log{clock, &trace};
    DefaultsStore defaults;
    QTemporaryDir folder;
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<DesktopTypingActivity> typing;
    std::shared_ptr<e2e::ToastLog> toastLog = std::make_shared<e2e::ToastLog>();
    // Holds an empty handler until a monitor has been started, so check it before calling it.
    std::shared_ptr<NetworkPathMonitor::UpdateHandler> network =
        std::make_shared<NetworkPathMonitor::UpdateHandler>();
    RecordingWindows windows;
    // Read anew each time the shell asks, so a test may change it after build().
    QStringList missingTables;
    std::optional<bool> diagnosticsChoice;
    int warmUps = 0;
    int quits = 0;
    /// Set before build(): the update manager and the opener the shell is given.
    UpdateManager* updates = nullptr;
    Opener* opener = nullptr;
    int noUpdateNotices = 0;
    /// Called each time a service asks for the word list (the detector), and when the shell starts
    /// loading the pinyin tables.
    std::function<void()> onDetectorAsked;
    std::function<void()> onWarmUp;
    /// How often the shell readied the windows' fonts and icon, and what it calls then.
    int windowsPrepared = 0;
    std::function<void()> onPrepareWindows;
    // Must stay above the shell, which refers to it.
    std::unique_ptr<ServiceGraph> graph;
    std::unique_ptr<ApplicationShell> shell;
};

} // namespace quill::test
