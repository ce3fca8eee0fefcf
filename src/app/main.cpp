#include "app/SignalExit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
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

} // namespace

int main(int argc, char** argv) {
    chooseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillorane"));
    QApplication::setOrganizationName(QStringLiteral("Quillorane"));
    QApplication::setApplicationVersion(QStringLiteral(QUILL_VERSION));
    // A background application: closing a window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    quill::SignalExit signalExit; // SIGINT/SIGTERM end the event loop cleanly

    std::unique_ptr<QSystemTrayIcon> tray;
    std::unique_ptr<QMenu> trayMenu;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        trayMenu = std::make_unique<QMenu>();
        QObject::connect(trayMenu->addAction(QStringLiteral("退出 Quillorane")), &QAction::triggered, &app,
                         &QApplication::quit);
        tray = std::make_unique<QSystemTrayIcon>(QIcon::fromTheme(QStringLiteral("input-keyboard")));
        tray->setToolTip(QStringLiteral("Quillorane"));
        tray->setContextMenu(trayMenu.get());
        tray->show();
    }

    QTextStream(stdout) << "quillorane " << QApplication::applicationVersion() << " started on "
                        << QGuiApplication::platformName() << Qt::endl;
    const int code = QApplication::exec();
    QTextStream(stdout) << "quillorane stopped" << Qt::endl;
    return code;
}
