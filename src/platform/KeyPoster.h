#pragma once

#include "platform/KeyCodes.h"

#include <QString>
#include <cstdint>

namespace quill {

/// Posts synthetic keyboard events into the session, as if typed. Every event carries the given
/// event-source user data, so the event tap can recognise the system's own events (`kOwnEventTag`).
class KeyPoster {
public:
    /// One synthetic key press or release: a key code with modifier flags, or, when `unicodeText` is not
    /// empty, that text typed as one event regardless of the layout.
    struct KeyEvent {
        keys::KeyCode keyCode = 0;
        keys::ModifierFlags flags = 0;
        bool keyDown = true;
        QString unicodeText;
        std::int64_t userData = 0;
    };

    virtual ~KeyPoster() = default;
    /// False when the desktop refused the event.
    [[nodiscard]] virtual bool post(const KeyEvent& event) = 0;
};

} // namespace quill
