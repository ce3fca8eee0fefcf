#pragma once

#include "platform/KeyPoster.h"
#include "platform/x11/BurstFocus.h"
#include "platform/x11/ClickHold.h"
#include "platform/x11/KeyLanding.h"
#include "platform/x11/PostingQueue.h"
#include "platform/x11/PostingRun.h"
#include "platform/x11/UserPressLedger.h"
#include "platform/x11/XForward.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quill::x11 {

class FocusedClient;
class X11ClientPing;
class X11Display;
class XkbKeymap;
class SpareKeyMapper;

/// Posts key events through XTEST on its own connection and thread, in order. Text is typed with the
/// keys of the current layout group (with Shift and the level-three shift as needed); characters the
/// layout lacks go through spare key codes, mapped a batch at a time: their keys are pressed once the
/// application has confirmed it read the change, and changed again once it confirmed it handled their
/// presses (see SpareKeyMapper). Before a
/// key press it waits until the user has let go of the modifiers (a hot key's, a gesture's), at most
/// `modifierWait`, then lets them go itself; it never leaves a modifier of its own down. A key press goes
/// out only while the input focus rests in the top-level window it rested in when the press was posted
/// (see `BurstFocus`); otherwise nothing more of that press's text is sent. `post` returns at once.
class X11KeyPoster final : public KeyPoster {
public:
    struct Options {
        std::chrono::microseconds minimumGap{100};        ///< between any two events
        std::chrono::milliseconds remapSettle{1000};      ///< before a spare key typed with one character
                                                          ///< gets another, unconfirmed: for busy readers
        std::chrono::milliseconds mapReadDelay{15};       ///< after a keyboard-map change, before its keys,
                                                          ///< unconfirmed
        std::chrono::milliseconds answerWait{2000};       ///< at most, for the application to confirm it
                                                          ///< handled our events (0: never ask)
        std::chrono::milliseconds restoreAfterIdle{1000}; ///< empty the spare keys after this long idle:
                                                          ///< toolkits read the map when they get to the key
        std::chrono::milliseconds modifierWait{2000};
        std::chrono::milliseconds tapWait{100}; ///< at most, for the taps to have recorded up to now
        /// At most, before an erasing key, for taps far behind to catch up: such a key never goes out
        /// without the taps having recorded up to it; past this wait it is withheld.
        std::chrono::milliseconds eraseTapWait{1000};
        bool levelThreeSpares = true; ///< spare keys also hold characters typed with the level-three shift
    };
    /// Called on the posting thread when a run of posts starts (true), again (true) before each character
    /// of the run and before any other key when the user pressed something or a moment passed since, and
    /// after the run ended (false). Answering false to true withholds the key (and the rest of its burst)
    /// as a press aimed elsewhere is withheld.
    using BurstObserver = std::function<bool(bool typing)>;
    /// Paces key presses by the field; all are called on the posting thread.
    struct PressPacer {
        /// Right before a key press goes out (before the server is held for it), with what it does to
        /// the field: may wait for the field.
        std::function<void(KeyLanding landing)> before;
        /// Right after: whether the press went out and stays (a press aimed elsewhere is withheld, a
        /// character the user's key overtook is taken back).
        std::function<void(bool sent)> after;
        /// Once the keys that edit the field and went out since the last call are to be awaited: may
        /// wait until the field shows them, with whether the user pressed something meanwhile. Until it
        /// returns the user's clicks are held back, and go on as made then: a click that overtook a key
        /// the application has yet to handle (one on its way through an input method, or held by a Qt
        /// application's accessibility) would take that key to the clicked field. A character is
        /// awaited on its own, a run of backspaces queued together (see ClickHold) once where
        /// `backspacesTogether` allows.
        std::function<void(bool userPressed)> shown;
        /// Whether backspaces queued together may go out under one hold; none: they may.
        std::function<bool()> backspacesTogether;
    };
    /// Null when there is no server or no XTEST.
    [[nodiscard]] static std::unique_ptr<X11KeyPoster> open(Options options);
    [[nodiscard]] static std::unique_ptr<X11KeyPoster> open() { return open(Options{}); }
    ~X11KeyPoster() override;
    X11KeyPoster(const X11KeyPoster&) = delete;
    X11KeyPoster& operator=(const X11KeyPoster&) = delete;

    [[nodiscard]] bool post(const KeyEvent& event) override;
    /// The characters of `text` the layout lacks are mapped with the first of them (as far as the spare
    /// keys hold them), however it is posted.
    void expectText(const QString& text) override;
    [[nodiscard]] std::uint64_t lastPress() const override { return m_focus.lastPress(); }
    [[nodiscard]] std::uint64_t lastPressHandled() const override { return m_pressHandled; }
    /// Once everything posted went out: a round trip through the server (what the user presses from
    /// then on reaches the application after our keys) and a ping of the application where it answers
    /// one (it has handled them).
    void confirmTaken() override;
    [[nodiscard]] std::uint64_t lastPressTaken() const override { return m_pressTaken; }
    [[nodiscard]] std::optional<std::uint64_t> firstWithheldPressAfter(std::uint64_t press) override {
        return m_focus.firstWithheldAfter(press);
    }

    /// Posting thread only (the press pacer's and the burst observer's hooks): the process whose window
    /// holds the input focus now (see FocusedClient); read through FocusedProcessReader.
    [[nodiscard]] std::optional<std::int64_t> focusedProcess();
    [[nodiscard]] std::thread::id postingThread() const { return m_thread.get_id(); }
    /// The resource base of the posting connection: the event tap's mark of our events.
    [[nodiscard]] XResourceId resourceBase() const;
    /// Drops every event not yet posted and lets go of every key it holds down.
    void cancelPending();
    /// Waits until everything posted so far went out; false after `timeout`.
    [[nodiscard]] bool waitUntilIdle(std::chrono::milliseconds timeout);
    /// Waits until the spare keys are empty again; false after `timeout`.
    [[nodiscard]] bool waitUntilRestored(std::chrono::milliseconds timeout);
    /// How many keyboard-map changes the spare keys needed so far.
    [[nodiscard]] int keymapChangeCount() const { return m_keymapChanges; }
    void setBurstObserver(BurstObserver observer);
    /// Before the first post: the posting thread reads it without a lock.
    void setPressPacer(PressPacer pacer);
    /// The user's key and button presses as the event taps record them. A key press is dropped when the
    /// user pressed something the taps had not handed over when it was posted: the decision to post was
    /// made on a field the user has since left or typed into.
    void setUserPresses(std::shared_ptr<const UserPressLedger> presses);

private:
    X11KeyPoster(std::unique_ptr<X11Display> display, Options options);
    void run();
    /// Posting thread, nothing queued: lets the spare keys go and ends the run once idle long enough,
    /// then waits for work.
    void idle();
    void endRunAfterIdle();
    /// Posting thread: handles a queued event of `generation`.
    void postNext(PostingQueue::Entry entry, std::uint64_t generation);
    [[nodiscard]] BurstObserver burstObserver();
    /// Sends `event`: withheld when a press did not go out (whole), held back for the user, a stop or a
    /// server gone.
    [[nodiscard]] PressOutcome process(const KeyEvent& event, std::uint64_t generation);
    /// Withheld when a character of `text` did not go out; nothing to send when the layout and the spare
    /// keys type none of it.
    [[nodiscard]] PressOutcome typeText(const QString& text, std::uint64_t generation);
    void addQueuedCharacters(std::vector<char32_t>& batch,
                             const std::function<bool(char32_t)>& typedByLayout);
    void pressModifiedKey(XKeyCode keyCode, unsigned int modifiers);
    [[nodiscard]] std::optional<XKeyCode> shortcutKey(char16_t character) const;
    void fake(XKeyCode keyCode, bool down);
    void releaseAll();
    /// Posting thread, idle: learns that the application took the presses handled so far; false when
    /// keys were posted meanwhile (it is asked again after them).
    [[nodiscard]] bool confirmHandledPressesTaken();
    [[nodiscard]] bool waitForModifierRelease(std::uint64_t generation);
    [[nodiscard]] std::set<XKeyCode> heldModifierKeys() const;
    void refreshLayout();
    [[nodiscard]] std::unique_ptr<SpareKeyMapper> makeSpares(const SpareKeyMapper* before);
    [[nodiscard]] bool cancelled(std::uint64_t generation) const {
        return m_queue.generation() != generation ||
               (m_userPresses && m_userPresses->pressedSince(m_postedAt));
    }
    /// Sends a marker through the server: a press the server handled before it reaches the taps
    /// before the marker does.
    [[nodiscard]] std::uint32_t sendMarker();
    /// Has the server hand the taps what it recorded so far (our markers among it).
    void handOverRecorded();
    /// Whether the user pressed anything since the post, up to this moment in the server's order, as
    /// far as the taps recorded within `tapWait`. When not, a run's first key counts clicks from here.
    [[nodiscard]] bool userPressedUpToNow();
    /// With the server grabbed, before an erasing key: whether the taps recorded up to this moment and
    /// no press of the user's since the post. The server is let go while taps far behind catch up and
    /// grabbed again; it is grabbed when this returns. Not known within `eraseTapWait`: the press is
    /// withheld.
    [[nodiscard]] bool noUserPressBeforeErasing();
    /// Posting thread, right before a key press: whether the input focus still rests where the press
    /// being typed was approved for, and no click of the user's among `clicks` holds it back (see
    /// PostingRun). Once it does not, nothing more of that press goes out.
    [[nodiscard]] bool focusHolds(const PostingRun::Clicks& clicks);
    /// With `marker` just sent: the user's clicks the server took up to it, once the taps recorded that
    /// far (within `tapWait`).
    [[nodiscard]] PostingRun::Clicks clicksUpTo(std::uint32_t marker);
    /// Whether the caller, when it posted the key being typed, had a key the user pressed after their
    /// latest click.
    [[nodiscard]] bool typedAfterTheLatestClick() const;
    using Landing = KeyLanding;
    /// Whether `event` erases the character before the caret (Backspace without a modifier).
    [[nodiscard]] static bool isPlainBackspace(const KeyEvent& event);
    /// Runs `press` (the keys of one character or shortcut) when the focus holds, with the server
    /// grabbed from the look at the focus to the last key: sent when it ran and its keys stay.
    [[nodiscard]] PressOutcome pressWhileFocusHolds(const std::function<void()>& press, Landing landing);
    /// Right after a character of ours, with `marker` sent just before its keys: whether a press of
    /// the user's came first. Then the character is erased again, unless the user pressed more since.
    [[nodiscard]] bool eraseIfTheUserCameFirst(std::uint32_t marker);
    /// Holds the user's next click back until `releaseClicks`, and the user's keys pressed after it;
    /// false when another client's grab of the buttons stands in the way.
    [[nodiscard]] bool holdClicks();
    /// Lets a click held back go on to where the user made it, then the user's keys held with it.
    void releaseClicks();
    /// Takes note of the clicks our grab took that this connection has read so far.
    void noteTakenClicks();
    /// Posting thread, right before keys of ours under the hold: whether it holds a click now (a round
    /// trip). Our keys would wait behind it, then land in the field clicked.
    [[nodiscard]] bool holdsAClickNow();
    /// Our keys from request `from` on wait behind a click the hold took before it: they go on now (a
    /// round trip tells), to the field they were meant for, the user's keys pressed before them with them.
    void letOwnKeysPastTheClick(std::uint64_t from);
    /// Whether the user pressed something after the click the hold took, as far as the taps tell within
    /// `tapWait`; not known: as if they did.
    [[nodiscard]] bool pressedAfterTheHeldClick();
    /// Holds the user's keys with a grab of the keyboard of their own, until `releaseUsersKeys`.
    void holdUsersKeys();
    /// Once the click let go has reached its window (the buttons are up again, or a while passed).
    void releaseUsersKeys();
    /// Before a key that edits the field: holds the user's clicks back, unless they are held already.
    void openClickHold();
    /// After a key under the hold; `carriesOn`: it is a backspace that went out, which the next may
    /// join.
    void keyUnderHold(bool carriesOn);
    /// Whether the hold stays open for the next press queued (a backspace of the same run).
    [[nodiscard]] bool clickHoldGoesOn(std::uint64_t generation);
    /// Awaits the keys sent under the hold, when it is open, and lets the clicks go.
    void endClickHold();
    [[nodiscard]] XResourceId topLevelWindowOf(XResourceId window);
    /// Whether `window` is where the window manager parks the focus when no window has it: its own
    /// check window.
    [[nodiscard]] bool isNoFocusWindow(XResourceId window);

    std::unique_ptr<X11Display> m_display;
    /// The poster's caller's own connection: reads the input focus when a press is posted.
    std::unique_ptr<X11Display> m_approvalDisplay;
    Options m_options;
    std::unique_ptr<XkbKeymap> m_keymap;
    std::unique_ptr<X11ClientPing> m_ping;
    std::unique_ptr<FocusedClient> m_focusedClient; // posting thread, on the posting connection
    std::unique_ptr<SpareKeyMapper> m_spares;
    std::uint64_t m_typingGeneration = 0; // posting thread: the generation the current keys belong to
    int m_xkbEventBase = 0;
    XResourceId m_checkAtom = 0; // _NET_SUPPORTING_WM_CHECK
    XKeyCode m_shiftKey = 0;
    XKeyCode m_levelThreeKey = 0;
    unsigned int m_levelThreeMask = 0;
    int m_group = 0;
    unsigned int m_lockedModifiers = 0;
    std::set<XKeyCode> m_down;                   // posting thread
    std::map<keys::KeyCode, XKeyCode> m_heldFor; // posting thread: the key each pressed key code holds down
    UserPressLedger::Snapshot m_postedAt;        // posting thread: what the taps had handed over at the post
    std::chrono::steady_clock::time_point m_lastEvent{};
    std::atomic<int> m_keymapChanges = 0;
    std::mutex m_approvalMutex;
    BurstFocus m_focus;
    std::optional<BurstFocus::Approval> m_approval; // posting thread: the press being typed
    bool m_approvalBroken = false;                  // posting thread: a key of that press was withheld
    PostingRun m_run;                               // posting thread
    ClickHold m_clickHold;        // posting thread: the hold of the user's clicks over our editing keys
    bool m_usersKeysHeld = false; // posting thread: our keyboard grab holds the user's keys

    PostingQueue m_queue;
    std::atomic<std::uint64_t> m_pressHandled = 0; ///< the latest press sent or withheld
    std::atomic<std::uint64_t> m_pressTaken = 0;   ///< the latest press known taken (or never sent)
    /// Guards the caller's hooks below, set before the first post.
    std::mutex m_hooksMutex;
    std::shared_ptr<const UserPressLedger> m_userPresses;
    BurstObserver m_burstObserver;
    PressPacer m_pressPacer;
    std::thread m_thread;
};

} // namespace quill::x11
