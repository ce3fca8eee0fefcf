#pragma once

#include "platform/x11/UserPressLedger.h"
#include "platform/x11/XForward.h"

#include <chrono>
#include <functional>
#include <optional>

namespace quill::x11 {

/// One run of the key poster's keys, from the first key after an idle spell to the idle spell that
/// ends it: when the poster's caller is asked again whether keys may go out, how long a click of the
/// user's between our keys holds the next one back, and where the latest press went. Bookkeeping only,
/// on the posting thread; time comes from `now`, the user's presses from the ledger each call is given
/// (null: no taps, no press of the user's is known).
class PostingRun {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Now = std::function<TimePoint()>;

    /// During a run a key press that types no character asks again after this long.
    static constexpr std::chrono::milliseconds kObserveAgainAfter{50};
    /// How long after a click of the user's between our keys no key goes out: long enough for
    /// accessibility to report where the click put the focus, so that a key approved after it was
    /// approved knowing that.
    static constexpr std::chrono::milliseconds kClickSettle{1000};
    /// Keys closer than this to the one before belong to the same typing (the replacement pauses at
    /// most 62.5 ms between characters).
    static constexpr std::chrono::milliseconds kSameTyping{150};

    /// What a key of the run is.
    struct Key {
        bool down = false;
        bool typesCharacter = false;
    };

    explicit PostingRun(Now now);

    /// Whether keys went out (or were withheld) since the last idle spell.
    [[nodiscard]] bool underWay() const { return m_underWay; }

    /// Before a key of the run is handled: asks `mayType` (when there is one) at the start of a run, and
    /// during one before every character, which an input method switched on unseen would compose, and
    /// before other key presses after a press of the user's or a moment. Whether the key may go out.
    [[nodiscard]] bool keyMayGoOut(Key key, const UserPressLedger* presses,
                                   const std::function<bool()>& mayType);
    /// Idle long enough: the run ends, unless keys posted meanwhile carried it on. A later run is
    /// approved afresh, after any click of the user's that ended this one.
    void idle(bool carriedOn);

    /// What the taps had recorded of the user's clicks, per tap, at a marker sent through the server.
    using Clicks = std::optional<UserPressLedger::Snapshot>;
    /// Before the first key of a run, with the clicks up to a marker sent after the post: a click since
    /// then holds the run's keys back (one before it the poster's caller knew of when it posted).
    void clicksBeforeRun(const Clicks& clicks);
    /// Right before a key press, with the clicks up to a marker sent right before it (nothing: the taps
    /// did not get there in time): whether a click of the user's since our latest key holds it back.
    /// The server's order decides, not when the click reaches a window: a window manager's grab may
    /// hand it on after keys of ours that followed it, and the toolkit, an input method and
    /// accessibility act on it later still, so the caller's approval may predate the click. Held for
    /// `kClickSettle` from the first key that met the click; then the click is settled. Settled at once
    /// for a key posted after the caller had a key the user pressed after their latest click
    /// (`typedAfterClick`): the user went on where the click put them, and the key was approved after.
    [[nodiscard]] bool clickHolds(const Clicks& clicks, bool typedAfterClick = false);
    /// A key press of ours went out after the marker that counted `clicks`.
    void keySent(const Clicks& clicks);

    /// A press approved for a window goes out while the focus is on `focus`.
    void pressGoesTo(XResourceId focus, const UserPressLedger* presses);
    /// Where the latest press went when it went out moments ago with nothing of the user's pressed
    /// since: while keys are being typed, nothing but the user moves them on to another window.
    [[nodiscard]] std::optional<XResourceId> sameTypingFocus(const UserPressLedger* presses) const;

private:
    [[nodiscard]] static UserPressLedger::Snapshot handedOver(const UserPressLedger* presses);

    Now m_now;
    bool m_underWay = false;
    TimePoint m_observedAt{};
    UserPressLedger::Snapshot m_observedPresses;
    /// The user's clicks up to the marker before our latest key.
    Clicks m_clicksAtLastKey;
    /// When a key first met a click of the user's made since our latest key.
    std::optional<TimePoint> m_clickSeenAt;
    struct SentPress {
        XResourceId focus = 0;
        TimePoint at;
        UserPressLedger::Snapshot presses;
    };
    std::optional<SentPress> m_lastSent;
};

} // namespace quill::x11
