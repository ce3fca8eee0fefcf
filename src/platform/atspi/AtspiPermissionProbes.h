#pragma once

#include "platform/PermissionProbes.h"

#include <functional>

namespace quill::atspi {

class AccessibilityStatus;
class AtspiAccessibility;

/// The desktop's privileges: accessibility is granted when the accessibility bus answers and
/// accessibility is enabled (asking with `prompt` turns IsEnabled on); the key-tap half comes from
/// the input backend.
class AtspiPermissionProbes final : public PermissionProbes {
public:
    AtspiPermissionProbes(AtspiAccessibility& accessibility, AccessibilityStatus& status,
                          std::function<bool()> eventTapProbe);

    [[nodiscard]] bool accessibilityTrusted(bool prompt) override;
    [[nodiscard]] bool activeEventTapAvailable() override;

private:
    AtspiAccessibility& m_accessibility;
    AccessibilityStatus& m_status;
    std::function<bool()> m_eventTapProbe;
};

} // namespace quill::atspi
