/*
 * Holds the fixed sizes, opacities, timings and colours that the toast's layout, painting and
 * window code share. Lengths are in the same units as Qt's widget coordinates, so screen scaling
 * is not worked in here. Colours stay light/dark pairs until theme::resolve picks one, which lets
 * a change of appearance take effect at the next paint.
 */
#pragma once

#include "settings/DynamicColor.h"

/// The toast card's numbers: sizes in device-independent pixels, colours as light/dark pairs.
namespace quill::toast_metrics {

// Both shadows have to fade out inside this margin, since the view cannot paint beyond its own
// edges. It also lifts the card: the window sits on the bottom edge of the usable area, so the
// card ends 56 above it.
inline constexpr double kShadowPadding = 56.0;
inline constexpr double kMarkerColumnWidth = 48.0;
inline constexpr double kMinimumRowHeight = 48.0;
inline constexpr double kIconOnlyHeight = 48.0;
inline constexpr double kCornerRadius = 20.0;
inline constexpr double kIconOnlyCornerRadius = 18.0;

inline constexpr double kTextHorizontalPadding = 13.0;
inline constexpr double kTextVerticalPadding = 9.0;
inline constexpr double kTextSpacing = 2.0;

inline constexpr double kStackedHorizontalPadding = 13.0;
inline constexpr double kStackedVerticalPadding = 10.0;
inline constexpr double kStackedSpacing = 5.0;
inline constexpr double kStackedIconSpacing = 6.0;

inline constexpr double kHairlineWidth = 1.0;
inline constexpr double kHairlineOpacity = 0.12;

/// The panel a freshly built toast window starts with.
inline constexpr int kInitialWindowWidth = 440;
// ToastWindow::apply replaces this size with the fitting size of the content.
inline constexpr int kInitialWindowHeight = 80;

inline constexpr int kMarkerFontSize = 11;
inline constexpr double kMarkerLetterSpacing = -0.8;
inline constexpr int kResultFontSize = 13;
inline constexpr int kTitleFontSize = 12;
inline constexpr int kSecondaryFontSize = 9;
inline constexpr int kDiffFontSize = 12;
inline constexpr int kStackedTitleFontSize = 13;
inline constexpr int kStackedChineseFontSize = 11;

inline constexpr int kPrimaryMaxLines = 3;
inline constexpr int kSecondaryMaxLines = 2;
inline constexpr int kDiffMaxLines = 3;
inline constexpr int kStackedChineseMaxLines = 3;

inline constexpr double kSecondaryOpacity = 0.64;
inline constexpr double kDiffUnchangedOpacity = 0.72;
inline constexpr double kDiffDeletedOpacity = 0.32;

/// Marker opacity: pulsing between full and this, or held at the reduced-motion value.
inline constexpr double kPulseLowOpacity = 0.28;
inline constexpr double kReducedMotionProgressOpacity = 0.72;
// A full pulse, down and back, takes two of these: 1.1 s.
inline constexpr double kPulseHalfPeriodSeconds = 0.55;

inline constexpr double kFadeInSeconds = 0.22;
inline constexpr double kFadeOutSeconds = 0.25;

/// Foreground: text, marker and icons. The card is inverted: dark in light appearance.
inline const DynamicColor kForeground{QColor(247, 247, 245), QColor(17, 17, 17)};
// QColor::fromRgbF takes channels from 0 to 1, hence the division by 255. The alpha just below 1
// lets a little of the desktop through.
inline const DynamicColor kSurface{QColor::fromRgbF(17 / 255.0F, 17 / 255.0F, 17 / 255.0F, 0.96F),
                                   QColor::fromRgbF(248 / 255.0F, 248 / 255.0F, 246 / 255.0F, 0.97F)};
// Black in both appearances, but stronger in the dark one.
inline const DynamicColor kLargeShadow{QColor::fromRgbF(0, 0, 0, 0.22F), QColor::fromRgbF(0, 0, 0, 0.34F)};
inline const DynamicColor kSmallShadow{QColor::fromRgbF(0, 0, 0, 0.18F), QColor::fromRgbF(0, 0, 0, 0.28F)};

inline constexpr double kLargeShadowRadius = 19.0;
// Positive offsets move a shadow down, as y grows downwards.
inline constexpr double kLargeShadowOffsetY = 9.0;
inline constexpr double kSmallShadowRadius = 5.0;
inline constexpr double kSmallShadowOffsetY = 2.0;

} // namespace quill::toast_metrics
