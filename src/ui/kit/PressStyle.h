#pragma once

namespace quill {

/// How a clickable element answers a press: the refined style dims and shrinks a little, the quiet
/// one only dims, the shortcut one dims at once without animation.
enum class PressStyle {
    refined,
    quiet,
    shortcut,
};

} // namespace quill
