#include "platform/x11/X11KeyCodes.h"

#include <X11/X.h>
#include <array>
#include <utility>

namespace quill::x11::keycodes {

namespace {

constexpr XKeyCode kEvdevOffset = 8;

// Services' key code → Linux input code.
constexpr std::array<std::pair<keys::KeyCode, std::uint16_t>, 92> kTable{{
    {0, 30},    {1, 31},    {2, 32},    {3, 33},    {4, 35},    {5, 34},    {6, 44},    {7, 45},
    {8, 46},    {9, 47},    {10, 86},   {11, 48},   {12, 16},   {13, 17},   {14, 18},   {15, 19},
    {16, 21},   {17, 20},   {18, 2},    {19, 3},    {20, 4},    {21, 5},    {22, 7},    {23, 6},
    {24, 13},   {25, 10},   {26, 8},    {27, 12},   {28, 9},    {29, 11},   {30, 27},   {31, 24},
    {32, 22},   {33, 26},   {34, 23},   {35, 25},   {36, 28},   {37, 38},   {38, 36},   {39, 40},
    {40, 37},   {41, 39},   {42, 43},   {43, 51},   {44, 53},   {45, 49},   {46, 50},   {47, 52},
    {48, 15},   {49, 57},   {50, 41},   {51, 14},   {53, 1},    {54, 97},   {55, 29},   {56, 42},
    {57, 58},   {58, 56},   {59, 125},  {60, 54},   {61, 100},  {62, 126},  {76, 96},   {115, 102},
    {116, 104}, {117, 111}, {119, 107}, {121, 109}, {123, 105}, {124, 106}, {125, 108}, {126, 103},
    {122, 59},  {120, 60},  {99, 61},   {118, 62},  {96, 63},   {97, 64},   {98, 65},   {100, 66},
    {101, 67},  {109, 68},  {103, 87},  {111, 88},  {105, 183}, {107, 184}, {113, 185}, {106, 186},
    {64, 187},  {79, 188},  {80, 189},  {90, 190},
}};

// Services' key code → the character its key types on the US board, unmodified.
constexpr std::array<std::pair<keys::KeyCode, char16_t>, 48> kAnsiCharacters{{
    {0, u'a'},   {1, u's'},  {2, u'd'},  {3, u'f'},  {4, u'h'},  {5, u'g'},   {6, u'z'},  {7, u'x'},
    {8, u'c'},   {9, u'v'},  {11, u'b'}, {12, u'q'}, {13, u'w'}, {14, u'e'},  {15, u'r'}, {16, u'y'},
    {17, u't'},  {18, u'1'}, {19, u'2'}, {20, u'3'}, {21, u'4'}, {22, u'6'},  {23, u'5'}, {24, u'='},
    {25, u'9'},  {26, u'7'}, {27, u'-'}, {28, u'8'}, {29, u'0'}, {30, u']'},  {31, u'o'}, {32, u'u'},
    {33, u'['},  {34, u'i'}, {35, u'p'}, {37, u'l'}, {38, u'j'}, {39, u'\''}, {40, u'k'}, {41, u';'},
    {42, u'\\'}, {43, u','}, {44, u'/'}, {45, u'n'}, {46, u'm'}, {47, u'.'},  {49, u' '}, {50, u'`'},
}};

struct ModifierKey {
    keys::KeyCode keyCode;
    keys::ModifierFlags flags;
};

constexpr std::array<ModifierKey, 9> kModifierKeys{{
    {keys::kCommand, keys::kFlagCommand | keys::kFlagDeviceLeftCommand},
    {keys::kRightCommand, keys::kFlagCommand | keys::kFlagDeviceRightCommand},
    {keys::kShift, keys::kFlagShift | keys::kFlagDeviceLeftShift},
    {keys::kRightShift, keys::kFlagShift | keys::kFlagDeviceRightShift},
    {keys::kOption, keys::kFlagOption | keys::kFlagDeviceLeftOption},
    {keys::kRightOption, keys::kFlagOption | keys::kFlagDeviceRightOption},
    {keys::kControl, keys::kFlagControl | keys::kFlagDeviceLeftControl},
    {keys::kRightControl, keys::kFlagControl | keys::kFlagDeviceRightControl},
    {keys::kCapsLock, 0},
}};

} // namespace

std::optional<XKeyCode> toX(keys::KeyCode keyCode) {
    for (const auto& [ours, input] : kTable) {
        if (ours == keyCode) {
            return static_cast<XKeyCode>(input + kEvdevOffset);
        }
    }
    return std::nullopt;
}

std::optional<keys::KeyCode> fromX(XKeyCode keyCode) {
    for (const auto& [ours, input] : kTable) {
        if (input + kEvdevOffset == keyCode) {
            return ours;
        }
    }
    return std::nullopt;
}

std::optional<char16_t> ansiCharacter(keys::KeyCode keyCode) {
    for (const auto& [ours, character] : kAnsiCharacters) {
        if (ours == keyCode) {
            return character;
        }
    }
    return std::nullopt;
}

keys::ModifierFlags modifierFlagsOfKey(XKeyCode keyCode) {
    const auto ours = fromX(keyCode);
    for (const auto& key : kModifierKeys) {
        if (ours && key.keyCode == *ours) {
            return key.flags;
        }
    }
    return 0;
}

bool isModifierKey(XKeyCode keyCode) {
    const auto ours = fromX(keyCode);
    for (const auto& key : kModifierKeys) {
        if (ours && key.keyCode == *ours) {
            return true;
        }
    }
    return false;
}

keys::ModifierFlags flagsFromState(unsigned int state) {
    keys::ModifierFlags flags = 0;
    flags |= (state & ShiftMask) != 0 ? keys::kFlagShift : 0;
    flags |= (state & LockMask) != 0 ? keys::kFlagCapsLock : 0;
    flags |= (state & ControlMask) != 0 ? keys::kFlagCommand : 0;
    flags |= (state & Mod1Mask) != 0 ? keys::kFlagOption : 0;
    flags |= (state & Mod4Mask) != 0 ? keys::kFlagControl : 0;
    return flags;
}

unsigned int stateFromFlags(keys::ModifierFlags flags) {
    unsigned int state = 0;
    state |= (flags & keys::kFlagShift) != 0 ? ShiftMask : 0U;
    state |= (flags & keys::kFlagCommand) != 0 ? ControlMask : 0U;
    state |= (flags & keys::kFlagOption) != 0 ? Mod1Mask : 0U;
    state |= (flags & keys::kFlagControl) != 0 ? Mod4Mask : 0U;
    return state;
}

} // namespace quill::x11::keycodes
