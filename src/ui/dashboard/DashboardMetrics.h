/*
 * Compile-time layout constants, kept in one place so that the widgets and layouts of the
 * dashboard can agree on them.
 */
#pragma once

/// Sizes of the home dashboard, in points.
namespace quill::dashboard_metrics {

// Applied on both the left and the right of a row, so a 400-wide page leaves 356 for the row's
// content.
inline constexpr int kSidePadding = 22;
inline constexpr int kBrandTopPadding = 6;
inline constexpr int kBrandToPromptSpacing = 14;
inline constexpr int kPromptToCardSpacing = 16;
inline constexpr int kBrandSpacing = 10;
inline constexpr int kLogoSize = 34;
inline constexpr int kWordMarkSize = 17;
inline constexpr double kWordMarkTracking = 0.2;

inline constexpr int kPromptHeight = 54;
inline constexpr int kPromptFontSize = 17;
inline constexpr int kPromptSpacing = 7;

inline constexpr int kCardCornerRadius = 18;
inline constexpr int kCardPadding = 18;
inline constexpr int kCardTopPadding = 10;
inline constexpr int kCardHeaderSpacing = 6;
inline constexpr int kCardMainSpacing = 28;
inline constexpr int kCardBottomSpacer = 16;
inline constexpr int kParticleHeight = 60;
inline constexpr int kMainTextHeight = 40;

} // namespace quill::dashboard_metrics
