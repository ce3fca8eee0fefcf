#pragma once

#include "core/async/SerialQueue.h"
#include "platform/PermissionProbes.h"
#include "platform/atspi/AccessibilityTrustWatch.h"

#include <QList>
#include <functional>

namespace quill::atspi {

class AccessibilityStatus;
class AtspiAccessibility;

/// The desktop's privileges: accessibility is granted when the accessibility bus answers and
/// accessibility is enabled (asking with `prompt` turns IsEnabled on); the key-tap half comes from
/// the input backend. While the bus's change signal says accessibility stays on, a check asks nothing.
/// Made and used on the main thread; the `check…` forms ask the buses and the X server on a thread of
/// their own (a cold bus or a new X connection takes long under load) and answer on the main thread, with
/// `unknown` when a bus gave no answer in time. A `checkPermissions` made while another is out gets that
/// one's answer.
class AtspiPermissionProbes final : public PermissionProbes {
public:
    AtspiPermissionProbes(AtspiAccessibility& accessibility, AccessibilityStatus& status,
                          std::function<bool()> eventTapProbe);

    [[nodiscard]] bool accessibilityTrusted(bool prompt) override;
    void readAccessibilityTrust(std::function<void(AccessibilityTrust)> done) override;
    [[nodiscard]] std::unique_ptr<Observation>
    observeAccessibilityTrust(std::function<void()> changed) override;
    [[nodiscard]] bool activeEventTapAvailable() override;
    void requestAccessibility(std::function<void()> done) override;
    void checkAccessibilityTrusted(std::function<void(AccessibilityTrust trust)> done) override;
    void
    checkPermissions(std::function<void(AccessibilityTrust trust, bool eventTapAvailable)> done) override;

private:
    using Answer = std::function<void(AccessibilityTrust trust, bool eventTapAvailable)>;
    /// Both checks on the worker, the tap only when `withEventTap` and trusted; `done` on the main thread.
    void checkOffMainThread(bool withEventTap, Answer done);

    AtspiAccessibility& m_accessibility;
    AccessibilityStatus& m_status;
    std::function<bool()> m_eventTapProbe;
    AccessibilityTrustWatch m_trust;
    QList<Answer> m_permissionWaiters;
    /// Last: destroyed first, so the checks still running end before what they use.
    SerialQueue m_worker{QStringLiteral("permission-probes")};
};

} // namespace quill::atspi
