/*
 * Passes key events from calling threads to one posting thread through a deque, with one mutex
 * guarding the shared state. Callers change that state and signal `m_wake`; the posting thread
 * takes its work from `next` and, once that gives nothing, reports through `idleFor` and
 * `restored`, which signal the waiters on `m_idleChanged`. A cancel is carried by the generation:
 * while it differs from the one the posting thread has seen, `next` gives a release ahead of
 * entries pushed later.
 */
#include "platform/x11/PostingQueue.h"

#include <algorithm>

namespace quill::x11 {

bool PostingQueue::push(const std::function<Entry()>& make) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_stop) {
            return false;
        }
        // `make` runs with the mutex held, and the mutex is not recursive: it must not call a
        // method of this queue that locks.
        m_entries.push_back(make());
        // Set by the caller, not by the woken thread, so that a wait for idle right after a push
        // cannot see the idle state from before it.
        m_busy = true;
    }
    m_wake.notify_all();
    return true;
}

void PostingQueue::expectText(const QString& text) {
    const std::lock_guard lock(m_mutex);
    m_expected.clear();
    // Whole code points, not UTF-16 units: a character outside the BMP is one element here, as in
    // the comparison in `consumeExpected`.
    for (const uint code : text.toUcs4()) {
        m_expected.push_back(static_cast<char32_t>(code));
    }
}

void PostingQueue::cancel(const std::function<void()>& meanwhile) {
    {
        const std::lock_guard lock(m_mutex);
        m_expected.clear();
        m_entries.clear();
        meanwhile();
        // Several cancels before the thread looks add up to one release, as `next` tests for a
        // difference and not for a count.
        m_generation += 1;
        m_busy = true; // until the thread let go of its keys
    }
    m_wake.notify_all();
}

void PostingQueue::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        m_entries.clear();
        m_generation += 1;
    }
    m_wake.notify_all();
}

void PostingQueue::requestConfirmation() {
    {
        const std::lock_guard lock(m_mutex);
        m_confirmWanted = true;
    }
    m_wake.notify_all();
}

bool PostingQueue::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // The predicate is tested before waiting, so an idle thread answers at once; a timeout while
    // still busy gives false.
    return m_idleChanged.wait_for(lock, timeout, [this] { return !m_busy; });
}

bool PostingQueue::waitUntilRestored(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_idleChanged.wait_for(lock, timeout, [this] { return !m_busy && !m_mapped; });
}

bool PostingQueue::hasWorkOrStopped() const {
    const std::lock_guard lock(m_mutex);
    return m_stop || !m_entries.empty();
}

bool PostingQueue::stoppedOrMovedOn(std::uint64_t generation) const {
    const std::lock_guard lock(m_mutex);
    return m_stop || m_generation != generation;
}

// The caller holds `m_mutex`. Unlike `hasWorkOrStopped`, this also counts a cancel not yet seen
// and a wanted confirmation, so either ends a wait on `m_wake`.
bool PostingQueue::hasWorkLocked() const {
    return m_stop || !m_entries.empty() || m_generation != m_seenGeneration || m_confirmWanted;
}

// The order of the tests is the priority: stop, release, entries, confirmation. With two entries
// queued and a confirmation wanted, successive calls give post, post, confirm, idle.
PostingQueue::Work PostingQueue::next() {
    const std::lock_guard lock(m_mutex);
    using Kind = Work::Kind;
    if (m_stop) {
        return {Kind::stop, std::nullopt, 0};
    }
    if (m_generation != m_seenGeneration) {
        m_seenGeneration = m_generation;
        return {Kind::release, std::nullopt, 0};
    }
    if (!m_entries.empty()) {
        Work work{Kind::post, std::move(m_entries.front()), m_generation};
        m_entries.pop_front();
        return work;
    }
    if (m_confirmWanted) {
        m_confirmWanted = false;
        return {Kind::confirm, std::nullopt, 0};
    }
    return {Kind::idle, std::nullopt, 0};
}

void PostingQueue::confirmed(bool answered) {
    const std::lock_guard lock(m_mutex);
    // A request made while the last one was being answered stays wanted, even when `answered` is
    // true.
    m_confirmWanted = m_confirmWanted || !answered;
}

bool PostingQueue::idleFor(std::chrono::milliseconds timeout, bool mapped) {
    std::unique_lock lock(m_mutex);
    // Tested under the same lock that clears `m_busy`: a push in between would otherwise be
    // reported as idle.
    if (hasWorkLocked()) {
        return true; // posted since `next`: still busy
    }
    m_busy = false;
    m_mapped = mapped;
    m_idleChanged.notify_all();
    return m_wake.wait_for(lock, timeout, [this] { return hasWorkLocked(); });
}

void PostingQueue::restored() {
    const std::lock_guard lock(m_mutex);
    m_mapped = false;
    m_idleChanged.notify_all();
}

void PostingQueue::waitForWork() {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return hasWorkLocked(); });
}

void PostingQueue::visitPendingCharacters(const std::function<bool(char32_t)>& visit) const {
    const std::lock_guard lock(m_mutex);
    for (const Entry& entry : m_entries) {
        if (!entry.event.keyDown || entry.event.unicodeText.isEmpty()) {
            continue;
        }
        for (const uint code : entry.event.unicodeText.toUcs4()) {
            if (!visit(static_cast<char32_t>(code))) {
                return;
            }
        }
    }
    for (const char32_t character : m_expected) {
        if (!visit(character)) {
            return;
        }
    }
}

bool PostingQueue::nextPressIs(const std::function<bool(const KeyPoster::KeyEvent&)>& matches) const {
    const std::lock_guard lock(m_mutex);
    // A queued modifier press counts as the next press too, whether or not it types text.
    const auto press = std::find_if(m_entries.begin(), m_entries.end(),
                                    [](const Entry& entry) { return entry.event.keyDown; });
    return press != m_entries.end() && matches(press->event);
}

void PostingQueue::consumeExpected(const QList<uint>& characters) {
    const std::lock_guard lock(m_mutex);
    const auto typed = static_cast<std::size_t>(characters.size());
    const bool follows =
        typed <= m_expected.size() &&
        std::equal(characters.begin(), characters.end(), m_expected.begin(),
                   [](uint code, char32_t expected) { return static_cast<char32_t>(code) == expected; });
    // With "abc" expected, typing "ab" leaves "c", while typing "x" or "abcd" drops the whole
    // text.
    if (follows) {
        m_expected.erase(0, typed);
    } else {
        m_expected.clear();
    }
}

} // namespace quill::x11
