#pragma once

namespace quill {

/// The shell's record of whether its services are paused for lack of a permission.
struct RuntimePermissionLifecycle {
    bool isPaused = false;

    friend bool operator==(const RuntimePermissionLifecycle&, const RuntimePermissionLifecycle&) = default;
};

} // namespace quill
