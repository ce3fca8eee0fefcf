/*
 * Tracks a run of keys by comparing clock readings and snapshots of the user's presses with those
 * remembered from earlier keys. `clicksBeforeRun` sets the baseline of clicks, `clickHolds`
 * compares against it, `keySent` moves it on and `idle` forgets it when the run ends. There is no
 * locking, so the calls have to come from one thread.
 */
#include "platform/x11/PostingRun.h"

#include <utility>

namespace quill::x11 {

PostingRun::PostingRun(Now now)
    : m_now(std::move(now)) {}

UserPressLedger::Snapshot PostingRun::handedOver(const UserPressLedger* presses) {
    return presses != nullptr ? presses->handedOver() : UserPressLedger::Snapshot{};
}

bool PostingRun::keyMayGoOut(Key key, const UserPressLedger* presses, const std::function<bool()>& mayType) {
    const TimePoint now = m_now();
    // Mid-run a release does not ask. A press that types nothing asks when the last answer is 50
    // ms old, so at 60 ms but not at 20 ms, unless the user pressed something since.
    const bool askAgain = m_underWay && key.down &&
                          (key.typesCharacter || now - m_observedAt >= kObserveAgainAfter ||
                           (presses != nullptr && presses->pressedSince(m_observedPresses)));
    bool mayGoOut = true;
    if ((!m_underWay || askAgain) && mayType) {
        mayGoOut = mayType();
        m_observedAt = now;
        m_observedPresses = handedOver(presses);
    }
    m_underWay = true;
    return mayGoOut;
}

void PostingRun::idle(bool carriedOn) {
    m_underWay = carriedOn;
    if (!carriedOn) {
        m_clicksAtLastKey.reset();
        m_clickSeenAt.reset();
    }
}

void PostingRun::clicksBeforeRun(const Clicks& clicks) {
    // A baseline already there is kept: replacing it would hide a click made since our latest key.
    if (!m_clicksAtLastKey) {
        m_clicksAtLastKey = clicks;
    }
}

bool PostingRun::clickHolds(const Clicks& clicks, bool typedAfterClick) {
    if (!m_clickSeenAt) {
        if (typedAfterClick || !m_clicksAtLastKey || !clicks ||
            !UserPressLedger::pressedBetween(*m_clicksAtLastKey, *clicks)) {
            return false;
        }
        m_clickSeenAt = m_now();
    }
    // Counted from the key that first met the click: a retry 400 ms later is still held, one at
    // 1000 ms is not.
    if (m_now() - *m_clickSeenAt < kClickSettle && !typedAfterClick) {
        return true;
    }
    // Settled: the caller's focus checks since then saw where the click put the focus.
    if (clicks) {
        // The settled click joins the baseline; otherwise the next key would meet it as new and
        // wait again.
        m_clicksAtLastKey = clicks;
    }
    m_clickSeenAt.reset();
    return false;
}

void PostingRun::keySent(const Clicks& clicks) {
    // Not known up to this key: a click before it still holds the next one back.
    if (clicks) {
        m_clicksAtLastKey = clicks;
        m_clickSeenAt.reset();
    }
}

void PostingRun::pressGoesTo(XResourceId focus, const UserPressLedger* presses) {
    m_lastSent = SentPress{focus, m_now(), handedOver(presses)};
}

std::optional<XResourceId> PostingRun::sameTypingFocus(const UserPressLedger* presses) const {
    // `idle` leaves `m_lastSent` alone, so age and the user's presses decide here: a press 149 ms
    // old still counts, one 150 ms old does not.
    if (!m_lastSent || m_now() - m_lastSent->at >= kSameTyping ||
        (presses != nullptr && presses->pressedSince(m_lastSent->presses))) {
        return std::nullopt;
    }
    return m_lastSent->focus;
}

} // namespace quill::x11
