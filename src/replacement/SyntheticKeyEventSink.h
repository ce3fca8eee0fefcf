#pragma once

#include "platform/KeyCodes.h"
#include "platform/PressNumbers.h"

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
    // The press numbers, as `KeyPoster` tells them (the words of `PressNumbers.h`). Read them through
    // the functions below, which say what an unset one means.
    /// The latest press posted; unset or 0: not numbered.
    std::function<PressNumber()> lastPress;
    /// The latest press handled; unset: each as it is posted.
    std::function<PressNumber()> lastPressHandled;
    /// Asks the desktop to confirm that the application took every press posted so far; unset: nothing
    /// to confirm.
    std::function<void()> confirmTaken;
    /// The latest press taken; unset: each as it is handled.
    std::function<PressNumber()> lastPressTaken;
    /// The first press withheld after the given one; unset: none ever is.
    std::function<std::optional<PressNumber>(PressNumber press)> firstWithheldPressAfter;

    /// Whether the desktop numbers the presses at all: `latestPress` is 0 before the first either way.
    [[nodiscard]] bool numbersPresses() const { return static_cast<bool>(lastPress); }
    /// The latest press posted; 0 where the presses are not numbered.
    [[nodiscard]] PressNumber latestPress() const { return lastPress ? lastPress() : 0; }
    /// The latest press handled.
    [[nodiscard]] PressNumber latestHandled() const {
        return lastPressHandled ? lastPressHandled() : latestPress();
    }
    /// The first press withheld after `press`; nothing where none is, or the presses are not numbered.
    [[nodiscard]] std::optional<PressNumber> firstWithheldAfter(PressNumber press) const {
        return firstWithheldPressAfter && numbersPresses() ? firstWithheldPressAfter(press) : std::nullopt;
    }

    /// The only flag bit our events carry (no modifier: capitals go through their Unicode text).
    static constexpr keys::ModifierFlags kNonCoalescedFlag = 0x100;

    /// Posts through the desktop's key poster: every event carries the own-event tag and exactly the
    /// non-coalesced flag; a Unicode key-down carries all the text's UTF-16 units, its key-up none.
    [[nodiscard]] static SyntheticKeyEventSink posting(KeyPoster& poster);
};

} // namespace quill
