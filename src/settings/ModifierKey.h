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

/// The display symbol: command "⌘", option "⌥", control "⌃", shift "⇧".
[[nodiscard]] QString symbol(ModifierKey key);

} // namespace quill
