#pragma once

#include "platform/PermissionProbes.h"
#include "settings/PermissionStatus.h"

#include <functional>
#include <memory>
#include <optional>

namespace quill {

/// Answers whether the application holds its two privileges, through two injectable probes.
/// Main thread only; the probes are synchronous, their `read…` forms and the trust reading are not.
class PermissionManager {
public:
    using AccessibilityCheck = std::function<bool(bool prompt)>;
    using EventTapCheck = std::function<bool()>;

    PermissionManager(AccessibilityCheck checkAccessibilityAccess, EventTapCheck checkActiveEventTapAccess);
    /// Both probes of the desktop; `probes` must outlive the manager.
    explicit PermissionManager(PermissionProbes& probes);

    /// Runs the Accessibility probe; with `prompt` the desktop may ask the user to grant trust.
    [[nodiscard]] bool probeAccessibility(bool prompt) const;
    /// `probeAccessibility(true)` without blocking the caller (its answer unused): `done` runs on the main
    /// thread once the desktop was asked; at once with plain check functions.
    void requestAccessibility(std::function<void()> done) const;
    /// Accessibility trust without prompting and without blocking: `done` runs on the main thread. With
    /// plain check functions it runs at once on the synchronous answer.
    void readAccessibilityTrust(std::function<void(AccessibilityTrust)> done) const;
    /// The desktop's notice of a possible trust change (PermissionProbes); null with plain check
    /// functions or when the desktop does not tell.
    [[nodiscard]] std::unique_ptr<Observation> observeAccessibilityTrust(std::function<void()> changed) const;
    [[nodiscard]] bool probeActiveEventTap() const;
    /// Both answers without prompting; the tap is probed only when Accessibility is granted.
    [[nodiscard]] PermissionStatus currentStatus() const;
    /// `currentStatus()` without blocking the caller: `done` runs on the main thread with the same
    /// answers (at once with plain check functions or a backend that can only answer synchronously), or
    /// with nothing when the desktop gave no answer about Accessibility in time: not a "no".
    void readStatus(std::function<void(std::optional<PermissionStatus>)> done) const;
    /// `probeAccessibility(false)` without blocking the caller, in the same way (`unknown` for no answer).
    void readAccessibility(std::function<void(AccessibilityTrust)> done) const;

private:
    AccessibilityCheck m_checkAccessibilityAccess;
    EventTapCheck m_checkActiveEventTapAccess;
    PermissionProbes* m_probes = nullptr;
};

} // namespace quill
