#pragma once

namespace quill {

/// One reading of Accessibility trust. `unknown` is a reading that did not come (the desktop was slow
/// or away): it says nothing either way.
enum class AccessibilityTrust { granted, revoked, unknown };

} // namespace quill
