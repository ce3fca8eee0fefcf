/*
 * Opens its own X connection, requests the lock and reads the state back to confirm it.
 */
#include "KeyboardGroup.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <memory>

namespace quill::testing {

bool lockKeyboardGroup(int group) {
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), &XCloseDisplay);
    if (!display || group < 0) {
        return false;
    }
    if (XkbLockGroup(display.get(), XkbUseCoreKbd, static_cast<unsigned int>(group)) == False) {
        return false;
    }
    XSync(display.get(), False);
    XkbStateRec state{};
    // With a single layout loaded the server wraps group 1 to 0, so this gives false.
    return XkbGetState(display.get(), XkbUseCoreKbd, &state) == Success && state.group == group;
}

} // namespace quill::testing
