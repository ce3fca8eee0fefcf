#include "input/KeystrokeBuffer.h"

namespace quill {

KeystrokeBuffer::KeystrokeBuffer(const Clock& clock)
    : m_clock(clock) {}

void KeystrokeBuffer::recordToken(bool translated) {
    if (context.size() >= kMaximumContext) {
        context.removeFirst();
    }
    context.append(CompletedToken{currentToken, translated, m_clock.now()});
}

} // namespace quill
