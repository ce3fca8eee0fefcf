#pragma once

namespace quill::testing {

/// Locks the keyboard in `group` (the second layout of "ru,us" is group 1), as the user's layout switch
/// does. Returns once the X server reports that group; false when it does not.
[[nodiscard]] bool lockKeyboardGroup(int group);

} // namespace quill::testing
