#pragma once

#include "platform/KeyCodes.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace quill {

class KeyPoster;

/// How one synthetic key event is posted. Both members answer true when the event was created and
/// posted. The engine receives its sink at construction, so a recording sink can stand in.
struct SyntheticKeyEventSink {
    /// One key-down or key-up of a physical key.
    std::function<bool(keys::KeyCode keyCode, bool keyDown)> postKeyCode;
    /// One key-down or key-up that carries `text` as Unicode (the key-up carries none).
    std::function<bool(const QString& text, bool keyDown)> postUnicode;
    /// Told the text about to be typed character by character, before its first character; unset:
    /// nobody needs to know.
    std::function<void(const QString& text)> expectText;
    /// The number of the latest key press posted (presses count from 1); unset or 0: not numbered.
    std::function<std::uint64_t()> lastPress;
    /// The number of the latest press the desktop has sent or withheld; unset: each as it is posted.
    std::function<std::uint64_t()> lastPressHandled;
    /// Asks the desktop to confirm that the application took every press posted so far; unset: nothing
    /// to confirm.
    std::function<void()> confirmTaken;
    /// The number of the latest press the application is known to have taken; unset: each as it is
    /// handled.
    std::function<std::uint64_t()> lastPressTaken;
    /// The first press after the given one that the desktop withheld because the focus had moved
    /// since it was posted; unset: none ever is.
    std::function<std::optional<std::uint64_t>(std::uint64_t press)> firstWithheldPressAfter;

    /// The only flag bit our events carry (no modifier: capitals go through their Unicode text).
    static constexpr keys::ModifierFlags kNonCoalescedFlag = 0x100;

    /// Posts through the desktop's key poster: every event carries the own-event tag and exactly the
    /// non-coalesced flag; a Unicode key-down carries all the text's UTF-16 units, its key-up none.
    [[nodiscard]] static SyntheticKeyEventSink posting(KeyPoster& poster);
};

} // namespace quill
