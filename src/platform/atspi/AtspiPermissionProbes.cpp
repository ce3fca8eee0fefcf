#include "platform/atspi/AtspiPermissionProbes.h"

#include "platform/atspi/AccessibilityStatus.h"
#include "platform/atspi/AtspiAccessibility.h"

#include <QMetaObject>
#include <optional>
#include <utility>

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

// Turning the switch on takes up to three calls to the status service: on the worker, as the checks.
void AtspiPermissionProbes::requestAccessibility(std::function<void()> done) {
    m_worker.async([this, done = std::move(done)]() mutable {
        (void)m_status.ensureEnabled();
        QMetaObject::invokeMethod(&m_trust, std::move(done), Qt::QueuedConnection);
    });
}

void AtspiPermissionProbes::checkAccessibilityTrusted(std::function<void(AccessibilityTrust trust)> done) {
    checkOffMainThread(false, [done = std::move(done)](AccessibilityTrust trust, bool) { done(trust); });
}

void AtspiPermissionProbes::checkPermissions(Answer done) {
    m_permissionWaiters.append(std::move(done));
    if (m_permissionWaiters.size() > 1) {
        return; // answered with the check in flight
    }
    checkOffMainThread(true, [this](AccessibilityTrust trust, bool eventTapAvailable) {
        const auto waiters = std::exchange(m_permissionWaiters, {});
        for (const auto& waiter : waiters) {
            waiter(trust, eventTapAvailable);
        }
    });
}

// The same questions as accessibilityTrusted(false) and activeEventTapAvailable(), with the same time-outs:
// only where they are asked changes, and a bus that did not answer in time is told from one that said no.
void AtspiPermissionProbes::checkOffMainThread(bool withEventTap, Answer done) {
    const bool knownEnabled = m_trust.knownEnabled();
    m_worker.async([this, knownEnabled, withEventTap, done = std::move(done)]() mutable {
        std::optional<bool> read;
        AccessibilityTrust trust = AccessibilityTrust::granted;
        if (!knownEnabled) {
            trust = m_status.enabledState();
            if (trust != AccessibilityTrust::unknown) {
                read = trust == AccessibilityTrust::granted;
            }
            if (trust == AccessibilityTrust::granted) {
                trust = m_accessibility.busReachability(kProbeTimeout);
            }
        }
        const bool eventTap =
            withEventTap && trust == AccessibilityTrust::granted && activeEventTapAvailable();
        QMetaObject::invokeMethod(
            &m_trust,
            [this, knownEnabled, read, trust, eventTap, done = std::move(done)] {
                if (!knownEnabled) {
                    m_trust.remember(read);
                }
                done(trust, eventTap);
            },
            Qt::QueuedConnection);
    });
}

} // namespace quill::atspi
