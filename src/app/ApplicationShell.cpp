#include "app/ApplicationShell.h"

#include "app/AboutPresenter.h"
#include "app/OnboardingPresenter.h"
#include "app/PreferencesPresenter.h"
#include "app/ServiceGraph.h"
#include "app/ShellDefaultsKeys.h"
#include "app/StartupPhases.h"
#include "app/StatusBarController.h"
#include "core/async/MainThread.h"
#include "core/defaults/DefaultsStore.h"
#include "core/resources/AppResources.h"
#include "diagnostics/DiagnosticsExporter.h"
#include "diagnostics/Logger.h"
#include "flows/ClientSentenceTranslator.h"
#include "flows/RealtimeController.h"
#include "flows/SentenceCommandCoordinator.h"
#include "input/EventTapService.h"
#include "platform/Accessibility.h"
#include "platform/Observation.h"
#include "platform/Opener.h"
#include "platform/Workspace.h"
#include "presets/AutomaticRegistrationFailure.h"
#include "presets/FirstRunRegistrationCoordinator.h"
#include "presets/PresetStore.h"
#include "settings/AppearanceCenter.h"
#include "settings/DefinitePermissionRead.h"
#include "settings/RawEnum.h"
#include "ui/update/UpdateManager.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

namespace quill {

namespace {

bool flag(const DefaultsStore& defaults, const QString& key) {
    return defaults.boolean(key).value_or(false);
}

QString registrationFailureMessage(AutomaticRegistrationFailure failure) {
    switch (failure) {
    case AutomaticRegistrationFailure::cancelled:
        return QStringLiteral("已取消");
    case AutomaticRegistrationFailure::timedOut:
        return QStringLiteral("注册连接超时，请重试");
    case AutomaticRegistrationFailure::offline:
        return QStringLiteral("网络已断开，连接后再试");
    case AutomaticRegistrationFailure::cannotConnect:
        return QStringLiteral("暂时无法连接服务器，请稍后再试");
    case AutomaticRegistrationFailure::network:
        return QStringLiteral("网络连接异常，请重试");
    case AutomaticRegistrationFailure::server:
    case AutomaticRegistrationFailure::invalidResponse:
        return QStringLiteral("注册服务暂时不可用，请稍后再试");
    case AutomaticRegistrationFailure::invalidConfiguration:
        return QStringLiteral("注册配置异常，请联系开发者");
    }
    return QStringLiteral("准备失败，请重试");
}

} // namespace

ApplicationShell::ApplicationShell(ServiceGraph& graph, Windows windows, Options options, QObject* parent)
    : QObject(parent)
    , m_graph(graph)
    , m_windows(windows)
    , m_options(std::move(options))
    , m_gateRead(std::make_unique<DefinitePermissionRead>(graph.permissionManager(), graph.clock()))
    , m_freshRead(std::make_unique<DefinitePermissionRead>(graph.permissionManager(), graph.clock()))
    , m_recoveryRead(std::make_unique<DefinitePermissionRead>(graph.permissionManager(), graph.clock())) {}

ApplicationShell::~ApplicationShell() {
    QObject::disconnect(m_ownActivation);
    m_trustChanges.reset();
    m_watchdog.reset();
}

// MARK: start-up

void ApplicationShell::applicationDidFinishLaunching() {
    auto& logger = m_graph.logger();
    auto& defaults = m_graph.defaults();
    const AppSettings settings = m_graph.settingsStore().settings();
    AppearanceCenter::shared().setMode(settings.appearanceMode);
    logger.setDebugEnabled(settings.debugMode);
    logger.write(LogLevel::Info, QStringLiteral("app launched"));
    if (m_options.startup != nullptr) {
        m_options.startup->attach(logger);
    }
    markStartup(QStringLiteral("app_launched"));
    // The permission probes (a cold accessibility bus, a new X connection) answer off the main thread,
    // beside the steps below; the branch they decide waits for both. A bus too busy to answer in time
    // is asked again: only a definite answer decides.
    const QPointer<ApplicationShell> self(this);
    m_gateRead->readStatus(
        [self](PermissionStatus status) {
            if (self) {
                self->launchPermissionsRead(status);
            }
        },
        [self](int readings) {
            if (self) {
                self->launchPermissionsUnanswered(readings);
            }
        });
    checkPinyinTables();

    m_graph.diagnostics().setStateProvider([self]() -> QVariantMap {
        if (!self) {
            return {};
        }
        auto state = self->m_graph.eventTap().diagnosticState();
        const auto& current = self->m_graph.settingsStore().settings();
        state.insert(QStringLiteral("enabled"), current.enabled);
        state.insert(QStringLiteral("realtime_enabled"), current.realtimeEnabled);
        state.insert(QStringLiteral("runtime_paused"), self->m_lifecycle.isPaused);
        return state;
    });
    observeApplicationActivation();

    // A new or changed version checks for updates at once; otherwise the daily checks run.
    const bool versionChanged =
        defaults.string(shell_keys::kLastSeenVersion).value_or(QString()) != m_options.appVersion;
    if (versionChanged) {
        defaults.setString(shell_keys::kLastSeenVersion, m_options.appVersion);
    }
    if (UpdateChecker* updater = m_options.updates ? m_options.updates->updater() : nullptr) {
        updater->start(versionChanged);
    }
    markStartup(QStringLiteral("update_check"));
    [[maybe_unused]] const bool migrated = m_graph.presetStore().migrateIfNeeded();
    markStartup(QStringLiteral("presets"));

    m_launchStepsDone = true;
    if (m_launchPermissions) {
        finishLaunching(*m_launchPermissions);
    } else if (m_launchUnanswered > 0) {
        launchWithoutAnswer();
    }
}

void ApplicationShell::launchPermissionsRead(PermissionStatus status) {
    if (m_launchDecided || m_launchPermissions) {
        return;
    }
    m_launchPermissions = status;
    m_menuPermissions = status;
    if (m_launchStepsDone) {
        finishLaunching(status);
    }
}

void ApplicationShell::launchPermissionsUnanswered(int readings) {
    m_launchUnanswered = readings;
    m_graph.logger().write(LogLevel::Info, QStringLiteral("permission check unanswered"),
                           {{QStringLiteral("readings"), readings}});
    if (m_launchStepsDone) {
        launchWithoutAnswer();
    }
}

// Without an answer the launch goes on only where the permissions decide nothing (the first run's
// onboarding). A launch that may start the services waits for the answer, never taking a slow bus for a
// "no"; meanwhile the tray item is the application's handle.
void ApplicationShell::launchWithoutAnswer() {
    if (m_launchDecided) {
        return;
    }
    const auto& defaults = m_graph.defaults();
    if (!flag(defaults, shell_keys::kLegalAgreementAccepted) ||
        flag(defaults, shell_keys::kFirstRunTutorialPending)) {
        m_gateRead->cancel();
        finishLaunching(std::nullopt);
        return;
    }
    if (!m_statusBar) {
        ensureStatusBar();
        markStartup(QStringLiteral("status_bar"));
    }
}

void ApplicationShell::finishLaunching(std::optional<PermissionStatus> status) {
    if (m_launchDecided) {
        return;
    }
    m_launchDecided = true;
    auto& logger = m_graph.logger();
    const auto& defaults = m_graph.defaults();
    markStartup(QStringLiteral("permission_check"));
    if (status) {
        logger.write(LogLevel::Info, QStringLiteral("permission check"),
                     {{QStringLiteral("ax"), status->accessibilityGranted},
                      {QStringLiteral("activeEventTap"), status->activeEventTapAvailable}});
    }
    const bool consent = flag(defaults, shell_keys::kLegalAgreementAccepted);
    const bool tutorialPending = flag(defaults, shell_keys::kFirstRunTutorialPending);
    // The tray item comes before the onboarding: on this desktop it is the application's only handle
    // (recovery, preferences, quit) while the onboarding waits. On the service path it comes right after
    // the key listener.
    if (!consent || tutorialPending || !status) {
        ensureStatusBar();
        markStartup(QStringLiteral("status_bar"));
        logger.write(LogLevel::Info, QStringLiteral("legal agreement not yet accepted, showing onboarding"));
        showOnboarding(AccessibilityOnboardingContext::initialAuthorization, true);
    } else if (!status->activeEventTapAvailable) {
        ensureStatusBar();
        markStartup(QStringLiteral("status_bar"));
        logger.write(LogLevel::Info, QStringLiteral("permissions missing, showing onboarding"));
        showOnboarding(status->accessibilityGranted ? AccessibilityOnboardingContext::runtimeFailure
                                                    : AccessibilityOnboardingContext::runtimeRevocation,
                       false);
    } else {
        logger.write(LogLevel::Info, QStringLiteral("accessibility permission verified, starting services"));
        startServicesIfAllowed(true, *status);
    }
    prepareWindows();
    startWordTables();
}

// The word list and the pinyin tables are read on threads of their own. Nothing before the key listener
// needs them: they start once it runs (or once the onboarding shows), so that they take no processor
// time from it, and the services wired after it find them (nearly) ready.
void ApplicationShell::startWordTables() {
    if (m_wordTablesStarted) {
        return;
    }
    m_wordTablesStarted = true;
    m_graph.preloadPinyinDetector();
    if (m_options.warmUpDecoder) {
        m_options.warmUpDecoder();
    }
    markStartup(QStringLiteral("word_tables_started"));
}

void ApplicationShell::prepareWindows() {
    if (m_windowsPrepared) {
        return;
    }
    m_windowsPrepared = true;
    if (m_options.prepareWindows) {
        m_options.prepareWindows();
    }
    markStartup(QStringLiteral("windows_prepared"));
}

void ApplicationShell::checkPinyinTables() {
    const QStringList missing =
        m_options.missingPinyinTables ? m_options.missingPinyinTables() : QStringList();
    m_pinyinTablesMissing = !missing.isEmpty();
    if (m_pinyinTablesMissing) {
        // The names go into the message: context values that are not known to be harmless are masked.
        m_graph.logger().write(LogLevel::Error, QStringLiteral("pinyin tables missing: %1; searched: %2")
                                                    .arg(missing.join(QStringLiteral(", ")),
                                                         AppResources::shared().resourceDirectories().join(
                                                             QStringLiteral(", "))));
    }
}

// A change of the frontmost application ends the typing the tap was following, and a sentence command
// whose field is no longer in front.
void ApplicationShell::observeApplicationActivation() {
    const QPointer<ApplicationShell> self(this);
    m_graph.desktop().workspace->setOnActivation(
        [self](const std::optional<RunningApplication>&, std::uint64_t timestamp) {
            postToMain([self, timestamp] {
                if (!self) {
                    return;
                }
                auto& graph = self->m_graph;
                if (graph.isBuilt(QStringLiteral("eventTap"))) {
                    if (self->m_ownActivation) { // the services watch our own activation
                        self->refreshApplicationUIActive();
                    }
                    graph.eventTap().applicationActivated(timestamp);
                }
                if (graph.isBuilt(QStringLiteral("sentenceCommand"))) {
                    auto& command = graph.sentenceCommand();
                    const auto& active = command.activeSentenceCommandRequest();
                    // A window activation is only a hint: the command stops when the focus is known to be
                    // elsewhere, never on a read the busy target could not answer.
                    if (active && command.sentenceCommandFocusLeft(*active)) {
                        const SentenceCommandToken token = active->token;
                        command.abortActiveSentenceCommand(SentenceCommandAbortReason::focusChange, token,
                                                           std::nullopt);
                    }
                    command.applicationActivated(self->m_graph.desktop().workspace->frontmostApplication());
                }
                if (graph.isBuilt(QStringLiteral("realtimeController"))) {
                    graph.realtimeController().applicationActivated();
                }
            });
        });
    // The focus coming back to a field inside the same application activates no window: loading
    // marks left behind there are looked at on the field's own focus notice.
    m_graph.desktop().accessibility->setFocusObserver([self] {
        if (self && self->m_graph.isBuilt(QStringLiteral("sentenceCommand"))) {
            self->m_graph.sentenceCommand().applicationActivated(
                self->m_graph.desktop().workspace->frontmostApplication());
        }
    });
}

void ApplicationShell::startServicesIfAllowed(bool legalAgreementAccepted, PermissionStatus status) {
    if (!legalAgreementAccepted || !status.accessibilityGranted || !status.activeEventTapAvailable) {
        return;
    }
    if (m_launchGate.hasStarted) {
        return;
    }
    m_launchGate.hasStarted = true;
    startServices();
    // The keychain answers slowly (a bus round trip per secret, more while the keyring wakes up) and
    // nothing before the key listener needs it: the keys are read once it runs. A translation asked
    // for meanwhile reads them itself.
    auto& presets = m_graph.presetStore();
    if (presets.activePreset()) {
        presets.ensureKeysLoaded();
    }
    presets.removeEmptyDraftsWithoutAPIKeys();
    presets.removeKeysOfNoPreset();
    markStartup(QStringLiteral("api_keys"));
    autoRegisterInBackground();
    // The tray's header told what the services waited for; now they run.
    if (m_statusBar) {
        m_statusBar->rebuildMenu();
    }
    m_windows.preferences.showMainPage();
    markStartup(QStringLiteral("preferences_shown"), true);
}

void ApplicationShell::markStartup(const QString& phase, bool last) const {
    if (m_options.startup == nullptr) {
        return;
    }
    if (last) {
        m_options.startup->finish(phase);
    } else {
        m_options.startup->mark(phase);
    }
}

void ApplicationShell::showOnboarding(AccessibilityOnboardingContext context, bool includesTutorial,
                                      OnboardingFocus focus) {
    prepareWindows();
    if (!m_onboardingConfigured) {
        m_onboardingConfigured = true;
        const QPointer<ApplicationShell> self(this);
        TutorialHooks tutorial;
        ServiceGraph* graph = &m_graph; // outlives the shell and its windows
        tutorial.translator = [graph]() -> SentenceTranslating& { return graph->sentenceTranslator(); };
        tutorial.onPreparationRequested = [self] {
            if (!self) {
                return;
            }
            auto& defaults = self->m_graph.defaults();
            defaults.setBool(shell_keys::kLegalAgreementAccepted, true);
            defaults.setBool(shell_keys::kFirstRunTutorialPending, true);
            self->autoRegisterInBackground();
        };
        tutorial.prepareTranslation = [self]() -> QCoro::Task<FirstRunTutorialPreparation> {
            return self ? self->prepareFirstRunTranslation()
                        : []() -> QCoro::Task<FirstRunTutorialPreparation> {
                co_return FirstRunTutorialPreparation::failed(QStringLiteral("准备失败，请重试"));
            }();
        };
        m_windows.onboarding.configure(std::move(tutorial), [self] {
            if (self) {
                self->acceptLegalAgreementAndStartServices();
            }
        });
    }
    m_windows.onboarding.show(
        context, includesTutorial && context == AccessibilityOnboardingContext::initialAuthorization, focus);
}

void ApplicationShell::ensureStatusBar() {
    if (m_statusBar) {
        return;
    }
    const QPointer<ApplicationShell> self(this);
    m_statusBar = std::make_shared<StatusBarController>(
        [self] { return self ? self->statusMenuState() : StatusMenuState{}; }, *this, m_graph.logger(),
        m_options.diagnosticsPrompt);
}

StatusMenuState ApplicationShell::statusMenuState() {
    StatusMenuState state;
    if (!m_launchGate.hasStarted) {
        const auto& defaults = m_graph.defaults();
        const bool consent = flag(defaults, shell_keys::kLegalAgreementAccepted);
        state.waitingFor = consent && flag(defaults, shell_keys::kFirstRunTutorialPending)
                               ? StatusMenuState::Gate::firstRunSteps
                               : StatusMenuState::Gate::permission;
    }
    readMenuPermissions(); // a backend that answers at once has answered here
    const PermissionStatus permissions = m_menuPermissions.value_or(PermissionStatus{});
    state.accessibilityTrusted = permissions.accessibilityGranted;
    state.eventTapAvailable = permissions.activeEventTapAvailable;
    state.paused = m_lifecycle.isPaused;
    state.pinyinTablesMissing = m_pinyinTablesMissing;
    state.diagnosticsEnabled = m_graph.diagnostics().isEnabled();
    state.settings = m_graph.settingsStore().settings();
    if (const UpdateManager* updates = m_options.updates; updates && updates->updater()) {
        state.update = StatusMenuState::UpdateOffer{updates->updateAvailable(), updates->updateVersion()};
    }
    return state;
}

// One reading at a time; an answer that comes later and differs from what the menu shows rebuilds it.
void ApplicationShell::readMenuPermissions() {
    if (m_menuPermissionsPending) {
        return;
    }
    m_menuPermissionsPending = true;
    const QPointer<ApplicationShell> self(this);
    const auto asking = std::make_shared<bool>(true);
    m_graph.permissionManager().readStatus([self, asking](std::optional<PermissionStatus> status) {
        if (!self) {
            return;
        }
        self->m_menuPermissionsPending = false;
        if (!status) {
            return; // the desktop did not answer in time: the menu keeps what it shows
        }
        const bool changed = self->m_menuPermissions != *status;
        self->m_menuPermissions = status;
        if (changed && !*asking && self->m_statusBar) {
            self->m_statusBar->rebuildMenu();
        }
    });
    *asking = false;
}

// MARK: first-run hooks

QCoro::Task<FirstRunTutorialPreparation> ApplicationShell::prepareFirstRunTranslation() {
    const QPointer<ApplicationShell> self(this);
    auto& defaults = m_graph.defaults();
    defaults.setBool(shell_keys::kLegalAgreementAccepted, true);
    defaults.setBool(shell_keys::kFirstRunTutorialPending, true);
    autoRegisterInBackground();
    auto& presets = m_graph.presetStore();
    if (const auto active = presets.activePreset()) {
        const auto key = presets.apiKey(active->id);
        if (key && !key->isEmpty()) {
            co_return FirstRunTutorialPreparation::ready();
        }
    }
    auto preparing = m_graph.firstRunRegistrationCoordinator().prepare();
    const AutomaticRegistrationOutcome outcome = co_await std::move(preparing);
    if (outcome.isReady()) {
        co_return FirstRunTutorialPreparation::ready();
    }
    const auto failure = *outcome.failure();
    if (self) {
        m_graph.logger().write(LogLevel::Warn, QStringLiteral("first-run tutorial preparation failed"),
                               {{QStringLiteral("phase"), QStringLiteral("registration")},
                                {QStringLiteral("reason"), rawValue(failure)}});
    }
    co_return FirstRunTutorialPreparation::failed(registrationFailureMessage(failure));
}

void ApplicationShell::acceptLegalAgreementAndStartServices() {
    const QPointer<ApplicationShell> self(this);
    m_gateRead->readStatus([self](PermissionStatus status) {
        if (!self) {
            return;
        }
        self->m_menuPermissions = status;
        self->legalAgreementAcceptedWith(status);
    });
}

void ApplicationShell::legalAgreementAcceptedWith(PermissionStatus status) {
    if (!status.accessibilityGranted || !status.activeEventTapAvailable) {
        m_graph.logger().write(LogLevel::Warn,
                               QStringLiteral("permissions changed before legal acceptance completed"));
        showOnboarding(AccessibilityOnboardingContext::initialAuthorization, false);
        return;
    }
    auto& defaults = m_graph.defaults();
    defaults.setBool(shell_keys::kLegalAgreementAccepted, true);
    defaults.setBool(shell_keys::kFirstRunTutorialCompleted, true);
    defaults.remove(shell_keys::kFirstRunTutorialPending);
    startServicesIfAllowed(true, status);
}

void ApplicationShell::autoRegisterInBackground() {
    m_graph.firstRunRegistrationCoordinator().prewarm();
}

// MARK: menu actions

void ApplicationShell::openPreferencesMainPage() {
    m_windows.preferences.showMainPage();
}

void ApplicationShell::openHistory() {
    m_windows.preferences.showHistoryPage();
}

void ApplicationShell::exportDiagnostics() {
    m_graph.diagnosticsExporter().exportDiagnosticsZip(m_graph.settingsStore());
}

void ApplicationShell::contactSupport() {
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(QString::fromLatin1(kSupportAddress));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Quillorane 问题反馈"));
    mail.setQuery(query);
    if (mail.isValid()) {
        [[maybe_unused]] const bool opened = m_graph.desktop().opener->openUrl(mail);
    }
}

void ApplicationShell::checkForUpdates() {
    UpdateManager* updates = m_options.updates;
    UpdateChecker* updater = updates ? updates->updater() : nullptr;
    if (!updater) {
        return;
    }
    // "Update" never downloads anything: it opens the release page of the update found.
    if (openReleasePage()) {
        return;
    }
    const QPointer<ApplicationShell> self(this);
    updater->checkForUpdates([self](bool found) {
        if (!self) {
            return;
        }
        if (found) {
            [[maybe_unused]] const bool opened = self->openReleasePage();
        } else if (self->m_options.noUpdateFound) {
            self->m_options.noUpdateFound();
        }
    });
}

bool ApplicationShell::openReleasePage() const {
    const UpdateManager* updates = m_options.updates;
    if (!updates || !updates->updateAvailable() || !updates->releasePage()) {
        return false;
    }
    return m_graph.desktop().opener->openUrl(*updates->releasePage());
}

void ApplicationShell::showAbout() {
    m_windows.about.showAbout();
}

void ApplicationShell::showPreferences() {
    m_windows.preferences.show();
}

void ApplicationShell::quit() {
    if (m_options.quit) {
        m_options.quit();
    }
}

bool ApplicationShell::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (!hasVisibleWindows) {
        m_windows.preferences.showMainPage();
    }
    return true;
}

} // namespace quill
