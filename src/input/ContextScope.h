#pragma once

#include <QString>
#include <optional>

namespace quill {

/// Where a snippet of reference context or a snapshot belongs: application and window.
struct ContextScope {
    std::optional<QString> bundleID;    ///< the application's identifier
    std::optional<QString> appName;     ///< its display name
    std::optional<QString> windowID;    ///< an identifier of the focused window
    std::optional<QString> windowTitle; ///< that window's title

    friend bool operator==(const ContextScope&, const ContextScope&) = default;
};

} // namespace quill
