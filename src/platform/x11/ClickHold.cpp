#include "platform/x11/ClickHold.h"

#include <utility>

namespace quill::x11 {

ClickHold::ClickHold(Now now)
    : m_now(std::move(now)) {}

void ClickHold::open(const std::function<bool()>& grabbed) {
    if (m_open) {
        return;
    }
    m_open = true;
    m_grabbed = grabbed && grabbed();
    m_erases = 0;
    m_carriesOn = false;
    m_openedAt = m_now();
    m_click.reset();
    m_keysLetThrough = false;
}

bool ClickHold::keyUnderHold(bool erased, const std::function<bool()>& together) {
    m_erases += erased ? 1 : 0;
    // Where another client's grab keeps the clicks from being held, each key is still awaited on its own.
    m_carriesOn = m_open && erased && m_grabbed && !m_click && m_erases < kErasesUnderOneHold &&
                  m_now() - m_openedAt < kHeldAtMost && (!together || together());
    return m_carriesOn;
}

void ClickHold::clickTaken(std::uint64_t serial) {
    if (m_open && m_grabbed && (!m_click || serial < *m_click)) {
        m_click = serial;
    }
}

void ClickHold::close() {
    m_open = false;
    m_grabbed = false;
    m_erases = 0;
    m_carriesOn = false;
    m_click.reset();
    m_keysLetThrough = false;
}

} // namespace quill::x11
