#include "diagnostics/DesktopDiagnosticTrace.h"

#include "core/async/RealClock.h"

namespace quill {

DesktopDiagnosticTrace::DesktopDiagnosticTrace(const Clock& clock, std::size_t capacity)
    : m_clock(clock)
    , m_capacity(capacity) {}

DesktopDiagnosticTrace& DesktopDiagnosticTrace::shared() {
    static DesktopDiagnosticTrace trace(RealClock::shared());
    return trace;
}
void DesktopDiagnosticTrace::setEnabled(bool enabled) {
    std::lock_guard lock(m_lock);
    m_enabled = enabled;
}
bool DesktopDiagnosticTrace::isEnabled() const {
    std::lock_guard lock(m_lock);
    return m_enabled;
}
void DesktopDiagnosticTrace::record(const QString&, const QVariantMap&) {}
void DesktopDiagnosticTrace::recordLogLine(const QString&) {}
QString DesktopDiagnosticTrace::snapshot() const {
    return {};
}
bool DesktopDiagnosticTrace::capturesLogEvent(const QString&) {
    return false;
}
void DesktopDiagnosticTrace::append(std::variant<QString, Metadata>) {}

} // namespace quill
