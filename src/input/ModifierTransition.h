#pragma once

#include "platform/KeyCodes.h"
#include "settings/ModifierKey.h"

#include <optional>

namespace quill {

/// One press or release of a modifier key.
struct ModifierTransition {
    ModifierKey modifier = ModifierKey::command;
    keys::KeyCode keyCode = 0; ///< the physical key: left and right keys differ
    bool isPressed = false;
    double timestamp = 0; ///< seconds of system uptime
    bool hasConflictingModifiers = false;

    /// The transition a flags change of `keyCode` makes, read from the new flags (device bits included);
    /// nothing for a key that is not command, option, control or shift.
    [[nodiscard]] static std::optional<ModifierTransition> make(keys::KeyCode keyCode, double timestamp,
                                                                keys::ModifierFlags modifierFlags);

    friend bool operator==(const ModifierTransition&, const ModifierTransition&) = default;
};

} // namespace quill
