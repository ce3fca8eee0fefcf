/*
 * Puts characters on spare key codes by rewriting part of the X server's keymap, and tells the
 * caller which key and modifiers type each. `m_slots` holds the plan, one slot per spare key and
 * modifier combination: `map` fills slots, `write` sends them to the server and `restore` empties
 * them. Applications may look a key up some time after it was pressed, so changes wait for a
 * confirmation or a fixed delay. That relies on the caller reporting each press through `used`.
 */
#include "platform/x11/SpareKeyMapper.h"

#include "platform/x11/X11Display.h"
#include "platform/x11/XkbKeymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <array>
#include <thread>
#include <xkbcommon/xkbcommon.h>

namespace quill::x11 {

SpareKeyMapper::SpareKeyMapper(XDisplay* display, const std::vector<XKeyCode>& spare, Levels levels,
                               Pacing pacing, Confirm confirm, const SpareKeyMapper* before)
    : m_display(display)
    , m_keys(spare)
    , m_pacing(pacing)
    , m_confirm(std::move(confirm))
    , m_changes(before != nullptr ? before->m_changes : 0) {
    if (levels.shift && levels.levelThreeMask != 0 && !spare.empty()) {
        m_fourLevelType = findFourLevelType(levels.levelThreeMask);
    }
    std::vector<Key> kinds{Key{}};
    if (levels.shift) {
        kinds.push_back(Key{.shifted = true});
    }
    if (m_fourLevelType >= 0) {
        kinds.push_back(Key{.levelThree = true});
        kinds.push_back(Key{.shifted = true, .levelThree = true});
    }
    // Slots are ordered by modifiers first, then by key: with keys A and B and Shift they are A,
    // B, Shift+A, Shift+B. Empty slots are filled in this order, so plain keys go first.
    for (const Key& kind : kinds) {
        for (const XKeyCode key : spare) {
            m_slots.push_back(
                Slot{.key = Key{.code = key, .shifted = kind.shifted, .levelThree = kind.levelThree}});
        }
    }
    if (!spare.empty()) {
        m_first = *std::min_element(spare.begin(), spare.end());
        m_last = *std::max_element(spare.begin(), spare.end());
    }
}

// Looks for a key type the server already has, and gives its index or -1. The modifier mask must
// match exactly, so a type that also reacts to Caps Lock is passed over.
int SpareKeyMapper::findFourLevelType(unsigned int levelThreeMask) const {
    XkbDescPtr desc = XkbGetMap(m_display, XkbKeyTypesMask, XkbUseCoreKbd);
    if (desc == nullptr) {
        return -1;
    }
    const unsigned int shiftMask = ShiftMask;
    const unsigned int wanted = shiftMask | levelThreeMask;
    int found = -1;
    for (int index = 0; index < desc->map->num_types && found < 0; ++index) {
        const XkbKeyTypeRec& type = desc->map->types[index];
        if (type.num_levels != 4 || type.mods.mask != wanted) {
            continue;
        }
        // Shift → 2, level three → 3, both → 4, and nothing else chosen by these modifiers.
        std::array<int, 4> levelOf{0, -1, -1, -1};
        bool plain = true;
        for (int entry = 0; entry < type.map_count; ++entry) {
            const XkbKTMapEntryRec& map = type.map[entry];
            if (map.active == 0) {
                continue;
            }
            const unsigned int mods = map.mods.mask;
            const int slot = mods == shiftMask ? 1 : mods == levelThreeMask ? 2 : mods == wanted ? 3 : -1;
            if (slot < 0) {
                plain = false;
                break;
            }
            levelOf[static_cast<std::size_t>(slot)] = map.level;
        }
        // Levels count from 0 here. A combination without an entry keeps its -1 and rules the type
        // out, since XKB would give it the first level.
        if (plain && levelOf == std::array<int, 4>{0, 1, 2, 3}) {
            found = index;
        }
    }
    XkbFreeKeyboard(desc, XkbAllComponentsMask, True);
    return found;
}

// Zero marks an empty slot, so asking about U+0000 gives true while a slot is free.
bool SpareKeyMapper::isAssigned(char32_t character) const {
    return std::any_of(m_slots.begin(), m_slots.end(),
                       [character](const Slot& slot) { return slot.character == character; });
}

bool SpareKeyMapper::isOwnChange(int first, int count) const {
    // The server answers each of our changes over exactly our span (once per keyboard device).
    return m_last >= 0 && first == m_first && count == m_last - m_first + 1;
}

bool SpareKeyMapper::isMapped() const {
    return std::any_of(m_slots.begin(), m_slots.end(), [](const Slot& slot) { return slot.character != 0; });
}

void SpareKeyMapper::used(Key key) {
    for (auto& slot : m_slots) {
        if (slot.key == key) {
            slot.lastUsed = Clock::now();
        }
    }
}

SpareKeyMapper::Confirmation SpareKeyMapper::confirm() {
    // Taken before asking: a press made while the answer is awaited may not be covered by it.
    const auto asked = Clock::now();
    const Confirmation answer = m_confirm ? m_confirm() : Confirmation::unknown;
    if (answer == Confirmation::confirmed) {
        m_handledUpTo = asked;
    }
    return answer;
}

std::array<char32_t, 4> SpareKeyMapper::levelsOf(XKeyCode key) const {
    std::array<char32_t, 4> levels{};
    for (const auto& slot : m_slots) {
        if (slot.key.code == key) {
            // Shift adds 1 and level three adds 2, so both together give index 3, matching the
            // level order `findFourLevelType` demands.
            levels[(slot.key.shifted ? 1U : 0U) + (slot.key.levelThree ? 2U : 0U)] = slot.character;
        }
    }
    return levels;
}

// The width follows the highest level in use: a Shift character alone gives 2, a level-three
// character alone gives 4, and the levels left empty become `NoSymbol`.
int SpareKeyMapper::widthOf(const std::array<char32_t, 4>& levels) {
    if (std::all_of(levels.begin(), levels.end(), [](char32_t c) { return c == 0; })) {
        return 0;
    }
    return levels[2] != 0 || levels[3] != 0 ? 4 : levels[1] != 0 ? 2 : 1;
}

// Width 4 needs a level-three slot, and the constructor makes those only after finding a
// four-level type, so the index is valid then.
int SpareKeyMapper::typeOf(int width) const {
    return width == 4 ? m_fourLevelType : width == 2 ? XkbTwoLevelIndex : XkbOneLevelIndex;
}

// Builds for each spare key what `write` would have sent and compares it with `map`; a change to
// how `write` picks types or symbols has to be made here too.
bool SpareKeyMapper::holdsItsCharacters(const XkbKeymap& map) const {
    return std::all_of(m_keys.begin(), m_keys.end(), [&](XKeyCode key) {
        const auto levels = levelsOf(key);
        const int width = widthOf(levels);
        XkbKeymap::KeyLevels wrote;
        if (width > 0) {
            wrote.type = typeOf(width);
            for (int level = 0; level < width; ++level) {
                const char32_t character = levels[static_cast<std::size_t>(level)];
                wrote.symbols.push_back(character != 0 ? xkb_utf32_to_keysym(character) : NoSymbol);
            }
        }
        return map.firstGroupOf(key) == wrote;
    });
}

bool SpareKeyMapper::write() {
    // Starts from the server's current map, because the change covers the whole span: keys inside
    // it that are not ours go back as they were read.
    XkbDescPtr desc = XkbGetMap(m_display, XkbKeySymsMask | XkbKeyTypesMask, XkbUseCoreKbd);
    if (desc == nullptr) {
        return false;
    }
    for (const XKeyCode key : m_keys) {
        const auto levels = levelsOf(key);
        auto& symbolMap = desc->map->key_sym_map[key];
        // One level, two with Shift only, or four with Shift and the level-three shift: Caps Lock
        // cannot change what the key types.
        const int width = widthOf(levels);
        if (width == 0) {
            symbolMap.group_info = XkbSetNumGroups(0, 0);
            symbolMap.width = 0;
            continue;
        }
        // Resizing may move the symbol storage, so the pointer is taken anew for each key.
        KeySym* symbols = XkbResizeKeySyms(desc, key, width);
        if (symbols == nullptr) {
            XkbFreeKeyboard(desc, XkbAllComponentsMask, True);
            return false;
        }
        for (int level = 0; level < width; ++level) {
            const char32_t character = levels[static_cast<std::size_t>(level)];
            symbols[level] = character != 0 ? xkb_utf32_to_keysym(character) : NoSymbol;
        }
        symbolMap.kt_index[0] = static_cast<unsigned char>(typeOf(width));
        symbolMap.group_info = XkbSetNumGroups(0, 1);
        symbolMap.width = static_cast<unsigned char>(width);
    }
    XkbMapChangesRec changes{};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = static_cast<unsigned char>(m_first);
    changes.num_key_syms = static_cast<unsigned char>(m_last - m_first + 1);
    X11ErrorTrap trap(m_display);
    const bool sent = XkbChangeMap(m_display, desc, &changes) == True;
    // `XkbChangeMap` tells only that the request was sent; a refusal by the server comes later as
    // an X error, which the sync collects.
    const bool ok = sent && trap.sync() == 0;
    XkbFreeKeyboard(desc, XkbAllComponentsMask, True);
    m_changes += 1;
    return ok;
}

// Gives one key per character, in the order of `characters`, or an empty list when the batch is
// empty, too large, cancelled or could not be written. Characters already on a key are reused, and
// with none missing the keymap is not touched.
std::vector<SpareKeyMapper::Key> SpareKeyMapper::map(const std::vector<char32_t>& characters,
                                                     std::u32string_view likely) {
    if (characters.empty() || static_cast<int>(characters.size()) > batchLimit()) {
        return {};
    }
    const auto slotOf = [this](char32_t character) {
        return std::find_if(m_slots.begin(), m_slots.end(),
                            [character](const Slot& slot) { return slot.character == character; });
    };
    std::vector<char32_t> missing;
    for (const char32_t character : characters) {
        if (slotOf(character) == m_slots.end()) {
            missing.push_back(character);
        }
    }
    if (!missing.empty()) {
        auto next = missing.begin();
        for (auto& slot : m_slots) {
            if (next != missing.end() && slot.character == 0) {
                slot.character = *next++;
            }
        }
        // No empty key left: the keys typed longest ago outside this batch.
        Clock::time_point lastPress{};
        while (next != missing.end()) {
            Slot* oldest = nullptr;
            for (auto& slot : m_slots) {
                const bool inBatch =
                    std::find(characters.begin(), characters.end(), slot.character) != characters.end();
                // A slot filled ahead but not pressed has the zero time and goes first: among
                // slots unpressed, pressed at 5 s and pressed at 9 s, they are taken in that
                // order. Slots of this batch are spared, as their keys are about to be returned.
                if (slot.character != 0 && !inBatch &&
                    (oldest == nullptr || slot.lastUsed < oldest->lastUsed)) {
                    oldest = &slot;
                }
            }
            if (oldest == nullptr) {
                return {};
            }
            // Keeps the latest press among the replaced keys, since the wait below has to cover
            // each of them.
            lastPress = std::max(lastPress, oldest->lastUsed);
            oldest->character = *next++;
            oldest->lastUsed = {};
        }
        // Likely characters take empty slots and push nothing out; placed now, they share this
        // write and may spare a later one.
        for (const char32_t character : likely) {
            if (slotOf(character) != m_slots.end()) {
                continue;
            }
            const auto empty = std::find_if(m_slots.begin(), m_slots.end(),
                                            [](const Slot& slot) { return slot.character == 0; });
            if (empty == m_slots.end()) {
                break;
            }
            empty->character = character;
        }
        // A replaced key pressed since the last confirmation may still be unread, and would then
        // type its new character. With a press at 10.0 s, a confirmation asked at 9.8 s does not
        // cover it, one asked at 10.3 s does.
        if (lastPress > m_handledUpTo) {
            switch (confirm()) {
            case Confirmation::confirmed:
                break;
            case Confirmation::unknown:
                std::this_thread::sleep_until(lastPress + m_pacing.settle);
                break;
            case Confirmation::cancelled:
                return {};
            }
        }
        if (!write()) {
            // The plan no longer matches the server after a failed write, so it is emptied and an
            // empty map is tried once.
            for (auto& slot : m_slots) {
                slot.character = 0;
            }
            [[maybe_unused]] const bool restored = write();
            return {};
        }
        // The new map has to be read before the keys are pressed, or an application would look
        // them up in its old one.
        switch (confirm()) {
        case Confirmation::confirmed:
            break;
        case Confirmation::unknown:
            std::this_thread::sleep_for(m_pacing.readDelay);
            break;
        case Confirmation::cancelled:
            return {};
        }
    }
    std::vector<Key> keys;
    keys.reserve(characters.size());
    for (const char32_t character : characters) {
        // The lookup finds a slot here: missing characters were placed above, and neither
        // evictions nor likely characters displace one of the batch.
        keys.push_back(slotOf(character)->key);
    }
    return keys;
}

// Empties the spare keys, waiting first if a press may still be unread; with nothing mapped there
// is no write.
void SpareKeyMapper::restore() {
    if (!isMapped()) {
        return;
    }
    Clock::time_point lastPress{};
    for (auto& slot : m_slots) {
        lastPress = std::max(lastPress, slot.lastUsed);
        slot.character = 0;
    }
    // Without an answer the wait runs until the settle time after the last press, which may
    // already be over. A cancel does not stop the restoring: the keys are emptied at once.
    if (lastPress > m_handledUpTo && confirm() == Confirmation::unknown) {
        std::this_thread::sleep_until(lastPress + m_pacing.settle);
    }
    [[maybe_unused]] const bool restored = write();
}

} // namespace quill::x11
