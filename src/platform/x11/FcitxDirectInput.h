#pragma once

#include "platform/x11/InputMethodSwitch.h"

#include <chrono>
#include <memory>

namespace quill::x11 {

class FcitxInputMethod;

/// Keeps a composing Fcitx from eating the text we type: switches the focused field to direct input
/// when a run of posts starts (and whenever asked again during it) and back when it ended, only when it
/// was composing. Keys go out only once Fcitx reads switched off. Driven by the key poster's burst
/// notifications (posting thread).
class FcitxDirectInput {
public:
    struct Timing {
        std::chrono::milliseconds switchWait{4000};        ///< at most, for Fcitx to show the state asked for
        std::chrono::milliseconds retryAfterFailure{1000}; ///< keys of the same run are refused at once
    };

    explicit FcitxDirectInput(std::shared_ptr<const FcitxInputMethod> fcitx, Timing timing);
    explicit FcitxDirectInput(std::shared_ptr<const FcitxInputMethod> fcitx)
        : FcitxDirectInput(std::move(fcitx), Timing{}) {}

    /// Starting (true): whether keys may go out, false when the input method composes and could not be
    /// switched off. Ended (false): switches it back on, confirmed; always true.
    [[nodiscard]] bool typingChanged(bool typing);
    [[nodiscard]] bool isSwitchedOff() const { return m_switchedOff; }

private:
    void switchBackOn();

    std::shared_ptr<const FcitxInputMethod> m_fcitx;
    Timing m_timing;
    SwitchFailures m_failures;
    bool m_switchedOff = false;
};

} // namespace quill::x11
