#include "app/AboutPresenter.h"
#include "app/AbruptExitGuard.h"
#include "app/ApplicationShell.h"
#include "app/DesktopBackends.h"
#include "app/ExitRelauncher.h"
#include "app/OnboardingWindowPresenter.h"
#include "app/PinyinTableCheck.h"
#include "app/PreferencesWindowPresenter.h"
#include "app/ServiceGraph.h"
#include "app/ShippedResources.h"
#include "app/SignalExit.h"
#include "app/SingleInstance.h"
#include "app/StartupPhases.h"
#include "app/UnavailableDesktop.h"
#include "core/async/MainThread.h"
#include "core/async/RealClock.h"
#include "core/defaults/DefaultsStore.h"
#include "core/resources/AppResources.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/Logger.h"
#include "history/DesktopTypingActivity.h"
#include "history/HistoryStore.h"
#include "pinyin/FullPinyinDecoder.h"
#include "platform/AXAttribute.h"
#include "platform/Accessibility.h"
#include "platform/PermissionProbes.h"
#include "platform/atspi/AccessibilityStatus.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/atspi/AtspiPermissionProbes.h"
#include "platform/atspi/ClipboardPasteboard.h"
#include "platform/linux/DesktopOpener.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/secret/SecretServiceStore.h"
#include "platform/x11/DesktopFontName.h"
#include "platform/x11/IBusInputMethod.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Session.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XSettings.h"
#include "providers/DeviceFingerprint.h"
#include "settings/SettingsStore.h"
#include "ui/about/AboutWindowController.h"
#include "ui/capture/CaptureOverlayPanel.h"
#include "ui/kit/AppMessageBox.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/QtX11Display.h"
#include "ui/menu/AppearanceApplier.h"
#include "ui/menu/BundledFonts.h"
#include "ui/menu/MainMenu.h"
#include "ui/menu/MenuWindowAttachment.h"
#include "ui/preferences/ShortcutRecordingTap.h"
#include "ui/toast/ToastWindow.h"
#include "ui/update/FeedUpdateChecker.h"
#include "ui/update/UpdateManager.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTextStream>
#include <QThreadPool>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Without a display there is nothing to type into; run headless rather than fail to start.
void chooseOffscreenWithoutDisplay() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::fputs("quillorane: no display found; running on the offscreen platform\n", stdout);
    }
}

/// Qt's IBus plug-in connects to ibus-daemon in QApplication's constructor and waits for each of its
/// first calls as long as D-Bus allows (25 s): a daemon that takes connections and does not answer
/// (stopped, stuck while it starts) held the start ~50 s, and the plug-in gives up on it after all. Such
/// a daemon leaves this start's windows with Qt's own composing instead, at once. True when it did.
bool leaveAnUnansweringIBusOut() {
    if (qEnvironmentVariable("QT_IM_MODULE").compare(QLatin1String("ibus"), Qt::CaseInsensitive) != 0) {
        return false;
    }
    const QString address = quill::x11::IBusInputMethod::busAddress(QProcessEnvironment::systemEnvironment());
    constexpr std::chrono::milliseconds kGreetingWait{1000};
    if (address.isEmpty() || quill::x11::IBusInputMethod::answersGreeting(address, kGreetingWait)) {
        return false; // none runs (the plug-in sees that at once), or it answers
    }
    qputenv("QT_IM_MODULE", "compose");
    return true;
}

// Qt waits for the X server before painting over a shared-memory image the server may still be
// reading: a round trip for every frame of the moving particle band, which wakes the main thread and
// Qt's X event thread once more each. Sent as plain image requests, the band's small frames cost less
// than that wait. Only this process's X connection is made so: the variable is taken away again once
// the connection is open (programs started from here keep their own choice), and a user's own setting
// stands. Answers whether it was set here.
constexpr const char* kNoSharedImages = "QT_XCB_NO_MITSHM";

[[nodiscard]] bool sendImagesWithoutSharedMemory() {
    if (qEnvironmentVariableIsSet(kNoSharedImages)) {
        return false;
    }
    qputenv(kNoSharedImages, "1");
    return true;
}

/// The desktop backends of this process and the interface view the services are built on.
struct DesktopBackendSet {
    quill::UnavailableDesktop unavailable;
    std::unique_ptr<quill::secret::SecretServiceStore> secrets;
    std::unique_ptr<quill::linux_platform::LinuxSystemInfo> systemInfo;
    quill::linux_platform::DesktopOpener opener;
    quill::ExitRelauncher relauncher;
    // Declared in the order they use each other; destroyed in reverse.
    std::unique_ptr<quill::x11::X11Session> x11;
    std::unique_ptr<quill::PermissionProbes> x11Probes;
    std::unique_ptr<quill::atspi::AccessibilityStatus> accessibilityStatus; // restores the user's flags
    std::unique_ptr<quill::atspi::AtspiAccessibility> accessibility;
    std::unique_ptr<quill::ClipboardPasteboard> pasteboard;
    std::unique_ptr<quill::atspi::AtspiPermissionProbes> probes;
    quill::DesktopBackends view;

    DesktopBackendSet() = default;
    DesktopBackendSet(const DesktopBackendSet&) = delete;
    DesktopBackendSet& operator=(const DesktopBackendSet&) = delete;
    ~DesktopBackendSet() {
        // The key poster reads fields through the accessibility, which goes first.
        if (x11) {
            x11->setAccessibility(nullptr);
        }
    }
};

std::unique_ptr<DesktopBackendSet> makeDesktopBackends(quill::Logger& logger, quill::StartupPhases& startup) {
    auto set = std::make_unique<DesktopBackendSet>();
    set->secrets = std::make_unique<quill::secret::SecretServiceStore>();
    set->systemInfo = std::make_unique<quill::linux_platform::LinuxSystemInfo>();
    auto& view = set->view;
    view.secrets = set->secrets.get();
    view.systemInfo = set->systemInfo.get();
    view.clock = &quill::RealClock::shared();
    view.opener = &set->opener;
    view.relauncher = &set->relauncher;

    // Keys, hot key, frontmost application and input sources come from the X server.
    auto x11 = quill::x11::X11Session::open();
    startup.mark(QStringLiteral("x11_session"));
    if (x11) {
        set->x11 = std::move(x11.value());
        auto& session = *set->x11;
        view.eventTap = &session.eventTap();
        view.keyPoster = &session.keyPoster();
        view.hotKeys = &session.hotKeys();
        view.workspace = &session.workspace();
        view.inputSources = &session.inputSources();
        view.secureInput = &session.secureInput();
        set->x11Probes = session.permissionProbes([](bool) { return false; });
    } else {
        logger.write(quill::LogLevel::Error, QStringLiteral("X11 unavailable: ") + x11.error());
        std::fprintf(stderr, "quillorane: %s\n", qPrintable(x11.error()));
    }

    // Text fields are read and written through the accessibility bus; the clipboard through Qt.
    set->accessibilityStatus = std::make_unique<quill::atspi::AccessibilityStatus>();
    set->accessibility = std::make_unique<quill::atspi::AtspiAccessibility>(*set->accessibilityStatus);
    set->pasteboard = std::make_unique<quill::ClipboardPasteboard>();
    view.accessibility = set->accessibility.get();
    view.pasteboard = set->pasteboard.get();
    if (set->x11) {
        set->x11->setAccessibility(set->accessibility.get());
        // A process holding the keyboard focus with no application on the bus (a terminal) has no focus
        // there to look for in other applications. The same source the key poster and the workspace read.
        set->accessibility->setFocusedProcess(set->x11->focusedProcess());
    }
    if (set->x11Probes) {
        set->probes = std::make_unique<quill::atspi::AtspiPermissionProbes>(
            *set->accessibility, *set->accessibilityStatus,
            [tap = set->x11Probes.get()] { return tap->activeEventTapAvailable(); });
        view.permissionProbes = set->probes.get();
    }
    return set;
}

/// Global bounds of the focused element, for placing toasts beside the field being typed in.
std::optional<QRect> focusedFieldBounds(quill::atspi::AtspiAccessibility& accessibility) {
    using namespace std::chrono_literals;
    constexpr auto kTimeout = std::chrono::duration_cast<quill::Nanoseconds>(50ms);
    const auto focused = accessibility.copyAttribute(accessibility.systemWideElement(),
                                                     quill::ax::kFocusedUIElement, kTimeout);
    if (!focused.succeeded()) {
        return std::nullopt;
    }
    const auto element = focused.value->element();
    if (!element) {
        return std::nullopt;
    }
    const auto frame = accessibility.frame(*element, kTimeout);
    return frame.succeeded() ? frame.value : std::nullopt;
}

/// The about window behind the shell's presenter.
class AboutWindowPresenter final : public quill::AboutPresenter {
public:
    AboutWindowPresenter(quill::DefaultsStore& defaults, quill::SystemInfo& system, quill::Opener& opener,
                         quill::Clock& clock)
        : m_controller(
              [&defaults, &system, &clock] {
                  return quill::AboutDetails::from(
                      QCoreApplication::applicationVersion(), QStringLiteral(QUILL_BUILD_NUMBER),
                      quill::DeviceFingerprint::current(defaults, system, clock));
              },
              [&opener](const QUrl& url) { (void)opener.openUrl(url); }, clock) {}
    void showAbout() override { m_controller.show(); }

private:
    quill::AboutWindowController m_controller;
};

/// Fills the empty slots with the unavailable desktop; answers the names of those slots.
QStringList fillMissing(DesktopBackendSet& set) {
    const QStringList missing = set.view.unset();
    auto& view = set.view;
    auto& none = set.unavailable;
    view.eventTap = view.eventTap ? view.eventTap : &none;
    view.keyPoster = view.keyPoster ? view.keyPoster : &none;
    view.hotKeys = view.hotKeys ? view.hotKeys : &none;
    view.workspace = view.workspace ? view.workspace : &none;
    view.inputSources = view.inputSources ? view.inputSources : &none;
    view.secureInput = view.secureInput ? view.secureInput : &none;
    view.accessibility = view.accessibility ? view.accessibility : &none;
    view.pasteboard = view.pasteboard ? view.pasteboard : &none;
    view.permissionProbes = view.permissionProbes ? view.permissionProbes : &none;
    view.opener = view.opener ? view.opener : &none;
    view.relauncher = view.relauncher ? view.relauncher : &none;
    return missing;
}

/// The update checker of this build, or none when it was made without a feed address and key.
std::unique_ptr<quill::FeedUpdateChecker>
makeUpdateChecker(quill::UpdateManager& updates, QNetworkAccessManager& network, quill::Logger& logger) {
    auto config = quill::FeedUpdateChecker::compiledIn(QApplication::applicationVersion());
    if (config.feedUrl.isEmpty() || config.publicKey.isEmpty()) {
        logger.write(quill::LogLevel::Info,
                     QStringLiteral("update checks off: this build has no update feed"));
        return nullptr;
    }
    return std::make_unique<quill::FeedUpdateChecker>(std::move(config), updates, network,
                                                      quill::RealClock::shared(), logger);
}

/// Qt takes the desktop's interface font only from KDE's files; GNOME and Xfce (and KDE, for its GTK
/// applications) publish it over XSETTINGS. Every window's texts are sized from it.
void followDesktopFont(quill::Logger& logger) {
    const auto data = quill::x11::xsettingsData(quill::qtX11Display());
    const auto text =
        data ? quill::x11::xsettingsString(*data, QByteArrayLiteral("Gtk/FontName")) : std::nullopt;
    const auto name = text ? quill::x11::DesktopFontName::parse(QString::fromUtf8(*text)) : std::nullopt;
    if (!name) {
        return;
    }
    QFont font = QApplication::font();
    if (!name->family.isEmpty()) {
        font.setFamily(name->family);
    }
    if (name->pixels) {
        font.setPixelSize(static_cast<int>(std::lround(name->size)));
    } else {
        font.setPointSizeF(name->size);
    }
    QApplication::setFont(font);
    logger.write(quill::LogLevel::Info, QStringLiteral("desktop font"),
                 {{QStringLiteral("source"), QStringLiteral("xsettings")},
                  {QStringLiteral("size"), name->size},
                  {QStringLiteral("type"), name->pixels ? QStringLiteral("px") : QStringLiteral("pt")}});
}

/// The fonts and the icon of every window: nothing before the key listener needs them.
void prepareWindows(quill::Logger& logger) {
    followDesktopFont(logger);
    const auto& resources = quill::AppResources::shared();
    (void)quill::bundled_fonts::registerAll(resources, logger);
    if (const QStringList missing = quill::ShippedResources::missingFiles(resources); !missing.isEmpty()) {
        logger.write(quill::LogLevel::Warn,
                     QStringLiteral("resources missing: %1; searched: %2")
                         .arg(missing.join(QStringLiteral(", ")),
                              resources.resourceDirectories().join(QStringLiteral(", "))));
    }
    // One icon for every window, task switchers included.
    const QString iconFile = quill::ShippedResources::iconFile();
    if (const auto icon = resources.url(iconFile.chopped(4), QStringLiteral("png"))) {
        QApplication::setWindowIcon(QIcon(*icon));
    }
}

} // namespace

int main(int argc, char** argv) {
    quill::StartupPhases startup;
    startup.mark(QStringLiteral("main"));     // what came before is the dynamic loader's
    quill::SignalExit::outliveClosedOutput(); // before the first line written anywhere
    chooseOffscreenWithoutDisplay();
    const bool ibusLeftOut = leaveAnUnansweringIBusOut();
    const bool imagesWithoutSharedMemory = sendImagesWithoutSharedMemory();
    QApplication app(argc, argv);
    if (imagesWithoutSharedMemory) {
        qunsetenv(kNoSharedImages);
    }
    startup.mark(QStringLiteral("qt_application"));
    QApplication::setApplicationName(QStringLiteral("Quillorane"));
    QApplication::setOrganizationName(QStringLiteral("Quillorane"));
    QApplication::setApplicationVersion(QStringLiteral(QUILL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("quillorane"));
    // A background application: closing a window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second key listener would translate every sentence twice.
    auto instance = std::make_unique<quill::SingleInstance>(quill::SingleInstance::defaultDirectory());
    if (instance->claim() == quill::SingleInstance::Role::secondary) {
        QTextStream(stdout) << "quillorane is already running; asked it to show its preferences" << Qt::endl;
        return 0;
    }
    startup.mark(QStringLiteral("single_instance"));

    quill::SignalExit signalExit; // SIGINT/SIGTERM end the event loop cleanly
    auto& logger = quill::Logger::shared();
    // Runs last: the stores' last lines (rows dropped at the quit) reach the file before main returns, and
    // nothing is left for the logger's thread once the statics go.
    const auto flushLog = qScopeGuard([&logger] { logger.drain(); });
    // Owned here, not by statics: each store's thread ends, its last lines logged, before main returns,
    // while the logger and what it uses still exist. Another program holding the history database only
    // delays that by the store's closing grace.
    quill::HistoryStore history;
    quill::DesktopTypingActivity typingActivity;
    // The X server going first ends the process from inside the event loop (Xlib's and Qt's exit(1)):
    // what waits is written, or its loss logged, all the same.
    const quill::AbruptExitGuard abruptExit(logger, history, typingActivity);
    for (const QString& problem : instance->problems()) {
        logger.write(quill::LogLevel::Warn, QStringLiteral("single instance: ") + problem);
    }
    if (ibusLeftOut) {
        logger.write(quill::LogLevel::Warn,
                     QStringLiteral("ibus-daemon did not answer at start: the windows go without it"));
    }

    // What the settings file could not give (kept aside, or left alone and not written) goes to the log.
    for (const QString& warning : quill::DefaultsStore::standard().warnings()) {
        logger.write(quill::LogLevel::Warn, QStringLiteral("settings file: ") + warning);
    }
    // Later ones too (a save that failed, with its cause).
    quill::DefaultsStore::standard().setWarningSink([&logger](const QString& warning) {
        logger.write(quill::LogLevel::Warn, QStringLiteral("settings file: ") + warning);
    });
    const auto unhookSettingsWarnings =
        qScopeGuard([] { quill::DefaultsStore::standard().setWarningSink({}); });
    startup.mark(QStringLiteral("settings_file"));
    const auto backends = makeDesktopBackends(logger, startup);
    if (backends->probes) {
        // The launch's first question, asked now: it is answered beside the services' construction, and
        // the launch's own check joins it.
        backends->probes->checkPermissions([](quill::AccessibilityTrust, bool) {});
    }
    startup.mark(QStringLiteral("desktop_backends"));
    if (auto* display = quill::qtX11Display()) {
        quill::x11::X11Display::endProcessWhenLost(
            display, [](void*) { quill::AbruptExitGuard::endCurrent(QStringLiteral("x_connection_lost")); },
            nullptr);
    }
    if (const QStringList missing = fillMissing(*backends); !missing.isEmpty()) {
        logger.write(quill::LogLevel::Warn,
                     QStringLiteral("desktop backends missing, services stay paused: ") +
                         missing.join(QStringLiteral(", ")));
    }
    // The key listener and the hot-key recorder of the preferences window share the one key tap.
    quill::ShortcutRecordingTap recordingTap(*backends->view.eventTap);
    backends->view.eventTap = &recordingTap;

    quill::ServiceGraph graph({
        .desktop = backends->view,
        .logger = logger,
        .defaults = quill::DefaultsStore::standard(),
        .trace = quill::DesktopDiagnosticTrace::shared(),
        .history = history,
        .typingActivity = typingActivity,
        .makeToastSurface = [&backends]() -> std::unique_ptr<quill::ToastSurface> {
            auto* accessibility = backends->accessibility.get();
            return std::make_unique<quill::ToastWindow>(
                quill::RealClock::shared(), [accessibility]() -> std::optional<QRect> {
                    return accessibility ? focusedFieldBounds(*accessibility) : std::nullopt;
                });
        },
        .makeCaptureOverlay = [&backends]() -> std::unique_ptr<quill::CaptureOverlayPresenting> {
            auto* accessibility = backends->accessibility.get();
            // The desktop tells the focused field's bounds, not the window list: the field stands for
            // the frontmost application's window.
            return std::make_unique<quill::CaptureOverlayPanel>(
                quill::RealClock::shared(), [accessibility]() -> QList<QRect> {
                    const auto field = accessibility ? focusedFieldBounds(*accessibility) : std::nullopt;
                    return field ? QList<QRect>{*field} : QList<QRect>{};
                });
        },
        .makePathMonitor = {},
        .detector = {},
        .decoder = {},
        .ownProcessID = QCoreApplication::applicationPid(),
        .appVersion = QApplication::applicationVersion(),
        .appBuild = QStringLiteral(QUILL_BUILD_NUMBER),
        .diagnosticsExportDirectory = {},
        .axExecutor = {},
    });
    startup.mark(QStringLiteral("service_graph"));
    AboutWindowPresenter about(quill::DefaultsStore::standard(), *backends->view.systemInfo,
                               *backends->view.opener, quill::RealClock::shared());
    quill::UpdateManager updates(logger);
    QNetworkAccessManager updateNetwork;
    const auto updateChecker = makeUpdateChecker(updates, updateNetwork, logger);
    updates.setUpdater(updateChecker.get());
    quill::AppearanceApplier appearance;
    quill::focus_ring::watchFocusChanges(); // rings for the keyboard's focus only
    appearance.apply(graph.settingsStore().settings().appearanceMode);
    quill::PreferencesWindowPresenter preferences(graph, history, updates, recordingTap, about);
    quill::OnboardingWindowPresenter onboarding(graph);
    quill::ApplicationShell shell(
        graph, {preferences, onboarding, about},
        {
            .appVersion = QApplication::applicationVersion(),
            .missingPinyinTables = &quill::PinyinTableCheck::missingFiles,
            .warmUpDecoder = [] { quill::FullPinyinDecoder::preloadShared(); },
            // exit, not quit: windows that refuse to close must not cancel it.
            .quit = [] { QCoreApplication::exit(0); },
            .diagnosticsPrompt = {},
            .updates = &updates,
            .noUpdateFound =
                [] { quill::app_message_box::inform(QStringLiteral("Quillorane 已是最新版本。")); },
            .startup = &startup,
            .prepareWindows = [&logger] { prepareWindows(logger); },
        });
    preferences.attach(shell);
    startup.mark(QStringLiteral("shell"));
    // No desktop-wide menu bar here: the menu's Ctrl shortcuts live on each window instead.
    quill::MainMenu mainMenu;
    const quill::MenuWindowAttachment menuAttachment(mainMenu);
    QObject::connect(&mainMenu, &quill::MainMenu::aboutRequested, &shell, [&shell] { shell.showAbout(); });
    QObject::connect(&mainMenu, &quill::MainMenu::showRequested, &shell,
                     [&shell] { shell.showPreferences(); });
    QObject::connect(&mainMenu, &quill::MainMenu::quitRequested, &shell, [&shell] { shell.quit(); });
    instance->onShowRequested = [&shell, &preferences] {
        if (preferences.hasVisibleWindow()) {
            shell.showPreferences();
        } else {
            shell.applicationShouldHandleReopen(false);
        }
    };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &shell,
                     [&shell] { shell.applicationWillTerminate(); });

    shell.applicationDidFinishLaunching();
    QTextStream(stdout) << "quillorane " << QApplication::applicationVersion() << " started on "
                        << QGuiApplication::platformName() << Qt::endl;
    const int code = QApplication::exec();
    // Work cancelled on the way out (a request cut, a sleep woken) ends on later turns: let it end
    // while everything it uses still exists.
    if (!quill::drainMainThreadPosts(std::chrono::milliseconds(500))) {
        logger.write(quill::LogLevel::Warn, QStringLiteral("shutdown: posted work still pending"));
    }
    QTextStream(stdout) << "quillorane stopped" << Qt::endl;
    instance.reset(); // the fresh copy must find the session free
    if (backends->relauncher.startIfRequested()) {
        QTextStream(stdout) << "quillorane relaunched" << Qt::endl;
    }
    return code;
}
