/*
 * Constants shared by the settings header, row and toggle, so that their layout and painting
 * agree. Each colour pairs a light value with a dark one and is resolved against the theme when
 * painted. Several toggle sizes depend on one another and must be changed together.
 */
#pragma once

#include "settings/DynamicColor.h"

/// Sizes and colours of the shared settings list controls.
namespace quill::settings_metrics {

inline constexpr int kHeaderFontSize = 11;
inline constexpr double kHeaderTracking = 0.6;
inline constexpr int kHeaderHorizontalPadding = 4;
inline constexpr int kHeaderBottomPadding = 6;

inline constexpr double kHairlineHeight = 0.5;
// An alpha of 18 out of 255 is about 7 %.
inline const DynamicColor kHairlineColor{QColor(0, 0, 0, 18), QColor(255, 255, 255, 18)};

inline constexpr int kRowSpacing = 12;
inline constexpr int kRowMinimumSpacer = 12;
inline constexpr int kRowHorizontalPadding = 4;
inline constexpr int kRowVerticalPadding = 14;

inline constexpr int kToggleWidth = 43;
inline constexpr int kToggleHeight = 20;
inline constexpr double kToggleCornerRadius = 7.24;
inline constexpr double kKnobSize = 19.65;
// Half the free travel, (43 - 19.65) / 2, so the knob ends flush with the track on either side.
// Recompute it when the toggle's width or the knob's size changes.
inline constexpr double kKnobOffset = 11.675;
inline constexpr double kDotSize = 1.55;
inline constexpr double kDotSpacing = 4.66;

/// Track fill: black at 6 % (9 % hovered) in light, white at 8 % (11 % hovered) in dark.
inline const DynamicColor kTrack{QColor::fromRgbF(0, 0, 0, 0.06F), QColor::fromRgbF(1, 1, 1, 0.08F)};
inline const DynamicColor kTrackHovered{QColor::fromRgbF(0, 0, 0, 0.09F), QColor::fromRgbF(1, 1, 1, 0.11F)};
inline const DynamicColor kKnobOn{QColor(0, 0, 0), QColor(255, 255, 255)};
inline const DynamicColor kKnobOff{QColor::fromRgbF(0.52F, 0.52F, 0.52F),
                                   QColor::fromRgbF(0.50F, 0.50F, 0.50F)};
// Hovering moves the knob away from the background: darker in light, lighter in dark.
inline const DynamicColor kKnobOffHovered{QColor::fromRgbF(0.47F, 0.47F, 0.47F),
                                          QColor::fromRgbF(0.55F, 0.55F, 0.55F)};
inline const DynamicColor kDotsOn{QColor::fromRgbF(1, 1, 1, 0.60F), QColor::fromRgbF(0.15F, 0.15F, 0.15F)};
inline const DynamicColor kDotsOff{QColor::fromRgbF(1, 1, 1, 0.40F), QColor::fromRgbF(0.35F, 0.35F, 0.35F)};

} // namespace quill::settings_metrics
