#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

namespace quill {

/// Whether the desktop composites windows (their transparent pixels and opacity show), followed while
/// the application runs. On X11 that is a compositing manager owning _NET_WM_CM_S<screen>; its arrival
/// and departure are reported by XFixes. Other platforms always composite.
class CompositorWatch final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    /// The process's watch; made on first use, after the QGuiApplication.
    [[nodiscard]] static CompositorWatch& shared();

    [[nodiscard]] bool isActive() const { return m_active; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void activeChanged(bool active);

private:
    CompositorWatch();
    void refresh();

    bool m_active = true;
    int m_fixesEventBase = -1;
    unsigned long m_selection = 0; // the selection's atom
};

} // namespace quill
