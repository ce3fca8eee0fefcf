#pragma once

namespace quill {

/// Connection state shown for a preset.
enum class PresetConnectionStatus {
    unknown,  ///< nothing known
    checking, ///< a check is running
    ok,
    fail,
};

} // namespace quill
