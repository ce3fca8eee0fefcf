#pragma once

namespace quill {

/// What the application may do on this desktop right now.
struct PermissionStatus {
    /// The process may read and write other applications' text fields.
    bool accessibilityGranted = false;
    /// A key tap could be created; always false without `accessibilityGranted` (then it is not probed).
    bool activeEventTapAvailable = false;

    friend bool operator==(const PermissionStatus&, const PermissionStatus&) = default;
};

} // namespace quill
