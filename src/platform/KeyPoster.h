#pragma once

#include "platform/KeyCodes.h"
#include "platform/PressNumbers.h"

#include <QString>
#include <cstdint>
#include <optional>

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

    /// The text about to be typed, one post per character or a few at a time: a desktop that must
    /// prepare its keys for characters the layout lacks prepares them for all of it at once. A hint:
    /// posts that type something else make it forget the text.
    virtual void expectText(const QString& text) { static_cast<void>(text); }

    // The press numbers below use the words of `PressNumbers.h`.

    /// The latest press posted; 0 when this desktop numbers none.
    [[nodiscard]] virtual PressNumber lastPress() const { return 0; }
    /// The latest press handled: one that sends later than `post` returns (pacing keys by the field)
    /// may be behind `lastPress()`.
    [[nodiscard]] virtual PressNumber lastPressHandled() const { return lastPress(); }
    /// Asks the desktop to learn, once it has handled every press posted so far, that the application
    /// they went to has taken them: `lastPressTaken` then catches up.
    virtual void confirmTaken() {}
    /// The latest press taken. One that sends later than `post` returns learns it only when asked by
    /// `confirmTaken`.
    [[nodiscard]] virtual PressNumber lastPressTaken() const { return lastPressHandled(); }
    /// The first press after `press` withheld. Only a desktop that posts later than `post` returns
    /// withholds any.
    [[nodiscard]] virtual std::optional<PressNumber> firstWithheldPressAfter(PressNumber press) {
        static_cast<void>(press);
        return std::nullopt;
    }
};

} // namespace quill
