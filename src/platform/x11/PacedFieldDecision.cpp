#include "platform/x11/PacedFieldDecision.h"

namespace quill::x11 {

void PacedFieldDecision::look(FocusedFieldEcho& echo, const FocusedFieldEcho::PacedProcess& paced) {
    if (m_decided) {
        return;
    }
    auto lookup = echo.focusedField(paced);
    m_looks += 1;
    if (lookup.known) {
        m_field = std::move(lookup.field);
    }
    m_decided = lookup.known || m_looks >= kLooks;
}

void PacedFieldDecision::runEnded() {
    m_decided = false;
    m_looks = 0;
    m_field.reset();
}

} // namespace quill::x11
