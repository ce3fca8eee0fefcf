#include "platform/x11/FocusedClient.h"

#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

namespace quill::x11 {

namespace {
/// Windows from the focus up to the top level looked at for the client window.
constexpr int kParentLimit = 16;
} // namespace

FocusedClient::FocusedClient(XDisplay* display)
    : m_display(display)
    , m_wmStateAtom(XInternAtom(display, "WM_STATE", False))
    , m_pidAtom(XInternAtom(display, "_NET_WM_PID", False)) {
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    m_resources = XResQueryExtension(display, &event, &error) != 0 &&
                  XResQueryVersion(display, &major, &minor) != 0 && (major > 1 || (major == 1 && minor >= 2));
}

std::optional<std::int64_t> FocusedClient::process() {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    if (focus == None || focus == PointerRoot) {
        return std::nullopt;
    }
    const auto client = clientWindowOf(focus);
    return client ? ownerOf(*client) : std::nullopt;
}

std::optional<XResourceId> FocusedClient::clientWindowOf(XResourceId focus) {
    // Toolkits may focus a child of their top-level window; a frame of the window manager's is no
    // client's, nor is its check window.
    const Window root = DefaultRootWindow(m_display);
    X11ErrorTrap trap(m_display);
    Window window = focus;
    for (int step = 0; step < kParentLimit && window != None && window != root; ++step) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const bool read = XGetWindowProperty(m_display, window, m_wmStateAtom, 0, 0, False, AnyPropertyType,
                                             &type, &format, &items, &after, &data) == Success;
        if (data != nullptr) {
            XFree(data);
        }
        if (!read) {
            break;
        }
        if (type != None) {
            return trap.sync() == 0 ? std::optional(window) : std::nullopt;
        }
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(m_display, window, &rootReturn, &parent, &children, &count) == 0) {
            break; // gone
        }
        if (children != nullptr) {
            XFree(children);
        }
        window = parent;
    }
    (void)trap.sync();
    return std::nullopt;
}

std::optional<std::int64_t> FocusedClient::ownerOf(XResourceId window) {
    if (m_resources) {
        XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
        long count = 0;
        XResClientIdValue* values = nullptr;
        X11ErrorTrap trap(m_display);
        if (XResQueryClientIds(m_display, 1, &spec, &count, &values) == Success && trap.sync() == 0) {
            std::int64_t pid = 0;
            for (long i = 0; i < count && pid <= 0; ++i) {
                pid = XResGetClientPid(&values[i]);
            }
            XResClientIdsDestroy(count, values);
            if (pid > 0) {
                return pid;
            }
        }
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<std::int64_t> pid;
    X11ErrorTrap trap(m_display);
    if (XGetWindowProperty(m_display, window, m_pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr) {
        if (type == XA_CARDINAL && format == 32 && items == 1) {
            const auto value = static_cast<std::int64_t>(*reinterpret_cast<const unsigned long*>(data));
            pid = value > 0 ? std::optional(value) : std::nullopt;
        }
        XFree(data);
    }
    return trap.sync() == 0 ? pid : std::nullopt;
}

} // namespace quill::x11
