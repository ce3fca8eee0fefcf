#include "platform/x11/IBusDirectInput.h"

#include "platform/x11/IBusInputMethod.h"

namespace quill::x11 {

IBusDirectInput::IBusDirectInput(std::shared_ptr<const IBusInputMethod> ibus)
    : m_ibus(std::move(ibus)) {}

void IBusDirectInput::typingChanged(bool typing) {
    if (typing) {
        const auto status = m_ibus->status();
        if (!status || !status->isComposing()) {
            return;
        }
        const QString direct = m_ibus->directEngine();
        // Asked again during a run: the engine the user switched to since is the one to give back.
        if (!direct.isEmpty() && m_ibus->setEngine(direct)) {
            m_previousEngine = status->engine;
        }
        return;
    }
    if (!m_previousEngine.isEmpty()) {
        [[maybe_unused]] const bool switched = m_ibus->setEngine(m_previousEngine);
        m_previousEngine.clear();
    }
}

} // namespace quill::x11
