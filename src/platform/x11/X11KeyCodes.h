#pragma once

#include "platform/KeyCodes.h"

#include <cstdint>
#include <optional>

namespace quill::x11 {

/// Translation between the services' key vocabulary and X key codes of the evdev keyboard
/// (X key code = Linux input code + 8), and between modifier flags and X modifier state.
/// Roles: command ↔ Ctrl, option ↔ Alt, control ↔ Super, shift ↔ Shift.
namespace keycodes {

using XKeyCode = std::uint8_t;

[[nodiscard]] std::optional<XKeyCode> toX(keys::KeyCode keyCode);
[[nodiscard]] std::optional<keys::KeyCode> fromX(XKeyCode keyCode);

/// The character a key of the US (ANSI) board types without modifiers: the services name characters
/// by these keys ("a" is key 0), whatever the layout puts there.
[[nodiscard]] std::optional<char16_t> ansiCharacter(keys::KeyCode keyCode);

/// The generic and device flag bits a held modifier key contributes; 0 for other keys.
[[nodiscard]] keys::ModifierFlags modifierFlagsOfKey(XKeyCode keyCode);
/// Whether the key is a modifier key (its presses are modifier changes, not key presses).
[[nodiscard]] bool isModifierKey(XKeyCode keyCode);

/// Generic modifier flags of an X core modifier state (Shift, Lock, Control, Mod1, Mod4).
[[nodiscard]] keys::ModifierFlags flagsFromState(unsigned int state);
/// X core modifier state for the generic flag bits of `flags`.
[[nodiscard]] unsigned int stateFromFlags(keys::ModifierFlags flags);

} // namespace keycodes
} // namespace quill::x11
