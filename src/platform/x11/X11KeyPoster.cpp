#include "platform/x11/X11KeyPoster.h"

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
    , m_keymap(std::make_unique<XkbKeymap>(m_display->get()))
    , m_run([] { return std::chrono::steady_clock::now(); }) {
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
    while (!m_stop) {
        if (m_generation != seenGeneration) {
            seenGeneration = m_generation;
            lock.unlock();
            releaseAll();
            lock.lock();
        } else if (!m_queue.empty()) {
            postNext(lock);
        } else if (m_confirmWanted) {
            m_confirmWanted = false;
            lock.unlock();
            const bool confirmed = confirmHandledPressesTaken();
            lock.lock();
            m_confirmWanted = m_confirmWanted || !confirmed;
        } else {
            idle(lock, seenGeneration);
        }
    }
    lock.unlock();
    releaseAll();
    m_spares->restore();
    if (m_run.underWay() && m_burstObserver) {
        [[maybe_unused]] const bool ended = m_burstObserver(false);
    }
    if (m_display->isBroken()) {
        m_display->close(); // here: a connection that broke on this thread cannot be closed from another
    }
}

void X11KeyPoster::idle(std::unique_lock<std::mutex>& lock, std::uint64_t seenGeneration) {
    m_busy = false;
    m_mapped = m_spares->isMapped();
    m_idleChanged.notify_all();
    const auto woken = [this, seenGeneration] {
        return m_stop || !m_queue.empty() || m_generation != seenGeneration || m_confirmWanted;
    };
    if (m_wake.wait_for(lock, m_options.restoreAfterIdle, woken)) {
        return;
    }
    lock.unlock();
    m_spares->restore();
    m_keymapChanges = m_spares->changeCount();
    endRunAfterIdle();
    lock.lock();
    m_mapped = false;
    m_idleChanged.notify_all();
    m_wake.wait(lock, woken);
}

void X11KeyPoster::endRunAfterIdle() {
    bool carriedOn = false;
    if (m_run.underWay() && m_burstObserver) {
        // An input method switched back before the application handed it our last keys would compose
        // them: once it answers a ping it has. Keys posted meanwhile carry the run on.
        carriedOn = m_ping && m_ping->ping(m_options.answerWait, [this] {
            const std::lock_guard stopping(m_mutex);
            return m_stop || !m_queue.empty();
        }) == X11ClientPing::Answer::cancelled;
        if (!carriedOn) {
            [[maybe_unused]] const bool ended = m_burstObserver(false);
        }
    }
    m_run.idle(carriedOn);
}

void X11KeyPoster::postNext(std::unique_lock<std::mutex>& lock) {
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
    // Told again during a run when something may have changed since (an input method switched back
    // on between the loading marks).
    std::function<bool()> mayType;
    if (observer) {
        mayType = [&observer] { return observer(true); };
    }
    if (!m_run.keyMayGoOut({event.keyDown, typesCharacter(event)}, presses.get(), mayType) && event.keyDown &&
        m_approval) {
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

} // namespace quill::x11
