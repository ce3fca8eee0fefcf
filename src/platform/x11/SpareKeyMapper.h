#pragma once

#include "platform/x11/XForward.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace quill::x11 {

class XkbKeymap;

/// Types characters the layout lacks through key codes that hold no symbol. One keyboard-map change (one
/// XKB request over the span of the spare keys, the keys between them sent back unchanged) maps every
/// character a batch is missing, and the keys are emptied again when the typing is over. (Keys with
/// vendor symbols are no spare: browsers act on media and navigation keys by their position, and
/// GTK's map went wrong after dozens of them changed.)
///
/// Every change notifies every client, and each reads the map again when it handles the notice, some
/// (Chromium) only after key events that came behind it: a key pressed before the application read
/// the change is lost, and a key that changed its character while presses of it were still unread is
/// read with the new one. So after a change its keys are pressed only once the application has
/// confirmed it handled the notice, and a key typed before gets another character (or is emptied)
/// only once it has confirmed it handled the presses. Where it cannot confirm, time stands in:
/// `readDelay` after a change, `settle` after a key's last press; changes then only fill empty keys
/// while any is left. Posting thread only.
class SpareKeyMapper {
public:
    using Clock = std::chrono::steady_clock;
    enum class Confirmation { confirmed, unknown, cancelled };
    /// Asks whether the application our keys go to has handled every event sent to it so far.
    using Confirm = std::function<Confirmation()>;
    struct Pacing {
        Clock::duration settle;    ///< after a key's last press, before it may change unconfirmed
        Clock::duration readDelay; ///< after a change, before its keys are pressed unconfirmed
    };

    /// A spare key and the modifiers held to type its character.
    struct Key {
        XKeyCode code = 0;
        bool shifted = false;
        bool levelThree = false; ///< with the level-three shift held
        friend bool operator==(const Key&, const Key&) = default;
    };
    /// The levels each spare key holds beside its plain one.
    struct Levels {
        bool shift = false; ///< a character typed with Shift
        /// The real modifiers of the level-three shift, 0 without one: with it each key also holds the
        /// characters typed with it and with Shift and it (four per key), when the map has a key type
        /// for that.
        unsigned int levelThreeMask = 0;
    };

    /// `spare`: keys without symbols. `levels`: what each key holds beside its plain character (each
    /// level multiplies the characters one change maps). `before`: the mapper this one follows after the
    /// map changed under it (its count of changes carries over).
    SpareKeyMapper(XDisplay* display, const std::vector<XKeyCode>& spare, Levels levels, Pacing pacing,
                   Confirm confirm, const SpareKeyMapper* before = nullptr);

    [[nodiscard]] int capacity() const { return static_cast<int>(m_slots.size()); }
    /// The most distinct characters one batch may hold: every key.
    [[nodiscard]] int batchLimit() const { return capacity(); }
    [[nodiscard]] bool isMapped() const;
    /// Whether a key holds `character` now.
    [[nodiscard]] bool isAssigned(char32_t character) const;
    /// Whether the keyboard-map notification of a change over key codes first..first+count-1 can be the
    /// server's answer to one of our changes.
    [[nodiscard]] bool isOwnChange(int first, int count) const;

    /// The keys typing `characters` (distinct, at most `batchLimit()`), mapping the missing ones
    /// with one change, ready to be pressed; keys the change leaves empty take the `likely` characters
    /// not held yet. Empty when the map could not be changed or the wait for a confirmation was
    /// cancelled.
    [[nodiscard]] std::vector<Key> map(const std::vector<char32_t>& characters,
                                       std::u32string_view likely = {});
    /// Records that `key` was just typed.
    void used(Key key);
    /// Empties the keys again, once their presses were handled (or at once when the wait is cancelled).
    void restore();
    /// The key codes it may change.
    [[nodiscard]] const std::vector<XKeyCode>& keys() const { return m_keys; }
    /// Whether every key holds in `map` what this mapper wrote there last (its characters, or
    /// nothing): a new keyboard the server made a copy of the map it had changed leaves them ours.
    [[nodiscard]] bool holdsItsCharacters(const XkbKeymap& map) const;
    /// How many keyboard-map changes were made so far.
    [[nodiscard]] int changeCount() const { return m_changes; }

private:
    struct Slot {
        Key key;
        char32_t character = 0;
        Clock::time_point lastUsed{};
    };

    [[nodiscard]] bool write();
    /// The characters `key` holds, by level (plain, Shift, level three, both); 0 for none.
    [[nodiscard]] std::array<char32_t, 4> levelsOf(XKeyCode key) const;
    /// How many levels a key holding `levels` gets: one, two with Shift only, or four.
    [[nodiscard]] static int widthOf(const std::array<char32_t, 4>& levels);
    /// The key type of a key `width` levels wide.
    [[nodiscard]] int typeOf(int width) const;
    /// The index of the map's key type with four levels chosen by Shift and `levelThreeMask`, which
    /// Caps Lock leaves alone; -1 when it has none.
    [[nodiscard]] int findFourLevelType(unsigned int levelThreeMask) const;
    /// Asks for a confirmation; the moment before asking becomes the one up to which presses are known
    /// to be handled when it is given.
    [[nodiscard]] Confirmation confirm();

    XDisplay* m_display;
    std::vector<Slot> m_slots; // the levels cheapest to type first
    int m_fourLevelType = -1;
    std::vector<XKeyCode> m_keys;
    Pacing m_pacing;
    Confirm m_confirm;
    Clock::time_point m_handledUpTo{}; // presses before it were confirmed handled
    int m_first = 0;
    int m_last = -1;
    int m_changes = 0;
};

} // namespace quill::x11
