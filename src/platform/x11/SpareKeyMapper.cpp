#include "platform/x11/SpareKeyMapper.h"

#include "platform/x11/X11Display.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <thread>
#include <xkbcommon/xkbcommon.h>

namespace quill::x11 {

SpareKeyMapper::SpareKeyMapper(XDisplay* display, const std::vector<XKeyCode>& spare, Clock::duration settle,
                               const SpareKeyMapper* before)
    : m_display(display)
    , m_settle(settle)
    , m_changes(before != nullptr ? before->m_changes : 0) {
    for (const XKeyCode key : spare) {
        m_slots.push_back(Slot{.key = key});
    }
    if (!spare.empty()) {
        m_first = *std::min_element(spare.begin(), spare.end());
        m_last = *std::max_element(spare.begin(), spare.end());
    }
}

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

void SpareKeyMapper::used(XKeyCode key) {
    for (auto& slot : m_slots) {
        if (slot.key == key) {
            slot.lastUsed = Clock::now();
        }
    }
}

bool SpareKeyMapper::write() {
    XkbDescPtr desc = XkbGetMap(m_display, XkbKeySymsMask | XkbKeyTypesMask, XkbUseCoreKbd);
    if (desc == nullptr) {
        return false;
    }
    for (const auto& slot : m_slots) {
        auto& symbolMap = desc->map->key_sym_map[slot.key];
        if (slot.character == 0) {
            symbolMap.group_info = XkbSetNumGroups(0, 0);
            symbolMap.width = 0;
            continue;
        }
        KeySym* symbols = XkbResizeKeySyms(desc, slot.key, 1);
        if (symbols == nullptr) {
            XkbFreeKeyboard(desc, XkbAllComponentsMask, True);
            return false;
        }
        // One level: neither Shift nor Caps Lock can change what the key types.
        symbols[0] = xkb_utf32_to_keysym(slot.character);
        symbolMap.kt_index[0] = XkbOneLevelIndex;
        symbolMap.group_info = XkbSetNumGroups(0, 1);
        symbolMap.width = 1;
    }
    XkbMapChangesRec changes{};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = static_cast<unsigned char>(m_first);
    changes.num_key_syms = static_cast<unsigned char>(m_last - m_first + 1);
    X11ErrorTrap trap(m_display);
    const bool sent = XkbChangeMap(m_display, desc, &changes) == True;
    const bool ok = sent && trap.sync() == 0;
    XkbFreeKeyboard(desc, XkbAllComponentsMask, True);
    m_changes += 1;
    return ok;
}

std::vector<XKeyCode> SpareKeyMapper::map(const std::vector<char32_t>& characters) {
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
        // No empty key left: the keys typed longest ago outside this batch, once their last press had
        // time to be read.
        Clock::time_point reusable{};
        while (next != missing.end()) {
            Slot* oldest = nullptr;
            for (auto& slot : m_slots) {
                const bool inBatch =
                    std::find(characters.begin(), characters.end(), slot.character) != characters.end();
                if (slot.character != 0 && !inBatch &&
                    (oldest == nullptr || slot.lastUsed < oldest->lastUsed)) {
                    oldest = &slot;
                }
            }
            if (oldest == nullptr) {
                return {};
            }
            reusable = std::max(reusable, oldest->lastUsed + m_settle);
            oldest->character = *next++;
            oldest->lastUsed = {};
        }
        std::this_thread::sleep_until(reusable);
        if (!write()) {
            for (auto& slot : m_slots) {
                slot.character = 0;
            }
            [[maybe_unused]] const bool restored = write();
            return {};
        }
    }
    std::vector<XKeyCode> keys;
    keys.reserve(characters.size());
    for (const char32_t character : characters) {
        keys.push_back(slotOf(character)->key);
    }
    return keys;
}

void SpareKeyMapper::restore() {
    if (!isMapped()) {
        return;
    }
    Clock::time_point lastUsed{};
    for (auto& slot : m_slots) {
        lastUsed = std::max(lastUsed, slot.lastUsed);
        slot.character = 0;
    }
    std::this_thread::sleep_until(lastUsed + m_settle);
    [[maybe_unused]] const bool restored = write();
}

} // namespace quill::x11
