#pragma once

#include <cstdint>

namespace quill::x11 {

/// What a key press of ours does to the text of the field it reaches.
enum class KeyEdit : std::uint8_t {
    none,   ///< nothing (a shortcut, a key without text)
    types,  ///< types a character
    erases, ///< erases one (a backspace)
};

} // namespace quill::x11
