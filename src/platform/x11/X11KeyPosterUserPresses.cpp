#include "platform/x11/X11Display.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11KeyPoster.h"

#include <X11/Xlib.h>
#include <algorithm>

// What the event taps handed over of the user's presses, read against markers sent through the server.
namespace quill::x11 {

std::uint32_t X11KeyPoster::sendMarker() {
    Display* dpy = m_display->get();
    const auto marker = static_cast<std::uint32_t>(NextRequest(dpy));
    XNoOp(dpy);
    handOverRecorded();
    return marker;
}

void X11KeyPoster::handOverRecorded() {
    // A reply, not just a flush: the server hands what it recorded to the taps only when it writes
    // output to some client, and a target that writes nothing back (a terminal), or the server held by
    // us, would leave the marker unseen until the taps' wait ran out.
    XSync(m_display->get(), False);
}

bool X11KeyPoster::userPressedUpToNow() {
    if (!m_userPresses || m_postedAt.empty()) {
        return false;
    }
    // A stalled tap must not hold typing up for long: then what it recorded so far decides.
    const std::uint32_t marker = sendMarker();
    if (m_userPresses->pressesBefore(marker, m_postedAt, m_options.tapWait) == UserPressLedger::Seen::some) {
        return true;
    }
    m_run.clicksBeforeRun(m_userPresses->clicksAt(marker, std::chrono::milliseconds{0}));
    return false;
}

bool X11KeyPoster::noUserPressBeforeErasing() {
    if (!m_userPresses || m_postedAt.empty()) {
        return true;
    }
    using Seen = UserPressLedger::Seen;
    Display* dpy = m_display->get();
    const auto deadline = std::chrono::steady_clock::now() + m_options.eraseTapWait;
    for (;;) {
        const std::uint32_t marker = sendMarker();
        Seen seen = m_userPresses->pressesBefore(marker, m_postedAt, m_options.tapWait);
        if (seen != Seen::unknown) {
            return seen == Seen::none;
        }
        // A record thread far behind (a loaded machine) has not told of keys the user may have pressed
        // before this one: it would take their characters. The desktop goes on while it catches up.
        XUngrabServer(dpy);
        XFlush(dpy);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        seen = m_userPresses->pressesBefore(marker, m_postedAt, std::max(left, std::chrono::milliseconds{0}));
        XGrabServer(dpy);
        if (seen == Seen::some) {
            return false;
        }
        if (seen == Seen::unknown || std::chrono::steady_clock::now() >= deadline) {
            // Still not known: the key stays unpressed, and the caller learns it did not land.
            if (m_approval) {
                m_focus.withhold(*m_approval);
                m_approvalBroken = true;
            }
            return false;
        }
        // Caught up with no press before that marker: look again up to now, the server held.
    }
}

bool X11KeyPoster::eraseIfTheUserCameFirst(std::uint32_t marker) {
    if (!m_userPresses || m_postedAt.empty()) {
        return false;
    }
    // A press the server handled between the look at the user's presses and our keys: our text
    // landed after the user's, where the user did not put it.
    const auto atOurKeys = m_userPresses->recordedAt(marker, m_postedAt, m_options.tapWait);
    if (!atOurKeys || !UserPressLedger::pressedBetween(m_postedAt, *atOurKeys)) {
        return false;
    }
    // Erased only while nothing of the user's came after it: nobody else's request runs between
    // that look and the backspace.
    Display* dpy = m_display->get();
    XGrabServer(dpy);
    const auto look = static_cast<std::uint32_t>(NextRequest(dpy));
    XNoOp(dpy);
    XSync(dpy, False);
    const auto now = m_userPresses->recordedAt(look, *atOurKeys, m_options.tapWait);
    const auto backspace = keycodes::toX(keys::kDelete);
    if (now && !UserPressLedger::pressedBetween(*atOurKeys, *now) && backspace) {
        if (m_clickHold.grabbed()) {
            letOwnKeysPastTheClick(NextRequest(dpy)); // to the field of the character
        }
        pressModifiedKey(*backspace, 0);
    }
    XUngrabServer(dpy);
    XFlush(dpy);
    return true;
}

} // namespace quill::x11
