#pragma once

#include "platform/PermissionProbes.h"
#include "settings/PermissionStatus.h"

#include <functional>

namespace quill {

/// Answers whether the application holds its two privileges, through two injectable probes.
/// Main thread only; the probes are synchronous.
class PermissionManager {
public:
    using AccessibilityCheck = std::function<bool(bool prompt)>;
    using EventTapCheck = std::function<bool()>;

    PermissionManager(AccessibilityCheck checkAccessibilityAccess, EventTapCheck checkActiveEventTapAccess);
    /// Both probes of the desktop; `probes` must outlive the manager.
    explicit PermissionManager(PermissionProbes& probes);

    /// Runs the Accessibility probe; with `prompt` the desktop may ask the user to grant trust.
    [[nodiscard]] bool probeAccessibility(bool prompt) const;
    [[nodiscard]] bool probeActiveEventTap() const;
    /// Both answers without prompting; the tap is probed only when Accessibility is granted.
    [[nodiscard]] PermissionStatus currentStatus() const;

private:
    AccessibilityCheck m_checkAccessibilityAccess;
    EventTapCheck m_checkActiveEventTapAccess;
};

} // namespace quill
