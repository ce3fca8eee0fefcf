#include "platform/atspi/AtspiPermissionProbes.h"

#include "platform/atspi/AccessibilityStatus.h"
#include "platform/atspi/AtspiAccessibility.h"

namespace quill::atspi {

namespace {
constexpr auto kProbeTimeout = std::chrono::milliseconds(500);
}

AtspiPermissionProbes::AtspiPermissionProbes(AtspiAccessibility& accessibility, AccessibilityStatus& status,
                                             std::function<bool()> eventTapProbe)
    : m_accessibility(accessibility)
    , m_status(status)
    , m_eventTapProbe(std::move(eventTapProbe)) {}

bool AtspiPermissionProbes::accessibilityTrusted(bool prompt) {
    const bool enabled = prompt ? m_status.ensureEnabled() : m_status.isEnabled() == true;
    return enabled && m_accessibility.isBusReachable(kProbeTimeout);
}

bool AtspiPermissionProbes::activeEventTapAvailable() {
    return m_eventTapProbe && m_eventTapProbe();
}

} // namespace quill::atspi
