#pragma once

#include "platform/x11/XForward.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace quill::x11 {

/// Types characters the layout lacks through key codes that hold no symbol. One keyboard-map change (one
/// XKB request over the span of the spare keys, the keys between them sent back unchanged) maps every
/// character a batch is missing, and the keys are emptied again when the typing is over. (Keys with
/// vendor symbols are no spare: browsers act on media and navigation keys by their position, and
/// GTK's map went wrong after dozens of them changed.)
///
/// Every change notifies every client, and each re-reads the map in its own time, possibly long after
/// the keys we typed before the change are queued: a key that changed its character while presses of it
/// were still unread would be read with the new one. So a key keeps its character for as long as the
/// mapper holds it: changes only fill empty keys (a client reading a later map still finds every key it
/// has yet to read unchanged), and a key typed before gets another character only when no empty one is
/// left, and not before `settle` has passed since it was last typed. Posting thread only.
class SpareKeyMapper {
public:
    using Clock = std::chrono::steady_clock;

    /// `spare`: keys without symbols. `before`: the mapper this one follows after the map changed under
    /// it (its count of changes carries over).
    SpareKeyMapper(XDisplay* display, const std::vector<XKeyCode>& spare, Clock::duration settle,
                   const SpareKeyMapper* before = nullptr);

    [[nodiscard]] int capacity() const { return static_cast<int>(m_slots.size()); }
    /// The most distinct characters one batch may hold: every key.
    [[nodiscard]] int batchLimit() const { return capacity(); }
    [[nodiscard]] bool isMapped() const;
    /// Whether a key holds `character` now.
    [[nodiscard]] bool isAssigned(char32_t character) const;
    /// Whether the keyboard-map notification of a change over key codes first..first+count-1 can be the
    /// server's answer to one of our changes.
    [[nodiscard]] bool isOwnChange(int first, int count) const;

    /// The key codes typing `characters` (distinct, at most `batchLimit()`), mapping the missing ones
    /// with one change. Empty when the map could not be changed.
    [[nodiscard]] std::vector<XKeyCode> map(const std::vector<char32_t>& characters);
    /// Records that `key` was just typed.
    void used(XKeyCode key);
    /// Empties the keys again (after the settle time).
    void restore();
    /// How many keyboard-map changes were made so far.
    [[nodiscard]] int changeCount() const { return m_changes; }

private:
    struct Slot {
        XKeyCode key = 0;
        char32_t character = 0;
        Clock::time_point lastUsed{};
    };

    [[nodiscard]] bool write();

    XDisplay* m_display;
    std::vector<Slot> m_slots; // the spare keys first
    Clock::duration m_settle;
    int m_first = 0;
    int m_last = -1;
    int m_changes = 0;
};

} // namespace quill::x11
