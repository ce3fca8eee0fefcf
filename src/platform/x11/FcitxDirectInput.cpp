#include "platform/x11/FcitxDirectInput.h"

#include "platform/x11/FcitxInputMethod.h"

#include <chrono>
#include <thread>

namespace quill::x11 {

namespace {
constexpr std::chrono::milliseconds kSwitchWait{200};
constexpr std::chrono::milliseconds kSwitchPoll{2};
} // namespace

FcitxDirectInput::FcitxDirectInput(std::shared_ptr<const FcitxInputMethod> fcitx)
    : m_fcitx(std::move(fcitx)) {}

void FcitxDirectInput::typingChanged(bool typing) {
    if (typing) {
        // Asked again during a run: the user may have switched it on since.
        const auto status = m_fcitx->status();
        const bool switchedNow = status && status->isComposing() && m_fcitx->deactivate();
        m_switchedOff = m_switchedOff || switchedNow;
        if (switchedNow) {
            // The answer can come before the field's context follows: type once it reads switched off.
            const auto deadline = std::chrono::steady_clock::now() + kSwitchWait;
            while (std::chrono::steady_clock::now() < deadline) {
                const auto now = m_fcitx->status();
                if (!now || !now->isComposing()) {
                    break;
                }
                std::this_thread::sleep_for(kSwitchPoll);
            }
        }
        return;
    }
    if (m_switchedOff) {
        m_switchedOff = false;
        [[maybe_unused]] const bool activated = m_fcitx->activate();
    }
}

} // namespace quill::x11
