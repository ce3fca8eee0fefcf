#pragma once

#include <vector>

namespace quill {

/// Decides what to do when the desktop disables the event tap: re-enable it, or pause when the
/// permission is gone or the tap keeps failing (a third disable while two re-enables lie less than
/// `kWindowSeconds` back).
struct EventTapRecoveryPolicy {
    static constexpr double kWindowSeconds = 60;

    enum class Action { reenable, pausePermissionRevoked, pauseRepeatedFailures };

    /// Uptimes in seconds at which the tap was re-enabled, oldest first.
    std::vector<double> recentFailures;

    /// `timestamp`: system uptime in seconds.
    [[nodiscard]] Action action(bool accessibilityGranted, double timestamp);
    void reset() { recentFailures.clear(); }
};

} // namespace quill
