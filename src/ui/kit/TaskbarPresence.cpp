/*
 * Keeps two window states in step with one choice. setShown() reaches the windows that already
 * exist, and an event filter on the application catches the others as they are shown; both end in
 * apply(). That rewrites the property on the window itself and, for a visible window, also sends
 * the request to the root window, where the window manager listens.
 */
#include "ui/kit/TaskbarPresence.h"

#include "ui/kit/QtX11Display.h"
#include "ui/menu/MenuWindowAttachment.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <vector>

namespace quill {

namespace {

// The window's own property: what a window manager reads when it maps the window.
void editStateProperty(Display* display, Window id, Atom state, const std::vector<Atom>& skips, bool shown) {
    std::vector<Atom> atoms;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 64 atoms are read. A window without the property
    // gives type None and leaves the list empty.
    if (XGetWindowProperty(display, id, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        if (type == XA_ATOM && format == 32) {
            // Xlib hands out format 32 data as an array of longs, even where a long has 64 bits;
            // reading it as 32-bit integers would split the atoms.
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            atoms.assign(values, values + count);
        }
        XFree(data);
    }
    for (const Atom skip : skips) {
        // Erasing first keeps a repeated call from listing an atom twice, and leaves the window's
        // other states in the list as they were.
        std::erase(atoms, skip);
        if (!shown) {
            atoms.push_back(skip);
        }
    }
    if (atoms.empty()) {
        XDeleteProperty(display, id, state);
    } else {
        XChangeProperty(display, id, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    }
}

} // namespace

TaskbarPresence::TaskbarPresence(bool shown, QObject* parent)
    : QObject(parent)
    , m_shown(shown) {
    QCoreApplication::instance()->installEventFilter(this);
    setShown(shown);
}

TaskbarPresence::~TaskbarPresence() {
    // The application object may be gone before this one.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

void TaskbarPresence::setShown(bool shown) {
    m_shown = shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // apply() calls winId(), which would create a native window for a widget that has none
        // yet; such a widget gets its states from the event filter when it is shown.
        if (MenuWindowAttachment::takesMenu(*window) && window->testAttribute(Qt::WA_WState_Created)) {
            apply(*window, shown);
        }
    }
}

void TaskbarPresence::apply(QWidget& window, bool shown) {
    Display* display = qtX11Display();
    if (!display) {
        return;
    }
    const auto id = static_cast<Window>(window.winId());
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const std::vector<Atom> skips{XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                                  XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
    editStateProperty(display, id, state, skips, shown);
    if (window.isVisible()) {
        // A managed window changes its state through the window manager.
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = id;
        message.xclient.message_type = state;
        message.xclient.format = 32;
        message.xclient.data.l[0] = shown ? 0 : 1; // remove or add
        message.xclient.data.l[1] = static_cast<long>(skips[0]);
        message.xclient.data.l[2] = static_cast<long>(skips[1]);
        // The fourth value names a normal application as the source of the request.
        message.xclient.data.l[3] = 1;
        // These masks address the message to the client that holds the redirect on the root
        // window, which is the window manager.
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &message);
    }
    XFlush(display);
}

bool TaskbarPresence::eventFilter(QObject* watched, QEvent* event) {
    // The show event comes before the window is mapped: the window manager reads the property then.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto& widget = static_cast<QWidget&>(*watched);
        if (MenuWindowAttachment::takesMenu(widget)) {
            apply(widget, m_shown);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quill
