/*
 * Hands URLs, files and the accessibility panel over to other desktop programs; true means that
 * the hand-over was accepted, not that a window appeared.
 */
#include "platform/linux/DesktopOpener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <array>

namespace quill::linux_platform {

namespace {

// The call blocks its thread for at most this long.
constexpr int kRevealTimeoutMs = 2000;

struct SettingsProgram {
    // `argument` is null for a program that is started without one.
    const char* program;
    const char* argument;
};

// The desktops' own accessibility panels, tried in order; run as argument vectors, never a shell.
constexpr std::array kAccessibilityPanels{
    SettingsProgram{"gnome-control-center", "universal-access"},
    SettingsProgram{"systemsettings", "kcm_access"},
    SettingsProgram{"xfce4-accessibility-settings", nullptr},
    SettingsProgram{"mate-at-properties", nullptr},
};

} // namespace

bool DesktopOpener::openUrl(const QUrl& url) {
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool DesktopOpener::revealFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return false;
    }
    auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The path is made absolute because the file manager does not share our working directory; the
    // second argument is the startup id, left empty.
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kRevealTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return true;
    }
    // No file manager on the bus, an error reply and a time-out all end here: the containing
    // folder opens, without the file selected.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

bool DesktopOpener::openAccessibilitySettings() {
    for (const auto& panel : kAccessibilityPanels) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(panel.program));
        if (program.isEmpty()) {
            continue;
        }
        QStringList arguments;
        if (panel.argument) {
            arguments << QString::fromLatin1(panel.argument);
        }
        // Only a failed launch moves on to the next panel; a program that starts and then exits
        // with an error still ends the search.
        if (QProcess::startDetached(program, arguments)) {
            return true;
        }
    }
    return false;
}

} // namespace quill::linux_platform
