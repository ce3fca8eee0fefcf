#pragma once

#include "platform/KeyCodes.h"

#include <QString>

namespace quill {

/// One key press handed to the key observers.
struct KeyEventPayload {
    keys::KeyCode keyCode = 0;
    QString normalizedCharacter;   ///< the characters ignoring modifiers; empty when there are none
    QString typedCharacter;        ///< the characters typed; else those ignoring modifiers; else empty
    keys::ModifierFlags flags = 0; ///< device bits included

    friend bool operator==(const KeyEventPayload&, const KeyEventPayload&) = default;
};

} // namespace quill
