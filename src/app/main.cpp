#include "app/ApplicationShell.h"
#include "app/DesktopBackends.h"
#include "app/MissingWindows.h"
#include "app/PinyinTableCheck.h"
#include "app/ServiceGraph.h"
#include "app/SignalExit.h"
#include "app/SilentToastSurface.h"
#include "app/SingleInstance.h"
#include "app/UnavailableDesktop.h"
#include "core/async/RealClock.h"
#include "core/defaults/DefaultsStore.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/Logger.h"
#include "history/DesktopTypingActivity.h"
#include "history/HistoryStore.h"
#include "pinyin/FullPinyinDecoder.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/secret/SecretServiceStore.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <QtConcurrent/QtConcurrentRun>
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

/// The desktop backends of this process and the interface view the services are built on.
struct DesktopBackendSet {
    quill::UnavailableDesktop unavailable;
    std::unique_ptr<quill::secret::SecretServiceStore> secrets;
    std::unique_ptr<quill::linux_platform::LinuxSystemInfo> systemInfo;
    // X11 and AT-SPI backends: owned here (declared after what they may use).
    quill::DesktopBackends view;
};

std::unique_ptr<DesktopBackendSet> makeDesktopBackends() {
    auto set = std::make_unique<DesktopBackendSet>();
    set->secrets = std::make_unique<quill::secret::SecretServiceStore>();
    set->systemInfo = std::make_unique<quill::linux_platform::LinuxSystemInfo>();
    auto& view = set->view;
    view.secrets = set->secrets.get();
    view.systemInfo = set->systemInfo.get();
    view.clock = &quill::RealClock::shared();

    // ---- X11 and AT-SPI backends are plugged in here -------------------------------------------
    // X11 (src/platform/x11): eventTap, keyPoster, hotKeys, workspace, inputSources, secureInput,
    //   permissionProbes (its tap probe), opener, relauncher.
    // AT-SPI (src/platform/atspi): accessibility, pasteboard, and Accessibility trust for the probes.
    // Create each backend as a member of DesktopBackendSet and point its view slot at it. Slots left
    // empty are filled with the unavailable desktop below and the application runs paused.
    // ---------------------------------------------------------------------------------------------
    return set;
}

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

} // namespace

int main(int argc, char** argv) {
    chooseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillorane"));
    QApplication::setOrganizationName(QStringLiteral("Quillorane"));
    QApplication::setApplicationVersion(QStringLiteral(QUILL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("quillorane"));
    // A background application: closing a window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second key listener would translate every sentence twice.
    quill::SingleInstance instance(quill::SingleInstance::defaultDirectory());
    if (instance.claim() == quill::SingleInstance::Role::secondary) {
        QTextStream(stdout) << "quillorane is already running; asked it to show its preferences" << Qt::endl;
        return 0;
    }

    quill::SignalExit signalExit; // SIGINT/SIGTERM end the event loop cleanly
    auto& logger = quill::Logger::shared();

    const auto backends = makeDesktopBackends();
    if (const QStringList missing = fillMissing(*backends); !missing.isEmpty()) {
        logger.write(quill::LogLevel::Warn,
                     QStringLiteral("desktop backends missing, services stay paused: ") +
                         missing.join(QStringLiteral(", ")));
    }

    quill::MissingWindows windows(logger);
    quill::ServiceGraph graph({
        .desktop = backends->view,
        .logger = logger,
        .defaults = quill::DefaultsStore::standard(),
        .trace = quill::DesktopDiagnosticTrace::shared(),
        .history = quill::HistoryStore::shared(),
        .typingActivity = quill::DesktopTypingActivity::shared(),
        // The toast window is plugged in here.
        .makeToastSurface = [] { return std::make_unique<quill::SilentToastSurface>(); },
        .makePathMonitor = {},
        .detector = {},
        .decoder = {},
        .ownProcessID = QCoreApplication::applicationPid(),
        .appVersion = QApplication::applicationVersion(),
        .diagnosticsExportDirectory = {},
    });
    quill::ApplicationShell shell(graph, {windows, windows, windows},
                                  {
                                      .appVersion = QApplication::applicationVersion(),
                                      .missingPinyinTables = &quill::PinyinTableCheck::missingFiles,
                                      .warmUpDecoder =
                                          [] {
                                              // Loads the tables on a worker; the first conversion finds
                                              // them ready.
                                              [[maybe_unused]] const auto loading = QtConcurrent::run([] {
                                                  [[maybe_unused]] const auto& d =
                                                      quill::FullPinyinDecoder::shared();
                                              });
                                          },
                                      .quit = [] { QCoreApplication::quit(); },
                                      .diagnosticsPrompt = {},
                                  });
    instance.onShowRequested = [&shell, &windows] {
        if (windows.hasVisibleWindow()) {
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
    QTextStream(stdout) << "quillorane stopped" << Qt::endl;
    return code;
}
