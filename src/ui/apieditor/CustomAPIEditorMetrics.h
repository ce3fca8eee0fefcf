/*
 * Holds the numbers that the measuring and the painting code of the page share, so that a
 * control's size and its drawing agree. Sizes are unscaled: the row, field and button heights and
 * the title column go through fonts::scaled() where they are used, while the pill's paddings are
 * taken as they stand. Opacities are fractions applied to a theme colour, and durations are in
 * seconds.
 */
#pragma once

#include "settings/DynamicColor.h"
#include "ui/kit/FocusRing.h"

/// Sizes, opacities and timings of the custom-API page and its controls.
namespace quill::custom_api_metrics {

// Page.
inline constexpr int kPageSpacing = 12;
inline constexpr int kNewButtonSize = 26;
inline constexpr int kNewButtonSymbol = 12;
inline constexpr int kPillSpacing = 8;
inline constexpr int kEmptyFontSize = 12;
inline constexpr int kEmptyVerticalPadding = 12;

// Pill.
inline constexpr int kPillFontSize = 12;
inline constexpr int kPillLeadingPadding = 12;
inline constexpr int kPillVerticalPadding = 8;
inline constexpr int kPillInnerSpacing = 5;
inline constexpr int kPillOuterSpacing = 3;
inline constexpr int kPillTrailingPadding = 5;
// Reserved at the pill's trailing end whether or not the pencil shows.
inline constexpr int kPencilWidth = 24;
// Also the least height of a pill, whatever the font.
inline constexpr int kPencilHeight = 28;
inline constexpr int kPencilSymbol = 11;
// The three fills are exclusive, tested in this order: editing, active, plain.
inline constexpr double kPillFillEditing = 0.09;
inline constexpr double kPillFillActive = 0.07;
inline constexpr double kPillFillPlain = 0.035;
inline constexpr double kPillBorderEditing = 0.35;
inline constexpr double kPillEditingSeconds = 0.18;

// Form.
inline constexpr int kFormFontSize = 13;
inline constexpr int kRowTitleFontSize = 14;
inline constexpr int kRowTitleWidth = 80;
inline constexpr int kRowSpacing = 12;
inline constexpr int kRowContentSpacing = 8;
inline constexpr int kRowHorizontalPadding = 4;
inline constexpr int kRowMinimumHeight = 46;
inline constexpr double kRowCornerRadius = 6;
// The tint at full strength; the row multiplies it by the animation's progress, so halfway it is
// 0.0125.
inline constexpr double kRowFocusOpacity = 0.025;
inline constexpr double kFormHairlineInset = 4;
inline constexpr int kFieldHeight = 22;
inline constexpr int kFieldFontSize = 13;
inline constexpr int kKeyFieldFontSize = 12;
inline constexpr int kEyeSymbol = 12;
/// Room a button with text leaves round it for the focus ring.
inline constexpr int kRingRoom = focus_ring::kMargin + 1;

// Buttons row.
inline constexpr int kButtonsFontSize = 12;
inline constexpr int kButtonsTopPadding = 20;
inline constexpr int kButtonsSpacing = 12;
inline constexpr int kButtonHeight = 30;
inline constexpr int kTestMarkSpacing = 7;
inline constexpr int kTestMarkSymbol = 11;
inline constexpr int kSpinnerBox = 12;
inline constexpr double kSpinnerScale = 0.8;
inline constexpr int kPrimaryHorizontalPadding = 16;
// Halved while the button is disabled, to 0.035.
inline constexpr double kPrimaryFillOpacity = 0.07;

// Message line and failure report.
inline constexpr int kMessageFontSize = 12;
inline constexpr int kMessageTopPadding = 12;
inline constexpr int kReportSpacing = 8;

// Converted to Nanoseconds when the page schedules the end of the flash.
inline constexpr double kSuccessFlashSeconds = 2.0;
inline constexpr double kPageAnimationSeconds = 0.18;

} // namespace quill::custom_api_metrics
