/*
 * Follows whether the compositing manager's selection has an owner and signals when that changes.
 * The constructor subscribes to XFixes selection events, installs this object as a native event
 * filter and reads the first state; a matching event then makes refresh ask the server again.
 * Without an X11 display nothing is subscribed and the state keeps its initial true.
 */
#include "ui/kit/CompositorWatch.h"

#include "ui/kit/QtX11Display.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xcb.h>

namespace quill {

CompositorWatch& CompositorWatch::shared() {
    static auto* watch = new CompositorWatch(); // lives as long as the application's event dispatcher
    return *watch;
}

CompositorWatch::CompositorWatch() {
    Display* display = qtX11Display();
    if (!display) {
        return;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    // False creates the atom if it does not exist yet, so a manager starting later uses the same
    // one.
    m_selection = XInternAtom(display, name.constData(), False);
    int errorBase = 0;
    if (XFixesQueryExtension(display, &m_fixesEventBase, &errorBase)) {
        XFixesSelectSelectionInput(display, DefaultRootWindow(display), m_selection,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        XFlush(display);
        QCoreApplication::instance()->installNativeEventFilter(this);
    } else {
        m_fixesEventBase = -1;
    }
    // Read after subscribing, so a change in between still brings an event.
    m_active = XGetSelectionOwner(display, m_selection) != None;
}

bool CompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (m_fixesEventBase < 0 || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client; without it the code is the extension's base
    // plus its own number.
    if ((event->response_type & 0x7f) == m_fixesEventBase + XFixesSelectionNotify) {
        refresh();
    }
    return false; // Qt follows the selection too
}

void CompositorWatch::refresh() {
    Display* display = qtX11Display();
    if (!display) {
        return;
    }
    const bool active = XGetSelectionOwner(display, m_selection) != None;
    if (active != m_active) {
        m_active = active;
        Q_EMIT activeChanged(active);
    }
}

} // namespace quill
