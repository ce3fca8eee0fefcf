/*
 * Builds the application's services on demand and hands out the one instance of each. An accessor
 * fetches what its service depends on through the other accessors, so asking for a flow also
 * builds the tap, reader, translator or stores under it. The settings store, keychain, official
 * session, permission manager and diagnostics exist from construction on. Services hold plain
 * references to one another, so the destructor first stops running work and then frees users
 * before what they use. The lazy creation takes no lock: the accessors belong on one thread.
 */
#include "app/ServiceGraph.h"

#include "app/TypingActivityRecorder.h"
#include "core/async/TaskHandle.h"
#include "diagnostics/DiagnosticsExporter.h"
#include "diagnostics/Logger.h"
#include "flows/CaptureController.h"
#include "flows/CaptureOverlayPresenting.h"
#include "flows/ClientRealtimeTranslator.h"
#include "flows/ClientSentenceTranslator.h"
#include "flows/ElectronAccessibility.h"
#include "flows/HotkeyTranslationCoordinator.h"
#include "flows/RealtimeController.h"
#include "flows/SentenceCommandCoordinator.h"
#include "input/AccessibilityReader.h"
#include "input/ClipboardContextMonitor.h"
#include "input/ContextEngine.h"
#include "input/ContextSafetyPolicy.h"
#include "input/EventTapService.h"
#include "input/HotkeyService.h"
#include "input/KeystrokeBuffer.h"
#include "pinyin/FullPinyinDecoder.h"
#include "pinyin/PinyinDetector.h"
#include "platform/Opener.h"
#include "presets/FirstRunRegistrationCoordinator.h"
#include "presets/PresetStore.h"
#include "providers/CustomAPITransport.h"
#include "providers/DeviceFingerprint.h"
#include "providers/DeviceProfile.h"
#include "providers/OfficialEndpoint.h"
#include "providers/OfficialSessionClient.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/SyntheticKeyEventSink.h"
#include "replacement/ToastController.h"
#include "settings/SystemKeychainAccessor.h"
#include "translation/CustomTransportSender.h"
#include "translation/QtNetworkPathMonitor.h"
#include "translation/TranslationClient.h"
#include "translation/TranslationOperations.h"

#include <QPointer>
#include <QUrl>

namespace quill {

namespace {

// Ends as cancelled when the store is already gone at the start. The arguments are taken by value
// because the coroutine's frame has to own them while it is suspended; references to a caller's
// locals could dangle by then.
QCoro::Task<AutomaticRegistrationOutcome> attemptRegistration(QPointer<PresetStore> store, QString baseURL) {
    if (!store) {
        co_return AutomaticRegistrationOutcome::failed(AutomaticRegistrationFailure::cancelled);
    }
    co_return co_await store->prepareAutomaticRegistration(std::move(baseURL));
}

// With the store gone this finishes without doing anything. The stop token is passed down so that
// cancelling the task handle reaches the upload itself.
QCoro::Task<void> syncDeviceProfile(QPointer<PresetStore> store, QString baseURL, std::stop_token stop) {
    if (store) {
        co_await store->syncRegisteredDeviceProfile(std::move(baseURL), std::move(stop));
    }
}

} // namespace

// The initialisers read `m_deps` and not the parameter, which has been moved from by then. Members
// are initialised in declaration order, so `m_deps` has to stay declared ahead of everything that
// reads it.
ServiceGraph::ServiceGraph(Dependencies dependencies)
    : m_deps(std::move(dependencies))
    , m_settingsStore(m_deps.defaults)
    , m_keychain(std::make_shared<SystemKeychainAccessor>(*m_deps.desktop.secrets))
    , m_officialSession(std::make_unique<OfficialSessionClient>(
          OfficialEndpoint::normalizeBaseURL(m_deps.officialBaseURL), m_keychain,
          OfficialSessionClient::sharedTransportSender(),
          [this] {
              // Worked out when the session asks for it, not while the graph is being constructed.
              return DeviceFingerprint::current(m_deps.defaults, *m_deps.desktop.systemInfo, clock());
          }))
    , m_permissionManager(*m_deps.desktop.permissionProbes)
    , m_axBackend(*m_deps.desktop.accessibility)
    , m_axExecutor(m_deps.axExecutor.value_or(AXBackendExecutor::offMainThread()))
    , m_axTargetResolver(m_axBackend, m_deps.logger, *m_deps.desktop.clock, m_axExecutor)
    , m_diagnostics(std::make_unique<DesktopDiagnostics>(
          m_deps.defaults, m_deps.trace, *m_deps.desktop.clock,
          DesktopDiagnostics::runtimeEnvironment(
              *m_deps.desktop.secureInput, *m_deps.desktop.permissionProbes, *m_deps.desktop.workspace)))
    , m_history(m_deps.history) {}

// Flows first, then what they use; the tap lets go of the controllers it was handed before they go.
ServiceGraph::~ServiceGraph() {
    // The registration is cancelled before the upload because its callback is what spawns an
    // upload; in the other order a new one could start after the cancel below.
    if (m_firstRun) {
        m_firstRun->cancel();
    }
    if (m_profileSync) {
        m_profileSync->cancel(); // an upload waiting to retry would wake to a session that is gone
    }
    // The tap is stopped before its controllers are taken away, and this happens while those
    // controllers still exist.
    if (m_eventTap) {
        m_eventTap->stop();
        m_eventTap->setRealtimeController({});
        m_eventTap->setCaptureController({});
        m_eventTap->setTypingActivity({});
    }
    if (m_coordinator) {
        m_coordinator->cancel();
    }
    if (m_realtimeController) {
        m_realtimeController->handleInvalidation();
    }
    // Composing and capturing are separate states, each with its own cancel. The second test reads
    // the state as the first cancel left it.
    if (m_captureController && m_captureController->isComposing()) {
        m_captureController->cancelCompose();
    }
    if (m_captureController && m_captureController->isCapturing()) {
        m_captureController->cancel();
    }
    if (m_clipboardMonitor) {
        m_clipboardMonitor->stop();
    }
    if (m_replaceEngine) {
        m_replaceEngine->cancel();
    }
    // The workspace belongs to the caller and outlives the graph, so a handler left in it could
    // run against destroyed services.
    m_deps.desktop.workspace->setOnActivation({});
    if (m_exporter) {
        m_deps.logger.drain(); // an export under way runs on the logger's queue and uses the diagnostics
    }
    // From here on each object is freed while those it refers to are still alive. The sentence
    // command, for example, goes before the capture controller, the toasts and the replace engine
    // it was given, and the replace engine goes before the tap. The reset of a new service belongs
    // above the resets of everything it refers to. For the services held by shared pointer this
    // drops only the graph's share.
    m_exporter.reset();
    m_profileSync.reset();
    m_firstRun.reset();
    m_deactivationObservation.reset();
    m_realtimeController.reset();
    m_sentenceCommand.reset();
    m_captureController.reset();
    m_captureOverlay.reset();
    m_coordinator.reset();
    m_electron.reset();
    m_toasts.reset();
    m_replaceEngine.reset();
    m_keystrokeBuffer.reset();
    m_hotkeyService.reset();
    m_eventTap.reset();
    m_typingRecorder.reset();
    m_realtimeTranslator.reset();
    m_sentenceTranslator.reset();
    m_operations.reset();
    m_translator.reset();
    m_customTransport.reset();
    m_clipboardMonitor.reset();
    m_reader.reset();
    m_contextEngine.reset();
    m_presetStore.reset();
    m_pinyinDetector.reset();
}

// Takes the first source that applies: the supplied detector, the one already built, the result of
// the preload, or a new one built on the spot. If the preload is still running, `get` blocks until
// it is done, so an early call can wait here. `get` also leaves the future invalid, which is why
// the built detector is tested first.
const PinyinDetector& ServiceGraph::pinyinDetector() {
    if (m_deps.detector) {
        return m_deps.detector();
    }
    if (!m_pinyinDetector) {
        m_pinyinDetector =
            m_pinyinDetectorLoad.valid() ? m_pinyinDetectorLoad.get() : std::make_unique<PinyinDetector>();
    }
    return *m_pinyinDetector;
}

// Starts loading the detector on another thread, so that the first use finds it ready or partly
// done. It does nothing when a detector is supplied, built or already loading. Without the last
// test, a repeated call would block: replacing a future from `std::async` waits for its task to
// finish.
void ServiceGraph::preloadPinyinDetector() {
    if (m_deps.detector || m_pinyinDetector || m_pinyinDetectorLoad.valid()) {
        return;
    }
    m_pinyinDetectorLoad = std::async(std::launch::async, [] { return std::make_unique<PinyinDetector>(); });
}

const FullPinyinDecoder& ServiceGraph::fullPinyinDecoder() {
    // The fallback is a shared decoder that the graph does not own, so the destructor has nothing
    // to free for it.
    return m_deps.decoder ? m_deps.decoder() : FullPinyinDecoder::shared();
}

// The notice check is registered in the same branch that builds the store, so it is added once
// however often the accessor is called.
PresetStore& ServiceGraph::presetStore() {
    if (!m_presetStore) {
        m_presetStore = std::make_unique<PresetStore>(PresetStore::Dependencies{
            m_deps.defaults, *m_keychain, m_deps.logger, *m_officialSession, clock(), [this] {
                return DeviceProfile::current(*m_deps.desktop.systemInfo, m_deps.appVersion,
                                              m_deps.appVersion);
            }});
        // A presets list that could not be read is left as it is: the user hears so where they look first.
        m_startupNotices.addCheck([this]() -> std::optional<StartupNotices::Notice> {
            // The check is kept by the notices and runs later, so it looks at the member again
            // instead of relying on the store from the time of registration.
            if (!m_presetStore) {
                return std::nullopt;
            }
            // When the list was read normally, the notice function receives no copy and false.
            // When it was not, it receives the copy recorded by the store and true.
            const auto& unreadable = m_presetStore->unreadableList();
            return StartupNotices::presetsNotice(unreadable ? std::optional(unreadable->copy) : std::nullopt,
                                                 unreadable.has_value());
        });
    }
    return *m_presetStore;
}

ContextEngine& ServiceGraph::contextEngine() {
    if (!m_contextEngine) {
        m_contextEngine = std::make_unique<ContextEngine>(1000);
    }
    return *m_contextEngine;
}

// The reader is given the same executor as the target resolver, so a supplied `axExecutor` applies
// to both.
AccessibilityReader& ServiceGraph::accessibilityReader() {
    if (!m_reader) {
        const auto& desktop = m_deps.desktop;
        m_reader = std::make_unique<AccessibilityReader>(
            AccessibilityReader::Environment{*desktop.accessibility, *desktop.workspace, *desktop.secureInput,
                                             *desktop.clock, m_axExecutor},
            m_deps.logger);
    }
    return *m_reader;
}

// The monitor keeps the engine and, through its snapshot provider, the reader. This is why the
// destructor frees it before either of them.
ClipboardContextMonitor& ServiceGraph::clipboardContextMonitor() {
    if (!m_clipboardMonitor) {
        auto& engine = contextEngine();
        auto& reader = accessibilityReader();
        m_clipboardMonitor = std::make_unique<ClipboardContextMonitor>(
            ClipboardContextMonitor::Environment{engine, m_deps.logger, *m_deps.desktop.pasteboard, clock(),
                                                 *m_deps.desktop.workspace},
            ClipboardContextMonitor::readerSnapshotProvider(reader));
    }
    return *m_clipboardMonitor;
}

// The client asks the preset store for the connection of every call; the store's figures and statuses
// are updated from what the client reports.
TranslationClient& ServiceGraph::translator() {
    // An early return, because the rest builds three members that belong together: the custom
    // transport, the client and the operations.
    if (m_translator) {
        return *m_translator;
    }
    auto& presets = presetStore();
    // The callbacks hold a guarded pointer, so each can tell whether the store still exists when
    // the client calls it. With the store gone, the reports are dropped and the queries give
    // neutral answers: the custom route, no key, an empty snapshot.
    const QPointer<PresetStore> store(&presets);
    TranslationClientCallbacks callbacks;
    callbacks.route = [store] { return store ? store->activeRoute() : ProviderAdapter::Route::custom; };
    callbacks.apiKey = [store]() -> std::optional<QString> {
        if (!store) {
            return std::nullopt;
        }
        // No active preset also means no key.
        const auto active = store->activePreset();
        return active ? store->apiKey(active->id) : std::nullopt;
    };
    callbacks.connection = [store, official = m_deps.officialBaseURL] {
        auto snapshot = store ? store->connectionSnapshot() : LLMConnectionSnapshot{};
        // The official route takes its address from the dependencies, whatever the snapshot held.
        // A custom snapshot keeps its own: with `route` custom and a base URL the user entered,
        // that URL comes back unchanged.
        if (snapshot.route == ProviderAdapter::Route::official) {
            snapshot.baseURL = official;
        }
        return snapshot;
    };
    callbacks.customResult = [store](const LLMConnectionSnapshot& snapshot, bool succeeded) {
        if (store) {
            store->recordCustomResult(snapshot,
                                      succeeded ? PresetConnectionStatus::ok : PresetConnectionStatus::fail);
        }
    };
    callbacks.officialSessionReady = [store](const OfficialAuthSession& session) {
        if (store) {
            store->updateCreditsDisplay(session.creditsRemaining, session.creditsBonus);
        }
    };
    callbacks.credits = [store](const CreditReport& report) {
        if (store) {
            // Only a report with status `ok` marks the connection as working; every other status
            // is stored as `fail`, along with the reported figures.
            store->applyCreditReport(report.remaining, report.bonus,
                                     report.status == CreditReport::Status::ok
                                         ? PresetConnectionStatus::ok
                                         : PresetConnectionStatus::fail);
        }
    };
    callbacks.networkStatus = [store](bool available) {
        if (store) {
            store->noteNetworkAvailability(available);
        }
    };
    // Built before the client because the client's sender refers to it, and freed after the client
    // for the same reason.
    m_customTransport = std::make_unique<CustomAPITransport>(clock());
    // Filling in the detector can wait for a preload still under way. The path monitor comes from
    // the supplied factory if there is one, otherwise from Qt's network information.
    m_translator = std::make_unique<TranslationClient>(
        TranslationClient::Dependencies{
            .logger = m_deps.logger,
            .settingsStore = m_settingsStore,
            .detector = pinyinDetector(),
            .officialSession = *m_officialSession,
            .defaults = m_deps.defaults,
            .clock = clock(),
            .customSender = std::make_shared<CustomTransportSender>(*m_customTransport),
            .pathMonitor =
                m_deps.makePathMonitor ? m_deps.makePathMonitor() : std::make_unique<QtNetworkPathMonitor>(),
            .officialBaseURL = m_deps.officialBaseURL},
        std::move(callbacks));
    m_operations = std::make_unique<TranslationOperations>(*m_translator);
    return *m_translator;
}

ClientSentenceTranslator& ServiceGraph::sentenceTranslator() {
    if (!m_sentenceTranslator) {
        // This call has to come before `*m_operations` is used: `translator()` is what creates the
        // operations.
        auto& client = translator();
        m_sentenceTranslator = std::make_unique<ClientSentenceTranslator>(client, *m_operations);
    }
    return *m_sentenceTranslator;
}

ClientRealtimeTranslator& ServiceGraph::realtimeTranslator() {
    if (!m_realtimeTranslator) {
        // Fetching the client first guarantees that `m_operations` exists here as well.
        auto& client = translator();
        m_realtimeTranslator = std::make_unique<ClientRealtimeTranslator>(client, *m_operations);
    }
    return *m_realtimeTranslator;
}

HotkeyTranslationCoordinator& ServiceGraph::coordinator() {
    if (!m_coordinator) {
        auto& sentence = sentenceTranslator();
        auto& engine = contextEngine();
        auto& monitor = clipboardContextMonitor();
        auto& reader = accessibilityReader();
        // Created with the coordinator, its one user here, and freed right after it.
        if (!m_electron) {
            m_electron = std::make_unique<ElectronAccessibility>(*m_deps.desktop.accessibility);
        }
        m_coordinator = HotkeyTranslationCoordinator::create(
            {m_deps.logger, m_settingsStore, sentence, engine, monitor, *m_deps.desktop.pasteboard,
             *m_deps.desktop.keyPoster, reader, *m_deps.desktop.workspace, *m_electron, clock()});
    }
    return *m_coordinator;
}

// The tap comes back configured but not started, and without a realtime or capture controller:
// those are handed to it from outside this accessor. Building them here would recurse, since the
// realtime controller itself asks for the tap.
EventTapService& ServiceGraph::eventTap() {
    if (m_eventTap) {
        return *m_eventTap;
    }
    const auto& desktop = m_deps.desktop;
    m_eventTap = std::make_unique<EventTapService>(
        EventTapService::Environment{*desktop.eventTap, *desktop.workspace, *desktop.inputSources,
                                     *desktop.secureInput, *desktop.clock, m_deps.trace},
        m_deps.logger, [this] { return m_permissionManager.probeAccessibility(false); });
    auto& reader = accessibilityReader();
    // The callback refers to the reader directly, so the reader has to outlive the tap; the
    // destructor frees the tap first.
    m_eventTap->setFocusCapture(
        [&reader](std::int32_t pid) { return reader.captureFocusedElementIdentityAtCommandBoundary(pid); });
    m_eventTap->setSensitiveApplicationCheck([](const QString& bundleIdentifier) {
        return ContextSafetyPolicy::isSensitiveApplication(bundleIdentifier);
    });
    // The recorder is shared between the graph and the tap. The destructor takes it from the tap
    // before dropping the graph's own share.
    m_typingRecorder = std::make_shared<TypingActivityRecorder>(m_deps.typingActivity);
    m_eventTap->setTypingActivity(m_typingRecorder);
    return *m_eventTap;
}

HotkeyService& ServiceGraph::hotkeyService() {
    if (!m_hotkeyService) {
        m_hotkeyService = std::make_unique<HotkeyService>(*m_deps.desktop.hotKeys);
    }
    return *m_hotkeyService;
}

KeystrokeBuffer& ServiceGraph::keystrokeBuffer() {
    if (!m_keystrokeBuffer) {
        m_keystrokeBuffer = std::make_unique<KeystrokeBuffer>(clock());
    }
    return *m_keystrokeBuffer;
}

ReplaceEngine& ServiceGraph::replaceEngine() {
    if (!m_replaceEngine) {
        // The engine works with the same tap as the flows, so the tap is built here if nothing
        // asked for it earlier.
        auto& tap = eventTap();
        m_replaceEngine = ReplaceEngine::create(
            tap, m_deps.logger, SyntheticKeyEventSink::posting(*m_deps.desktop.keyPoster), clock());
    }
    return *m_replaceEngine;
}

ToastController& ServiceGraph::toasts() {
    if (!m_toasts) {
        // The surface factory is called without a test, so it has to be supplied; the factory for
        // the capture overlay may be left out.
        m_toasts = std::make_unique<ToastController>(m_deps.makeToastSurface(), clock(), m_deps.logger);
    }
    return *m_toasts;
}

SentenceCommandCoordinator& ServiceGraph::sentenceCommand() {
    if (!m_sentenceCommand) {
        // Filling in the struct builds whatever does not exist yet, in the order written. The
        // first request therefore brings up nearly the whole input side, including the capture
        // controller and its overlay.
        SentenceCommandServices services{.eventTap = eventTap(),
                                         .reader = accessibilityReader(),
                                         .resolver = m_axTargetResolver,
                                         .workspace = *m_deps.desktop.workspace,
                                         .secureInput = *m_deps.desktop.secureInput,
                                         .engine = replaceEngine(),
                                         .toasts = toasts(),
                                         .contextEngine = contextEngine(),
                                         .clipboardMonitor = clipboardContextMonitor(),
                                         .settingsStore = m_settingsStore,
                                         .translator = sentenceTranslator(),
                                         .history = m_history,
                                         .capture = captureController(),
                                         .logger = m_deps.logger,
                                         .clock = clock(),
                                         .ownProcessID = m_deps.ownProcessID};
        m_sentenceCommand = SentenceCommandCoordinator::create(services);
    }
    return *m_sentenceCommand;
}

RealtimeController& ServiceGraph::realtimeController() {
    // The early return also keeps the deactivation observer below from being registered a second
    // time.
    if (m_realtimeController) {
        return *m_realtimeController;
    }
    // The lambdas below capture the workspace pointer and the tap, not the graph. Both outlive the
    // graph's share of the controller.
    auto* workspace = m_deps.desktop.workspace;
    auto& tap = eventTap();
    m_realtimeController = RealtimeController::create({
        pinyinDetector(),
        fullPinyinDecoder(),
        keystrokeBuffer(),
        replaceEngine(),
        realtimeTranslator(),
        RealtimeController::settingsOf(m_settingsStore),
        m_deps.logger,
        contextEngine(),
        accessibilityReader(),
        toasts(),
        m_history,
        *workspace,
        clock(),
        [workspace, &tap]() -> std::optional<InputSessionLease> {
            // A lease pairs the tap's count of physical activity with the process in front. With
            // the sequence at 41 and process 1200 in front, it is {41, 1200}. With no application
            // in front, or a process id of 0 or less, there is no lease. The function beside it
            // asks the same tap whether a lease is still current.
            const auto front = workspace->frontmostApplication();
            if (!front || front->pid <= 0) {
                return std::nullopt;
            }
            return InputSessionLease{tap.physicalActivitySequence(), static_cast<std::int32_t>(front->pid)};
        },
        [&tap](const InputSessionLease& lease) { return tap.isCurrentInputSession(lease); },
        m_deps.ownProcessID,
    });
    // Activation reaches the controller through the shell's one activation observer.
    const std::weak_ptr<RealtimeController> weak = m_realtimeController;
    // The weak pointer keeps the observer from prolonging the controller's life, and a call that
    // comes after the controller has gone does nothing. The returned observation is stored because
    // the destructor resets it before the controller.
    m_deactivationObservation = workspace->observeDeactivation([weak](const RunningApplication& application) {
        if (const auto controller = weak.lock()) {
            controller->applicationDeactivated(application.pid);
        }
    });
    return *m_realtimeController;
}

CaptureController& ServiceGraph::captureController() {
    if (m_captureController) {
        return *m_captureController;
    }
    // The overlay factory may be absent or may return null. Both cases end with the overlay below,
    // which does nothing, so the controller gets a valid reference and needs no test of its own.
    if (m_deps.makeCaptureOverlay) {
        m_captureOverlay = m_deps.makeCaptureOverlay();
    }
    if (!m_captureOverlay) {
        struct NoOverlay final : CaptureOverlayPresenting {
            void show(const QList<CaptureToken>&) override {}
            void update(const QList<CaptureToken>&) override {}
            void showCorrecting() override {}
            void hide() override {}
        };
        m_captureOverlay = std::make_unique<NoOverlay>();
    }
    // The controller refers to `*m_captureOverlay`, so the overlay has to exist before this point
    // and must not be replaced while the controller lives.
    m_captureController = CaptureController::create({
        .translator = sentenceTranslator(),
        .detector = pinyinDetector(),
        .settings = RealtimeController::settingsOf(m_settingsStore),
        .logger = m_deps.logger,
        .contextEngine = contextEngine(),
        .clipboardMonitor = clipboardContextMonitor(),
        .reader = accessibilityReader(),
        .workspace = *m_deps.desktop.workspace,
        .secureInput = *m_deps.desktop.secureInput,
        .keyPoster = *m_deps.desktop.keyPoster,
        .toasts = toasts(),
        .overlay = *m_captureOverlay,
        .clock = clock(),
    });
    return *m_captureController;
}

std::weak_ptr<CaptureController> ServiceGraph::captureControllerHandle() {
    // Built first, since a weak pointer taken from an empty member would be expired from the
    // start. Callers get a weak handle so that they cannot keep the controller alive once the
    // destructor has let go of it.
    [[maybe_unused]] auto& built = captureController();
    return m_captureController;
}

FirstRunRegistrationCoordinator& ServiceGraph::firstRunRegistrationCoordinator() {
    if (!m_firstRun) {
        // Asking for the coordinator builds the preset store too. Both lambdas share this guarded
        // pointer, so an attempt or an upload that begins after the store has gone ends early.
        const QPointer<PresetStore> store(&presetStore());
        const QString url = m_deps.officialBaseURL;
        // Created empty before the coordinator because the callback below assigns through it. The
        // destructor can then cancel it whether or not an upload was ever started.
        m_profileSync = std::make_unique<TaskHandle<void>>();
        m_firstRun = std::make_unique<FirstRunRegistrationCoordinator>(
            clock(), kRetryDelay, [store, url](std::stop_token) { return attemptRegistration(store, url); },
            [this, store, url] {
                *m_profileSync = TaskHandle<void>::spawn([store, url](std::stop_token stop) {
                    return syncDeviceProfile(store, url, std::move(stop));
                });
            });
    }
    return *m_firstRun;
}

DiagnosticsExporter& ServiceGraph::diagnosticsExporter() {
    if (!m_exporter) {
        auto* opener = m_deps.desktop.opener;
        DiagnosticsExporter::Options options;
        // An empty directory leaves the exporter's default in place instead of overriding it with
        // an empty path.
        if (!m_deps.diagnosticsExportDirectory.isEmpty()) {
            options.exportDirectory = m_deps.diagnosticsExportDirectory;
        }
        options.appBuild = m_deps.appBuild;
        // Both callbacks capture the opener and not the graph. A failure to show the archive or
        // the folder is ignored; the export itself does not depend on it.
        options.reveal = [opener](const QString& archive) {
            [[maybe_unused]] const bool shown = opener->revealFile(archive);
        };
        options.openFolder = [opener](const QString& folder) {
            [[maybe_unused]] const bool opened = opener->openUrl(QUrl::fromLocalFile(folder));
        };
        m_exporter = std::make_unique<DiagnosticsExporter>(m_deps.logger, *m_diagnostics, m_deps.trace,
                                                           clock(), m_zip, std::move(options));
    }
    return *m_exporter;
}

std::weak_ptr<SentenceCommandCoordinator> ServiceGraph::sentenceCommandHandle() {
    // The first request for this handle builds the whole sentence flow, so it does far more than
    // copy a pointer.
    [[maybe_unused]] auto& built = sentenceCommand();
    return m_sentenceCommand;
}

std::weak_ptr<HotkeyTranslationCoordinator> ServiceGraph::coordinatorHandle() {
    [[maybe_unused]] auto& built = coordinator();
    return m_coordinator;
}

std::weak_ptr<RealtimeController> ServiceGraph::realtimeControllerHandle() {
    // On the first call this also registers the deactivation observer, as `realtimeController()`
    // does whenever it builds the controller.
    [[maybe_unused]] auto& built = realtimeController();
    return m_realtimeController;
}

// Tells whether a lazy service exists without creating it, which calling its accessor would do.
// "toasts", for example, answers false until `toasts()` has been called once. A supplied detector,
// or one still being preloaded, does not count as built, because the graph's own member is still
// empty.
bool ServiceGraph::isBuilt(const QString& name) const {
    const std::initializer_list<std::pair<const char*, bool>> table{
        {"pinyinDetector", m_pinyinDetector != nullptr},
        {"presetStore", m_presetStore != nullptr},
        {"contextEngine", m_contextEngine != nullptr},
        {"accessibilityReader", m_reader != nullptr},
        {"clipboardContextMonitor", m_clipboardMonitor != nullptr},
        {"translator", m_translator != nullptr},
        {"coordinator", m_coordinator != nullptr},
        {"eventTap", m_eventTap != nullptr},
        {"hotkeyService", m_hotkeyService != nullptr},
        {"keystrokeBuffer", m_keystrokeBuffer != nullptr},
        {"replaceEngine", m_replaceEngine != nullptr},
        {"toasts", m_toasts != nullptr},
        {"sentenceCommand", m_sentenceCommand != nullptr},
        {"realtimeController", m_realtimeController != nullptr},
        {"captureController", m_captureController != nullptr},
        {"firstRunRegistrationCoordinator", m_firstRun != nullptr},
        {"diagnosticsExporter", m_exporter != nullptr},
    };
    for (const auto& [slot, built] : table) {
        if (name == QLatin1String(slot)) {
            return built;
        }
    }
    // An unknown name gets the same answer as a service not built yet. "sentenceTranslator" has no
    // row in the table, so it answers false even when that translator exists; a new service has to
    // be given a row to be seen here.
    return false;
}

} // namespace quill
