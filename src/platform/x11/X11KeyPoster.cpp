#include "platform/x11/X11KeyPoster.h"

#include "platform/x11/FocusedClient.h"
#include "platform/x11/SpareKeyMapper.h"
#include "platform/x11/X11ClientPing.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/XkbKeymap.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <array>
#include <vector>

namespace quill::x11 {

namespace {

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

bool modified(const KeyPoster::KeyEvent& event) {
    return std::any_of(kFlagKeys.begin(), kFlagKeys.end(),
                       [&event](const FlagKey& key) { return (event.flags & key.flag) != 0; });
}

/// Whether the event types text (not a backspace, nor a shortcut).
bool typesCharacter(const KeyPoster::KeyEvent& event) {
    if (!event.unicodeText.isEmpty()) {
        return true;
    }
    return !modified(event) && keycodes::ansiCharacter(event.keyCode).has_value();
}

} // namespace

bool X11KeyPoster::isPlainBackspace(const KeyEvent& event) {
    return event.unicodeText.isEmpty() && event.keyCode == keys::kDelete && !modified(event);
}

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
    , m_keymap(std::make_unique<XkbKeymap>(m_display->get()))
    , m_focusedClient(std::make_unique<FocusedClient>(m_display->get()))
    , m_run([] { return std::chrono::steady_clock::now(); })
    , m_clickHold([] { return std::chrono::steady_clock::now(); }) {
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
    m_queue.stop();
    m_thread.join();
}

std::optional<std::int64_t> X11KeyPoster::focusedProcess() {
    return m_display->isBroken() ? std::nullopt : m_focusedClient->process();
}

XResourceId X11KeyPoster::resourceBase() const {
    return m_display->resourceBase();
}

void X11KeyPoster::setBurstObserver(BurstObserver observer) {
    const std::lock_guard lock(m_hooksMutex);
    m_burstObserver = std::move(observer);
}

void X11KeyPoster::setPressPacer(PressPacer pacer) {
    const std::lock_guard lock(m_hooksMutex);
    m_pressPacer = std::move(pacer);
}

void X11KeyPoster::setUserPresses(std::shared_ptr<const UserPressLedger> presses) {
    const std::lock_guard lock(m_hooksMutex);
    m_userPresses = std::move(presses);
}

X11KeyPoster::BurstObserver X11KeyPoster::burstObserver() {
    const std::lock_guard lock(m_hooksMutex);
    return m_burstObserver;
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
    std::shared_ptr<const UserPressLedger> presses;
    {
        const std::lock_guard lock(m_hooksMutex);
        presses = m_userPresses;
    }
    return m_queue.push([&] {
        return PostingQueue::Entry{event, presses ? presses->handedOver() : UserPressLedger::Snapshot{},
                                   event.keyDown ? std::optional(m_focus.approve(focus)) : std::nullopt};
    });
}

void X11KeyPoster::expectText(const QString& text) {
    m_queue.expectText(text);
}

void X11KeyPoster::cancelPending() {
    m_queue.cancel([this] {
        m_pressHandled = m_focus.lastPress(); // dropped: none of them is still to go out
        m_pressTaken = std::max(m_pressTaken.load(), m_pressHandled.load());
    });
}

void X11KeyPoster::confirmTaken() {
    m_queue.requestConfirmation();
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
        const auto answer = m_ping->ping(m_options.answerWait, [this] { return m_queue.hasWorkOrStopped(); });
        if (answer == X11ClientPing::Answer::cancelled) {
            return false;
        }
    }
    m_pressTaken = std::max(m_pressTaken.load(), handled);
    return true;
}

bool X11KeyPoster::waitUntilIdle(std::chrono::milliseconds timeout) {
    return m_queue.waitUntilIdle(timeout);
}

bool X11KeyPoster::waitUntilRestored(std::chrono::milliseconds timeout) {
    return m_queue.waitUntilRestored(timeout);
}

void X11KeyPoster::run() {
    using Kind = PostingQueue::Work::Kind;
    for (auto work = m_queue.next(); work.kind != Kind::stop; work = m_queue.next()) {
        if (work.kind != Kind::post) {
            endClickHold();
        }
        switch (work.kind) {
        case Kind::release:
            releaseAll();
            break;
        case Kind::post:
            postNext(std::move(*work.entry), work.generation);
            break;
        case Kind::confirm:
            m_queue.confirmed(confirmHandledPressesTaken());
            break;
        case Kind::idle:
            idle();
            break;
        case Kind::stop:
            break;
        }
    }
    endClickHold();
    releaseAll();
    m_spares->restore();
    if (const BurstObserver observer = burstObserver(); m_run.underWay() && observer) {
        [[maybe_unused]] const bool ended = observer(false);
    }
    if (m_display->isBroken()) {
        m_display->close(); // here: a connection that broke on this thread cannot be closed from another
    }
}

void X11KeyPoster::idle() {
    if (m_queue.idleFor(m_options.restoreAfterIdle, m_spares->isMapped())) {
        return;
    }
    m_spares->restore();
    m_keymapChanges = m_spares->changeCount();
    endRunAfterIdle();
    m_queue.restored();
    m_queue.waitForWork();
}

void X11KeyPoster::endRunAfterIdle() {
    bool carriedOn = false;
    if (const BurstObserver observer = burstObserver(); m_run.underWay() && observer) {
        // An input method switched back before the application handed it our last keys would compose
        // them: once it answers a ping it has. Keys posted meanwhile carry the run on.
        carriedOn = m_ping && m_ping->ping(m_options.answerWait, [this] {
            return m_queue.hasWorkOrStopped();
        }) == X11ClientPing::Answer::cancelled;
        if (!carriedOn) {
            [[maybe_unused]] const bool ended = observer(false);
        }
    }
    m_run.idle(carriedOn);
}

void X11KeyPoster::postNext(PostingQueue::Entry entry, std::uint64_t generation) {
    const KeyEvent& event = entry.event;
    if (event.keyDown) {
        m_approval = entry.approval;
        m_approvalBroken = false;
    }
    m_postedAt = std::move(entry.postedAt);
    BurstObserver observer;
    std::shared_ptr<const UserPressLedger> presses;
    {
        const std::lock_guard lock(m_hooksMutex);
        observer = m_burstObserver;
        presses = m_userPresses;
    }
    // Told again during a run when something may have changed since (an input method switched back
    // on between the loading marks).
    std::function<bool()> mayType;
    if (observer) {
        mayType = [&observer] { return observer(true); };
    }
    // A press posted before one of ours was withheld goes nowhere: it is withheld at once, without
    // waiting for the field or the taps, so that the caller learns its keys are done right after a click.
    const bool doomed = event.keyDown && m_approval && !m_focus.mayPress(*m_approval, true);
    if ((doomed || !m_run.keyMayGoOut({event.keyDown, typesCharacter(event)}, presses.get(), mayType)) &&
        event.keyDown && m_approval) {
        m_focus.withhold(*m_approval);
        m_approvalBroken = true;
    } else if (process(event, generation) == PressOutcome::withheld && event.keyDown && m_approval) {
        // Held back for a press of the user's, or gone with a stop: to the caller, as withheld, so that
        // it waits for no key that will never reach the field.
        m_focus.withhold(*m_approval);
        m_approvalBroken = true;
    }
    if (!clickHoldGoesOn(generation)) {
        endClickHold();
    }
    if (event.keyDown && m_approval) {
        m_pressHandled = std::max(m_pressHandled.load(), m_approval->press);
    }
}

PressOutcome X11KeyPoster::process(const KeyEvent& event, std::uint64_t generation) {
    if (!event.keyDown) {
        const auto held = m_heldFor.find(event.keyCode);
        if (!event.unicodeText.isEmpty() || held == m_heldFor.end()) {
            return PressOutcome::nothingToSend;
        }
        const bool down = m_down.contains(held->second);
        if (down) {
            fake(held->second, false);
        }
        m_heldFor.erase(held);
        return down ? PressOutcome::sent : PressOutcome::nothingToSend;
    }
    if (cancelled(generation) || m_display->isBroken()) {
        return PressOutcome::withheld; // with the server gone, nothing can be typed
    }
    refreshLayout();
    if (!waitForModifierRelease(generation) || userPressedUpToNow()) {
        return PressOutcome::withheld;
    }
    if (!event.unicodeText.isEmpty()) {
        return typeText(event.unicodeText, generation);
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
        return typeText(QString(QChar(*character)), generation);
    }
    const auto key = character ? shortcutKey(*character) : keycodes::toX(event.keyCode);
    if (!key) {
        return PressOutcome::nothingToSend;
    }
    const Landing landing = isPlainBackspace(event) ? Landing::erases : Landing::harmless;
    return pressWhileFocusHolds(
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

} // namespace quill::x11
