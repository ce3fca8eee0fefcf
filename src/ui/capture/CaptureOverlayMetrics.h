#pragma once

#include "settings/DynamicColor.h"

#include <QColor>
#include <chrono>

/// The capture overlay's numbers, in logical pixels, seconds and milliseconds.
namespace quill::capture_overlay_metrics {

// Panel.
inline constexpr int kMinimumWidth = 424;
inline constexpr int kMinimumHeight = 60;
inline constexpr int kBottomLift = 140;
inline constexpr double kFadeInSeconds = 0.15;
inline constexpr double kResizeSeconds = 0.18;
inline constexpr auto kBlinkInterval = std::chrono::milliseconds(550);

// Card.
/// The card's fixed width, insets included; with the margin it is the panel's minimum width.
inline constexpr int kCardWidth = 360;
inline constexpr int kInsetHorizontal = 18;
inline constexpr int kContentWidth = kCardWidth - 2 * kInsetHorizontal;
inline constexpr int kInsetVertical = 14;
inline constexpr int kOuterMargin = 32;
inline constexpr double kCornerRadius = 18;
inline constexpr int kStackSpacing = 10;
inline constexpr int kTokenSpacing = 0;
inline constexpr int kLineSpacing = 5;
inline constexpr int kTextPixelSize = 15;
inline constexpr double kHoverSeconds = 0.18;
inline const DynamicColor kSurface{QColor(255, 255, 255), QColor::fromRgbF(0.18f, 0.18f, 0.18f)};
inline const DynamicColor kText{QColor(0, 0, 0), QColor(255, 255, 255)};
inline constexpr double kCorrectingOpacity = 0.6;
inline constexpr double kLargeShadowOpacity = 0.10;
inline constexpr double kLargeShadowRadius = 16;
inline constexpr double kLargeShadowOffsetY = 6;
inline constexpr double kSmallShadowOpacity = 0.05;
inline constexpr double kSmallShadowRadius = 4;
inline constexpr double kSmallShadowOffsetY = 1;
inline constexpr auto kCaretGlyph = u"▏";
inline constexpr auto kCorrectingText = u"改写中…";

// Key hint row.
inline constexpr int kHintSpacing = 12;
inline constexpr int kHintInnerSpacing = 5;
inline constexpr int kHintKeyPixelSize = 10;
inline constexpr int kHintLabelPixelSize = 11;
inline constexpr int kHintKeyInsetHorizontal = 5;
inline constexpr int kHintKeyInsetVertical = 1;
inline constexpr double kHintKeyCornerRadius = 4;
inline const DynamicColor kHintKeyText{QColor(0, 0, 0, 179), QColor(255, 255, 255, 204)};
inline const DynamicColor kHintKeyFill{QColor(0, 0, 0, 18), QColor(255, 255, 255, 36)};
inline const DynamicColor kHintLabel{QColor(0, 0, 0, 128), QColor(255, 255, 255, 128)};

// Word animations.
inline constexpr auto kLoadingAppendInterval = std::chrono::milliseconds(50);
inline constexpr auto kLoadingHold = std::chrono::milliseconds(400);
inline constexpr auto kLoadingRemoveInterval = std::chrono::milliseconds(30);
inline constexpr auto kLoadingRest = std::chrono::milliseconds(800);
inline constexpr auto kMorphPause = std::chrono::milliseconds(60);
inline constexpr auto kMorphDeletionExtra = std::chrono::milliseconds(1);

} // namespace quill::capture_overlay_metrics
