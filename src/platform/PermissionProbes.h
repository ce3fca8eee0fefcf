#pragma once

#include "platform/AccessibilityTrust.h"
#include "platform/Observation.h"

#include <functional>
#include <memory>

namespace quill {

/// The two privileges the application needs from the desktop. The two probes are synchronous, never fail
/// (a failed check reads as "not granted") and are called on the main thread; the watchdog's reading
/// is asynchronous and tells a slow answer from a "no".
class PermissionProbes {
public:
    virtual ~PermissionProbes() = default;

    /// Whether this process may read and write other applications' text fields. With `prompt` true the
    /// desktop may ask the user to grant it; the answer is still the current state.
    [[nodiscard]] virtual bool accessibilityTrusted(bool prompt) = 0;
    /// Reads Accessibility trust without prompting and without blocking the caller: `done` runs on the
    /// main thread, at once when the answer is known without asking, otherwise when the desktop answers
    /// or gives up. A backend that can only answer synchronously answers at once.
    virtual void readAccessibilityTrust(std::function<void(AccessibilityTrust)> done) {
        done(accessibilityTrusted(false) ? AccessibilityTrust::granted : AccessibilityTrust::revoked);
    }
    /// Calls `changed` on the main thread whenever Accessibility trust may have changed, until the
    /// observation is dropped. While it holds, a reading of `granted` stays true until `changed` runs,
    /// so a watcher need not ask again meanwhile. Null when the desktop does not tell: then only a new
    /// reading shows a change.
    [[nodiscard]] virtual std::unique_ptr<Observation>
    observeAccessibilityTrust(std::function<void()> changed) {
        (void)changed;
        return nullptr;
    }
    /// Whether a key tap that can observe (and swallow) key presses can be created right now. The probe
    /// leaves nothing installed behind.
    [[nodiscard]] virtual bool activeEventTapAvailable() = 0;

    /// `accessibilityTrusted(true)` without blocking the caller: the desktop is asked to grant trust, then
    /// `done` runs on the main thread. A backend that can only ask synchronously asks at once.
    virtual void requestAccessibility(std::function<void()> done) {
        (void)accessibilityTrusted(true);
        done();
    }
    /// `accessibilityTrusted(false)` without blocking the caller, given to `done` on the main thread:
    /// `unknown` when the desktop gave no answer in time (a busy bus), which says nothing either way. A
    /// backend that can only answer synchronously answers at once.
    virtual void checkAccessibilityTrusted(std::function<void(AccessibilityTrust trust)> done) {
        done(accessibilityTrusted(false) ? AccessibilityTrust::granted : AccessibilityTrust::revoked);
    }
    /// Both probes without blocking the caller: Accessibility trust as in `checkAccessibilityTrusted`,
    /// then, only when granted, `activeEventTapAvailable()` (false otherwise), given to `done` on the main
    /// thread. A backend that can only answer synchronously answers at once.
    virtual void
    checkPermissions(std::function<void(AccessibilityTrust trust, bool eventTapAvailable)> done) {
        const bool trusted = accessibilityTrusted(false);
        done(trusted ? AccessibilityTrust::granted : AccessibilityTrust::revoked,
             trusted && activeEventTapAvailable());
    }
};

} // namespace quill
