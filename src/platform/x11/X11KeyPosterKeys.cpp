#include "platform/x11/SpareKeyMapper.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11KeyPoster.h"
#include "platform/x11/XkbKeymap.h"

#include <QList>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>
#include <xkbcommon/xkbcommon.h>

// The keys themselves: text, shortcuts, modifiers held and let go.
namespace quill::x11 {

namespace {

constexpr XKeyCode kReturnKey = 36;
constexpr XKeyCode kTabKey = 23;
constexpr std::chrono::milliseconds kModifierPoll{2};
// Characters English answers often hold that layouts lack, mapped into keys a change leaves empty: the
// replacement types one character per post, and each later change costs every client a new reading of
// the map.
constexpr std::u32string_view kLikelyCharacters = U"\u2019\u201C\u201D\u2018\u2014\u2013\u2026\u00E9";

} // namespace

PressOutcome X11KeyPoster::typeText(const QString& text, std::uint64_t generation) {
    const QList<uint> characters = text.toUcs4();
    m_queue.consumeExpected(characters);
    const auto strokeOf = [this](char32_t character) -> std::optional<XkbKeymap::Stroke> {
        if (character == U'\n' || character == U'\r') {
            return XkbKeymap::Stroke{kReturnKey, 0};
        }
        if (character == U'\t') {
            return XkbKeymap::Stroke{kTabKey, 0};
        }
        return m_keymap->strokeFor(xkb_utf32_to_keysym(character), m_group, m_lockedModifiers);
    };
    std::vector<std::optional<XkbKeymap::Stroke>> strokes;
    strokes.reserve(static_cast<std::size_t>(characters.size()));
    for (const uint character : characters) {
        strokes.push_back(strokeOf(static_cast<char32_t>(character)));
    }
    // Characters no key types are skipped: what went out before them was sent.
    bool sent = false;
    const auto nothingMore = [&sent] { return sent ? PressOutcome::sent : PressOutcome::nothingToSend; };
    qsizetype i = 0;
    while (i < characters.size()) {
        if (cancelled(generation)) {
            return PressOutcome::withheld;
        }
        if (const auto& stroke = strokes[static_cast<std::size_t>(i)]) {
            if (pressWhileFocusHolds([&] { pressModifiedKey(stroke->keyCode, stroke->modifiers); },
                                     Landing::typesText) != PressOutcome::sent) {
                return PressOutcome::withheld;
            }
            sent = true;
            i += 1;
            continue;
        }
        // The characters the layout lacks from here on, as many as the spare keys hold at once: every
        // change costs each client a new reading of the map, so one change serves the text beyond
        // the characters the layout types in between.
        std::vector<char32_t> batch;
        qsizetype end = i;
        for (; end < characters.size(); ++end) {
            if (strokes[static_cast<std::size_t>(end)]) {
                continue;
            }
            const auto next = static_cast<char32_t>(characters[end]);
            if (std::find(batch.begin(), batch.end(), next) != batch.end()) {
                continue;
            }
            if (static_cast<int>(batch.size()) >= m_spares->batchLimit()) {
                break;
            }
            batch.push_back(next);
        }
        if (batch.empty()) {
            return nothingMore(); // no spare key at all: nothing was held back
        }
        const bool needsChange =
            std::any_of(batch.begin(), batch.end(), [this](char32_t c) { return !m_spares->isAssigned(c); });
        if (needsChange && end == characters.size()) {
            addQueuedCharacters(batch, [&strokeOf](char32_t c) { return strokeOf(c).has_value(); });
        }
        m_typingGeneration = generation;
        const std::vector<SpareKeyMapper::Key> keys = m_spares->map(batch, kLikelyCharacters);
        if (keys.empty()) {
            return nothingMore();
        }
        m_keymapChanges = m_spares->changeCount();
        for (; i < end; ++i) {
            if (cancelled(generation)) {
                return PressOutcome::withheld;
            }
            if (const auto& stroke = strokes[static_cast<std::size_t>(i)]) {
                if (pressWhileFocusHolds([&] { pressModifiedKey(stroke->keyCode, stroke->modifiers); },
                                         Landing::typesText) != PressOutcome::sent) {
                    return PressOutcome::withheld;
                }
                sent = true;
                continue;
            }
            const auto at = std::find(batch.begin(), batch.end(), static_cast<char32_t>(characters[i]));
            const SpareKeyMapper::Key key = keys[static_cast<std::size_t>(at - batch.begin())];
            const unsigned int modifiers = (key.shifted ? static_cast<unsigned int>(ShiftMask) : 0U) |
                                           (key.levelThree ? m_levelThreeMask : 0U);
            if (pressWhileFocusHolds([&] { pressModifiedKey(key.code, modifiers); }, Landing::typesText) !=
                PressOutcome::sent) {
                return PressOutcome::withheld;
            }
            sent = true;
            m_spares->used(key);
        }
    }
    return nothingMore();
}

std::optional<XKeyCode> X11KeyPoster::shortcutKey(char16_t character) const {
    // The key typing the character unshifted in the active group; under a group without it (Cyrillic),
    // the key holding it in another group, which toolkits read as the shortcut.
    const auto keySym = xkb_utf32_to_keysym(character);
    if (const auto stroke = m_keymap->strokeFor(keySym, m_group, 0); stroke && stroke->modifiers == 0) {
        return stroke->keyCode;
    }
    if (const auto key = m_keymap->keyCodeOf(keySym)) {
        return key;
    }
    return std::nullopt;
}

void X11KeyPoster::pressModifiedKey(XKeyCode keyCode, unsigned int modifiers) {
    const bool shift = (modifiers & ShiftMask) != 0 && m_shiftKey != 0;
    const bool levelThree =
        m_levelThreeMask != 0 && (modifiers & m_levelThreeMask) != 0 && m_levelThreeKey != 0;
    if (levelThree) {
        fake(m_levelThreeKey, true);
    }
    if (shift) {
        fake(m_shiftKey, true);
    }
    fake(keyCode, true);
    fake(keyCode, false);
    if (shift) {
        fake(m_shiftKey, false);
    }
    if (levelThree) {
        fake(m_levelThreeKey, false);
    }
}

void X11KeyPoster::fake(XKeyCode keyCode, bool down) {
    std::this_thread::sleep_until(m_lastEvent + m_options.minimumGap);
    XTestFakeKeyEvent(m_display->get(), keyCode, down ? True : False, CurrentTime);
    XFlush(m_display->get());
    m_lastEvent = std::chrono::steady_clock::now();
    if (down) {
        m_down.insert(keyCode);
    } else {
        m_down.erase(keyCode);
    }
}

void X11KeyPoster::releaseAll() {
    m_heldFor.clear();
    const std::set<XKeyCode> down = m_down;
    for (auto it = down.rbegin(); it != down.rend(); ++it) {
        fake(*it, false);
    }
    XSync(m_display->get(), False);
}

std::set<XKeyCode> X11KeyPoster::heldModifierKeys() const {
    std::set<XKeyCode> held;
    Display* dpy = m_display->get();
    XModifierKeymap* modifiers = XGetModifierMapping(dpy);
    if (modifiers == nullptr) {
        return held;
    }
    std::array<char, 32> keymap{};
    XQueryKeymap(dpy, keymap.data());
    const unsigned int numLock = m_keymap->modifierMaskOf(XK_Num_Lock);
    for (int index = 0; index < 8; ++index) {
        if (index == LockMapIndex || (numLock & (1U << index)) != 0) {
            continue; // locks stay as the user set them
        }
        for (int k = 0; k < modifiers->max_keypermod; ++k) {
            const XKeyCode key = modifiers->modifiermap[index * modifiers->max_keypermod + k];
            if (key != 0 && (keymap[key / 8] & (1 << (key % 8))) != 0 && !m_down.contains(key)) {
                held.insert(key);
            }
        }
    }
    XFreeModifiermap(modifiers);
    return held;
}

bool X11KeyPoster::waitForModifierRelease(std::uint64_t generation) {
    const auto deadline = std::chrono::steady_clock::now() + m_options.modifierWait;
    auto held = heldModifierKeys();
    while (!held.empty()) {
        if (cancelled(generation)) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Still held after the wait: let go of them, or our letters would become shortcuts.
            for (const XKeyCode key : held) {
                fake(key, false);
            }
            return true;
        }
        std::this_thread::sleep_for(kModifierPoll);
        held = heldModifierKeys();
    }
    return true;
}

} // namespace quill::x11
