#pragma once

#include "settings/DynamicColor.h"
#include "ui/kit/CubicBezier.h"

#include <QColor>

/// The onboarding window's numbers: sizes in logical pixels, colours as light/dark pairs.
namespace quill::onboarding_metrics {

inline constexpr int kWindowWidth = 400;
inline constexpr int kWindowHeight = 360;
// The corner radius of an ordinary titled window: the onboarding reads as a dialog, not a panel.
inline constexpr double kWindowCornerRadius = 10.0;
inline const DynamicColor kBackground{QColor(255, 255, 255), QColor(38, 38, 38)}; // white / white 0.15
inline const QColor kAmber = QColor::fromRgbF(0.85f, 0.58f, 0.12f);
inline const QColor kGreen = QColor(52, 199, 89);

// Header
inline constexpr int kHeaderTopPadding = 22;
inline constexpr int kHeaderSpacing = 7;
inline constexpr int kLogoSide = 56;
inline constexpr double kLogoCornerRadius = 13;
inline const DynamicColor kLogoBorder{QColor(0, 0, 0, 20), QColor(255, 255, 255, 31)};
inline constexpr int kTitlePixels = 17;
inline constexpr int kSubtitlePixels = 11;
inline constexpr int kSubtitleMaxWidth = 330;

// Middle block
inline constexpr int kMiddleSpacing = 13;
inline constexpr int kMiddlePadding = 28;
inline constexpr int kButtonHeight = 44;
inline constexpr double kButtonRadius = 12;
inline const DynamicColor kButtonFill{QColor(0, 0, 0, 219),
                                      QColor(255, 255, 255, 38)}; // black 0.86 / white 0.15
inline constexpr int kButtonSymbolPixels = 12;
inline constexpr int kButtonTextPixels = 13;
inline constexpr int kStatusPixels = 10;
inline constexpr int kStatusMinHeight = 14;

// Footer
inline constexpr int kFooterPixels = 10;
inline const DynamicColor kFooterText{QColor(0, 0, 0, 87), QColor(255, 255, 255, 107)}; // 0.34 / 0.42
inline constexpr int kFooterSidePadding = 34;
inline constexpr int kFooterBottomPadding = 18;

// Card
inline constexpr int kCardPadding = 14;
inline constexpr int kCardSpacing = 14;
inline constexpr int kCardMinHeight = 72;
inline constexpr double kCardRadius = 14;
inline const DynamicColor kCardFill{QColor(249, 249, 249),
                                    QColor(255, 255, 255, 51)}; // white 0.975 / white 0.2
inline constexpr int kTileSize = 44;
inline constexpr double kTileRadius = 11;
inline constexpr int kTileSymbolPixels = 16;
inline constexpr int kCardTitlePixels = 14;
inline constexpr int kCardStatusPixels = 10;
inline constexpr int kCardDetailPixels = 9;
inline constexpr double kOutlineSeconds = 0.35;
inline constexpr double kStateSeconds = 0.25;
inline constexpr CubicBezier kStateCurve{0.0, 0.0, 0.58, 1.0}; // ease-out
inline constexpr double kTutorialSwapScale = 0.985;
inline constexpr double kTutorialSwapSeconds = 0.38;

} // namespace quill::onboarding_metrics
