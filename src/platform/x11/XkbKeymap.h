#pragma once

#include "platform/x11/XForward.h"

#include <optional>
#include <utility>
#include <vector>

namespace quill::x11 {

/// A client-side copy of the server's XKB keyboard map: translates key codes to key symbols and finds
/// the key (and modifiers) that types a key symbol in a group. Reload it after the server's map changed.
class XkbKeymap {
public:
    /// A key and the modifiers (Shift, the level-three shift) to hold while pressing it.
    struct Stroke {
        XKeyCode keyCode = 0;
        unsigned int modifiers = 0;
        friend bool operator==(const Stroke&, const Stroke&) = default;
    };

    explicit XkbKeymap(XDisplay* display);
    ~XkbKeymap();
    XkbKeymap(const XkbKeymap&) = delete;
    XkbKeymap& operator=(const XkbKeymap&) = delete;

    /// Fetches the map again, lending no key; false when the server sent none (the old one stays).
    bool reload();
    /// Keys lent to characters the layout lacks: no stroke or key of the layout, and spare.
    void lend(std::vector<XKeyCode> keys);
    [[nodiscard]] bool isValid() const { return m_desc != nullptr; }

    /// The key symbol `keyCode` types under the core `state` (modifiers and group bits 13–14).
    [[nodiscard]] XResourceId keySym(XKeyCode keyCode, unsigned int state) const;
    /// The stroke typing `keySym` in `group` while `lockedModifiers` are locked (Caps Lock, Num Lock);
    /// unmodified strokes first. Nothing when no key of the group holds it at a level we can reach.
    [[nodiscard]] std::optional<Stroke> strokeFor(XResourceId keySym, int group,
                                                  unsigned int lockedModifiers) const;
    /// The first key holding `keySym` at its first level in any group.
    [[nodiscard]] std::optional<XKeyCode> keyCodeOf(XResourceId keySym) const;
    /// The modifier mask `keySym`'s key sets (e.g. Num_Lock → Mod2); 0 when none.
    [[nodiscard]] unsigned int modifierMaskOf(XResourceId keySym) const;
    /// The key codes without any symbol, and the lent ones.
    [[nodiscard]] std::vector<XKeyCode> spareKeyCodes() const;
    /// A key's type and its symbols by level.
    struct KeyLevels {
        int type = -1;
        std::vector<XResourceId> symbols;
        friend bool operator==(const KeyLevels&, const KeyLevels&) = default;
    };
    /// The type and symbols of `keyCode`'s first group; type -1 and no symbols without a group.
    [[nodiscard]] KeyLevels firstGroupOf(XKeyCode keyCode) const;
    /// Whether the key holding the letter A's position (evdev AC01) types a Latin letter in `group`.
    [[nodiscard]] bool groupTypesLatin(int group) const;
    [[nodiscard]] int groupCount() const;

private:
    [[nodiscard]] int effectiveGroup(XKeyCode keyCode, int group) const;
    [[nodiscard]] bool isLent(int keyCode) const;
    XDisplay* m_display;
    ::_XkbDesc* m_desc = nullptr;
    unsigned int m_levelThreeMask = 0;
    std::vector<XKeyCode> m_lent;
};

} // namespace quill::x11
