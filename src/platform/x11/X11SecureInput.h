#pragma once

#include "platform/SecureInput.h"
#include "platform/x11/XForward.h"

#include <chrono>
#include <optional>

namespace quill::x11 {

class X11Desktop;

/// X11 has no secure-input flag: typing is private while another client holds an active keyboard
/// grab (a pinentry, a screen locker). The probe asks for a grab with a time stamp in the future,
/// which the server refuses with AlreadyGrabbed when another client holds the keyboard and with
/// GrabInvalidTime otherwise: it never takes the keyboard nor disturbs the holder's grab.
class X11SecureInput final : public SecureInput {
public:
    explicit X11SecureInput(X11Desktop& desktop);
    ~X11SecureInput() override;
    X11SecureInput(const X11SecureInput&) = delete;
    X11SecureInput& operator=(const X11SecureInput&) = delete;

    [[nodiscard]] bool isSecureEventInputEnabled() const override;

private:
    [[nodiscard]] XResourceId serverTime() const;
    /// The server's time, asked once and then counted on from our own clock: the probe runs for every
    /// key, and a second round trip per key only to learn the time would double its cost.
    [[nodiscard]] XResourceId estimatedServerTime() const;

    struct TimeBase {
        XResourceId serverTime = 0;
        std::chrono::steady_clock::time_point readAt;
    };

    X11Desktop& m_desktop;
    XResourceId m_clockWindow = 0;
    mutable std::optional<TimeBase> m_timeBase;
};

} // namespace quill::x11
