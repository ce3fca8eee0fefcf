#pragma once

#include "platform/KeyCodes.h"

namespace quill {

/// The first physical input during an exclusive sentence replay.
struct SentenceReplayInterruption {
    enum class Kind {
        keyboard,    ///< a key other than Escape was pressed (`keyCode`)
        escape,      ///< Escape was pressed
        focusChange, ///< a mouse button, a scroll or a modifier key was used
    };

    Kind kind = Kind::focusChange;
    keys::KeyCode keyCode = 0; ///< only for `keyboard`

    [[nodiscard]] static SentenceReplayInterruption keyboard(keys::KeyCode keyCode) {
        return {Kind::keyboard, keyCode};
    }
    [[nodiscard]] static SentenceReplayInterruption escape() { return {Kind::escape, 0}; }
    [[nodiscard]] static SentenceReplayInterruption focusChange() { return {Kind::focusChange, 0}; }

    friend bool operator==(const SentenceReplayInterruption&, const SentenceReplayInterruption&) = default;
};

} // namespace quill
