#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusServiceWatcher>
#include <QObject>

namespace quill {

/// Tells when a tray host comes to the desktop after start-up (a panel restarting, a session starting
/// slowly): a StatusNotifierWatcher registering on the session bus, or a window taking the X11
/// system-tray selection (announced by the MANAGER client message on the root window). Main thread only.
class TrayHostWatch final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TrayHostWatch(QObject* parent = nullptr);
    ~TrayHostWatch() override;
    TrayHostWatch(const TrayHostWatch&) = delete;
    TrayHostWatch& operator=(const TrayHostWatch&) = delete;

    /// Whether a host is there now. Asked before Qt's own check, which keeps its first answer about the
    /// D-Bus tray for the rest of the process.
    [[nodiscard]] static bool hostPresent();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    /// On a later event-loop turn than the announcement.
    void hostAppeared();

private:
    QDBusServiceWatcher m_watcher;
    unsigned long m_managerAtom = 0;
    unsigned long m_selectionAtom = 0;
};

} // namespace quill
