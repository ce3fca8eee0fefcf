#pragma once

#include "settings/ColorScheme.h"
#include "settings/DynamicColor.h"

#include <QColor>

/// Colour resolution for painting: the scheme in effect now, from the shared appearance centre.
namespace quill::theme {

[[nodiscard]] ColorScheme scheme();
[[nodiscard]] QColor resolve(const DynamicColor& color);
/// `color` with its alpha multiplied by `opacity`.
[[nodiscard]] QColor withOpacity(QColor color, double opacity);
/// An sRGB grey of the given white level (0 to 1), opaque.
[[nodiscard]] QColor grey(double whiteLevel);
/// Adds `amount` (0 to 1) to each colour channel, as a brightness adjustment does.
[[nodiscard]] QColor brightened(QColor color, double amount);

} // namespace quill::theme
