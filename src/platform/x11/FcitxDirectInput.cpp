#include "platform/x11/FcitxDirectInput.h"

#include "platform/x11/FcitxInputMethod.h"

#include <QtGlobal>

namespace quill::x11 {

FcitxDirectInput::FcitxDirectInput(std::shared_ptr<const FcitxInputMethod> fcitx, Timing timing)
    : m_fcitx(std::move(fcitx))
    , m_timing(timing)
    , m_failures(timing.retryAfterFailure) {}

bool FcitxDirectInput::typingChanged(bool typing) {
    if (!typing) {
        switchBackOn();
        return true;
    }
    // Asked again during a run: the user may have switched it on since.
    const auto status = m_fcitx->status();
    if (status ? !status->isComposing() : !m_fcitx->isRunning()) {
        return true;
    }
    if (m_failures.failedJustNow()) {
        return false;
    }
    // Switched back on at the end even when the switch lands after the wait.
    m_switchedOff = true;
    const bool off = confirmSwitch([&] { return m_fcitx->deactivate(); },
                                   [&] {
                                       const auto now = m_fcitx->status();
                                       return now && !now->isComposing();
                                   },
                                   m_timing.switchWait);
    if (off) {
        m_failures.succeeded();
        return true;
    }
    m_failures.failed();
    qWarning("Fcitx could not be switched to direct input: keys held back");
    return false;
}

void FcitxDirectInput::switchBackOn() {
    if (!m_switchedOff) {
        return;
    }
    m_switchedOff = false;
    const auto on = [&] {
        const auto now = m_fcitx->status();
        return now && now->active;
    };
    if (on()) {
        return;
    }
    if (!confirmSwitch([&] { return m_fcitx->activate(); }, on, m_timing.switchWait)) {
        qWarning("Fcitx did not switch the input method back on after typing");
    }
}

} // namespace quill::x11
