/*
 * Colours are resolved against the scheme at the moment of the call, so a stored result goes stale
 * when the scheme changes.
 */
#include "ui/kit/Theme.h"

#include "settings/AppearanceCenter.h"

#include <algorithm>

namespace quill::theme {

ColorScheme scheme() {
    return AppearanceCenter::shared().effectiveScheme();
}

QColor resolve(const DynamicColor& color) {
    return color.resolve(scheme());
}

QColor withOpacity(QColor color, double opacity) {
    // Alpha 0.5 with opacity 0.5 gives 0.25; an opacity above 1 can raise the alpha, up to opaque.
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

QColor grey(double whiteLevel) {
    const auto level = static_cast<float>(std::clamp(whiteLevel, 0.0, 1.0));
    return QColor::fromRgbF(level, level, level, 1.0F);
}

QColor brightened(QColor color, double amount) {
    if (amount == 0.0) {
        return color;
    }
    // Clamped per channel: 0.9 plus 0.2 stays at 1.0, which can shift the hue of bright colours.
    const auto add = [amount](float channel) {
        return static_cast<float>(std::clamp(static_cast<double>(channel) + amount, 0.0, 1.0));
    };
    return QColor::fromRgbF(add(color.redF()), add(color.greenF()), add(color.blueF()), color.alphaF());
}

} // namespace quill::theme
