#include "platform/x11/X11EventTap.h"

#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11TapPort.h"
#include "platform/x11/XSettings.h"

#include <X11/Xlib.h>

namespace quill::x11 {

namespace {
constexpr double kDefaultDoubleClickSeconds = 0.4;
} // namespace

X11EventTap::X11EventTap(X11Desktop& desktop, XResourceId ownResourceBase,
                         std::shared_ptr<UserPressLedger> userPresses)
    : m_desktop(desktop)
    , m_ownResourceBase(ownResourceBase)
    , m_userPresses(std::move(userPresses)) {}

std::unique_ptr<EventTap::Port> X11EventTap::createTap(Mask mask, Callback callback) {
    return X11TapPort::start(static_cast<std::uint32_t>(m_ownResourceBase), mask, std::move(callback),
                             m_userPresses);
}

double X11EventTap::doubleClickInterval() const {
    const Window owner = XGetSelectionOwner(m_desktop.display(), m_desktop.atom("_XSETTINGS_S0"));
    if (owner == None) {
        return kDefaultDoubleClickSeconds;
    }
    const Atom settings = m_desktop.atom("_XSETTINGS_SETTINGS");
    const auto data = m_desktop.property(owner, settings, settings);
    if (!data) {
        return kDefaultDoubleClickSeconds;
    }
    const auto milliseconds = xsettingsInteger(*data, QByteArrayLiteral("Net/DoubleClickTime"));
    if (!milliseconds || *milliseconds <= 0) {
        return kDefaultDoubleClickSeconds;
    }
    return *milliseconds / 1000.0;
}

} // namespace quill::x11
