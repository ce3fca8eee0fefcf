#pragma once

#include "platform/PermissionProbes.h"
#include "platform/atspi/AccessibilityTrustWatch.h"

#include <functional>

namespace quill::atspi {

class AccessibilityStatus;
class AtspiAccessibility;

/// The desktop's privileges: accessibility is granted when the accessibility bus answers and
/// accessibility is enabled (asking with `prompt` turns IsEnabled on); the key-tap half comes from
/// the input backend. While the bus's change signal says accessibility stays on, a check asks nothing.
/// Made and used on the main thread.
class AtspiPermissionProbes final : public PermissionProbes {
public:
    AtspiPermissionProbes(AtspiAccessibility& accessibility, AccessibilityStatus& status,
                          std::function<bool()> eventTapProbe);

    [[nodiscard]] bool accessibilityTrusted(bool prompt) override;
    void readAccessibilityTrust(std::function<void(AccessibilityTrust)> done) override;
    [[nodiscard]] std::unique_ptr<Observation>
    observeAccessibilityTrust(std::function<void()> changed) override;
    [[nodiscard]] bool activeEventTapAvailable() override;

private:
    AtspiAccessibility& m_accessibility;
    AccessibilityStatus& m_status;
    std::function<bool()> m_eventTapProbe;
    AccessibilityTrustWatch m_trust;
};

} // namespace quill::atspi
