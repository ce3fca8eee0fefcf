#pragma once

#include <cstdint>

namespace quill::x11 {

/// What a key press of ours does to the focused field, and so what it does when it lands right after a
/// key of the user's.
enum class KeyLanding : std::uint8_t {
    harmless,  ///< edits nothing (a shortcut, a key without text)
    typesText, ///< types a character; after the user's key it is erased again
    erases,    ///< erases a character; never pressed after a key of the user's, whose character would go
};

} // namespace quill::x11
