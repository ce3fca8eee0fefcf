/*
 * Asks the file manager over D-Bus to select a file and opens the containing folder when that
 * fails. The request is asynchronous, so revealFile returns before the outcome is known.
 */
#include "diagnostics/FileManagerReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>

namespace quill {

namespace {

// When no answer comes within 5 seconds, the call ends as an error and the folder is opened
// instead.
constexpr int kShowItemsTimeoutMs = 5000;

} // namespace

FileManagerReveal::FileManagerReveal(QDBusConnection bus, OpenUrl openUrl)
    : m_bus(std::move(bus))
    , m_openUrl(std::move(openUrl)) {}

void FileManagerReveal::openFolder(const QString& path) const {
    [[maybe_unused]] const bool opened = m_openUrl(QUrl::fromLocalFile(path));
}

void FileManagerReveal::revealFile(const QString& path) const {
    const auto folder = QFileInfo(path).absolutePath();
    if (!m_bus.isConnected()) {
        openFolder(folder);
        return;
    }
    auto message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes URIs, so a space in the path travels as %20; the empty string is the startup
    // id.
    message << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kShowItemsTimeoutMs));
    // Captures copies and not `this`, so the reply may arrive after this object is gone.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openUrl = m_openUrl, folder](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         if (call->isError()) {
                             [[maybe_unused]] const bool opened = openUrl(QUrl::fromLocalFile(folder));
                         }
                     });
}

} // namespace quill
