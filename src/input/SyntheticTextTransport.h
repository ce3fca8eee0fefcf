#pragma once

namespace quill {

/// How synthetic text must be typed back into the field.
enum class SyntheticTextTransport {
    physicalKeyCode, ///< as the key codes of an ASCII layout
    unicode,         ///< as Unicode strings
};

} // namespace quill
