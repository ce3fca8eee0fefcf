#include "platform/x11/UserPressLedger.h"

#include <algorithm>

namespace quill::x11 {

namespace {
// Request sequence numbers wrap at 32 bits.
[[nodiscard]] bool atOrAfter(std::uint32_t sequence, std::uint32_t marker) {
    return static_cast<std::int32_t>(sequence - marker) >= 0;
}
} // namespace

int UserPressLedger::addTap() {
    const std::lock_guard lock(m_mutex);
    const int tap = m_nextTap++;
    m_taps.emplace(tap, Tap{});
    return tap;
}

void UserPressLedger::removeTap(int tap) {
    {
        const std::lock_guard lock(m_mutex);
        m_taps.erase(tap);
    }
    m_passed.notify_all();
}

void UserPressLedger::holdTaps(bool held) {
    {
        const std::lock_guard lock(m_holdMutex);
        m_held = held;
    }
    m_holdChanged.notify_all();
}

void UserPressLedger::waitWhileHeld() {
    if (!m_held.load(std::memory_order_acquire)) {
        return;
    }
    std::unique_lock lock(m_holdMutex);
    m_holdChanged.wait(lock, [this] { return !m_held.load(std::memory_order_acquire); });
}

void UserPressLedger::recorded(int tap, bool click) {
    waitWhileHeld();
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_taps.find(tap); found != m_taps.end()) {
        found->second.recorded += 1;
        if (click) {
            found->second.clicks += 1;
            found->second.recordedAtClick = found->second.recorded;
        }
    }
}

void UserPressLedger::passed(int tap, std::uint32_t sequence) {
    waitWhileHeld();
    {
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_taps.find(tap); found != m_taps.end()) {
            found->second.passed = sequence;
            found->second.anyPassed = true;
            found->second.recordedAtPass = found->second.recorded;
            found->second.clicksAtPass = found->second.clicks;
        }
    }
    m_passed.notify_all();
}

void UserPressLedger::delivered(int tap) {
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_taps.find(tap); found != m_taps.end()) {
        found->second.delivered += 1;
    }
}

UserPressLedger::Snapshot UserPressLedger::handedOver() const {
    const std::lock_guard lock(m_mutex);
    Snapshot snapshot;
    for (const auto& [key, tap] : m_taps) {
        snapshot.emplace(key, tap.delivered);
    }
    return snapshot;
}

bool UserPressLedger::pressedSinceLocked(const Snapshot& before) const {
    for (const auto& [key, delivered] : before) {
        if (const auto found = m_taps.find(key);
            found != m_taps.end() && found->second.recorded > delivered) {
            return true;
        }
    }
    return false;
}

bool UserPressLedger::pressedSince(const Snapshot& before) const {
    const std::lock_guard lock(m_mutex);
    return pressedSinceLocked(before);
}

bool UserPressLedger::waitForMarker(std::unique_lock<std::mutex>& lock, std::uint32_t sequence,
                                    const Snapshot& before, std::chrono::milliseconds timeout) const {
    const auto reached = [&] {
        bool anyLeft = false;
        for (const auto& [key, delivered] : before) {
            const auto found = m_taps.find(key);
            if (found == m_taps.end()) {
                continue;
            }
            anyLeft = true;
            if (found->second.anyPassed && atOrAfter(found->second.passed, sequence)) {
                return true;
            }
        }
        return !anyLeft;
    };
    return m_passed.wait_for(lock, timeout, reached);
}

UserPressLedger::Seen UserPressLedger::pressesBefore(std::uint32_t sequence, const Snapshot& before,
                                                     std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    const bool inTime = waitForMarker(lock, sequence, before, timeout);
    if (pressedSinceLocked(before)) {
        return Seen::some;
    }
    return inTime ? Seen::none : Seen::unknown;
}

std::optional<UserPressLedger::Snapshot>
UserPressLedger::countedAt(std::unique_lock<std::mutex>& lock, std::uint32_t sequence, const Snapshot& taps,
                           std::chrono::milliseconds timeout, std::uint64_t Tap::*count) const {
    if (!waitForMarker(lock, sequence, taps, timeout)) {
        return std::nullopt;
    }
    Snapshot at;
    for (const auto& entry : taps) {
        // Only a tap whose latest marker is this one tells what came before it and what after.
        if (const auto found = m_taps.find(entry.first);
            found != m_taps.end() && found->second.anyPassed && found->second.passed == sequence) {
            at.emplace(entry.first, found->second.*count);
        }
    }
    if (at.empty()) {
        return std::nullopt;
    }
    return at;
}

std::optional<UserPressLedger::Snapshot>
UserPressLedger::recordedAt(std::uint32_t sequence, const Snapshot& before,
                            std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return countedAt(lock, sequence, before, timeout, &Tap::recordedAtPass);
}

std::optional<UserPressLedger::Snapshot> UserPressLedger::clicksAt(std::uint32_t sequence,
                                                                   std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    Snapshot every;
    for (const auto& entry : m_taps) {
        every.emplace(entry.first, 0);
    }
    return countedAt(lock, sequence, every, timeout, &Tap::clicksAtPass);
}

UserPressLedger::Snapshot UserPressLedger::recordedAtLatestClick() const {
    const std::lock_guard lock(m_mutex);
    Snapshot snapshot;
    for (const auto& [key, tap] : m_taps) {
        if (tap.clicks > 0) {
            snapshot.emplace(key, tap.recordedAtClick);
        }
    }
    return snapshot;
}

bool UserPressLedger::pressedBetween(const Snapshot& before, const Snapshot& later) {
    return std::any_of(later.begin(), later.end(), [&before](const auto& tap) {
        const auto found = before.find(tap.first);
        return found != before.end() && tap.second > found->second;
    });
}

} // namespace quill::x11
