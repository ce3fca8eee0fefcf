#include "platform/x11/X11PermissionProbes.h"

#include "platform/x11/X11Display.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>

namespace quill::x11 {

X11PermissionProbes::X11PermissionProbes(AccessibilityCheck accessibility)
    : m_accessibility(std::move(accessibility)) {}

bool X11PermissionProbes::accessibilityTrusted(bool prompt) {
    return m_accessibility && m_accessibility(prompt);
}

bool X11PermissionProbes::activeEventTapAvailable() {
    const auto display = X11Display::open();
    if (!display) {
        return false;
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display->get(), &event, &error, &major, &minor) ||
        !XRecordQueryVersion(display->get(), &major, &minor)) {
        return false;
    }
    XRecordRange* range = XRecordAllocRange();
    if (range == nullptr) {
        return false;
    }
    range->device_events.first = KeyPress;
    range->device_events.last = KeyPress;
    XRecordClientSpec clients = XRecordAllClients;
    X11ErrorTrap trap(display->get());
    const XRecordContext context = XRecordCreateContext(display->get(), 0, &clients, 1, &range, 1);
    XFree(range);
    const bool made = context != 0 && trap.sync() == 0;
    if (context != 0) {
        XRecordFreeContext(display->get(), context);
    }
    return made;
}

} // namespace quill::x11
