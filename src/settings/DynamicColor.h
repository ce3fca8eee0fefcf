#pragma once

#include "settings/ColorScheme.h"

#include <QColor>

namespace quill {

/// A colour that differs between light and dark drawing; resolve it when painting, with the scheme in
/// effect then (`AppearanceCenter::effectiveScheme()`), never earlier.
struct DynamicColor {
    QColor light;
    QColor dark;

    [[nodiscard]] QColor resolve(ColorScheme scheme) const {
        return scheme == ColorScheme::dark ? dark : light;
    }

    friend bool operator==(const DynamicColor&, const DynamicColor&) = default;
};

} // namespace quill
