/*
 * Holds the fixed sizes, opacities and colours that the page's layouts and painters share, so that
 * measuring and painting use the same numbers. Several values depend on each other, mostly through
 * kTextRingPad, which the page subtracts from margins and adds to button sizes. The colours are
 * pairs that theme::resolve turns into one QColor when something is painted.
 */
#pragma once

#include "settings/DynamicColor.h"

/// Sizes and colours of the activity page, its chart and its lists.
namespace quill::activity_metrics {

// Chart.
inline constexpr int kChartVerticalPadding = 12;
inline constexpr int kChartSpacing = 20;
inline constexpr int kHeaderSpacing = 16;
inline constexpr int kFigureSpacing = 6;
inline constexpr int kFigureCaptionSize = 12;
inline constexpr int kFigureValueSize = 26;
inline constexpr double kFigureMinimumScale = 0.6;
inline constexpr int kRangeWidth = 90;
inline constexpr int kRangePadding = 2;
inline constexpr int kRangeSpacing = 2;
inline constexpr int kRangeSegmentHeight = 26;
inline constexpr double kRangeOuterRadius = 8;
// The outer radius less kRangePadding, 8 - 2 = 6, which makes concentric corners; change the three
// together.
inline constexpr double kRangeInnerRadius = 6;
inline constexpr double kRangeTrackOpacity = 0.05;
inline constexpr double kRangeSelectedOpacity = 0.12;
inline constexpr int kRangeFontSize = 12;
inline constexpr int kColumnSpacing = 8;
inline constexpr int kColumnInnerSpacing = 8;
// 4 more than ActivityChartModel::kMaxFill, the tallest fill at 110.
inline constexpr double kBarAreaHeight = 114;
inline constexpr double kCapHeight = 1.5;
inline constexpr double kEmptyCapOpacity = 0.25;
inline constexpr double kFillOpacity = 0.08;
inline constexpr double kSelectedFillOpacity = 0.2;
inline constexpr double kColumnRingRadius = 4;
inline constexpr int kColumnLabelSize = 10;
inline constexpr double kColumnLabelMinimumScale = 0.65;
inline constexpr int kFootnoteSize = 11;

// Page.
inline constexpr int kSideMargin = 24;
// The metric row's layout margin is this less kTextRingPad: 12 - 4 = 8.
inline constexpr int kMetricVerticalPadding = 12;
inline constexpr int kMetricFontSize = 13;
// The layout spacing is this less twice kTextRingPad, 24 - 8 = 16, as each tab carries 4 of its
// own on either side.
inline constexpr int kTabSpacing = 24;
inline constexpr int kTabTopPadding = 16;
// Equal to kTextRingPad, so the layout margin comes out at 0; a smaller value would make it
// negative.
inline constexpr int kTabBottomPadding = 4;
inline constexpr int kTabTitleSize = 13;
inline constexpr int kTabCountSize = 11;
inline constexpr int kTabInnerSpacing = 6;
inline constexpr int kUnderlineHeight = 2;
// How far the underline reaches past the tab's text on the left; the tab's width counts it twice.
inline constexpr int kUnderlineOverhang = 2;
// Air between the metric picker's and the sub-tabs' text and their focus ring; the layout margins give
// it back so the text stays where it was.
inline constexpr int kTextRingPad = 4;
// Built at run time, as QColor::fromRgbF is not constexpr, so initialisers of other static objects
// should not rely on it.
inline const DynamicColor kUnderline{QColor::fromRgbF(0, 0, 0, 0.85F), QColor::fromRgbF(1, 1, 1, 0.85F)};
inline constexpr int kRetentionVerticalPadding = 10;
inline constexpr int kRetentionSpacing = 10;
inline constexpr int kRetentionInnerSpacing = 6;
inline constexpr int kRetentionLabelSize = 12;
inline constexpr int kRetentionFieldSize = 13;
// Room for the digits alone: with 6 of padding on both sides the field is fixed at 52.
inline constexpr int kRetentionFieldWidth = 40;
inline constexpr int kRetentionFieldHorizontalPadding = 6;
inline constexpr int kRetentionFieldVerticalPadding = 3;
inline const DynamicColor kRetentionHover{QColor::fromRgbF(0, 0, 0, 0.06F), QColor::fromRgbF(1, 1, 1, 0.08F)};
inline constexpr int kClearSymbolSize = 10;
inline constexpr int kClearFontSize = 12;
inline constexpr int kClearSpacing = 5;
inline constexpr int kClearHorizontalPadding = 12;
inline constexpr int kClearVerticalPadding = 6;
inline constexpr double kClearForegroundOpacity = 0.7;
inline const DynamicColor kClearFill{QColor::fromRgbF(0, 0, 0, 0.05F), QColor::fromRgbF(1, 1, 1, 0.07F)};

// Lists.
inline constexpr int kRowVerticalPadding = 12;
inline constexpr int kNoticeVerticalPadding = 8; // above and below the line that says rows are not kept
inline constexpr int kRowSpacing = 12;
inline constexpr int kOriginalSize = 13;
inline constexpr int kTranslationSize = 12;
inline constexpr int kRecordLineSpacing = 3;
inline constexpr int kTimeSize = 11;
// Leaves 5.5 around the 11-point symbol on each side, which enlarges the area to hit.
inline constexpr int kCopyBox = 22;
inline constexpr int kCopySymbol = 11;
inline constexpr int kVocabWordSize = 14;
inline constexpr int kVocabCountSize = 12;
// A minimum, so a longer count widens its label instead of being cut.
inline constexpr int kVocabCountWidth = 36;
inline constexpr int kVocabFooterSize = 11;
inline constexpr int kVocabFooterTop = 12;
inline constexpr int kVocabFooterBottom = 14;
inline constexpr int kEmptyPadding = 80;
inline constexpr int kEmptySpacing = 8;
inline constexpr int kEmptyIconSize = 28;
inline constexpr int kEmptyTitleSize = 13;
inline constexpr int kEmptySubtitleSize = 11;
// Counted above and below, so a header is 20 taller than its title font.
inline constexpr int kDayHeaderVerticalPadding = 10;
inline constexpr int kDayHeaderHorizontalPadding = 8;
inline constexpr int kDayHeaderSpacing = 8;
inline constexpr int kDayChevronSize = 10;
// Used both to measure the header's height and to paint its title; the two have to agree.
inline constexpr int kDayTitleSize = 12;
inline constexpr int kDayCountSize = 11;
// Shared by the hover tint and the focus ring, so both follow one outline.
inline constexpr double kDayHeaderRadius = 8;
inline const DynamicColor kDayHeaderHover{QColor::fromRgbF(0, 0, 0, 0.045F),
                                          QColor::fromRgbF(1, 1, 1, 0.065F)};

} // namespace quill::activity_metrics
