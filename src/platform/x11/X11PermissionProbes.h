#pragma once

#include "platform/PermissionProbes.h"

#include <functional>

namespace quill::x11 {

/// The event-tap half of the permission probes on X11: RECORD and XTEST are present and a record
/// context can be made (it is freed again). The accessibility half is the given check.
class X11PermissionProbes final : public PermissionProbes {
public:
    using AccessibilityCheck = std::function<bool(bool prompt)>;

    /// An empty check reads as "not granted".
    explicit X11PermissionProbes(AccessibilityCheck accessibility);

    [[nodiscard]] bool accessibilityTrusted(bool prompt) override;
    [[nodiscard]] bool activeEventTapAvailable() override;

private:
    AccessibilityCheck m_accessibility;
};

} // namespace quill::x11
