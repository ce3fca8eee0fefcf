#pragma once

#include "platform/KeyCodes.h"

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

    /// Key presses (key-down events) are numbered from 1 in the order posted: the latest one's number,
    /// 0 when this desktop numbers none.
    [[nodiscard]] virtual std::uint64_t lastPress() const { return 0; }
    /// The number of the latest press this desktop has sent or withheld: one that sends later than
    /// `post` returns (pacing keys by the field) may be behind `lastPress()`.
    [[nodiscard]] virtual std::uint64_t lastPressHandled() const { return lastPress(); }
    /// Asks the desktop to learn, once it has sent or withheld every press posted so far, that the
    /// application they went to has taken them: `lastPressTaken` then catches up.
    virtual void confirmTaken() {}
    /// The number of the latest press the application is known to have taken (or that never goes
    /// out): a key the user presses from then on comes after it. One that sends later than `post`
    /// returns learns it only when asked by `confirmTaken`.
    [[nodiscard]] virtual std::uint64_t lastPressTaken() const { return lastPressHandled(); }
    /// A desktop that posts later than `post` returns may withhold a press (and the rest of its text)
    /// because the keyboard focus moved away from where it rested when the press was posted: the first
    /// such press after press `press`. Presses posted before it was withheld are withheld too.
    [[nodiscard]] virtual std::optional<std::uint64_t> firstWithheldPressAfter(std::uint64_t press) {
        static_cast<void>(press);
        return std::nullopt;
    }
};

} // namespace quill
