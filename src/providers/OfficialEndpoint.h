#pragma once

#include <QString>

/// The canonical form of an official service base URL.
namespace quill::OfficialEndpoint {

/// Drops one trailing "/", then each known endpoint or version suffix once, in a fixed order and
/// compared without case, then one more trailing "/". Nothing else changes: no trimming, no change of
/// case, no parsing.
[[nodiscard]] QString normalizeBaseURL(const QString& baseURL);

} // namespace quill::OfficialEndpoint
