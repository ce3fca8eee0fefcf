#pragma once

#include "platform/x11/XForward.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace quill::x11 {

/// Types characters the layout lacks through key codes that hold no symbol: one keyboard-map change
/// (one XKB request over the span of the spare keys, the keys between them sent back unchanged) maps
/// a whole batch of characters, and the map goes back to empty afterwards. Every change notifies every
/// client and each re-reads its map in its own time, so a change waits until `settle` has passed since
/// the previous change and since the last key typed through the old mapping. Posting thread only.
class SpareKeyMapper {
public:
    using Clock = std::chrono::steady_clock;

    /// `changes`: the count of changes so far (when a new layout made the mapper start again).
    SpareKeyMapper(XDisplay* display, std::vector<XKeyCode> keys, Clock::duration settle, int changes = 0);

    [[nodiscard]] int capacity() const { return static_cast<int>(m_keys.size()); }
    /// The most characters one change maps: half the spare keys, so the other half still holds the
    /// previous batch while toolkits catch up.
    [[nodiscard]] int batchLimit() const { return std::max(1, capacity() / 2); }
    [[nodiscard]] bool isMapped() const;
    /// Whether a spare key holds `character` now.
    [[nodiscard]] bool isAssigned(char32_t character) const;
    /// Whether a keyboard-map change over key codes first..first+count-1 can be one of ours.
    [[nodiscard]] bool covers(int first, int count) const;

    /// The key codes typing `characters` (distinct, at most `batchLimit()`), mapping the missing ones
    /// with one change. Empty when the map could not be changed.
    [[nodiscard]] std::vector<XKeyCode> map(const std::vector<char32_t>& characters);
    /// Records that a mapped key was just typed.
    void used() { m_lastUse = Clock::now(); }
    /// Empties the spare keys again (after the settle time).
    void restore();
    /// How many keyboard-map changes were made so far.
    [[nodiscard]] int changeCount() const { return m_changes; }

private:
    void waitForSettle() const;
    [[nodiscard]] bool write();

    XDisplay* m_display;
    std::vector<XKeyCode> m_keys;
    Clock::duration m_settle;
    std::vector<char32_t> m_assigned;    // per spare key; 0 when empty
    std::vector<std::uint64_t> m_stamps; // per spare key: when it was last handed out
    std::uint64_t m_nextStamp = 0;
    Clock::time_point m_lastChange{};
    Clock::time_point m_lastUse{};
    int m_changes = 0;
};

} // namespace quill::x11
