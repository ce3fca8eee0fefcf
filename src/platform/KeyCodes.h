#pragma once

#include <cstdint>

/// Key codes and modifier flag bits in the vocabulary the services were designed around (a Mac-style
/// virtual key code set). Backends translate to and from their own keys.
namespace quill::keys {

using KeyCode = std::uint16_t;

inline constexpr KeyCode kSpace = 49;
inline constexpr KeyCode kReturn = 36;
inline constexpr KeyCode kTab = 48;
inline constexpr KeyCode kDelete = 51; ///< backspace
inline constexpr KeyCode kEscape = 53;
inline constexpr KeyCode kLeftArrow = 123;
inline constexpr KeyCode kRightArrow = 124;
inline constexpr KeyCode kDownArrow = 125;
inline constexpr KeyCode kUpArrow = 126;
inline constexpr KeyCode kA = 0;
inline constexpr KeyCode kC = 8;
inline constexpr KeyCode kV = 9;
inline constexpr KeyCode kZ = 6;

/// Event modifier flag bits (command ↔ Ctrl, option ↔ Alt, control ↔ Super, shift ↔ Shift on Linux).
using ModifierFlags = std::uint64_t;
inline constexpr ModifierFlags kFlagCapsLock = 1ULL << 16;
inline constexpr ModifierFlags kFlagShift = 1ULL << 17;
inline constexpr ModifierFlags kFlagControl = 1ULL << 18;
inline constexpr ModifierFlags kFlagOption = 1ULL << 19;
inline constexpr ModifierFlags kFlagCommand = 1ULL << 20;
inline constexpr ModifierFlags kFlagFunction = 1ULL << 23;

} // namespace quill::keys
