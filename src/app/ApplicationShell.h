#pragma once

#include "app/AccessibilityOnboardingContext.h"
#include "app/OnboardingFocus.h"
#include "app/ServiceLaunchGate.h"
#include "app/StatusMenuActions.h"
#include "app/StatusMenuState.h"
#include "input/AXProcessGeneration.h"
#include "input/EventTapSafetyPauseReason.h"
#include "settings/PermissionStatus.h"
#include "settings/RuntimePermissionLifecycle.h"
#include "settings/TrustRevocationCheck.h"
#include "ui/tutorial/FirstRunTutorialPreparation.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

class AboutPresenter;
class DefinitePermissionRead;
class Observation;
class OnboardingPresenter;
class PreferencesPresenter;
class RepeatingTimer;
class ServiceGraph;
class StartupPhases;
class StatusBarController;
class UpdateManager;
struct AppSettings;
struct KeyEventPayload;

/// The application around the services: start-up behind the consent and permission gate, the wiring
/// of every service, the tray item, the runtime pause when a permission goes, the first-run hooks and
/// shutdown. Main thread only; every callback it hands out holds it weakly.
class ApplicationShell final : public QObject, public StatusMenuActions {
    Q_OBJECT
public:
    struct Windows {
        PreferencesPresenter& preferences;
        OnboardingPresenter& onboarding;
        AboutPresenter& about;
    };
    struct Options {
        /// This build's version ("QXLastSeenVersion").
        QString appVersion;
        /// The pinyin table files that cannot be read; empty when all can.
        std::function<QStringList()> missingPinyinTables;
        /// Loads the full-pinyin decoder's tables off the main thread.
        std::function<void()> warmUpDecoder;
        /// Ends the application.
        std::function<void()> quit;
        /// Asks the user what to do about a problem (the tray's diagnostics help); the alert when empty.
        std::function<std::optional<bool>()> diagnosticsPrompt;
        /// What is known about updates; the tray offers updates only while it holds an updater.
        UpdateManager* updates = nullptr;
        /// Tells the user that a check they asked for found nothing.
        std::function<void()> noUpdateFound;
        /// Where the start-up notes how long its steps took; none in tests.
        StartupPhases* startup = nullptr;
        /// Readies what the windows need (fonts, icon); called once, before the first window shows and
        /// after the key listener starts.
        std::function<void()> prepareWindows;
    };

    static constexpr auto kWatchdogInterval = std::chrono::seconds(1);
    static constexpr auto kSupportAddress = "support@quillorane.com";

    ApplicationShell(ServiceGraph& graph, Windows windows, Options options, QObject* parent = nullptr);
    ~ApplicationShell() override;

    // Start-up.
    void applicationDidFinishLaunching();
    void startServicesIfAllowed(bool legalAgreementAccepted, PermissionStatus status);

    // Pause, recovery and shutdown.
    void startRuntimePermissionMonitoring();
    void handleEventTapSafetyPause(EventTapSafetyPauseReason reason);
    /// A reopen request (a second start): the preferences on their home page unless a window shows.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void showPreferences();
    void applicationWillTerminate();

    // Hooks of the preferences window.
    /// The hot-key recorder started or stopped: while it records, the global hot key and the modifier
    /// double tap are off so the keys reach the recorder.
    void hotkeyRecordingChanged(bool recording);
    /// A preference changed that the tray menu shows.
    void preferencesChanged();

    // First-run hooks of the onboarding.
    [[nodiscard]] QCoro::Task<FirstRunTutorialPreparation> prepareFirstRunTranslation();
    void acceptLegalAgreementAndStartServices();
    void autoRegisterInBackground();

    // StatusMenuActions
    void openPermissionRecovery() override;
    void openPreferencesMainPage() override;
    void openHistory() override;
    void exportDiagnostics() override;
    void contactSupport() override;
    void checkForUpdates() override;
    void showAbout() override;
    void quit() override;

    // State, for the tray menu and tests.
    [[nodiscard]] const RuntimePermissionLifecycle& runtimePermissionLifecycle() const { return m_lifecycle; }
    [[nodiscard]] const ServiceLaunchGate& serviceLaunchGate() const { return m_launchGate; }
    [[nodiscard]] bool isWatchdogRunning() const;
    [[nodiscard]] bool pinyinTablesMissing() const { return m_pinyinTablesMissing; }
    [[nodiscard]] StatusBarController* statusBar() const { return m_statusBar.get(); }
    /// The menu's state; the permissions are the last ones read (none read yet: not granted), and a new
    /// reading is asked for, which rebuilds the menu when it tells otherwise.
    [[nodiscard]] StatusMenuState statusMenuState();

private:
    /// Opens the page of the update found; false when none is known or it cannot be opened.
    [[nodiscard]] bool openReleasePage() const;
    void checkPinyinTables();
    void launchPermissionsRead(PermissionStatus status);
    void launchPermissionsUnanswered(int readings);
    void launchWithoutAnswer();
    void finishLaunching(std::optional<PermissionStatus> status);
    void readMenuPermissions();
    void legalAgreementAcceptedWith(PermissionStatus status);
    void showPermissionRecovery(PermissionStatus status);
    void markStartup(const QString& phase, bool last = false) const;
    void prepareWindows();
    void startWordTables();
    void observeApplicationActivation();
    void showOnboarding(AccessibilityOnboardingContext context, bool includesTutorial,
                        OnboardingFocus focus = OnboardingFocus::take);
    void ensureStatusBar();

    // Service start and its callbacks.
    void startServices();
    void freshAccessibilityCheckRead(bool trusted, bool tapRunning);
    void connectCoordinatorFeedback();
    void connectHotkeyService();
    void pushSettingsToEventTap(const AppSettings& settings);
    void applySettingsChange(const AppSettings& settings);
    void connectEventTap();
    void scheduleAXPrewarmIfNeeded(const KeyEventPayload& payload);
    void observeOwnActivation();
    void refreshApplicationUIActive();

    // Pause.
    void pollAccessibilityTrust();
    void stopRuntimePermissionMonitoring();
    void checkAccessibilityTrust();
    void accessibilityTrustRead(AccessibilityTrust trust);
    void runRuntimeServicePauseActions();
    void presentRuntimePause(AccessibilityOnboardingContext context, const QString& reason);

    ServiceGraph& m_graph;
    Windows m_windows;
    Options m_options;
    RuntimePermissionLifecycle m_lifecycle;
    ServiceLaunchGate m_launchGate;
    bool m_pinyinTablesMissing = false;
    bool m_onboardingConfigured = false;
    bool m_windowsPrepared = false;
    bool m_wordTablesStarted = false;
    bool m_watchdogRunning = false;
    /// The launch's permission reading runs beside the steps before it; the branch waits for both.
    bool m_launchStepsDone = false;
    std::optional<PermissionStatus> m_launchPermissions;
    /// Readings the desktop left unanswered so far; the launch goes on without them only to the onboarding
    /// of a first run.
    int m_launchUnanswered = 0;
    bool m_launchDecided = false;
    /// The launch's (and the onboarding's completion's), the service start's fresh check and the
    /// recovery's readings: each asked again until the desktop answers definitely.
    std::unique_ptr<DefinitePermissionRead> m_gateRead;
    std::unique_ptr<DefinitePermissionRead> m_freshRead;
    std::unique_ptr<DefinitePermissionRead> m_recoveryRead;
    /// The permissions the tray menu shows: the last reading, and whether a new one is out.
    std::optional<PermissionStatus> m_menuPermissions;
    bool m_menuPermissionsPending = false;
    /// The fresh check at service start, when it answered before the wiring ended.
    struct FreshCheck {
        bool trusted;
        bool tapRunning;
    };
    std::optional<FreshCheck> m_freshCheck;
    bool m_servicesWired = false;
    /// The once-a-second reading; absent while the desktop's change notice stands in for it.
    std::unique_ptr<RepeatingTimer> m_watchdog;
    std::unique_ptr<Observation> m_trustChanges;
    /// Tells the watchdog's readings apart from those of an earlier start.
    quint64 m_watchdogGeneration = 0;
    bool m_trustReadPending = false;
    TrustRevocationCheck m_revocationCheck;
    std::shared_ptr<StatusBarController> m_statusBar;
    QMetaObject::Connection m_ownActivation;
    bool m_prewarmCheckPosted = false;                   // one prewarm check waits on the loop at a time
    std::optional<AXProcessGeneration> m_prewarmSettled; // the application last found needing none
};

} // namespace quill
