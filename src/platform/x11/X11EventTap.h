#pragma once

#include "platform/EventTap.h"
#include "platform/x11/XForward.h"

#include <cstdint>
#include <memory>

namespace quill::x11 {

class X11Desktop;
class UserPressLedger;

/// The event tap on the RECORD extension. It observes only: a swallow request lets the event pass
/// (`canSwallowKeys()` is false). Events posted through the poster connection whose resource base
/// `ownResourceBase` names carry the own-event tag; other clients' XTEST events are another process's.
class X11EventTap final : public EventTap {
public:
    /// `userPresses` (optional) learns of the user's key and button presses from every tap.
    X11EventTap(X11Desktop& desktop, XResourceId ownResourceBase,
                std::shared_ptr<UserPressLedger> userPresses = {});

    [[nodiscard]] std::unique_ptr<Port> createTap(Mask mask, Callback callback) override;
    /// XSETTINGS Net/DoubleClickTime, else 400 ms.
    [[nodiscard]] double doubleClickInterval() const override;

private:
    X11Desktop& m_desktop;
    XResourceId m_ownResourceBase;
    std::shared_ptr<UserPressLedger> m_userPresses;
};

} // namespace quill::x11
