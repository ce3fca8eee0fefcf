#include "settings/PermissionManager.h"

namespace quill {

PermissionManager::PermissionManager(AccessibilityCheck checkAccessibilityAccess,
                                     EventTapCheck checkActiveEventTapAccess)
    : m_checkAccessibilityAccess(std::move(checkAccessibilityAccess))
    , m_checkActiveEventTapAccess(std::move(checkActiveEventTapAccess)) {}

PermissionManager::PermissionManager(PermissionProbes& probes)
    : PermissionManager([&probes](bool prompt) { return probes.accessibilityTrusted(prompt); },
                        [&probes] { return probes.activeEventTapAvailable(); }) {}

bool PermissionManager::probeAccessibility(bool prompt) const {
    return m_checkAccessibilityAccess(prompt);
}

bool PermissionManager::probeActiveEventTap() const {
    return m_checkActiveEventTapAccess();
}

PermissionStatus PermissionManager::currentStatus() const {
    const bool trusted = m_checkAccessibilityAccess(false);
    return {trusted, trusted && m_checkActiveEventTapAccess()};
}

} // namespace quill
