/*
 * Gives every source that includes it the same set of layout numbers and colours, as inline
 * variables, so the header can be included in many places without duplicate definitions. The
 * integers and radii are compile-time constants, while the colours are const objects.
 */
#pragma once

#include "settings/DynamicColor.h"

#include <QColor>

/// The first-run tutorial's numbers: sizes in logical pixels, colours as light/dark pairs.
namespace quill::tutorial_metrics {

// The dark value is the white fraction times 255: 0.15 gives 38.25, stored as 38.
inline const DynamicColor kBackground{QColor(255, 255, 255), QColor(38, 38, 38)}; // white / white 0.15
// In light the face equals the background; in dark it is lighter, 48 against 38 (0.19 × 255 =
// 48.45).
inline const DynamicColor kKeyFace{QColor(255, 255, 255), QColor(48, 48, 48)};    // white / white 0.19
inline const QColor kGreen = QColor(52, 199, 89);

inline constexpr int kHeaderPadding = 20;
inline constexpr int kHeaderHeight = 26;
inline constexpr int kTitlePixels = 18;

// Gate
inline constexpr int kKeySize = 68;
inline constexpr double kKeyRadius = 17;
inline constexpr int kKeyPixels = 19;
inline constexpr int kKeysTopPadding = 34;
inline constexpr int kArrowWidth = 42;
inline constexpr int kArrowHeight = 10;
inline constexpr int kHintBottomPadding = 18;

// Practice
inline constexpr int kPracticeTitleTop = 26;
inline constexpr int kCardTop = 25;
inline constexpr int kCardSide = 26;
inline constexpr int kCardHeight = 64;
inline constexpr int kFieldSide = 18;
inline constexpr int kSpaceKeyTop = 46;
inline constexpr int kSpaceKeyWidth = 214;
inline constexpr int kSpaceKeyHeight = 60;
inline constexpr double kSpaceKeyRadius = 16;
inline constexpr int kMessageTop = 15;
inline constexpr int kMessageHeight = 15;
inline constexpr int kUnderlineWidth = 88;
inline constexpr int kUnderlineHeight = 8;
inline constexpr int kUnderlineOffset = 16;

} // namespace quill::tutorial_metrics
