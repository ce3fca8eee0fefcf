#pragma once

#include <memory>

namespace quill::x11 {

class FcitxInputMethod;

/// Keeps a composing Fcitx from eating the text we type: switches the focused field to direct input
/// when a run of posts starts (and whenever asked again during it) and back when it ended, only when it
/// was composing. Driven by the key poster's burst notifications (posting thread).
class FcitxDirectInput {
public:
    explicit FcitxDirectInput(std::shared_ptr<const FcitxInputMethod> fcitx);

    void typingChanged(bool typing);
    [[nodiscard]] bool isSwitchedOff() const { return m_switchedOff; }

private:
    std::shared_ptr<const FcitxInputMethod> m_fcitx;
    bool m_switchedOff = false;
};

} // namespace quill::x11
