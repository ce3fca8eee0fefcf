#include "platform/x11/X11KeyPoster.h"

#include "platform/x11/SpareKeyMapper.h"
#include "platform/x11/X11ClientPing.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/XkbKeymap.h"

#include <QList>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>
#include <xkbcommon/xkbcommon.h>

namespace quill::x11 {

namespace {

constexpr XKeyCode kReturnKey = 36;
constexpr XKeyCode kTabKey = 23;
constexpr std::chrono::milliseconds kModifierPoll{2};
constexpr std::chrono::milliseconds kObserveAgainAfter{50};
// Characters English answers often hold that layouts lack, mapped into keys a change leaves empty: the
// replacement types one character per post, and each later change costs every client a new reading of
// the map.
constexpr std::u32string_view kLikelyCharacters = U"\u2019\u201C\u201D\u2018\u2014\u2013\u2026\u00E9";
/// Keys closer than this to the one before belong to the same typing (the replacement pauses at most
/// 62.5 ms between characters).
constexpr std::chrono::milliseconds kSameTyping{150};

struct FlagKey {
    keys::ModifierFlags flag;
    keys::KeyCode key;
};
constexpr std::array<FlagKey, 4> kFlagKeys{{
    {keys::kFlagCommand, keys::kCommand},
    {keys::kFlagShift, keys::kShift},
    {keys::kFlagOption, keys::kOption},
    {keys::kFlagControl, keys::kControl},
}};

/// Whether the event types text (not a backspace, nor a shortcut).
bool typesCharacter(const KeyPoster::KeyEvent& event) {
    if (!event.unicodeText.isEmpty()) {
        return true;
    }
    const bool modified = std::any_of(kFlagKeys.begin(), kFlagKeys.end(),
                                      [&event](const FlagKey& key) { return (event.flags & key.flag) != 0; });
    return !modified && keycodes::ansiCharacter(event.keyCode).has_value();
}

} // namespace

std::unique_ptr<X11KeyPoster> X11KeyPoster::open(Options options) {
    auto display = X11Display::open();
    if (!display) {
        return nullptr;
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display->get(), &event, &error, &major, &minor)) {
        return nullptr;
    }
    return std::unique_ptr<X11KeyPoster>(new X11KeyPoster(std::move(display), options));
}

X11KeyPoster::X11KeyPoster(std::unique_ptr<X11Display> display, Options options)
    : m_display(std::move(display))
    , m_approvalDisplay(X11Display::open())
    , m_options(options)
    , m_keymap(std::make_unique<XkbKeymap>(m_display->get())) {
    Display* dpy = m_display->get();
    int opcode = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (XkbQueryExtension(dpy, &opcode, &m_xkbEventBase, &error, &major, &minor)) {
        XkbSelectEvents(dpy, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                        XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
    }
    m_checkAtom = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    // Our posts must not be held back by a grab of this connection's own making.
    XTestGrabControl(dpy, True);
    if (options.answerWait.count() > 0) {
        m_ping = X11ClientPing::open(dpy);
    }
    m_spares = makeSpares(nullptr);
    refreshLayout();
    m_thread = std::thread([this] { run(); });
}

X11KeyPoster::~X11KeyPoster() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        m_queue.clear();
        m_approvals.clear();
        m_generation += 1;
    }
    m_wake.notify_all();
    m_thread.join();
}

XResourceId X11KeyPoster::resourceBase() const {
    return m_display->resourceBase();
}

void X11KeyPoster::setBurstObserver(BurstObserver observer) {
    const std::lock_guard lock(m_mutex);
    m_burstObserver = std::move(observer);
}

void X11KeyPoster::setPressPacer(PressPacer pacer) {
    const std::lock_guard lock(m_mutex);
    m_pressPacer = std::move(pacer);
}

void X11KeyPoster::setUserPresses(std::shared_ptr<const UserPressLedger> presses) {
    const std::lock_guard lock(m_mutex);
    m_userPresses = std::move(presses);
}

bool X11KeyPoster::post(const KeyEvent& event) {
    // The window this press is meant for: where the focus rests as its caller decides to post it.
    std::optional<XResourceId> focus;
    if (event.keyDown) {
        const std::lock_guard lock(m_approvalMutex);
        if (m_approvalDisplay && !m_approvalDisplay->isBroken()) {
            Window window = None;
            int revert = 0;
            XGetInputFocus(m_approvalDisplay->get(), &window, &revert);
            if (!m_approvalDisplay->isBroken()) {
                focus = window;
            }
        }
    }
    {
        const std::lock_guard lock(m_mutex);
        if (m_stop) {
            return false;
        }
        m_queue.emplace_back(event,
                             m_userPresses ? m_userPresses->handedOver() : UserPressLedger::Snapshot{});
        m_approvals.push_back(event.keyDown ? std::optional(m_focus.approve(focus)) : std::nullopt);
        m_busy = true;
    }
    m_wake.notify_all();
    return true;
}

void X11KeyPoster::expectText(const QString& text) {
    const std::lock_guard lock(m_mutex);
    m_expected.clear();
    for (const uint code : text.toUcs4()) {
        m_expected.push_back(static_cast<char32_t>(code));
    }
}

void X11KeyPoster::cancelPending() {
    {
        const std::lock_guard lock(m_mutex);
        m_expected.clear();
        m_queue.clear();
        m_approvals.clear();
        m_pressHandled = m_focus.lastPress(); // dropped: none of them is still to go out
        m_pressTaken = std::max(m_pressTaken.load(), m_pressHandled.load());
        m_generation += 1;
        m_busy = true; // until the thread let go of its keys
    }
    m_wake.notify_all();
}

void X11KeyPoster::confirmTaken() {
    {
        const std::lock_guard lock(m_mutex);
        m_confirmWanted = true;
    }
    m_wake.notify_all();
}

bool X11KeyPoster::confirmHandledPressesTaken() {
    const std::uint64_t handled = m_pressHandled;
    if (m_display->isBroken()) {
        m_pressTaken = std::max(m_pressTaken.load(), handled); // nothing more goes out
        return true;
    }
    // The reply comes once the server has handled our keys: the application's queue holds them ahead
    // of anything pressed later.
    XSync(m_display->get(), False);
    if (m_ping) {
        // One that answers pings has handled them (one that takes none, a terminal, has them queued).
        const auto answer = m_ping->ping(m_options.answerWait, [this] {
            const std::lock_guard lock(m_mutex);
            return m_stop || !m_queue.empty();
        });
        if (answer == X11ClientPing::Answer::cancelled) {
            return false;
        }
    }
    m_pressTaken = std::max(m_pressTaken.load(), handled);
    return true;
}

bool X11KeyPoster::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_idleChanged.wait_for(lock, timeout, [this] { return !m_busy; });
}

bool X11KeyPoster::waitUntilRestored(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_idleChanged.wait_for(lock, timeout, [this] { return !m_busy && !m_mapped; });
}

void X11KeyPoster::run() {
    std::unique_lock lock(m_mutex);
    std::uint64_t seenGeneration = m_generation;
    bool inBurst = false;
    std::chrono::steady_clock::time_point observedAt{};
    UserPressLedger::Snapshot observedPresses;
    while (!m_stop) {
        if (m_generation != seenGeneration) {
            seenGeneration = m_generation;
            lock.unlock();
            releaseAll();
            lock.lock();
            continue;
        }
        if (m_queue.empty() && m_confirmWanted) {
            m_confirmWanted = false;
            lock.unlock();
            const bool confirmed = confirmHandledPressesTaken();
            lock.lock();
            m_confirmWanted = m_confirmWanted || !confirmed;
            continue;
        }
        if (m_queue.empty()) {
            m_busy = false;
            m_mapped = m_spares->isMapped();
            m_idleChanged.notify_all();
            const auto woken = [this, &seenGeneration] {
                return m_stop || !m_queue.empty() || m_generation != seenGeneration || m_confirmWanted;
            };
            if (m_wake.wait_for(lock, m_options.restoreAfterIdle, woken)) {
                continue;
            }
            lock.unlock();
            m_spares->restore();
            m_keymapChanges = m_spares->changeCount();
            bool carriedOn = false;
            if (inBurst && m_burstObserver) {
                // An input method switched back before the application handed it our last keys would
                // compose them: once it answers a ping it has. Keys posted meanwhile carry the run on.
                carriedOn = m_ping && m_ping->ping(m_options.answerWait, [this] {
                    const std::lock_guard stopping(m_mutex);
                    return m_stop || !m_queue.empty();
                }) == X11ClientPing::Answer::cancelled;
                if (!carriedOn) {
                    [[maybe_unused]] const bool ended = m_burstObserver(false);
                }
            }
            inBurst = carriedOn;
            lock.lock();
            m_mapped = false;
            m_idleChanged.notify_all();
            m_wake.wait(lock, woken);
            continue;
        }
        auto [event, postedAt] = std::move(m_queue.front());
        m_queue.pop_front();
        if (event.keyDown) {
            m_approval = m_approvals.front();
            m_approvalBroken = false;
        }
        m_approvals.pop_front();
        m_postedAt = std::move(postedAt);
        const std::uint64_t generation = m_generation;
        const BurstObserver observer = m_burstObserver;
        const auto presses = m_userPresses;
        lock.unlock();
        // Told again during a run when something may have changed since (an input method switched
        // back on between the loading marks): before every character, which an input method switched
        // on unseen would compose, and before other keys after a press or a moment.
        const auto now = std::chrono::steady_clock::now();
        const bool askAgain = inBurst && event.keyDown &&
                              (typesCharacter(event) || now - observedAt >= kObserveAgainAfter ||
                               (presses && presses->pressedSince(observedPresses)));
        bool mayType = true;
        if ((!inBurst || askAgain) && observer) {
            mayType = observer(true);
            observedAt = now;
            observedPresses = presses ? presses->handedOver() : UserPressLedger::Snapshot{};
        }
        inBurst = true;
        if (!mayType && event.keyDown && m_approval) {
            m_focus.withhold(*m_approval);
            m_approvalBroken = true;
        } else {
            process(event, generation);
        }
        if (event.keyDown && m_approval) {
            m_pressHandled = std::max(m_pressHandled.load(), m_approval->press);
        }
        lock.lock();
    }
    lock.unlock();
    releaseAll();
    m_spares->restore();
    if (inBurst && m_burstObserver) {
        [[maybe_unused]] const bool ended = m_burstObserver(false);
    }
    if (m_display->isBroken()) {
        m_display->close(); // here: a connection that broke on this thread cannot be closed from another
    }
}

void X11KeyPoster::refreshLayout() {
    Display* dpy = m_display->get();
    // The state's reply comes after every map notification the server sent before it: a layout
    // switched just now is seen below.
    XkbStateRec state{};
    const bool haveState = XkbGetState(dpy, XkbUseCoreKbd, &state) == Success;
    bool newKeyboard = false;
    bool foreignChange = false;
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (m_xkbEventBase == 0 || event.type != m_xkbEventBase) {
            continue;
        }
        const auto& xkb = reinterpret_cast<const XkbAnyEvent&>(event);
        if (xkb.xkb_type == XkbMapNotify) {
            const auto& map = reinterpret_cast<const XkbMapNotifyEvent&>(event);
            foreignChange = foreignChange || !m_spares->isOwnChange(map.first_key_sym, map.num_key_syms);
        } else {
            newKeyboard = true;
        }
    }
    if (newKeyboard || foreignChange) {
        auto current = std::make_unique<XkbKeymap>(dpy);
        if (m_spares->isMapped() && m_spares->holdsItsCharacters(*current)) {
            // The keys still hold what we put there. The server gives the core keyboard the map of
            // the device each key comes from, the user's keyboard, then the one our posts come
            // from (both got our changes), as a new keyboard; or someone changed other keys. They
            // stay ours, with what is known of the presses typed with them.
            current->lend(m_spares->keys());
            m_keymap = std::move(current);
        } else {
            if (!newKeyboard) {
                // Someone changed part of the map: empty our keys before looking at it again.
                m_spares->restore();
                current->reload();
            }
            // Whatever the keys held for us is gone with the old map.
            m_keymap = std::move(current);
            m_spares = makeSpares(m_spares.get());
        }
    }
    m_shiftKey = m_keymap->keyCodeOf(XK_Shift_L).value_or(0);
    m_levelThreeKey = m_keymap->keyCodeOf(XK_ISO_Level3_Shift).value_or(0);
    m_levelThreeMask = m_keymap->modifierMaskOf(XK_ISO_Level3_Shift);
    if (haveState) {
        m_group = state.group;
        m_lockedModifiers = state.locked_mods;
    }
}

std::unique_ptr<SpareKeyMapper> X11KeyPoster::makeSpares(const SpareKeyMapper* before) {
    using Confirmation = SpareKeyMapper::Confirmation;
    auto confirm = [this]() {
        if (!m_ping) {
            return Confirmation::unknown;
        }
        // Keys of a cancelled run need no more care; the restore at the end asks with the run over.
        const std::uint64_t generation = m_typingGeneration;
        const auto stop = [this, generation] {
            const std::lock_guard lock(m_mutex);
            return m_stop || m_generation != generation;
        };
        switch (m_ping->ping(m_options.answerWait, stop)) {
        case X11ClientPing::Answer::answered:
            return Confirmation::confirmed;
        case X11ClientPing::Answer::cancelled:
            return Confirmation::cancelled;
        case X11ClientPing::Answer::noTarget:
        case X11ClientPing::Answer::timedOut:
            break;
        }
        return Confirmation::unknown;
    };
    // Levels typed with Shift and the level-three shift hold four times the characters per change: each
    // change costs every client a new reading of the map, a few modifier events per character far less.
    SpareKeyMapper::Levels levels;
    levels.shift = m_keymap->keyCodeOf(XK_Shift_L).has_value();
    if (m_keymap->keyCodeOf(XK_ISO_Level3_Shift).has_value() && m_options.levelThreeSpares) {
        levels.levelThreeMask = m_keymap->modifierMaskOf(XK_ISO_Level3_Shift);
    }
    return std::make_unique<SpareKeyMapper>(
        m_display->get(), m_keymap->spareKeyCodes(), levels,
        SpareKeyMapper::Pacing{.settle = m_options.remapSettle, .readDelay = m_options.mapReadDelay},
        std::move(confirm), before);
}

void X11KeyPoster::fake(XKeyCode keyCode, bool down) {
    std::this_thread::sleep_until(m_lastEvent + m_options.minimumGap);
    XTestFakeKeyEvent(m_display->get(), keyCode, down ? True : False, CurrentTime);
    XFlush(m_display->get());
    m_lastEvent = std::chrono::steady_clock::now();
    if (down) {
        m_down.insert(keyCode);
    } else {
        m_down.erase(keyCode);
    }
}

void X11KeyPoster::releaseAll() {
    m_heldFor.clear();
    const std::set<XKeyCode> down = m_down;
    for (auto it = down.rbegin(); it != down.rend(); ++it) {
        fake(*it, false);
    }
    XSync(m_display->get(), False);
}

std::set<XKeyCode> X11KeyPoster::heldModifierKeys() const {
    std::set<XKeyCode> held;
    Display* dpy = m_display->get();
    XModifierKeymap* modifiers = XGetModifierMapping(dpy);
    if (modifiers == nullptr) {
        return held;
    }
    std::array<char, 32> keymap{};
    XQueryKeymap(dpy, keymap.data());
    const unsigned int numLock = m_keymap->modifierMaskOf(XK_Num_Lock);
    for (int index = 0; index < 8; ++index) {
        if (index == LockMapIndex || (numLock & (1U << index)) != 0) {
            continue; // locks stay as the user set them
        }
        for (int k = 0; k < modifiers->max_keypermod; ++k) {
            const XKeyCode key = modifiers->modifiermap[index * modifiers->max_keypermod + k];
            if (key != 0 && (keymap[key / 8] & (1 << (key % 8))) != 0 && !m_down.contains(key)) {
                held.insert(key);
            }
        }
    }
    XFreeModifiermap(modifiers);
    return held;
}

bool X11KeyPoster::waitForModifierRelease(std::uint64_t generation) {
    const auto deadline = std::chrono::steady_clock::now() + m_options.modifierWait;
    auto held = heldModifierKeys();
    while (!held.empty()) {
        if (cancelled(generation)) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Still held after the wait: let go of them, or our letters would become shortcuts.
            for (const XKeyCode key : held) {
                fake(key, false);
            }
            return true;
        }
        std::this_thread::sleep_for(kModifierPoll);
        held = heldModifierKeys();
    }
    return true;
}

std::uint32_t X11KeyPoster::sendMarker(bool underGrab) {
    Display* dpy = m_display->get();
    const auto marker = static_cast<std::uint32_t>(NextRequest(dpy));
    XNoOp(dpy);
    if (underGrab) {
        // A reply, not just a flush: the server hands what it recorded to the taps when it writes
        // output to a client, and while we hold the server no other client's output comes.
        XSync(dpy, False);
    } else {
        XFlush(dpy);
    }
    return marker;
}

bool X11KeyPoster::userPressedUpToNow() {
    if (!m_userPresses || m_postedAt.empty()) {
        return false;
    }
    // A stalled tap must not hold typing up for long: then what it recorded so far decides.
    return m_userPresses->pressesBefore(sendMarker(false), m_postedAt, m_options.tapWait) ==
           UserPressLedger::Seen::some;
}

bool X11KeyPoster::noUserPressBeforeErasing() {
    if (!m_userPresses || m_postedAt.empty()) {
        return true;
    }
    using Seen = UserPressLedger::Seen;
    Display* dpy = m_display->get();
    const auto deadline = std::chrono::steady_clock::now() + m_options.eraseTapWait;
    for (;;) {
        const std::uint32_t marker = sendMarker(true);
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
    const auto underPointer = [dpy, root]() -> XResourceId {
        Window rootReturn = None;
        Window child = None;
        int rootX = 0;
        int rootY = 0;
        int x = 0;
        int y = 0;
        unsigned int mask = 0;
        XQueryPointer(dpy, root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
        return child;
    };
    return x11::topLevelOf(window, root, parentOf, underPointer);
}

bool X11KeyPoster::pressWhileFocusHolds(const std::function<void()>& press, Landing landing) {
    if (m_pressPacer.before) {
        m_pressPacer.before(landing != Landing::harmless);
    }
    const auto paced = [this](bool sent) {
        if (m_pressPacer.after) {
            m_pressPacer.after(sent);
        }
        return sent;
    };
    Display* dpy = m_display->get();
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
        return paced(false);
    }
    // What the user pressed before this marker came before our keys.
    const auto marker = static_cast<std::uint32_t>(NextRequest(dpy));
    XNoOp(dpy);
    const bool holds = focusHolds();
    if (holds) {
        press();
    }
    if (grab) {
        XUngrabServer(dpy);
    }
    XFlush(dpy);
    (void)paced(holds);
    if (holds && landing == Landing::typesText && eraseIfTheUserCameFirst(marker)) {
        return false;
    }
    return holds;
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
        pressModifiedKey(*backspace, 0);
    }
    XUngrabServer(dpy);
    XFlush(dpy);
    return true;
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

bool X11KeyPoster::focusHolds() {
    if (!m_approval) {
        return true;
    }
    if (m_approvalBroken) {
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
        if (sameWindow && m_lastSent && focus != m_lastSent->focus &&
            std::chrono::steady_clock::now() - m_lastSent->at < kSameTyping &&
            !(m_userPresses && m_userPresses->pressedSince(m_lastSent->presses))) {
            sameWindow = topLevelWindowOf(focus) == topLevelWindowOf(m_lastSent->focus);
        }
    }
    if (m_focus.mayPress(*m_approval, sameWindow)) {
        if (m_approval->focus) {
            m_lastSent = SentPress{focus, std::chrono::steady_clock::now(),
                                   m_userPresses ? m_userPresses->handedOver() : UserPressLedger::Snapshot{}};
        }
        return true;
    }
    m_focus.withhold(*m_approval);
    m_approvalBroken = true;
    return false;
}

void X11KeyPoster::process(const KeyEvent& event, std::uint64_t generation) {
    if (!event.keyDown) {
        if (const auto held = m_heldFor.find(event.keyCode);
            event.unicodeText.isEmpty() && held != m_heldFor.end()) {
            if (m_down.contains(held->second)) {
                fake(held->second, false);
            }
            m_heldFor.erase(held);
        }
        return;
    }
    if (cancelled(generation) || m_display->isBroken()) {
        return; // with the server gone, nothing can be typed
    }
    refreshLayout();
    if (!waitForModifierRelease(generation) || userPressedUpToNow()) {
        return;
    }
    if (!event.unicodeText.isEmpty()) {
        typeText(event.unicodeText, generation);
        return;
    }
    std::vector<XKeyCode> modifiers;
    for (const auto& [flag, modifierKey] : kFlagKeys) {
        if ((event.flags & flag) != 0) {
            modifiers.push_back(*keycodes::toX(modifierKey));
        }
    }
    const auto character = keycodes::ansiCharacter(event.keyCode);
    if (character && modifiers.empty()) {
        // A character key means its character: where the layout has it is the layout's business.
        typeText(QString(QChar(*character)), generation);
        return;
    }
    const auto key = character ? shortcutKey(*character) : keycodes::toX(event.keyCode);
    if (!key) {
        return;
    }
    const Landing landing =
        event.keyCode == keys::kDelete && modifiers.empty() ? Landing::erases : Landing::harmless;
    [[maybe_unused]] const bool pressed = pressWhileFocusHolds(
        [&] {
            for (const XKeyCode modifier : modifiers) {
                fake(modifier, true);
            }
            fake(*key, true);
            m_heldFor[event.keyCode] = *key;
            // The press has seen the modifiers: let go of them now, so none stays down whatever follows.
            for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
                fake(*it, false);
            }
        },
        landing);
}

std::optional<XKeyCode> X11KeyPoster::shortcutKey(char16_t character) const {
    // The key typing the character unshifted in the active group; under a group without it (Cyrillic),
    // the key holding it in another group, which toolkits read as the shortcut.
    const auto keySym = xkb_utf32_to_keysym(character);
    if (const auto stroke = m_keymap->strokeFor(keySym, m_group, 0); stroke && stroke->modifiers == 0) {
        return stroke->keyCode;
    }
    if (const auto key = m_keymap->keyCodeOf(keySym)) {
        return key;
    }
    return std::nullopt;
}

void X11KeyPoster::pressModifiedKey(XKeyCode keyCode, unsigned int modifiers) {
    const bool shift = (modifiers & ShiftMask) != 0 && m_shiftKey != 0;
    const bool levelThree =
        m_levelThreeMask != 0 && (modifiers & m_levelThreeMask) != 0 && m_levelThreeKey != 0;
    if (levelThree) {
        fake(m_levelThreeKey, true);
    }
    if (shift) {
        fake(m_shiftKey, true);
    }
    fake(keyCode, true);
    fake(keyCode, false);
    if (shift) {
        fake(m_shiftKey, false);
    }
    if (levelThree) {
        fake(m_levelThreeKey, false);
    }
}

void X11KeyPoster::addQueuedCharacters(std::vector<char32_t>& batch,
                                       const std::function<bool(char32_t)>& typedByLayout) {
    // Text typed one character per post (the replacement's cadence) would otherwise cost one map
    // change per character: map what already waits in the queue and what is still to come of the
    // announced text along with this batch.
    const auto add = [&](char32_t character) {
        if (static_cast<int>(batch.size()) >= m_spares->batchLimit()) {
            return false;
        }
        if (std::find(batch.begin(), batch.end(), character) == batch.end() && !typedByLayout(character)) {
            batch.push_back(character);
        }
        return true;
    };
    const std::lock_guard lock(m_mutex);
    for (const auto& entry : m_queue) {
        const KeyEvent& queued = entry.first;
        if (!queued.keyDown || queued.unicodeText.isEmpty()) {
            continue;
        }
        for (const uint code : queued.unicodeText.toUcs4()) {
            if (!add(static_cast<char32_t>(code))) {
                return;
            }
        }
    }
    for (const char32_t character : m_expected) {
        if (!add(character)) {
            return;
        }
    }
}

void X11KeyPoster::consumeExpected(const QList<uint>& characters) {
    const std::lock_guard lock(m_mutex);
    // The announced text goes on where this one ends; anything else typed makes it stale.
    const auto typed = static_cast<std::size_t>(characters.size());
    const bool follows =
        typed <= m_expected.size() &&
        std::equal(characters.begin(), characters.end(), m_expected.begin(),
                   [](uint code, char32_t expected) { return static_cast<char32_t>(code) == expected; });
    if (follows) {
        m_expected.erase(0, typed);
    } else {
        m_expected.clear();
    }
}

void X11KeyPoster::typeText(const QString& text, std::uint64_t generation) {
    const QList<uint> characters = text.toUcs4();
    consumeExpected(characters);
    const auto strokeOf = [this](char32_t character) -> std::optional<XkbKeymap::Stroke> {
        if (character == U'\n' || character == U'\r') {
            return XkbKeymap::Stroke{kReturnKey, 0};
        }
        if (character == U'\t') {
            return XkbKeymap::Stroke{kTabKey, 0};
        }
        return m_keymap->strokeFor(xkb_utf32_to_keysym(character), m_group, m_lockedModifiers);
    };
    std::vector<std::optional<XkbKeymap::Stroke>> strokes;
    strokes.reserve(static_cast<std::size_t>(characters.size()));
    for (const uint character : characters) {
        strokes.push_back(strokeOf(static_cast<char32_t>(character)));
    }
    qsizetype i = 0;
    while (i < characters.size()) {
        if (cancelled(generation)) {
            return;
        }
        if (const auto& stroke = strokes[static_cast<std::size_t>(i)]) {
            if (!pressWhileFocusHolds([&] { pressModifiedKey(stroke->keyCode, stroke->modifiers); },
                                      Landing::typesText)) {
                return;
            }
            i += 1;
            continue;
        }
        // The characters the layout lacks from here on, as many as the spare keys hold at once: every
        // change costs each client a new reading of the map, so one change serves the text beyond
        // the characters the layout types in between.
        std::vector<char32_t> batch;
        qsizetype end = i;
        for (; end < characters.size(); ++end) {
            if (strokes[static_cast<std::size_t>(end)]) {
                continue;
            }
            const auto next = static_cast<char32_t>(characters[end]);
            if (std::find(batch.begin(), batch.end(), next) != batch.end()) {
                continue;
            }
            if (static_cast<int>(batch.size()) >= m_spares->batchLimit()) {
                break;
            }
            batch.push_back(next);
        }
        if (batch.empty()) {
            return; // no spare key at all
        }
        const bool needsChange =
            std::any_of(batch.begin(), batch.end(), [this](char32_t c) { return !m_spares->isAssigned(c); });
        if (needsChange && end == characters.size()) {
            addQueuedCharacters(batch, [&strokeOf](char32_t c) { return strokeOf(c).has_value(); });
        }
        m_typingGeneration = generation;
        const std::vector<SpareKeyMapper::Key> keys = m_spares->map(batch, kLikelyCharacters);
        if (keys.empty()) {
            return;
        }
        m_keymapChanges = m_spares->changeCount();
        for (; i < end; ++i) {
            if (cancelled(generation)) {
                return;
            }
            if (const auto& stroke = strokes[static_cast<std::size_t>(i)]) {
                if (!pressWhileFocusHolds([&] { pressModifiedKey(stroke->keyCode, stroke->modifiers); },
                                          Landing::typesText)) {
                    return;
                }
                continue;
            }
            const auto at = std::find(batch.begin(), batch.end(), static_cast<char32_t>(characters[i]));
            const SpareKeyMapper::Key key = keys[static_cast<std::size_t>(at - batch.begin())];
            const unsigned int modifiers = (key.shifted ? static_cast<unsigned int>(ShiftMask) : 0U) |
                                           (key.levelThree ? m_levelThreeMask : 0U);
            if (!pressWhileFocusHolds([&] { pressModifiedKey(key.code, modifiers); }, Landing::typesText)) {
                return;
            }
            m_spares->used(key);
        }
    }
}

} // namespace quill::x11
