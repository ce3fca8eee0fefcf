/*
 * Holds one fetched copy of the keyboard map and answers lookups from it in both directions: key
 * code to symbol, and symbol to the key and modifiers that type it. The constructor and reload()
 * fetch the map and the level-three mask together, so both describe the same keyboard state until
 * the next reload(). Key codes passed to lend() are left out of the symbol searches and reported
 * as spare instead. When no map could be fetched, the public lookups that read it return a
 * fallback value before touching the null pointer.
 */
#include "platform/x11/XkbKeymap.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <array>

namespace quill::x11 {

namespace {
constexpr KeyCode kLetterAKey = 38; // evdev KEY_A + 8
} // namespace

XkbKeymap::XkbKeymap(XDisplay* display)
    : m_display(display) {
    reload();
}

XkbKeymap::~XkbKeymap() {
    if (m_desc != nullptr) {
        XkbFreeKeyboard(m_desc, XkbAllComponentsMask, True);
    }
}

// The new map is fetched before the old one is freed, so a failed fetch leaves the previous map,
// lent keys and mask in force.
bool XkbKeymap::reload() {
    XkbDescPtr desc = XkbGetMap(m_display, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (desc == nullptr) {
        return false;
    }
    if (m_desc != nullptr) {
        XkbFreeKeyboard(m_desc, XkbAllComponentsMask, True);
    }
    m_desc = desc;
    // A caller whose keys are still on loan has to call lend() again after this; otherwise
    // strokeFor() takes their symbols for the layout's own.
    m_lent.clear();
    // Zero when no modifier carries the level-three shift; strokeFor() then tries just its first
    // two candidates.
    m_levelThreeMask = XkbKeysymToModifiers(m_display, XK_ISO_Level3_Shift);
    return true;
}

void XkbKeymap::lend(std::vector<XKeyCode> keys) {
    m_lent = std::move(keys);
}

bool XkbKeymap::isLent(int keyCode) const {
    return std::find(m_lent.begin(), m_lent.end(), keyCode) != m_lent.end();
}

XResourceId XkbKeymap::keySym(XKeyCode keyCode, unsigned int state) const {
    if (m_desc == nullptr) {
        return NoSymbol;
    }
    unsigned int consumed = 0;
    KeySym keySym = NoSymbol;
    if (!XkbTranslateKeyCode(m_desc, keyCode, state, &consumed, &keySym)) {
        return NoSymbol;
    }
    return keySym;
}

// Maps a requested group onto one the key really has, or -1 when it has none. Callers check m_desc
// first. For a key with two groups (0 and 1) and a requested group 2, clamping gives 1 and the
// default wrapping gives 2 % 2 = 0.
int XkbKeymap::effectiveGroup(XKeyCode keyCode, int group) const {
    const int groups = XkbKeyNumGroups(m_desc, keyCode);
    if (groups <= 0) {
        return -1;
    }
    if (group < groups) {
        return group;
    }
    switch (XkbOutOfRangeGroupAction(XkbKeyGroupInfo(m_desc, keyCode))) {
    case XkbClampIntoRange:
        return groups - 1;
    case XkbRedirectIntoRange:
        return XkbOutOfRangeGroupNumber(XkbKeyGroupInfo(m_desc, keyCode)) % groups;
    default:
        return group % groups;
    }
}

std::optional<XkbKeymap::Stroke> XkbKeymap::strokeFor(XResourceId keySym, int group,
                                                      unsigned int lockedModifiers) const {
    if (m_desc == nullptr || keySym == NoSymbol) {
        return std::nullopt;
    }
    // The modifier sets form the outer loop, so an unmodified key with a high code wins over a
    // shifted key with a low one.
    std::array<unsigned int, 4> candidates{0U, ShiftMask, m_levelThreeMask, ShiftMask | m_levelThreeMask};
    const std::size_t candidateCount = m_levelThreeMask != 0 ? 4 : 2;
    for (std::size_t c = 0; c < candidateCount; ++c) {
        const unsigned int held = candidates[c];
        for (int code = m_desc->min_key_code; code <= m_desc->max_key_code; ++code) {
            const auto keyCode = static_cast<KeyCode>(code);
            const int keyGroup = isLent(code) ? -1 : effectiveGroup(keyCode, group);
            if (keyGroup < 0) {
                continue;
            }
            const XkbKeyTypePtr type = XkbKeyKeyType(m_desc, keyCode, keyGroup);
            // Locked modifiers take part in choosing the level but are not returned as held. With
            // Caps Lock locked and a key type that maps Lock to level 1, "A" is found there with
            // nothing held.
            const unsigned int active = (held | lockedModifiers) & type->mods.mask;
            // Level 0 stands when no entry of the type matches, which is the XKB rule for unlisted
            // modifier combinations.
            int level = 0;
            for (int e = 0; e < type->map_count; ++e) {
                const auto& entry = type->map[e];
                if (entry.active && entry.mods.mask == active) {
                    level = entry.level;
                    break;
                }
            }
            if (level >= XkbKeyGroupWidth(m_desc, keyCode, keyGroup)) {
                continue;
            }
            if (XkbKeySymEntry(m_desc, keyCode, level, keyGroup) == keySym) {
                // Held modifiers the type ignores would reach the application for nothing.
                if ((held & ~type->mods.mask) != 0) {
                    continue;
                }
                return Stroke{keyCode, held};
            }
        }
    }
    return std::nullopt;
}

std::optional<XKeyCode> XkbKeymap::keyCodeOf(XResourceId keySym) const {
    if (m_desc == nullptr) {
        return std::nullopt;
    }
    for (int code = m_desc->min_key_code; code <= m_desc->max_key_code; ++code) {
        const auto keyCode = static_cast<KeyCode>(code);
        // A lent key gets a bound of 0, so its temporary symbols are never matched.
        for (int group = 0; group < (isLent(code) ? 0 : XkbKeyNumGroups(m_desc, keyCode)); ++group) {
            if (XkbKeySymEntry(m_desc, keyCode, 0, group) == keySym) {
                return keyCode;
            }
        }
    }
    return std::nullopt;
}

unsigned int XkbKeymap::modifierMaskOf(XResourceId keySym) const {
    return XkbKeysymToModifiers(m_display, keySym);
}

std::vector<XKeyCode> XkbKeymap::spareKeyCodes() const {
    std::vector<XKeyCode> spare;
    if (m_desc == nullptr) {
        return spare;
    }
    for (int code = m_desc->min_key_code; code <= m_desc->max_key_code; ++code) {
        if (XkbKeyNumSyms(m_desc, code) == 0 || isLent(code)) {
            spare.push_back(static_cast<XKeyCode>(code));
        }
    }
    return spare;
}

XkbKeymap::KeyLevels XkbKeymap::firstGroupOf(XKeyCode keyCode) const {
    KeyLevels levels;
    // The XKB macros index arrays by key code without a range check, so the range has to be tested
    // before they are used.
    if (m_desc == nullptr || keyCode < m_desc->min_key_code || keyCode > m_desc->max_key_code ||
        XkbKeyNumGroups(m_desc, keyCode) == 0) {
        return levels;
    }
    levels.type = XkbKeyKeyTypeIndex(m_desc, keyCode, 0);
    for (int level = 0; level < XkbKeyGroupWidth(m_desc, keyCode, 0); ++level) {
        levels.symbols.push_back(XkbKeySymEntry(m_desc, keyCode, level, 0));
    }
    return levels;
}

bool XkbKeymap::groupTypesLatin(int group) const {
    if (m_desc == nullptr) {
        return true;
    }
    // The unshifted symbol decides: a Cyrillic letter there gives false. Without a map, or when
    // the key has no group, the answer is true.
    const int keyGroup = effectiveGroup(kLetterAKey, group);
    if (keyGroup < 0) {
        return true;
    }
    const KeySym keySym = XkbKeySymEntry(m_desc, kLetterAKey, 0, keyGroup);
    return (keySym >= XK_a && keySym <= XK_z) || (keySym >= XK_A && keySym <= XK_Z);
}

int XkbKeymap::groupCount() const {
    if (m_desc == nullptr) {
        return 0;
    }
    // Counts the groups of this one key, not the maximum over the keyboard.
    return XkbKeyNumGroups(m_desc, kLetterAKey);
}

} // namespace quill::x11
