#pragma once

#include "platform/x11/XForward.h"

#include <chrono>
#include <vector>

namespace quill::x11 {

/// Types characters the layout lacks through key codes that hold no symbol: one keyboard-map change
/// maps a whole batch of characters, and the map goes back to empty afterwards. Every change notifies
/// every client and each re-reads its map in its own time, so a change waits until `settle` has
/// passed since the previous change and since the last key typed through the old mapping.
/// Used on the posting thread only.
class SpareKeyMapper {
public:
    using Clock = std::chrono::steady_clock;

    SpareKeyMapper(XDisplay* display, XKeyCode first, int count, Clock::duration settle);

    [[nodiscard]] int capacity() const { return static_cast<int>(m_assigned.size()); }
    [[nodiscard]] bool isMapped() const;
    [[nodiscard]] XKeyCode first() const { return m_first; }

    /// The key codes typing `characters` (distinct, at most `capacity()`), mapping the missing ones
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
    XKeyCode m_first;
    Clock::duration m_settle;
    std::vector<char32_t> m_assigned; // per spare key; 0 when empty
    Clock::time_point m_lastChange{};
    Clock::time_point m_lastUse{};
    int m_changes = 0;
};

} // namespace quill::x11
