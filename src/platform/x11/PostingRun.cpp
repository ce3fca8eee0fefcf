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
        m_pressesAtLastKey.reset();
        m_clickSeenAt.reset();
    }
}

bool PostingRun::clickHolds(const UserPressLedger* presses) {
    if (!m_pressesAtLastKey || presses == nullptr || !presses->clickedLastSince(*m_pressesAtLastKey)) {
        return false;
    }
    const TimePoint now = m_now();
    if (!m_clickSeenAt) {
        m_clickSeenAt = now;
    }
    if (now - *m_clickSeenAt < kClickSettle) {
        return true;
    }
    // Settled: the caller's focus checks since then saw where the click put the focus.
    m_pressesAtLastKey = presses->handedOver();
    m_clickSeenAt.reset();
    return false;
}

void PostingRun::keySent(const UserPressLedger* presses) {
    if (presses != nullptr) {
        m_pressesAtLastKey = presses->handedOver();
        m_clickSeenAt.reset();
    }
}

void PostingRun::pressGoesTo(XResourceId focus, const UserPressLedger* presses) {
    m_lastSent = SentPress{focus, m_now(), handedOver(presses)};
}

std::optional<XResourceId> PostingRun::sameTypingFocus(const UserPressLedger* presses) const {
    if (!m_lastSent || m_now() - m_lastSent->at >= kSameTyping ||
        (presses != nullptr && presses->pressedSince(m_lastSent->presses))) {
        return std::nullopt;
    }
    return m_lastSent->focus;
}

} // namespace quill::x11
