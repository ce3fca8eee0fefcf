/*
 * Joins two announcements, one from the session bus and one from X11, into the signal
 * hostAppeared(). Both are queued, so receivers never run inside the bus or event dispatch that
 * brought the news. hostPresent() keeps no state and asks both sides afresh on each call.
 */
#include "ui/kit/TrayHostWatch.h"

#include "ui/kit/QtX11Display.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace quill {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

Atom traySelection(Display* display) {
    // Each X screen has its own tray selection; screen 0 gives _NET_SYSTEM_TRAY_S0.
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display));
    return XInternAtom(display, name.constData(), False);
}

} // namespace

TrayHostWatch::TrayHostWatch(QObject* parent)
    : QObject(parent)
    , m_watcher(kWatcherService, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration) {
    connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatch::hostAppeared,
            Qt::QueuedConnection);
    if (Display* display = qtX11Display()) {
        m_managerAtom = XInternAtom(display, "MANAGER", False);
        m_selectionAtom = traySelection(display);
        // The announcement goes to the root window's structure listeners: add ours to Qt's mask.
        const Window root = DefaultRootWindow(display);
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, root, &attributes) != 0) {
            // XSelectInput replaces this client's whole mask on the window, so the present mask is
            // read first and kept; otherwise Qt would lose its own root window events.
            XSelectInput(display, root, attributes.your_event_mask | StructureNotifyMask);
            XFlush(display);
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

TrayHostWatch::~TrayHostWatch() {
    // A nonzero atom means that the constructor found a display and installed the filter.
    if (m_managerAtom != 0 && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool TrayHostWatch::hostPresent() {
    if (const QDBusConnection bus = QDBusConnection::sessionBus();
        bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kWatcherService)) {
        return true;
    }
    Display* display = qtX11Display();
    // Without a bus watcher, an owner of the X11 selection still counts as a host.
    return display && XGetSelectionOwner(display, traySelection(display)) != None;
}

bool TrayHostWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, as this announcement is: 161 becomes 33,
    // the client message type.
    if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE) {
        return false;
    }
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    // The second data value names the selection that was taken, so managers of other selections
    // are passed over.
    if (client->format == 32 && client->type == m_managerAtom && client->data.data32[1] == m_selectionAtom) {
        QMetaObject::invokeMethod(this, &TrayHostWatch::hostAppeared, Qt::QueuedConnection);
    }
    // The filter only observes, so Qt still handles the event.
    return false;
}

} // namespace quill
