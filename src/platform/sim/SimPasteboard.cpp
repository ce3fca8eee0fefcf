#include "platform/sim/SimPasteboard.h"

namespace quill::sim {

qint64 SimPasteboard::clearContents() {
    m_text.reset();
    m_concealed = false;
    return ++m_changeCount;
}

bool SimPasteboard::setString(const QString& text) {
    if (m_writesFail) {
        return false;
    }
    m_text = text;
    m_concealed = false;
    ++m_changeCount;
    return true;
}

void SimPasteboard::userCopy(const QString& text, bool concealed) {
    m_text = text;
    m_concealed = concealed;
    ++m_changeCount;
}

void SimPasteboard::userCopyImage() {
    m_text.reset();
    m_concealed = false;
    ++m_changeCount;
}

} // namespace quill::sim
