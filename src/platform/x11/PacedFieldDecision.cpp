#include "platform/x11/PacedFieldDecision.h"

namespace quill::x11 {

bool PacedFieldDecision::look(FocusedFieldEcho& echo, const FocusedFieldEcho::PacedProcess& paced) {
    if (m_decided && m_lastKey && std::chrono::steady_clock::now() - *m_lastKey >= echo.lookAgainAfter()) {
        forgetField();
    }
    if (m_decided) {
        return false;
    }
    auto lookup = echo.focusedField(paced);
    m_looks += 1;
    if (lookup.known) {
        m_field = std::move(lookup.field);
        if (m_field && m_field->pid == m_gaveUpOn) {
            m_field.reset();
        }
    }
    m_decided = lookup.known || m_looks >= kLooks;
    return true;
}

void PacedFieldDecision::readCaret(FocusedFieldEcho& echo, const FocusedFieldEcho::PacedProcess& paced) {
    if (!m_field) {
        return;
    }
    if (const auto caret = echo.caretOf(m_field->element)) {
        m_field->caret = *caret;
    } else if (m_looks < kLooks) {
        m_decided = false;
        m_field.reset();
        (void)look(echo, paced);
    }
}

void PacedFieldDecision::gaveUp() {
    if (m_field) {
        m_gaveUpOn = m_field->pid;
    }
    m_field.reset();
}

void PacedFieldDecision::runEnded() {
    forgetField();
    m_gaveUpOn.reset();
}

void PacedFieldDecision::forgetField() {
    m_decided = false;
    m_looks = 0;
    m_lastKey.reset();
    m_field.reset();
}

} // namespace quill::x11
