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
    , m_eventTapProbe(std::move(eventTapProbe))
    , m_trust(kProbeTimeout) {}

bool AtspiPermissionProbes::accessibilityTrusted(bool prompt) {
    if (!prompt && m_trust.knownEnabled()) {
        return true;
    }
    bool enabled = false;
    if (prompt) {
        enabled = m_status.ensureEnabled();
    } else {
        const auto read = m_status.isEnabled();
        m_trust.remember(read);
        enabled = read == true;
    }
    return enabled && m_accessibility.isBusReachable(kProbeTimeout);
}

void AtspiPermissionProbes::readAccessibilityTrust(std::function<void(AccessibilityTrust)> done) {
    m_trust.read(std::move(done));
}

std::unique_ptr<Observation> AtspiPermissionProbes::observeAccessibilityTrust(std::function<void()> changed) {
    return m_trust.observe(std::move(changed));
}

bool AtspiPermissionProbes::activeEventTapAvailable() {
    return m_eventTapProbe && m_eventTapProbe();
}

} // namespace quill::atspi
