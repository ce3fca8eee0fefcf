#pragma once

#include <cstdint>

/// Key codes and modifier flag bits in the vocabulary the services were designed around (a Mac-style
/// virtual key code set). Backends translate to and from their own keys.
namespace quill::keys {

using KeyCode = std::uint16_t;

// Letters (ANSI positions).
inline constexpr KeyCode kA = 0;
inline constexpr KeyCode kS = 1;
inline constexpr KeyCode kD = 2;
inline constexpr KeyCode kF = 3;
inline constexpr KeyCode kH = 4;
inline constexpr KeyCode kG = 5;
inline constexpr KeyCode kZ = 6;
inline constexpr KeyCode kX = 7;
inline constexpr KeyCode kC = 8;
inline constexpr KeyCode kV = 9;
inline constexpr KeyCode kB = 11;
inline constexpr KeyCode kQ = 12;
inline constexpr KeyCode kW = 13;
inline constexpr KeyCode kE = 14;
inline constexpr KeyCode kR = 15;
inline constexpr KeyCode kY = 16;
inline constexpr KeyCode kT = 17;
inline constexpr KeyCode kO = 31;
inline constexpr KeyCode kU = 32;
inline constexpr KeyCode kI = 34;
inline constexpr KeyCode kP = 35;
inline constexpr KeyCode kL = 37;
inline constexpr KeyCode kJ = 38;
inline constexpr KeyCode kK = 40;
inline constexpr KeyCode kN = 45;
inline constexpr KeyCode kM = 46;

// Editing and navigation.
inline constexpr KeyCode kReturn = 36;
inline constexpr KeyCode kTab = 48;
inline constexpr KeyCode kSpace = 49;
inline constexpr KeyCode kDelete = 51; ///< backspace
inline constexpr KeyCode kEscape = 53;
inline constexpr KeyCode kKeypadEnter = 76;
inline constexpr KeyCode kHome = 115;
inline constexpr KeyCode kPageUp = 116;
inline constexpr KeyCode kForwardDelete = 117;
inline constexpr KeyCode kEnd = 119;
inline constexpr KeyCode kPageDown = 121;
inline constexpr KeyCode kLeftArrow = 123;
inline constexpr KeyCode kRightArrow = 124;
inline constexpr KeyCode kDownArrow = 125;
inline constexpr KeyCode kUpArrow = 126;

// Modifier keys (left and right keys differ).
inline constexpr KeyCode kRightCommand = 54;
inline constexpr KeyCode kCommand = 55;
inline constexpr KeyCode kShift = 56;
inline constexpr KeyCode kCapsLock = 57;
inline constexpr KeyCode kOption = 58;
inline constexpr KeyCode kControl = 59;
inline constexpr KeyCode kRightShift = 60;
inline constexpr KeyCode kRightOption = 61;
inline constexpr KeyCode kRightControl = 62;

// Function keys.
inline constexpr KeyCode kF1 = 122;
inline constexpr KeyCode kF2 = 120;
inline constexpr KeyCode kF3 = 99;
inline constexpr KeyCode kF4 = 118;
inline constexpr KeyCode kF5 = 96;
inline constexpr KeyCode kF6 = 97;
inline constexpr KeyCode kF7 = 98;
inline constexpr KeyCode kF8 = 100;
inline constexpr KeyCode kF9 = 101;
inline constexpr KeyCode kF10 = 109;
inline constexpr KeyCode kF11 = 103;
inline constexpr KeyCode kF12 = 111;
inline constexpr KeyCode kF13 = 105;
inline constexpr KeyCode kF14 = 107;
inline constexpr KeyCode kF15 = 113;
inline constexpr KeyCode kF16 = 106;
inline constexpr KeyCode kF17 = 64;
inline constexpr KeyCode kF18 = 79;
inline constexpr KeyCode kF19 = 80;
inline constexpr KeyCode kF20 = 90;

/// Event modifier flag bits (command ↔ Ctrl, option ↔ Alt, control ↔ Super, shift ↔ Shift on Linux).
using ModifierFlags = std::uint64_t;
inline constexpr ModifierFlags kFlagCapsLock = 1ULL << 16;
inline constexpr ModifierFlags kFlagShift = 1ULL << 17;
inline constexpr ModifierFlags kFlagControl = 1ULL << 18;
inline constexpr ModifierFlags kFlagOption = 1ULL << 19;
inline constexpr ModifierFlags kFlagCommand = 1ULL << 20;
inline constexpr ModifierFlags kFlagFunction = 1ULL << 23;

/// Command, control or option held.
inline constexpr ModifierFlags kFlagsCommandControlOption = kFlagCommand | kFlagControl | kFlagOption;
/// Any of shift, control, option, command held.
inline constexpr ModifierFlags kFlagsAnyModifier = kFlagsCommandControlOption | kFlagShift;

/// Device bits: which physical key of a pair is down.
inline constexpr ModifierFlags kFlagDeviceLeftControl = 0x1;
inline constexpr ModifierFlags kFlagDeviceLeftShift = 0x2;
inline constexpr ModifierFlags kFlagDeviceRightShift = 0x4;
inline constexpr ModifierFlags kFlagDeviceLeftCommand = 0x8;
inline constexpr ModifierFlags kFlagDeviceRightCommand = 0x10;
inline constexpr ModifierFlags kFlagDeviceLeftOption = 0x20;
inline constexpr ModifierFlags kFlagDeviceRightOption = 0x40;
inline constexpr ModifierFlags kFlagDeviceRightControl = 0x2000;

} // namespace quill::keys
