#pragma once

#include "platform/KeyPoster.h"
#include "platform/x11/BurstFocus.h"
#include "platform/x11/UserPressLedger.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace quill::x11 {

/// What the key poster's callers posted and its thread has yet to do: the events in order with what
/// each was posted with, what is still to come of the text announced last, a generation that a cancel
/// moves on (the thread then lets go of its keys), a confirmation asked for, and whether the thread is
/// idle. Callers on any thread; one posting thread takes the work.
class PostingQueue {
public:
    struct Entry {
        KeyPoster::KeyEvent event;
        UserPressLedger::Snapshot postedAt;           ///< what the taps had handed over at the post
        std::optional<BurstFocus::Approval> approval; ///< what a press was approved with (a release: none)
    };
    /// What the posting thread is to do next.
    struct Work {
        enum class Kind : std::uint8_t {
            stop,    ///< end the thread
            release, ///< a cancel came: let go of every key held
            post,    ///< handle `entry`
            confirm, ///< everything went out: learn that the application took it
            idle,    ///< nothing to do
        };
        Kind kind = Kind::idle;
        std::optional<Entry> entry;
        std::uint64_t generation = 0; ///< the generation `entry` belongs to
    };

    /// Queues the entry `make` gives, made under the queue's lock so that entries are made in their
    /// order; false once stopped.
    [[nodiscard]] bool push(const std::function<Entry()>& make);
    /// The text about to be typed: what of it is still to come counts as pending.
    void expectText(const QString& text);
    /// Drops every entry and the text announced and moves the generation on; `meanwhile` runs under the
    /// lock, before any later push.
    void cancel(const std::function<void()>& meanwhile);
    /// Drops everything; the thread is told to end.
    void stop();
    /// Asks the thread to confirm, once everything queued went out, that the application took it.
    void requestConfirmation();
    /// Whether the thread went idle within `timeout` (everything posted so far went out).
    [[nodiscard]] bool waitUntilIdle(std::chrono::milliseconds timeout);
    /// Whether the thread went idle with its spare keys emptied within `timeout`.
    [[nodiscard]] bool waitUntilRestored(std::chrono::milliseconds timeout);
    [[nodiscard]] std::uint64_t generation() const { return m_generation; }
    /// Whether the thread has more to do than what it is doing: queued work, or the end.
    [[nodiscard]] bool hasWorkOrStopped() const;
    /// Whether a cancel or the end came since `generation`.
    [[nodiscard]] bool stoppedOrMovedOn(std::uint64_t generation) const;

    /// Posting thread: the next work, without waiting.
    [[nodiscard]] Work next();
    /// Posting thread: the confirmation asked for was learnt (`answered`) or must be asked again.
    void confirmed(bool answered);
    /// Posting thread, nothing to do: tells waiters it is idle (`mapped`: spare keys still hold
    /// characters) and waits up to `timeout` for work; whether work came.
    [[nodiscard]] bool idleFor(std::chrono::milliseconds timeout, bool mapped);
    /// Posting thread: the spare keys were emptied.
    void restored();
    /// Posting thread: waits for work.
    void waitForWork();
    /// Visits the characters queued to be typed, then what is still to come of the announced text, in
    /// order, until `visit` answers false.
    void visitPendingCharacters(const std::function<bool(char32_t)>& visit) const;
    /// Whether the next key press queued (releases skipped) is one `matches` accepts; false with none.
    [[nodiscard]] bool nextPressIs(const std::function<bool(const KeyPoster::KeyEvent&)>& matches) const;
    /// Posting thread: `characters` are being typed; the announced text goes on where they end, and
    /// anything else typed makes it stale.
    void consumeExpected(const QList<uint>& characters);

private:
    [[nodiscard]] bool hasWorkLocked() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idleChanged;
    std::deque<Entry> m_entries;
    std::u32string m_expected;
    std::atomic<std::uint64_t> m_generation = 0;
    std::uint64_t m_seenGeneration = 0; ///< posting thread: the generation whose keys it holds
    bool m_confirmWanted = false;
    bool m_busy = false;
    bool m_mapped = false;
    bool m_stop = false;
};

} // namespace quill::x11
