#include "platform/x11/SpareKeyMapper.h"

#include "platform/x11/X11Display.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <optional>
#include <thread>
#include <xkbcommon/xkbcommon.h>

namespace quill::x11 {

SpareKeyMapper::SpareKeyMapper(XDisplay* display, std::vector<XKeyCode> keys, Clock::duration settle,
                               int changes)
    : m_display(display)
    , m_keys(std::move(keys))
    , m_settle(settle)
    , m_assigned(m_keys.size(), 0)
    , m_stamps(m_keys.size(), 0)
    , m_changes(changes) {}

bool SpareKeyMapper::isAssigned(char32_t character) const {
    return std::find(m_assigned.begin(), m_assigned.end(), character) != m_assigned.end();
}

bool SpareKeyMapper::covers(int first, int count) const {
    return !m_keys.empty() && first >= m_keys.front() && first + count - 1 <= m_keys.back();
}

bool SpareKeyMapper::isMapped() const {
    return std::any_of(m_assigned.begin(), m_assigned.end(), [](char32_t c) { return c != 0; });
}

void SpareKeyMapper::waitForSettle() const {
    const auto until = std::max(m_lastChange, m_lastUse) + m_settle;
    std::this_thread::sleep_until(until);
}

bool SpareKeyMapper::write() {
    waitForSettle();
    XkbDescPtr desc = XkbGetMap(m_display, XkbKeySymsMask | XkbKeyTypesMask, XkbUseCoreKbd);
    if (desc == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        const XKeyCode key = m_keys[i];
        auto& symbolMap = desc->map->key_sym_map[key];
        if (m_assigned[i] == 0) {
            symbolMap.group_info = XkbSetNumGroups(0, 0);
            symbolMap.width = 0;
            continue;
        }
        KeySym* symbols = XkbResizeKeySyms(desc, key, 1);
        if (symbols == nullptr) {
            XkbFreeKeyboard(desc, XkbAllComponentsMask, True);
            return false;
        }
        // One level: neither Shift nor Caps Lock can change what the key types.
        symbols[0] = xkb_utf32_to_keysym(m_assigned[i]);
        symbolMap.kt_index[0] = XkbOneLevelIndex;
        symbolMap.group_info = XkbSetNumGroups(0, 1);
        symbolMap.width = 1;
    }
    XkbMapChangesRec changes{};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = m_keys.front();
    changes.num_key_syms = static_cast<unsigned char>(m_keys.back() - m_keys.front() + 1);
    X11ErrorTrap trap(m_display);
    const bool sent = XkbChangeMap(m_display, desc, &changes) == True;
    const bool ok = sent && trap.sync() == 0;
    XkbFreeKeyboard(desc, XkbAllComponentsMask, True);
    m_lastChange = Clock::now();
    m_changes += 1;
    return ok;
}

std::vector<XKeyCode> SpareKeyMapper::map(const std::vector<char32_t>& characters) {
    if (characters.empty() || static_cast<int>(characters.size()) > batchLimit()) {
        return {};
    }
    const auto slotOf = [this](char32_t character) {
        return std::find(m_assigned.begin(), m_assigned.end(), character);
    };
    std::vector<char32_t> missing;
    for (const char32_t character : characters) {
        if (slotOf(character) == m_assigned.end()) {
            missing.push_back(character);
        }
    }
    if (!missing.empty()) {
        // Fill empty slots first, then take the least recently typed ones outside this batch: a toolkit
        // that reads the new map late still finds the keys it has yet to process.
        auto freeSlots =
            static_cast<std::size_t>(std::count(m_assigned.begin(), m_assigned.end(), char32_t{0}));
        while (freeSlots < missing.size()) {
            std::optional<std::size_t> oldest;
            for (std::size_t i = 0; i < m_assigned.size(); ++i) {
                const bool inBatch =
                    std::find(characters.begin(), characters.end(), m_assigned[i]) != characters.end();
                if (m_assigned[i] != 0 && !inBatch && (!oldest || m_stamps[i] < m_stamps[*oldest])) {
                    oldest = i;
                }
            }
            if (!oldest) {
                return {};
            }
            m_assigned[*oldest] = 0;
            freeSlots += 1;
        }
        auto next = missing.begin();
        for (auto& slot : m_assigned) {
            if (slot == 0 && next != missing.end()) {
                slot = *next++;
            }
        }
        if (!write()) {
            std::fill(m_assigned.begin(), m_assigned.end(), char32_t{0});
            return {};
        }
    }
    std::vector<XKeyCode> keys;
    keys.reserve(characters.size());
    for (const char32_t character : characters) {
        const auto slot = static_cast<std::size_t>(slotOf(character) - m_assigned.begin());
        m_stamps[slot] = ++m_nextStamp;
        keys.push_back(m_keys[slot]);
    }
    return keys;
}

void SpareKeyMapper::restore() {
    if (!isMapped()) {
        return;
    }
    std::fill(m_assigned.begin(), m_assigned.end(), char32_t{0});
    [[maybe_unused]] const bool restored = write();
}

} // namespace quill::x11
