#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace quill::x11 {

/// The user's key and button presses (every press we did not post) as each event tap records them on
/// its thread and hands them to the main thread, and how far each tap has recorded the poster's own
/// requests. The poster keeps what the taps had handed over when something was posted; before its
/// first key it sends a marker through the server and asks whether a tap recorded a press in between:
/// the server's order decides, not which thread ran first. Thread-safe.
class UserPressLedger {
public:
    /// Per tap: the presses handed to the main thread.
    using Snapshot = std::map<int, std::uint64_t>;
    /// What the taps tell of the user's presses up to a marker.
    enum class Seen : std::uint8_t {
        none,    ///< a tap recorded past the marker, and no press since the snapshot
        some,    ///< a press since the snapshot
        unknown, ///< no tap recorded up to the marker in time, and none had recorded a press so far
    };

    /// Main thread: a tap starts or ends; `addTap` returns its key.
    [[nodiscard]] int addTap();
    void removeTap(int tap);
    /// Record thread of `tap`: a press was recorded (`click`: a button's) / the marker with `sequence`
    /// went by.
    void recorded(int tap, bool click = false);
    void passed(int tap, std::uint32_t sequence);
    /// Main thread: `tap` handed a press over.
    void delivered(int tap);

    /// What every tap had handed over so far.
    [[nodiscard]] Snapshot handedOver() const;
    /// Whether a tap of `before` recorded a press it had not handed over then.
    [[nodiscard]] bool pressedSince(const Snapshot& before) const;
    /// As `pressedSince`, after waiting (at most `timeout`) until a tap of `before` recorded past the
    /// marker with `sequence`, sent after everything the answer must take into account.
    [[nodiscard]] Seen pressesBefore(std::uint32_t sequence, const Snapshot& before,
                                     std::chrono::milliseconds timeout) const;

    /// How many presses each tap of `before` had recorded when the marker with `sequence` went by, after
    /// waiting (at most `timeout`) until a tap recorded past it; nothing when none got there. Unlike
    /// `pressesBefore`, presses recorded after the marker do not count: the order decides.
    [[nodiscard]] std::optional<Snapshot> recordedAt(std::uint32_t sequence, const Snapshot& before,
                                                     std::chrono::milliseconds timeout) const;
    /// How many clicks each tap had recorded when the marker with `sequence` went by, after waiting (at
    /// most `timeout`) until a tap recorded past it; nothing when none got there. A click is counted
    /// where the server took it, which may be well before the window under the pointer gets it (a
    /// window manager's grab holds it meanwhile).
    [[nodiscard]] std::optional<Snapshot> clicksAt(std::uint32_t sequence,
                                                   std::chrono::milliseconds timeout) const;
    /// Per tap that recorded a click of the user's: how many presses it had recorded up to and with its
    /// latest click. A snapshot handed over beyond that holds a key pressed after the click.
    [[nodiscard]] Snapshot recordedAtLatestClick() const;
    /// Whether `later` (from `recordedAt` or `clicksAt`) counts a press beyond `before`.
    [[nodiscard]] static bool pressedBetween(const Snapshot& before, const Snapshot& later);

    /// While held, the taps' record threads wait before they tell anything, as a record thread far
    /// behind on a loaded machine would (for tests). Let go before a tap ends: its end waits for them.
    void holdTaps(bool held);

private:
    struct Tap {
        std::uint64_t recorded = 0;
        std::uint64_t delivered = 0;
        std::uint32_t passed = 0;
        bool anyPassed = false;
        std::uint64_t clicks = 0;          ///< of the presses recorded, a button's
        std::uint64_t recordedAtClick = 0; ///< the presses recorded up to and with the latest click
        std::uint64_t recordedAtPass = 0;  ///< when the latest marker went by
        std::uint64_t clicksAtPass = 0;
    };
    [[nodiscard]] bool pressedSinceLocked(const Snapshot& before) const;
    [[nodiscard]] bool waitForMarker(std::unique_lock<std::mutex>& lock, std::uint32_t sequence,
                                     const Snapshot& before, std::chrono::milliseconds timeout) const;
    /// What `count` of each tap of `taps` was when the marker went by (see `recordedAt`).
    [[nodiscard]] std::optional<Snapshot> countedAt(std::unique_lock<std::mutex>& lock,
                                                    std::uint32_t sequence, const Snapshot& taps,
                                                    std::chrono::milliseconds timeout,
                                                    std::uint64_t Tap::*count) const;
    void waitWhileHeld();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_passed;
    std::map<int, Tap> m_taps;
    int m_nextTap = 1;
    std::atomic<bool> m_held = false;
    std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
};

} // namespace quill::x11
