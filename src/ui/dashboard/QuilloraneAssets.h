#pragma once

#include <QImage>
#include <optional>

namespace quill {

/// The logo pictures of the dashboard, each loaded once per process on first use; a missing or
/// unreadable file stays absent for the rest of the process.
struct QuilloraneAssets {
    [[nodiscard]] static const std::optional<QImage>& logoImage();
    [[nodiscard]] static const std::optional<QImage>& diagnosticMark();
};

} // namespace quill
