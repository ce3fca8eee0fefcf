#include "platform/x11/SpareKeyMapper.h"

#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <thread>
#include <xkbcommon/xkbcommon.h>

namespace quill::x11 {

SpareKeyMapper::SpareKeyMapper(XDisplay* display, XKeyCode first, int count, Clock::duration settle)
    : m_display(display)
    , m_first(first)
    , m_settle(settle)
    , m_assigned(static_cast<std::size_t>(std::max(count, 0)), 0) {}

bool SpareKeyMapper::isMapped() const {
    return std::any_of(m_assigned.begin(), m_assigned.end(), [](char32_t c) { return c != 0; });
}

void SpareKeyMapper::waitForSettle() const {
    const auto until = std::max(m_lastChange, m_lastUse) + m_settle;
    std::this_thread::sleep_until(until);
}

bool SpareKeyMapper::write() {
    waitForSettle();
    // Both levels hold the symbol, so Shift or Caps Lock cannot change what the key types.
    std::vector<KeySym> symbols;
    symbols.reserve(m_assigned.size() * 2);
    for (const char32_t character : m_assigned) {
        const KeySym symbol = character == 0 ? NoSymbol : xkb_utf32_to_keysym(character);
        symbols.push_back(symbol);
        symbols.push_back(symbol);
    }
    X11ErrorTrap trap(m_display);
    XChangeKeyboardMapping(m_display, m_first, 2, symbols.data(), capacity());
    const bool ok = trap.sync() == 0;
    m_lastChange = Clock::now();
    m_changes += 1;
    return ok;
}

std::vector<XKeyCode> SpareKeyMapper::map(const std::vector<char32_t>& characters) {
    if (characters.empty() || static_cast<int>(characters.size()) > capacity()) {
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
        // Keep what this batch reuses, fill empty slots first, then evict the rest.
        for (auto& slot : m_assigned) {
            if (slot != 0 && std::find(characters.begin(), characters.end(), slot) == characters.end() &&
                std::count(m_assigned.begin(), m_assigned.end(), char32_t{0}) <
                    static_cast<std::ptrdiff_t>(missing.size())) {
                slot = 0;
            }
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
        keys.push_back(static_cast<XKeyCode>(m_first + (slotOf(character) - m_assigned.begin())));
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
