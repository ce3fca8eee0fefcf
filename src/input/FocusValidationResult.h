#pragma once

namespace quill {

/// Whether the focus is still on the element a command belongs to.
enum class FocusValidationResult {
    valid,     ///< the frontmost process and its focused element are exactly the recorded ones
    rejected,  ///< the frontmost process, the focused element's process or the focused element changed
    deferred,  ///< the frontmost process is the recorded one, but its focused element cannot be read now
    sensitive, ///< the focus is on a target that must not be touched
};

} // namespace quill
