#include "ServerTimedTaps.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <memory>

namespace quill::testing {

bool tapInServerTime(const QString& keySymName, int count, std::chrono::milliseconds step) {
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), &XCloseDisplay);
    if (!display || count < 1) {
        return false;
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (XTestQueryExtension(display.get(), &event, &error, &major, &minor) == False) {
        return false;
    }
    const KeySym keySym = XStringToKeysym(keySymName.toLatin1().constData());
    const KeyCode keyCode = keySym == NoSymbol ? 0 : XKeysymToKeycode(display.get(), keySym);
    if (keyCode == 0) {
        return false;
    }
    // A delay makes the server hold the request (and all after it) that long before handling it. The
    // taps get distinct times, so no toolkit takes a release and the next press for a key repeat.
    const auto delay = static_cast<unsigned long>(step.count());
    for (int tap = 0; tap < count; ++tap) {
        XTestFakeKeyEvent(display.get(), keyCode, True, tap == 0 ? CurrentTime : delay);
        XTestFakeKeyEvent(display.get(), keyCode, False, delay);
    }
    XSync(display.get(), False);
    return true;
}

bool clickInServerTime() {
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), &XCloseDisplay);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!display || XTestQueryExtension(display.get(), &event, &error, &major, &minor) == False) {
        return false;
    }
    XTestFakeButtonEvent(display.get(), 1, True, CurrentTime);
    XTestFakeButtonEvent(display.get(), 1, False, CurrentTime);
    XSync(display.get(), False);
    return true;
}

} // namespace quill::testing
