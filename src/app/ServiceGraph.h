#pragma once

#include "app/DesktopBackends.h"
#include "app/StartupNotices.h"
#include "app/StoredConversionHistory.h"
#include "diagnostics/DesktopDiagnostics.h"
#include "diagnostics/ProcessZipRunner.h"
#include "input/AXBackendExecutor.h"
#include "input/AXTargetResolver.h"
#include "input/SystemAXTargetResolverBackend.h"
#include "settings/PermissionManager.h"
#include "settings/ServiceURLs.h"
#include "settings/SettingsStore.h"

#include <QString>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace quill {

class AccessibilityReader;
class CaptureController;
class CaptureOverlayPresenting;
class ClientRealtimeTranslator;
class ClientSentenceTranslator;
class ClipboardContextMonitor;
class ContextEngine;
class CustomAPITransport;
class DefaultsStore;
class DesktopDiagnosticTrace;
class DesktopTypingActivity;
class DiagnosticsExporter;
class ElectronAccessibility;
class EventTapService;
class FirstRunRegistrationCoordinator;
class FullPinyinDecoder;
class HistoryStore;
class HotkeyService;
class HotkeyTranslationCoordinator;
class KeychainAccessing;
class KeystrokeBuffer;
class Logger;
class NetworkPathMonitor;
class Observation;
class OfficialSessionClient;
class PinyinDetector;
class PresetStore;
class RealtimeController;
class ReplaceEngine;
class SentenceCommandCoordinator;
class ToastController;
class ToastSurface;
class TranslationClient;
class TranslationOperations;
class TypingActivityRecorder;
template <typename T> class TaskHandle;

/// Owns one instance of every service the flows use and is the only place they are built: a few at
/// construction, the rest on first use through their getters. A getter that needs another service goes
/// through that service's getter; a service, once built, lives as long as the graph. Main thread only.
class ServiceGraph {
public:
    struct Dependencies {
        DesktopBackends desktop;
        Logger& logger;
        DefaultsStore& defaults;
        DesktopDiagnosticTrace& trace;
        HistoryStore& history;
        DesktopTypingActivity& typingActivity;
        /// The toast window; called once, when the toasts are first used.
        std::function<std::unique_ptr<ToastSurface>()> makeToastSurface;
        /// The compose capture's floating card; called once, when the capture is first used. None shows
        /// nothing.
        std::function<std::unique_ptr<CaptureOverlayPresenting>()> makeCaptureOverlay = {};
        /// The hosted service; tests point it at a loopback address.
        QString officialBaseURL = service::officialBaseURL();
        /// The network watch of the translation client; the Qt one when empty.
        std::function<std::unique_ptr<NetworkPathMonitor>()> makePathMonitor;
        /// The English-aware pinyin detector; one of the graph's own when empty.
        std::function<const PinyinDetector&()> detector;
        /// The full-pinyin decoder; the process-wide one when empty.
        std::function<const FullPinyinDecoder&()> decoder;
        qint64 ownProcessID = 0;
        QString appVersion;
        /// The build number the about window shows.
        QString appBuild = {};
        /// Where diagnostics archives are written; the private default folder when empty.
        QString diagnosticsExportDirectory;
        /// Where the accessibility preparation's backend calls run: off the main thread unless a test
        /// on the simulated desktop keeps them inline to stay deterministic.
        std::optional<AXBackendExecutor> axExecutor = std::nullopt;
    };

    static constexpr auto kRetryDelay = std::chrono::seconds(10);

    explicit ServiceGraph(Dependencies dependencies);
    ~ServiceGraph();
    ServiceGraph(const ServiceGraph&) = delete;
    ServiceGraph& operator=(const ServiceGraph&) = delete;

    // Built at construction.
    [[nodiscard]] SettingsStore& settingsStore() { return m_settingsStore; }
    [[nodiscard]] OfficialSessionClient& officialSession() { return *m_officialSession; }
    [[nodiscard]] PermissionManager& permissionManager() { return m_permissionManager; }
    [[nodiscard]] AXTargetResolver& axTargetResolver() { return m_axTargetResolver; }
    [[nodiscard]] DesktopDiagnostics& diagnostics() { return *m_diagnostics; }
    [[nodiscard]] ConversionHistory& history() { return m_history; }
    [[nodiscard]] DesktopTypingActivity& typingActivity() const { return m_deps.typingActivity; }

    // Built on first use.
    [[nodiscard]] const PinyinDetector& pinyinDetector();
    /// Starts reading the English word list on a worker thread, so that the services built at start-up
    /// find it read; the first use waits for it.
    void preloadPinyinDetector();
    [[nodiscard]] const FullPinyinDecoder& fullPinyinDecoder();
    [[nodiscard]] PresetStore& presetStore();
    [[nodiscard]] ContextEngine& contextEngine();
    [[nodiscard]] AccessibilityReader& accessibilityReader();
    [[nodiscard]] ClipboardContextMonitor& clipboardContextMonitor();
    [[nodiscard]] TranslationClient& translator();
    [[nodiscard]] ClientSentenceTranslator& sentenceTranslator();
    [[nodiscard]] ClientRealtimeTranslator& realtimeTranslator();
    [[nodiscard]] HotkeyTranslationCoordinator& coordinator();
    [[nodiscard]] EventTapService& eventTap();
    [[nodiscard]] HotkeyService& hotkeyService();
    [[nodiscard]] KeystrokeBuffer& keystrokeBuffer();
    [[nodiscard]] ReplaceEngine& replaceEngine();
    [[nodiscard]] ToastController& toasts();
    [[nodiscard]] SentenceCommandCoordinator& sentenceCommand();
    [[nodiscard]] RealtimeController& realtimeController();
    [[nodiscard]] CaptureController& captureController();
    [[nodiscard]] FirstRunRegistrationCoordinator& firstRunRegistrationCoordinator();
    [[nodiscard]] DiagnosticsExporter& diagnosticsExporter();

    /// Shared handles, for callbacks that must not keep a flow alive.
    [[nodiscard]] std::weak_ptr<SentenceCommandCoordinator> sentenceCommandHandle();
    [[nodiscard]] std::weak_ptr<HotkeyTranslationCoordinator> coordinatorHandle();
    [[nodiscard]] std::weak_ptr<RealtimeController> realtimeControllerHandle();
    [[nodiscard]] std::weak_ptr<CaptureController> captureControllerHandle();

    /// Whether a lazy service exists yet, for callbacks that only act on what is already running and for
    /// tests; `name` is the getter's name.
    [[nodiscard]] bool isBuilt(const QString& name) const;

    [[nodiscard]] const DesktopBackends& desktop() const { return m_deps.desktop; }
    [[nodiscard]] Clock& clock() const { return *m_deps.desktop.clock; }
    [[nodiscard]] Logger& logger() const { return m_deps.logger; }
    [[nodiscard]] DefaultsStore& defaults() const { return m_deps.defaults; }
    /// What the first window that shows must tell of the user's files.
    [[nodiscard]] StartupNotices& startupNotices() { return m_startupNotices; }
    [[nodiscard]] const QString& officialBaseURL() const { return m_deps.officialBaseURL; }
    [[nodiscard]] qint64 ownProcessID() const { return m_deps.ownProcessID; }

private:
    Dependencies m_deps;

    // At construction.
    SettingsStore m_settingsStore;
    std::shared_ptr<KeychainAccessing> m_keychain;
    std::unique_ptr<OfficialSessionClient> m_officialSession;
    PermissionManager m_permissionManager;
    SystemAXTargetResolverBackend m_axBackend;
    /// Where accessibility calls that may block are made: the resolver's and the reader's share its threads.
    AXBackendExecutor m_axExecutor;
    AXTargetResolver m_axTargetResolver;
    std::unique_ptr<DesktopDiagnostics> m_diagnostics;
    StoredConversionHistory m_history;
    ProcessZipRunner m_zip;
    StartupNotices m_startupNotices{m_deps.defaults};

    // On first use, in the order they may need each other.
    std::unique_ptr<PinyinDetector> m_pinyinDetector;
    std::future<std::unique_ptr<PinyinDetector>> m_pinyinDetectorLoad;
    std::unique_ptr<PresetStore> m_presetStore;
    std::unique_ptr<ContextEngine> m_contextEngine;
    std::unique_ptr<AccessibilityReader> m_reader;
    std::unique_ptr<ClipboardContextMonitor> m_clipboardMonitor;
    std::unique_ptr<CustomAPITransport> m_customTransport;
    std::unique_ptr<TranslationClient> m_translator;
    std::unique_ptr<TranslationOperations> m_operations;
    std::unique_ptr<ClientSentenceTranslator> m_sentenceTranslator;
    std::unique_ptr<ClientRealtimeTranslator> m_realtimeTranslator;
    std::unique_ptr<EventTapService> m_eventTap;
    std::shared_ptr<TypingActivityRecorder> m_typingRecorder;
    std::unique_ptr<HotkeyService> m_hotkeyService;
    std::unique_ptr<KeystrokeBuffer> m_keystrokeBuffer;
    std::shared_ptr<ReplaceEngine> m_replaceEngine;
    std::unique_ptr<ToastController> m_toasts;
    std::unique_ptr<ElectronAccessibility> m_electron;
    std::shared_ptr<HotkeyTranslationCoordinator> m_coordinator;
    std::shared_ptr<SentenceCommandCoordinator> m_sentenceCommand;
    std::shared_ptr<RealtimeController> m_realtimeController;
    std::unique_ptr<CaptureOverlayPresenting> m_captureOverlay;
    std::shared_ptr<CaptureController> m_captureController;
    std::unique_ptr<Observation> m_deactivationObservation;
    std::unique_ptr<FirstRunRegistrationCoordinator> m_firstRun;
    std::unique_ptr<TaskHandle<void>> m_profileSync;
    std::unique_ptr<DiagnosticsExporter> m_exporter;
};

} // namespace quill
