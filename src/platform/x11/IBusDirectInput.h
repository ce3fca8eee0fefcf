#pragma once

#include <QString>
#include <memory>

namespace quill::x11 {

class IBusInputMethod;

/// Keeps a composing IBus engine from eating the text we type: switches to the user's keyboard-layout
/// engine when a run of posts starts (and whenever asked again during it) and back to the composing
/// engine when it ended. Driven by the key poster's burst notifications (posting thread).
class IBusDirectInput {
public:
    explicit IBusDirectInput(std::shared_ptr<const IBusInputMethod> ibus);

    void typingChanged(bool typing);
    [[nodiscard]] bool isSwitchedOff() const { return !m_previousEngine.isEmpty(); }

private:
    std::shared_ptr<const IBusInputMethod> m_ibus;
    QString m_previousEngine; // the composing engine to switch back to
};

} // namespace quill::x11
