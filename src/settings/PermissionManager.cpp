/*
 * Answers permission questions by one of two routes: a pair of injected check functions, or a
 * probes object when the manager was built from one. The synchronous methods go through the
 * functions, which forward to the probes in the second case. The callback methods test the probes
 * pointer, and without probes they call back before returning.
 */
#include "settings/PermissionManager.h"

namespace quill {

PermissionManager::PermissionManager(AccessibilityCheck checkAccessibilityAccess,
                                     EventTapCheck checkActiveEventTapAccess)
    : m_checkAccessibilityAccess(std::move(checkAccessibilityAccess))
    , m_checkActiveEventTapAccess(std::move(checkActiveEventTapAccess)) {}

// Both lambdas and the pointer refer to the caller's object, so the probes must outlive this
// manager.
PermissionManager::PermissionManager(PermissionProbes& probes)
    : PermissionManager([&probes](bool prompt) { return probes.accessibilityTrusted(prompt); },
                        [&probes] { return probes.activeEventTapAvailable(); }) {
    // Set in the body because a delegating constructor cannot initialise members itself.
    m_probes = &probes;
}

bool PermissionManager::probeAccessibility(bool prompt) const {
    return m_checkAccessibilityAccess(prompt);
}

void PermissionManager::requestAccessibility(std::function<void()> done) const {
    if (m_probes != nullptr) {
        m_probes->requestAccessibility(std::move(done));
        return;
    }
    (void)m_checkAccessibilityAccess(true);
    done();
}

void PermissionManager::readAccessibilityTrust(std::function<void(AccessibilityTrust)> done) const {
    if (m_probes != nullptr) {
        m_probes->readAccessibilityTrust(std::move(done));
        return;
    }
    done(m_checkAccessibilityAccess(false) ? AccessibilityTrust::granted : AccessibilityTrust::revoked);
}

std::unique_ptr<Observation>
PermissionManager::observeAccessibilityTrust(std::function<void()> changed) const {
    // Without probes there is nothing to observe: the result is null and the callback is dropped.
    return m_probes != nullptr ? m_probes->observeAccessibilityTrust(std::move(changed)) : nullptr;
}

bool PermissionManager::probeActiveEventTap() const {
    return m_checkActiveEventTapAccess();
}

PermissionStatus PermissionManager::currentStatus() const {
    const bool trusted = m_checkAccessibilityAccess(false);
    // The event tap is checked only once access is trusted, so the second flag is never true
    // without the first.
    return {trusted, trusted && m_checkActiveEventTapAccess()};
}

void PermissionManager::readStatus(std::function<void(std::optional<PermissionStatus>)> done) const {
    if (m_probes == nullptr) {
        done(currentStatus());
        return;
    }
    m_probes->checkPermissions([done = std::move(done)](AccessibilityTrust trust, bool eventTapAvailable) {
        // An unknown answer is passed on as no status, so the caller can tell it from a refusal.
        if (trust == AccessibilityTrust::unknown) {
            done(std::nullopt);
            return;
        }
        const bool trusted = trust == AccessibilityTrust::granted;
        done(PermissionStatus{trusted, trusted && eventTapAvailable});
    });
}

// Differs from readAccessibilityTrust() only in the probe method it calls.
void PermissionManager::readAccessibility(std::function<void(AccessibilityTrust)> done) const {
    if (m_probes == nullptr) {
        done(m_checkAccessibilityAccess(false) ? AccessibilityTrust::granted : AccessibilityTrust::revoked);
        return;
    }
    m_probes->checkAccessibilityTrusted(std::move(done));
}

} // namespace quill
