#include "platform/x11/X11Display.h"
#include "platform/x11/X11KeyPoster.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <set>
#include <thread>

// The focus guard: a key press goes out only while the input focus rests where its press was approved.
namespace quill::x11 {

namespace {

/// Where the pointer is (the root's child under it) and which buttons and modifiers are down.
struct PointerState {
    Window child = None;
    unsigned int mask = 0;
};

PointerState queryPointer(Display* dpy, Window root) {
    Window rootReturn = None;
    PointerState state;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    XQueryPointer(dpy, root, &rootReturn, &state.child, &rootX, &rootY, &x, &y, &state.mask);
    return state;
}

} // namespace

PressOutcome X11KeyPoster::pressWhileFocusHolds(const std::function<void()>& press, Landing landing) {
    if (m_pressPacer.before) {
        m_pressPacer.before(landing);
    }
    const auto paced = [this](bool sent) {
        if (m_pressPacer.after) {
            m_pressPacer.after(sent);
        }
        return sent;
    };
    Display* dpy = m_display->get();
    // A click from here on waits until our key is on its way (or shown): it reaches the window under
    // the pointer after the key. One the server took before the marker below holds the key back,
    // however late the window gets it (a window manager's grab hands it on when the window manager is
    // done with it).
    const bool edits = landing != Landing::harmless;
    if (edits) {
        openClickHold();
    }
    // Nobody else's request runs between the look at the focus and the keys: a focus the window
    // manager moves right after the look still sees our keys land where they were meant to. A
    // backspace also looks at the user's presses in there: after a key of the user's it would take
    // that key's character, which nothing could give back.
    const bool grab = (m_approval && m_approval->focus) || landing == Landing::erases;
    if (grab) {
        XGrabServer(dpy);
    }
    if (landing == Landing::erases && !noUserPressBeforeErasing()) {
        XUngrabServer(dpy);
        XFlush(dpy);
        (void)paced(false);
        endClickHold();
        return PressOutcome::withheld;
    }
    // What the user pressed before this marker came before our keys. The clicks are counted up to it
    // with the server held: no other client's click goes between the count and our key.
    const auto marker = static_cast<std::uint32_t>(NextRequest(dpy));
    XNoOp(dpy);
    const PostingRun::Clicks clicks = edits ? clicksUpTo(marker) : std::nullopt;
    bool holds = focusHolds(clicks);
    // A click our grab took since the count waits with the user's keys: ours would wait behind it.
    if (holds && edits && holdsAClickNow()) {
        if (m_approval) {
            m_focus.withhold(*m_approval);
            m_approvalBroken = true;
        }
        holds = false;
    }
    if (holds) {
        const std::set<XKeyCode> downBefore = m_down;
        press();
        if (landing == Landing::erases && m_clickHold.grabbed()) {
            // Let go of at once: a release sent later could wait behind a click taken meanwhile, and
            // reach the field clicked.
            const std::set<XKeyCode> down = m_down;
            for (auto it = down.rbegin(); it != down.rend(); ++it) {
                if (!downBefore.contains(*it)) {
                    fake(*it, false);
                }
            }
        }
        m_run.keySent(clicks);
        if (edits && m_clickHold.grabbed()) {
            // The server may have taken a click between the look above and our keys.
            letOwnKeysPastTheClick(NextRequest(dpy) - 1);
        }
    }
    if (grab) {
        XUngrabServer(dpy);
    }
    // The marker already came back with the clicks counted up to it.
    XFlush(dpy);
    // Looked at first: a key taken back at once leaves no time for the user to press on, and shows
    // nothing in the field it was meant for.
    const bool looksBack = holds && landing == Landing::typesText && m_userPresses && !m_postedAt.empty();
    const bool takenBack = looksBack && eraseIfTheUserCameFirst(marker);
    const bool stays = paced(holds && !takenBack);
    if (edits) {
        keyUnderHold(stays && landing == Landing::erases);
    }
    return stays ? PressOutcome::sent : PressOutcome::withheld;
}

void X11KeyPoster::openClickHold() {
    m_clickHold.open([this] { return holdClicks(); });
}

void X11KeyPoster::keyUnderHold(bool carriesOn) {
    if (!m_clickHold.keyUnderHold(carriesOn, m_pressPacer.backspacesTogether)) {
        endClickHold();
    }
}

bool X11KeyPoster::clickHoldGoesOn(std::uint64_t generation) {
    // Only a backspace queued right behind (its release between) carries the hold on: anything else
    // first waits for what went out under it.
    return m_clickHold.carriesOn() && !cancelled(generation) && m_queue.nextPressIs(isPlainBackspace);
}

void X11KeyPoster::endClickHold() {
    if (!m_clickHold.isOpen()) {
        return;
    }
    if (m_clickHold.keysLetThrough() && !m_usersKeysHeld) {
        holdUsersKeys(); // no key of ours goes out from here on
    }
    if (m_pressPacer.shown) {
        m_pressPacer.shown(m_userPresses && m_userPresses->pressedSince(m_postedAt));
    }
    if (m_clickHold.grabbed()) {
        releaseClicks();
    }
    m_clickHold.close();
}

PostingRun::Clicks X11KeyPoster::clicksUpTo(std::uint32_t marker) {
    if (!m_userPresses) {
        return std::nullopt;
    }
    handOverRecorded();
    return m_userPresses->clicksAt(marker, m_options.tapWait);
}

bool X11KeyPoster::typedAfterTheLatestClick() const {
    return m_userPresses && !m_postedAt.empty() &&
           UserPressLedger::pressedBetween(m_userPresses->recordedAtLatestClick(), m_postedAt);
}

bool X11KeyPoster::focusHolds(const PostingRun::Clicks& clicks) {
    if (!m_approval) {
        return true;
    }
    if (m_approvalBroken) {
        return false;
    }
    // Nothing more goes out for a while after a click of the user's between our keys (see PostingRun).
    if (m_run.clickHolds(clicks, typedAfterTheLatestClick())) {
        m_focus.withhold(*m_approval);
        m_approvalBroken = true;
        return false;
    }
    Window focus = None;
    bool sameWindow = true;
    if (const auto approved = m_approval->focus) {
        int revert = 0;
        XGetInputFocus(m_display->get(), &focus, &revert);
        // Compared by top-level window: a toolkit may focus a child window, a window manager the frame.
        // A press posted while no window had the focus (a window still being mapped, a window manager
        // between two windows) is held only to where the keys went a moment ago, below. A window
        // manager with nothing to focus may park the focus on its own check window (Openbox) and
        // tell the next window it is active before that window has the focus: a toolkit that takes
        // its focus from the window manager's word (GTK) already reports its field focused.
        sameWindow = *approved == None || focus == *approved ||
                     topLevelWindowOf(focus) == topLevelWindowOf(*approved) || isNoFocusWindow(*approved);
        // While keys are being typed, nothing but the user moves them on to another window: a field
        // check that approved another window was behind a focus the window manager or the
        // application moved (the field hears of it later than the server).
        if (const auto typingTo = sameWindow ? m_run.sameTypingFocus(m_userPresses.get()) : std::nullopt;
            typingTo && focus != *typingTo) {
            sameWindow = topLevelWindowOf(focus) == topLevelWindowOf(*typingTo);
        }
    }
    if (m_focus.mayPress(*m_approval, sameWindow)) {
        if (m_approval->focus) {
            m_run.pressGoesTo(focus, m_userPresses.get());
        }
        return true;
    }
    m_focus.withhold(*m_approval);
    m_approvalBroken = true;
    return false;
}

bool X11KeyPoster::holdClicks() {
    // A passive grab of every button on the root: a press freezes the pointer and the keyboard, their
    // events queued in the order they came, until it is replayed. The keyboard freezes too: a key the
    // user pressed after the click would otherwise reach the field they left.
    Display* dpy = m_display->get();
    X11ErrorTrap trap(dpy);
    XGrabButton(dpy, AnyButton, AnyModifier, m_display->root(), False, ButtonPressMask, GrabModeSync,
                GrabModeSync, None, None);
    return trap.sync() == 0;
}

void X11KeyPoster::releaseClicks() {
    Display* dpy = m_display->get();
    XUngrabButton(dpy, AnyButton, AnyModifier, m_display->root());
    // A press that came before the grab ended reached us first: the reply tells.
    XSync(dpy, False);
    noteTakenClicks();
    // A window manager may hold the click replayed once more (Openbox does, on a window's own area) while
    // the keyboard goes on: keys the user pressed after the click stay held until the click is through.
    // Only then: the grab of the keyboard tells the application its focus left and came back.
    if (m_clickHold.clickAfter() && !m_usersKeysHeld && pressedAfterTheHeldClick()) {
        holdUsersKeys();
    }
    // Replayed whether or not the press was seen here: with no press frozen by our grab the request
    // does nothing.
    XAllowEvents(dpy, ReplayPointer, CurrentTime);
    releaseUsersKeys();
    XFlush(dpy);
}

void X11KeyPoster::noteTakenClicks() {
    XEvent event;
    while (XCheckTypedEvent(m_display->get(), ButtonPress, &event)) {
        m_clickHold.clickTaken(event.xany.serial);
    }
}

bool X11KeyPoster::holdsAClickNow() {
    if (!m_clickHold.grabbed()) {
        return false;
    }
    XSync(m_display->get(), False);
    noteTakenClicks();
    return m_clickHold.clickAfter().has_value();
}

void X11KeyPoster::letOwnKeysPastTheClick(std::uint64_t from) {
    XSync(m_display->get(), False);
    noteTakenClicks();
    const auto click = m_clickHold.clickAfter();
    if (!click || *click >= from || m_clickHold.keysLetThrough()) {
        return;
    }
    // Only the keyboard goes on: the click stays held until our keys are shown.
    XAllowEvents(m_display->get(), AsyncKeyboard, CurrentTime);
    XFlush(m_display->get());
    m_clickHold.letKeysThrough();
}

bool X11KeyPoster::pressedAfterTheHeldClick() {
    if (!m_userPresses) {
        return true;
    }
    const std::uint32_t marker = sendMarker();
    // Once the taps recorded up to the marker, the click among it.
    if (!m_userPresses->clicksAt(marker, m_options.tapWait)) {
        return true;
    }
    const auto atClick = m_userPresses->recordedAtLatestClick();
    const auto now = m_userPresses->recordedAt(marker, atClick, std::chrono::milliseconds{0});
    return !now || UserPressLedger::pressedBetween(atClick, *now);
}

void X11KeyPoster::holdUsersKeys() {
    Display* dpy = m_display->get();
    // Grabbed on the focused window: the application hears its focus leave and come back at once.
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    const Window on = focus == None || focus == PointerRoot ? m_display->root() : focus;
    X11ErrorTrap trap(dpy);
    const int grabbed = XGrabKeyboard(dpy, on, False, GrabModeAsync, GrabModeSync, CurrentTime);
    m_usersKeysHeld = trap.sync() == 0 && grabbed == GrabSuccess;
}

void X11KeyPoster::releaseUsersKeys() {
    if (!m_usersKeysHeld) {
        return;
    }
    Display* dpy = m_display->get();
    // The server counts a button down once it handled the press: up again, the press went on to the
    // window under it (whoever held it on the way let go of it).
    constexpr unsigned int kButtons = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
    const auto deadline = std::chrono::steady_clock::now() + ClickHold::kKeysHeldAfterTheClickAtMost;
    for (;;) {
        const unsigned int mask = queryPointer(dpy, m_display->root()).mask;
        if ((mask & kButtons) == 0 || m_display->isBroken() || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{2});
    }
    // The keys held go on to the focus as it is now, in the order pressed.
    XUngrabKeyboard(dpy, CurrentTime);
    XFlush(dpy);
    m_usersKeysHeld = false;
}

XResourceId X11KeyPoster::topLevelWindowOf(XResourceId window) {
    Display* dpy = m_display->get();
    const XResourceId root = m_display->root();
    const auto parentOf = [dpy](XResourceId child) -> std::optional<XResourceId> {
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(dpy, child, &rootReturn, &parent, &children, &count) == 0) {
            return std::nullopt; // gone
        }
        if (children != nullptr) {
            XFree(children);
        }
        return parent;
    };
    const auto underPointer = [dpy, root]() -> XResourceId { return queryPointer(dpy, root).child; };
    return x11::topLevelOf(window, root, parentOf, underPointer);
}

bool X11KeyPoster::isNoFocusWindow(XResourceId window) {
    // The window manager's check window names itself (one left on the root by a window manager that
    // is gone does not).
    Display* dpy = m_display->get();
    const auto checkWindowOf = [dpy, check = m_checkAtom](XResourceId of) -> XResourceId {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XResourceId found = None;
        X11ErrorTrap trap(dpy);
        if (XGetWindowProperty(dpy, of, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr) {
            if (type == XA_WINDOW && format == 32 && items == 1) {
                found = *reinterpret_cast<const unsigned long*>(data);
            }
            XFree(data);
        }
        return trap.sync() == 0 ? found : None;
    };
    return window != None && checkWindowOf(m_display->root()) == window && checkWindowOf(window) == window;
}

} // namespace quill::x11
