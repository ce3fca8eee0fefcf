#include "platform/x11/FcitxDirectInput.h"

#include "platform/x11/FcitxInputMethod.h"

namespace quill::x11 {

FcitxDirectInput::FcitxDirectInput(std::shared_ptr<const FcitxInputMethod> fcitx)
    : m_fcitx(std::move(fcitx)) {}

void FcitxDirectInput::typingChanged(bool typing) {
    if (typing) {
        const auto status = m_fcitx->status();
        m_switchedOff = status && status->isComposing() && m_fcitx->deactivate();
        return;
    }
    if (m_switchedOff) {
        m_switchedOff = false;
        [[maybe_unused]] const bool activated = m_fcitx->activate();
    }
}

} // namespace quill::x11
