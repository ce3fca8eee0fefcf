#pragma once

#include "settings/RawEnum.h"

namespace quill {

/// One modifier key of a double tap.
enum class ModifierKey {
    command,
    option,
    control,
    shift,
};

template <> struct RawCases<ModifierKey> {
    static constexpr std::array<std::pair<ModifierKey, const char*>, 4> kCases{{
        {ModifierKey::command, "command"},
        {ModifierKey::option, "option"},
        {ModifierKey::control, "control"},
        {ModifierKey::shift, "shift"},
    }};
};

/// The name of the key that plays the role on this desktop: command "Ctrl", option "Alt", control
/// "Super", shift "Shift" (the stored roles keep their names).
[[nodiscard]] QString symbol(ModifierKey key);
/// A double tap of the key, as labels and prompts show it: "Ctrl Ctrl".
[[nodiscard]] QString doubleTapLabel(ModifierKey key);

} // namespace quill
