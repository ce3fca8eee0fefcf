#pragma once

namespace quill {

/// The two privileges the application needs from the desktop. Both probes are synchronous, never fail
/// (a failed check reads as "not granted") and are called on the main thread.
class PermissionProbes {
public:
    virtual ~PermissionProbes() = default;

    /// Whether this process may read and write other applications' text fields. With `prompt` true the
    /// desktop may ask the user to grant it; the answer is still the current state.
    [[nodiscard]] virtual bool accessibilityTrusted(bool prompt) = 0;
    /// Whether a key tap that can observe (and swallow) key presses can be created right now. The probe
    /// leaves nothing installed behind.
    [[nodiscard]] virtual bool activeEventTapAvailable() = 0;
};

} // namespace quill
