#pragma once

#include "input/ModifierTransition.h"
#include "platform/TapEvent.h"

#include <optional>

namespace quill {

/// Makes modifier transitions from tap events.
class ModifierEventAdapter {
public:
    /// The transition of a flags-changed event from which a key event can be made; nothing otherwise.
    [[nodiscard]] static std::optional<ModifierTransition> global(const TapEvent& event) {
        if (event.type != TapEvent::Type::flagsChanged || !event.keyEvent) {
            return std::nullopt;
        }
        return ModifierTransition::make(event.keyCode, event.timestampSeconds(), event.flags);
    }
};

} // namespace quill
