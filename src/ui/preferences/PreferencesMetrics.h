/*
 * Gathers the numbers and colours that the preferences widgets read, in this folder through the
 * alias `m`. Related values are separate literals, so a change to one has to be carried to the
 * others by hand. Colours that vary with the appearance are DynamicColor pairs, which
 * CapsuleButton and PermissionCard resolve on each paint, so a repaint is enough to pick up
 * another appearance.
 */
#pragma once

#include "settings/DynamicColor.h"

#include <QColor>

/// Sizes, colours and timings of the preferences window, named as its design names them.
namespace quill::preferences_metrics {

// Window.
inline constexpr int kWindowWidth = 541;
inline constexpr int kWindowHeight = 525;
inline constexpr int kTabBandHeight = 52;
// The window height less the tab band: 525 - 52 = 473. Change the three together.
inline constexpr int kContentHeight = 473;
inline constexpr double kWindowCornerRadius = 24.0;
/// Centre of the window buttons, from the left and top edges.
inline constexpr int kWindowButtonCentre = 26;
// Around a centre of 26 the button spans 20 to 32; 26 is also half the tab band's 52, so it sits
// in the middle of the band.
inline constexpr int kWindowButtonDiameter = 12;
// Both colours of the pair are equal, so the button looks the same in each appearance.
inline const DynamicColor kCloseButtonFill{QColor(255, 95, 87), QColor(255, 95, 87)};
// Integer alpha runs to 255, so 140 is about 0.55, whereas the `fromRgbF` colours give alpha as a
// fraction.
inline const DynamicColor kCloseButtonGlyph{QColor(0, 0, 0, 140), QColor(0, 0, 0, 140)};

// Tab bar.
inline constexpr int kTabBarWidth = 300;
inline constexpr int kTabBarHeight = 52;
// Ten less than the bar's height, which leaves 5 above and 5 below when centred.
inline constexpr double kTrackHeight = 42.0;
// Taken from top and bottom, it leaves 42 - 8 = 34 of the track's height.
inline constexpr double kPillInset = 4.0;
inline constexpr int kTabLabelSize = 14;
inline const DynamicColor kTrackFill{QColor::fromRgbF(0.965F, 0.965F, 0.965F, 0.94F),
                                     QColor::fromRgbF(0.2F, 0.2F, 0.2F, 0.94F)};
inline const DynamicColor kHoverFill{QColor::fromRgbF(0, 0, 0, 0.045F), QColor::fromRgbF(1, 1, 1, 0.06F)};
// Twice the alpha of `kHoverFill` in both colours: 0.045 to 0.09 and 0.06 to 0.12.
inline const DynamicColor kHoverPressedFill{QColor::fromRgbF(0, 0, 0, 0.09F),
                                            QColor::fromRgbF(1, 1, 1, 0.12F)};
inline const DynamicColor kSelectedFill{QColor(0, 0, 0), QColor(255, 255, 255)};
// The exact inverse of `kSelectedFill`; changing only one of them can make the label vanish into
// its background.
inline const DynamicColor kSelectedText{QColor(255, 255, 255), QColor(0, 0, 0)};
// The opposite of the selected fill in each appearance, so that it shows on top: 16% white over
// black gives a grey of about 41 out of 255.
inline const DynamicColor kSelectedPressFill{QColor::fromRgbF(1, 1, 1, 0.16F),
                                             QColor::fromRgbF(0, 0, 0, 0.12F)};
inline const DynamicColor kTrackOutline{QColor::fromRgbF(0, 0, 0, 0.07F), QColor::fromRgbF(1, 1, 1, 0.07F)};
inline constexpr double kUnselectedLabelOpacity = 0.78;

// Home page.
inline constexpr int kDashboardTopPadding = 18;
inline constexpr int kDashboardBottomPadding = 22;
inline constexpr double kHomeHairlineInset = 24.0;

// Settings section.
inline constexpr int kSectionHorizontalPadding = 24;
inline constexpr int kSectionVerticalPadding = 22;
inline constexpr int kGroupSpacing = 26;
inline constexpr double kRowHairlineInset = 4.0;
inline constexpr int kRowTitleSize = 14;
inline constexpr int kRowSubtitleSize = 11;
inline constexpr int kRowSubtitleSpacing = 3;
inline constexpr int kDropdownLabelSize = 12;
inline constexpr double kDropdownLabelOpacity = 0.75;
inline constexpr int kDropdownHorizontalPadding = 8;
inline constexpr int kDropdownVerticalPadding = 7;
inline constexpr double kDropdownCornerRadius = 12.0;
inline const DynamicColor kDropdownFill{QColor::fromRgbF(0, 0, 0, 0.04F), QColor::fromRgbF(1, 1, 1, 0.05F)};
inline constexpr int kExportLabelSize = 12;
inline constexpr double kExportLabelOpacity = 0.85;
// Counted on both sides by CapsuleButton, so one more here widens the button by two.
inline constexpr int kExportHorizontalPadding = 14;
inline constexpr int kExportVerticalPadding = 6;
inline const DynamicColor kExportFill{QColor::fromRgbF(0, 0, 0, 0.05F), QColor::fromRgbF(1, 1, 1, 0.07F)};
inline constexpr int kLinkSize = 11;
inline constexpr int kLinkSpacing = 20;
inline constexpr int kLinksTopPadding = 12;
inline constexpr int kFeedbackRowSpacing = 20;
inline constexpr int kFeedbackFieldSpacing = 6;
inline constexpr int kFeedbackLabelSize = 11;
inline constexpr int kFeedbackTextSize = 12;
inline constexpr int kFeedbackCounterSize = 9;

// Configuration page.
inline constexpr int kConfigSpacing = 20;
// At the full window width this leaves 541 - 48 = 493 for the card and the editor.
inline constexpr int kConfigHorizontalPadding = 24;
inline constexpr int kConfigVerticalPadding = 18;
inline constexpr int kCardPadding = 12;
inline constexpr int kCardRowSpacing = 5;
inline constexpr double kCardCornerRadius = 14.0;
// A card 400 wide is drawn 406 wide at full hover.
inline constexpr double kCardHoverScale = 1.015;
inline constexpr int kCardDotSize = 7;
inline constexpr int kCardDotSpacing = 7;
// In PermissionCard this is the gap between the status text and the arrow.
inline constexpr int kCardDetailSpacing = 6;
inline const DynamicColor kCardFill{QColor::fromRgbF(0.96F, 0.96F, 0.96F),
                                    QColor::fromRgbF(0.2F, 0.2F, 0.2F)};
// Hovering darkens the light fill, 0.96 to 0.93, and lightens the dark one, 0.2 to 0.22.
inline const DynamicColor kCardFillHovered{QColor::fromRgbF(0.93F, 0.93F, 0.93F),
                                           QColor::fromRgbF(0.22F, 0.22F, 0.22F)};
inline const QColor kGrantedDot = QColor::fromRgbF(0.592F, 0.831F, 0.071F);
// Translucent, so the dot takes on some of the card's fill and shifts slightly with the hover.
inline const DynamicColor kDeniedDot{QColor::fromRgbF(0, 0, 0, 0.18F), QColor::fromRgbF(1, 1, 1, 0.2F)};
inline constexpr int kCardLabelSize = 14;
inline constexpr int kCardDetailSize = 12;
inline constexpr int kCardStatusSize = 11;
inline constexpr int kCardArrowSize = 9;

// Hot-key tile.
inline constexpr int kChipWidth = 72;
inline constexpr int kChipHeight = 32;
inline constexpr int kBracketWidth = 5;
inline constexpr int kBracketHeight = 20;
inline constexpr int kTileSpacing = 2;
inline constexpr double kBracketLineWidth = 1.5;
inline constexpr double kBracketOpacity = 0.85;
inline constexpr double kBracketBreathOpacity = 0.35;
inline constexpr double kBreathSeconds = 1.2;
// Less than half the chip's height of 32, so 12 of each side stays straight and the chip is no
// capsule.
inline constexpr double kChipCornerRadius = 10.0;
inline const DynamicColor kChipFill{QColor::fromRgbF(0, 0, 0, 0.06F), QColor::fromRgbF(1, 1, 1, 0.08F)};
inline const DynamicColor kBracketColour{QColor(0, 0, 0), QColor(255, 255, 255)};
inline constexpr int kTriggerSize = 22;
inline constexpr int kPromptSize = 11;
inline constexpr int kCandidateSize = 15;
inline constexpr int kConfirmHintSize = 8;
inline constexpr double kChipMinimumScale = 0.3;

// Timing.
inline constexpr double kPermissionRecheckSeconds = 2.0;
// In seconds, like the other durations here: 0.05 is 50 ms, to be converted for an interface that
// takes milliseconds.
inline constexpr double kFocusResetSeconds = 0.05;

} // namespace quill::preferences_metrics
